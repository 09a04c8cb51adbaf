/*
 * Turns an XmModule record tree into the bytes of an XM file, and reads the tracker-style text
 * that names cells. build_xm appends everything to one vector in file order: the module header,
 * each pattern, then each instrument followed by its sample headers and then its sample data.
 * Count and length fields take a record's override when it is non-negative, else the real count.
 * Header-size fields decide, through fit_header, how many bytes each header really takes. The text
 * readers return -1 for anything they do not recognise.
 */
#include "tools/xm_writer.h"

namespace {

// Every field of the file is little-endian.
void put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)); }
void put16(std::vector<uint8_t>& out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    // Low half first, so 0x12345678 is written as 78 56 34 12.
    put16(out, v);
    put16(out, v >> 16);
}
// A text field of `width` bytes, zero-padded; a longer text is cut.
void put_text(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) put8(out, i < text.size() ? uint8_t(text[i]) : 0);
}
// A header written from `start` is padded with zeros to `size` bytes, or cut
// to it when its fields take more.
void fit_header(std::vector<uint8_t>& out, size_t start, uint32_t size) { out.resize(start + size, 0); }

// A count field: the given one when >= 0, else the real one.
uint32_t count_field(int64_t given, size_t real) { return given >= 0 ? uint32_t(given) : uint32_t(real); }

// The pattern header is a 4-byte size, a packing byte, 2-byte rows and a 2-byte packed size: 9
// bytes.
constexpr uint32_t PATTERN_HEADER_SIZE = 9;

void put_envelope_points(std::vector<uint8_t>& out, const XmEnvelope& envelope) {
    // Exactly 12 points (48 bytes) are always written. Points past 12 are dropped, and missing
    // ones are zero.
    for (size_t i = 0; i < 12; ++i) {
        const bool used = i < envelope.points.size();
        put16(out, used ? envelope.points[i].first : 0);
        put16(out, used ? envelope.points[i].second : 0);
    }
}

void put_module_header(std::vector<uint8_t>& out, const XmModule& m) {
    put_text(out, "Extended Module: ", 17);
    put_text(out, m.name, XM_MODULE_NAME_CHARS);
    put8(out, 0x1A);
    put_text(out, m.tracker, 20);
    put16(out, 0x0104);
    // The header size counts from its own field: 4 + 8 fields of 2 bytes + 256 order bytes gives
    // the default 276.
    const size_t start = out.size();
    put32(out, m.header_size);
    put16(out, m.song_length);
    put16(out, m.restart_position);
    put16(out, m.channels);
    // The count goes through uint32_t and then put16, so only its low 16 bits reach the file.
    put16(out, count_field(m.pattern_count, m.patterns.size()));
    put16(out, count_field(m.instrument_count, m.instruments.size()));
    put16(out, m.flags);
    put16(out, m.speed);
    put16(out, m.bpm);
    // Always 256 order bytes; entries past 256 are dropped.
    for (size_t i = 0; i < 256; ++i) put8(out, i < m.order.size() ? m.order[i] : 0);
    // A header size other than 276 moves where the first pattern starts.
    fit_header(out, start, m.header_size);
}

