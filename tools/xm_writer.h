// Writing XM module files, and reading the tracker-style text that names
// their cells. One writer serves xm-compose (modules from a score) and the
// tests (readable fixtures instead of opaque binaries).
//
// The records hold every field of the file with the value a plain valid
// module has; a caller changes only what it is about. Some fields exist
// only to write malformed files (a header size, a count or a length that
// disagrees with what follows). Plain standard C++: no song model, no
// platform.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// --- Records ----------------------------------------------------------------

struct XmCell {
    uint8_t note = 0, instrument = 0, volume_column = 0, effect = 0, param = 0;
};

struct XmPattern {
    uint16_t rows = 64;
    std::vector<XmCell> cells;      // rows x channels, row by row; empty = packed size 0
    std::vector<uint8_t> packed;    // when not empty: written as the packed data, as is
    int32_t packed_size = -1;       // when >= 0: written as the packed size field instead
};

struct XmSample {
    std::vector<int16_t> values;    // absolute values; 8-bit samples use -128..127
    bool is_16bit = false;
    uint32_t loop_start = 0;        // in samples (the writer writes bytes for 16-bit)
    uint32_t loop_length = 0;
    uint8_t loop_type = 0;          // bits 0-1 of the type byte
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
    uint8_t packing = 0;            // the reserved byte (0xAD: see raw_data)
    int64_t length_override = -1;   // when >= 0: the header's byte length field, as is
    std::vector<uint8_t> raw_data;  // when not empty: written as the data, as is
    std::string name = "sample";    // 22 characters at most; longer is cut
};

struct XmEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (x, y), up to 12 written
    int count = -1;                  // point count field; -1 = points.size()
    uint8_t sustain = 0, loop_start = 0, loop_end = 0;
    uint8_t type = 0;                // 1 on | 2 sustain | 4 loop
};

struct XmInstrument {
    std::vector<XmSample> samples;
    std::vector<uint8_t> sample_map;  // 96 entries; empty = all 0
    XmEnvelope volume, panning;
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
    uint16_t fadeout = 0;             // as in the file (the loader doubles it)
    uint32_t header_size = 263;       // instrument header size field
    uint32_t sample_header_size = 40;
    int32_t sample_count = -1;        // sample count field; -1 = samples.size()
    std::string name = "instrument";  // 22 characters at most; longer is cut
};

struct XmModule {
    uint32_t header_size = 276;
    uint16_t song_length = 1;
    uint16_t restart_position = 0;
    uint16_t channels = 4;
    int32_t pattern_count = -1;       // -1 = patterns.size()
    int32_t instrument_count = -1;    // -1 = instruments.size()
    uint16_t flags = 1;               // 1 = linear frequencies
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> order = {0};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    std::string name = "test module";  // 20 characters at most; longer is cut
    std::string tracker = "xm builder";
};

// Widths of the text fields.
constexpr size_t XM_MODULE_NAME_CHARS = 20;
constexpr size_t XM_INSTRUMENT_NAME_CHARS = 22;
constexpr size_t XM_SAMPLE_NAME_CHARS = 22;

// --- Writing ----------------------------------------------------------------

// The module's bytes.
std::vector<uint8_t> build_xm(const XmModule& module);

// Bytes of the smallest packed form of a cell: a mask byte and the nonzero
// fields, or the plain five bytes when all five are set (and the note does
// not have the top bit that marks a mask byte).
int smallest_packed_size(const XmCell& cell);

// Packs one cell in its smallest form.
void pack_cell(const XmCell& cell, std::vector<uint8_t>& out);

// Packs one cell in exactly `size` bytes, smallest_packed_size .. 6: the
// plain five bytes for a full cell of size 5, otherwise a mask byte naming
// the nonzero fields plus the lowest-numbered zero fields needed to fill
// the size (both decode to the same cell).
void pack_cell_sized(const XmCell& cell, int size, std::vector<uint8_t>& out);

// --- Reading cell text ------------------------------------------------------

// 0..15 for a hex digit (either case), else -1.
int hex_digit(char c);
// The byte of two hex digits at text[at], text[at + 1], else -1.
int hex_byte(const std::string& text, size_t at = 0);
// A note name "C-4", "C#4" ... "B-7" (octave 0..7; C-0 is 1) as 1..96, the
// key-off "===" as 97; -1 for anything else.
int note_number(const std::string& text);
// An effect digit or capital letter as 0..35 (0-9, A-Z), else -1.
int effect_number(char c);