void put_pattern(std::vector<uint8_t>& out, const XmPattern& p) {
    // This is a copy, so the const record is left alone while cells are packed into it.
    std::vector<uint8_t> packed = p.packed;
    if (packed.empty())
        for (const XmCell& c : p.cells) pack_cell(c, packed);
    put32(out, PATTERN_HEADER_SIZE);
    put8(out, 0);  // packing type
    put16(out, p.rows);
    put16(out, count_field(p.packed_size, packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

void put_sample_header(std::vector<uint8_t>& out, const XmSample& s, uint32_t header_size) {
    const size_t start = out.size();
    const uint32_t width = s.is_16bit ? 2 : 1;
    // The override is the byte length as is; the real length is counted in bytes, so 100 values of
    // a 16-bit sample give 200.
    put32(out, count_field(s.length_override, s.values.size() * width));
    put32(out, s.loop_start * width);
    put32(out, s.loop_length * width);
    put8(out, s.volume);
    // Signed values are stored as their byte, so -16 becomes 0xF0.
    put8(out, uint8_t(s.finetune));
    // Loop type in bits 0-1, the 16-bit flag in bit 4.
    put8(out, (s.loop_type & 3) | (s.is_16bit ? 0x10 : 0));
    put8(out, s.panning);
    put8(out, uint8_t(s.relative_note));
    put8(out, s.packing);
    put_text(out, s.name, XM_SAMPLE_NAME_CHARS);
    // The fields take 4+4+4+6+22 = 40 bytes, which is the default size.
    fit_header(out, start, header_size);
}

// The values as deltas, each the difference to the one before modulo the
// sample width.
void put_sample_data(std::vector<uint8_t>& out, const XmSample& s) {
    if (!s.raw_data.empty()) {
        out.insert(out.end(), s.raw_data.begin(), s.raw_data.end());
        return;
    }
    int32_t previous = 0;
    for (int16_t v : s.values) {
        // Values 10 then 5 give deltas 10 and -5. -5 is written as 0xFB for 8-bit samples and as
        // 0xFFFB for 16-bit ones.
        const int32_t delta = int32_t(v) - previous;
        previous = v;
        if (s.is_16bit) put16(out, uint32_t(delta) & 0xFFFF);
        else put8(out, uint32_t(delta) & 0xFF);
    }
}

void put_instrument(std::vector<uint8_t>& out, const XmInstrument& ins) {
    const size_t start = out.size();
    // The count field also decides the early return, so an override of 0 writes no sample headers
    // or data even when samples exist.
    const uint32_t count = count_field(ins.sample_count, ins.samples.size());
    put32(out, ins.header_size);
    put_text(out, ins.name, XM_INSTRUMENT_NAME_CHARS);
    put8(out, 0);  // instrument type
    put16(out, count);
    put32(out, ins.sample_header_size);
    if (count == 0) {
        // Without samples the header has no further fields, and no sample
        // headers or data follow.
        fit_header(out, start, ins.header_size);
        return;
    }
    for (size_t i = 0; i < 96; ++i) put8(out, i < ins.sample_map.size() ? ins.sample_map[i] : 0);
    put_envelope_points(out, ins.volume);
    put_envelope_points(out, ins.panning);
    put8(out, count_field(ins.volume.count, ins.volume.points.size()));
    put8(out, count_field(ins.panning.count, ins.panning.points.size()));
    put8(out, ins.volume.sustain);
    put8(out, ins.volume.loop_start);
    put8(out, ins.volume.loop_end);
    put8(out, ins.panning.sustain);
    put8(out, ins.panning.loop_start);
    put8(out, ins.panning.loop_end);
    put8(out, ins.volume.type);
    put8(out, ins.panning.type);
    put8(out, ins.vibrato_type);
    put8(out, ins.vibrato_sweep);
    put8(out, ins.vibrato_depth);
    put8(out, ins.vibrato_rate);
    put16(out, ins.fadeout);
    // The fields come to 241 bytes, so the default 263 adds 22 zero bytes.
    fit_header(out, start, ins.header_size);
    // Every sample header of the instrument comes before any of its sample data.
    for (const XmSample& s : ins.samples) put_sample_header(out, s, ins.sample_header_size);
    for (const XmSample& s : ins.samples) put_sample_data(out, s);
}

}  // namespace

int smallest_packed_size(const XmCell& c) {
    const int named = (c.note != 0) + (c.instrument != 0) + (c.volume_column != 0) + (c.effect != 0) + (c.param != 0);
    // A full cell with note 0x31 takes 5 bytes. The same cell with note 0 takes 1 + 4 = 5. An
    // empty cell is the lone mask byte 0x80.
    return named == 5 && c.note < 0x80 ? 5 : 1 + named;
}

void pack_cell_sized(const XmCell& c, int size, std::vector<uint8_t>& out) {
    const uint8_t fields[5] = {c.note, c.instrument, c.volume_column, c.effect, c.param};
    // Anything else, including a full cell whose note has the top bit set, takes the mask form.
    if (size == 5 && smallest_packed_size(c) == 5) {
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    uint8_t mask = 0;
    int named = 0;
    for (int i = 0; i < 5; ++i)
        if (fields[i]) {
            mask |= uint8_t(1 << i);
            ++named;
        }
    // Zero fields are added lowest bit first. A cell with only an effect, asked for 3 bytes, gets
    // mask bits 3 and 0, giving 0x89, 0, effect.
    for (int i = 0; i < 5 && named < size - 1; ++i)
        if (!(mask & (1 << i))) {
            mask |= uint8_t(1 << i);
            ++named;
        }
    // The top bit tells the reader that this byte is a mask and not a note.
    out.push_back(uint8_t(0x80 | mask));
    for (int i = 0; i < 5; ++i)
        if (mask & (1 << i)) out.push_back(fields[i]);
}

void pack_cell(const XmCell& cell, std::vector<uint8_t>& out) { pack_cell_sized(cell, smallest_packed_size(cell), out); }

std::vector<uint8_t> build_xm(const XmModule& m) {
    std::vector<uint8_t> out;
    put_module_header(out, m);
    // All patterns come before any instrument, in vector order.
    for (const XmPattern& p : m.patterns) put_pattern(out, p);
    for (const XmInstrument& ins : m.instruments) put_instrument(out, ins);
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int hex_byte(const std::string& text, size_t at) {
    // Two characters must remain from `at`.
    if (at + 2 > text.size()) return -1;
    const int high = hex_digit(text[at]), low = hex_digit(text[at + 1]);
    // "4F" gives 4 * 16 + 15 = 79.
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

int note_number(const std::string& text) {
    if (text == "===") return 97;
    static const char names[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (text.size() != 3 || text[2] < '0' || text[2] > '7') return -1;
    for (int semitone = 0; semitone < 12; ++semitone)
        if (text.compare(0, 2, names + 2 * semitone, 2) == 0) return (text[2] - '0') * 12 + semitone + 1;
    return -1;
}

int effect_number(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Lower-case letters are not accepted here, unlike hex_digit.
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}
