// The song model: the Song record, its Patterns and Cells, Instruments with
// their envelopes, Samples, and the per-channel Channel and Voice records
// that the whole playback path shares. Each open song (a song context,
// player/context.h) has a Song of its own; nothing here is shared between
// songs.
//
// Plain records, no platform types. The loader (xm_loader.cpp) builds the
// model on the song's heap; the engine and the mixer read and write it on
// the song's rendering thread only, except for next_order / next_row, which
// another thread may store through a jump (context_jump_to_order).
#pragma once

#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "engine/pitch_cache.h"  // KeptValue, PitchCaches: the engine's, held per song and channel
#include "song/clock.h"          // OUTPUT_RATE

// --- Cells and patterns -----------------------------------------------------

struct Cell {
    uint8_t note;           // 0 none, 1..96 notes, 97 key off; other values kept as read
    uint8_t instrument;     // 0 none, else 1-based; above instrument_count -> 0 at load
    uint8_t volume_column;  // XM volume-column byte, as read
    uint8_t effect;         // 0..35 for 0-9, A-Z; as read
    uint8_t param;          // effect parameter xy
};
static_assert(sizeof(Cell) == 5, "cells are five bytes back to back");

struct Pattern {
    uint16_t rows;         // rows of the pattern, as read (any value when cells is null)
    uint16_t packed_size;  // packed data size from the file; not used after loading
    Cell* cells;           // rows x channel_count cells, row by row; null = no cell data
};

// --- Samples ----------------------------------------------------------------

enum : uint8_t {
    LOOP_NONE = 0,
    LOOP_FORWARD = 1,
    LOOP_PINGPONG = 2,
    // 3 is kept as read: played unlooped, but the voice stops at the loop end
};

constexpr uint32_t MAX_SAMPLE_LENGTH = 4194304;  // 2^22: lengths at or above fail the load

struct Sample {
    uint32_t length;       // samples (16-bit byte length halved), below MAX_SAMPLE_LENGTH
    uint32_t loop_start;   // first sample of the loop; 0 when unlooped
    uint32_t loop_length;  // samples in the loop, >= 1 when looped; = length when unlooped
    uint8_t volume;        // default volume, as read (not clamped)
    int8_t finetune;       // 1/128 semitone; E5y overwrites it while playing
    uint8_t is_16bit;      // 1 if the file's data was 16-bit
    uint8_t panning;       // default panning, as read
    int8_t relative_note;  // transpose in semitones
    uint8_t packing;       // the header's reserved byte; 0xAD = 4-bit delta packed
    uint8_t loop_type;     // LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG, or 3
    int16_t* data;         // length + 3 signed 16-bit values, in the same heap block
    char name[23];         // the header's 22 bytes as read, zero-terminated
};

// --- Instruments ------------------------------------------------------------

enum : uint8_t {
    ENVELOPE_ON = 1,
    ENVELOPE_SUSTAIN = 2,
    ENVELOPE_LOOP = 4,
};

constexpr int ENVELOPE_POINTS = 12;  // points stored per envelope, whatever the count says

struct EnvelopePoint {
    uint16_t x;  // tick position
    uint16_t y;  // value, nominally 0..64 (not validated)
};

struct Instrument {
    Sample* samples[16];     // file order; null beyond the sample count
    uint8_t sample_map[96];  // sample number for notes 1..96 (entry note - 1), as read
    EnvelopePoint volume_points[ENVELOPE_POINTS];
    EnvelopePoint panning_points[ENVELOPE_POINTS];
    uint8_t volume_point_count;   // as read (may exceed ENVELOPE_POINTS)
    uint8_t panning_point_count;  // as read
    uint8_t volume_sustain;       // point indices, as read
    uint8_t volume_loop_start;
    uint8_t volume_loop_end;
    uint8_t panning_sustain;
    uint8_t panning_loop_start;
    uint8_t panning_loop_end;
    uint8_t volume_type;   // ENVELOPE_* bits; 0 when fewer than 2 points
    uint8_t panning_type;  // ENVELOPE_* bits; 0 when fewer than 2 points
    uint8_t vibrato_type;  // auto-vibrato waveform, as read
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;      // twice the file's value, kept to 16 bits
    uint8_t sample_count;  // samples the header announced and the loader read
    char name[23];         // the header's 22 bytes as read, zero-terminated
};

// --- Voices and channels ----------------------------------------------------

// What channel_update must recompute on this tick (Channel::update_flags).
enum : uint8_t {
    PITCH_CHANGED = 1,
    VOLUME_CHANGED = 2,
    PANNING_CHANGED = 4,
    NOTE_TRIGGER = 8,
};

// One sounding sample for the mixer. Two per channel: voices 2j and 2j+1
// belong to channel j. The channel update writes the targets and the step
// once per tick; the mixer owns position, direction and the ramps.
struct Voice {
    int32_t final_volume;   // 0..127, composed by the channel update (mixer does not read it)
    int32_t final_panning;  // 0 left .. 255 right
    int32_t start_offset;   // sample index where the next note start begins
    int32_t right_volume;   // target, 0..127
    int32_t left_volume;    // target, 0..127
    int32_t position;       // whole part of the play position (signed 32.32 with fraction)
    uint64_t step;          // 32.32: samples advanced per output frame
    uint32_t ramp_targets;  // (left_volume << 16) | right_volume when the ramp was planned
    int32_t right_delta;    // added to current_right after every ramp frame (1/128 units)
    int32_t left_delta;     // added to current_left after every ramp frame (1/128 units)
    const Sample* sample;   // null = idle voice
    uint32_t fraction;      // fractional play position, units of 2^-32 sample
    int32_t current_right;  // right volume now applied, 1/128 units (128 x target when settled)
    int32_t current_left;   // left volume now applied, 1/128 units
    uint16_t ramp_frames;   // frames left in the running ramp; 0 = none
    uint8_t direction;      // 0 forward, 1 backward (ping-pong only)
};

struct Channel {
    uint8_t note;          // latched note 0..95
    uint8_t update_flags;  // PITCH_CHANGED | VOLUME_CHANGED | PANNING_CHANGED | NOTE_TRIGGER
    uint8_t instrument;    // latched instrument index, 0-based
    Voice* voice;          // the voice of the pair that sounds the channel now
    int32_t period;        // linear or Amiga scale per LINEAR_FREQUENCIES
    int32_t volume;        // nominal 0..64, not clamped by effects
    int32_t volume_delta;  // volume offset of this tick (tremolo, tremor)
    int32_t period_delta;  // period offset of this tick (vibrato, arpeggio, auto-vibrato)
    int32_t panning;       // nominal 0 left .. 255 right, not clamped by effects
    // note-start group: cleared together at a note start with instrument
    int32_t vol_env_tick;   // volume envelope walk: position in ticks
    int32_t vol_env_point;  // index of the point the walk heads for
    int32_t vol_env_slope;  // 16.16 increment per tick
    int32_t pan_env_tick;
    int32_t pan_env_point;
    int32_t pan_env_slope;     // 16.16
    int32_t autovib_sweep;     // auto-vibrato sweep counter, 0..sweep
    int32_t autovib_position;  // auto-vibrato position 0..255
    uint8_t key_released;      // key-off counter (8-bit wrap); nonzero = released
    uint8_t vol_env_ended;     // nonzero once the volume walk reached its last point
    uint8_t pan_env_ended;     // nonzero once the panning walk reached its last point
    // end of the note-start group
    int32_t vol_env_value;          // 16.16
    int32_t vol_env_output;         // 0..64
    int32_t fadeout_volume;         // 0..65536, 65536 = no fade
    int32_t pan_env_value;          // 16.16
    int32_t pan_env_output;         // 0..64, 32 neutral
    int32_t note_period;            // period of the last note in the channel's cells
    uint32_t sample_offset_memory;  // last nonzero 9xx parameter x 256
    int32_t porta_target;           // tone portamento target period
    uint8_t pattern_loop_count;     // E6y repetitions still to play; 0 = none running
    int32_t pattern_loop_row;       // row of the last E60
    uint8_t pitch_note;             // low 8 bits of (note - 1 + relative_note): arpeggio base
    uint8_t previous_effect;        // effect number of the previous row (tremolo end)
    uint8_t porta_memory;           // 1xx / 2xx
    uint8_t xfine_down_memory;      // X2y
    uint8_t xfine_up_memory;        // X1y
    uint8_t vol_slide_memory;       // Axy, 5xy, 6xy
    uint8_t pan_slide_memory;       // Pxy
    uint8_t retrig_volume_mode;     // x of Rxy
    uint8_t retrig_interval;        // y of Rxy
    uint8_t porta_speed;            // 3xx and the volume column's tone portamento
    uint8_t vib_position;           // 0..63
    uint8_t vib_speed;
    int8_t vib_depth;
    uint8_t trem_position;  // 0..63
    uint8_t trem_speed;
    int8_t trem_depth;
    uint8_t tremor_count;       // never reset by a note start
    uint8_t tremor_on;          // x of Txy
    uint8_t tremor_off;         // y of Txy
    uint8_t wave_control;       // low nibble vibrato control (E4y), high nibble tremolo (E7y)
    int8_t fine_volume_memory;  // EAy stores -y, EBy stores +y
    uint8_t fine_up_memory;     // E1y
    uint8_t fine_down_memory;   // E2y
    KeptValue kept_step;        // the engine's cache of the channel's last step (engine/pitch_cache.h)
};

// --- The song record --------------------------------------------------------

enum : uint16_t { LINEAR_FREQUENCIES = 1 };

constexpr uint32_t MAX_CHANNELS = 64;  // channels a song may have; more fail the load

// A std::atomic that copies as a plain value (relaxed loads and stores), so
// that a record holding one copies by assignment. Every other use is the
// std::atomic's own.
template <typename T>
struct CopyableAtomic : std::atomic<T> {
    using std::atomic<T>::atomic;
    using std::atomic<T>::operator=;
    CopyableAtomic() = default;
    CopyableAtomic(const CopyableAtomic& other) : std::atomic<T>(other.load(std::memory_order_relaxed)) {}
    CopyableAtomic& operator=(const CopyableAtomic& other) {
        this->store(other.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
};

// The song record's part that playing changes: the sequencer clock's state
// (engine/sequencer.cpp) and the song-wide effect memories. It is the base of
// Song, so that the record is kept and put back by one assignment (seeking
// back and measuring, player/context_seek.cpp, with the channels, voices and
// finetunes that live on the song's heap) and reset by one at load.
struct SongPlay {
    int32_t tick_samples_left;  // output frames before the next tick
    int32_t global_volume;      // nominal 0..64, not clamped by effects
    int32_t tick;               // tick within the row, 0 = row tick
    int32_t speed;              // ticks per row (0 behaves as 1)
    int32_t order;              // current order position
    int32_t row;                // current row
    int32_t pattern_delay;      // extra ticks of the current row (EEy)
    int32_t samples_per_tick;   // output frames per tick, >= 1 (set_tempo)
    // Jump targets: -1 = none. Written by the row tick and, from the
    // application's thread, by player_jump_to_order (next_row first).
    CopyableAtomic<int32_t> next_order;
    CopyableAtomic<int32_t> next_row;
    uint32_t restarts;            // row ticks whose normal advance ran off the order list
                                  //   and went on at the restart position (song length)
    uint8_t global_volume_slide;  // Hxy memory (the channel count's high byte at load)
    uint8_t position_jump_seen;   // set by Bxx, read by Dxy later in the same row tick
    uint8_t ending;               // a no-loop song's order list ran out on the row under way:
                                  //   it ends at the next row tick unless a jump arrives first
};

// One song: the model, the sequencer, and the working state the loader and
// the engine keep for it. The header values keep their XM meaning; the
// playing state is the SongPlay it is built on. All zero before the load;
// used by one thread at a time.
struct Song : SongPlay {
    Pattern* pattern_table;        // pattern_count entries
    Instrument* instrument_table;  // instrument_count (low byte) records
    int32_t channel_count;         // 1..MAX_CHANNELS
    Voice* voice_table;            // 2 x channel_count voices
    Channel* channel_table;        // channel_count channels
    uint16_t song_length;          // order entries played, 1..256
    uint16_t restart_position;     // as read; not below song_length means 0
    uint8_t file_channel_count;    // low byte of the file's channel count
    uint16_t pattern_count;        // Pattern entries (file count or highest ordered + 1)
    uint16_t instrument_count;     // the low byte of the file's count (the only part used)
    uint16_t song_flags;           // LINEAR_FREQUENCIES
    uint16_t default_speed;        // read only while loading
    uint16_t default_bpm;          // read only while loading
    uint8_t order_table[256];      // pattern number of each order position
    // The module's facts, for programs that show them; playback never reads them.
    char title[21];               // the header's 20 bytes as read, zero-terminated
    char tracker[21];             // the tracker name field, zero-terminated
    uint16_t version;             // the header's format version (0x0104 for the usual layout)
    uint16_t file_pattern_count;  // patterns the file holds (pattern_count adds fillers)
    // Output frames per second the song renders at, MIN_OUTPUT_RATE..
    // MAX_OUTPUT_RATE (song/clock.h). Set before the load (context_open);
    // the loader keeps it. Tick lengths, pitch steps and elapsed time count in it.
    uint32_t output_rate;
    // The loader's and the engine's working state for this song.
    void* heap;           // the song's heap: song_alloc draws from it; its owner
                          //   creates and destroys it
    uint32_t heap_bytes;  // bytes song_alloc handed out (as asked for)
    // The all-zero sample that stands for a missing one: length 0, LOOP_NONE,
    // three zero data values. The loader resets it; E5y may write its finetune.
    Sample empty_sample;
    int16_t empty_sample_data[3];
    PitchCaches pitch;  // the engine's pitch caches (engine/pitch_cache.h), 36 KiB
};

// The rate the song renders at: output_rate, or OUTPUT_RATE for a record
// that no context opened (0).
inline uint32_t song_output_rate(const Song& song) { return song.output_rate ? song.output_rate : OUTPUT_RATE; }

struct ModuleSource;

// --- Loading ----------------------------------------------------------------

// Why a load failed. The numbers are the public header's ORNA_ERROR_ codes
// (include/orna/song.h), which repeat them.
enum LoadError : uint32_t {
    LOAD_OK = 0,
    LOAD_CANNOT_READ = 1,          // the file could not be opened or read
    LOAD_NOT_XM = 2,               // not an XM module
    LOAD_UNSUPPORTED_VERSION = 3,  // an XM layout the player does not read
    LOAD_TRUNCATED = 4,            // the data ran out: the source ends at byte `offset`
    LOAD_LIMIT = 5,                // beyond one of the player's limits: `limit` says which
    LOAD_NO_MEMORY = 6,            // the song's heap could not grow
};

// Which limit (LoadFailure::limit); the public header's ORNA_LIMIT_ codes.
enum LoadLimit : uint32_t {
    LIMIT_NONE = 0,
    LIMIT_SONG_LENGTH = 1,    // the order list is empty or longer than 256 entries
    LIMIT_PATTERNS = 2,       // the module has no patterns
    LIMIT_CHANNELS = 3,       // 0 channels, or more than MAX_CHANNELS (low byte)
    LIMIT_PATTERN_ROWS = 4,   // a pattern with cell data and 0 or more than 256 rows
    LIMIT_SAMPLES = 5,        // an instrument with more than 16 samples
    LIMIT_SAMPLE_HEADER = 6,  // a sample header longer than 40 bytes
    LIMIT_SAMPLE_LENGTH = 7,  // a sample of MAX_SAMPLE_LENGTH values or more
};

// Why a load failed; all zero (LOAD_OK) for a load that succeeded. Worked
// out by song_load (the rules are in xm_loader.cpp) and context_open.
struct LoadFailure {
    uint32_t error;   // LoadError
    uint32_t offset;  // LOAD_TRUNCATED: the source's size in bytes, where its data ends
                      //   while the module goes on; 0 otherwise
    uint32_t limit;   // LOAD_LIMIT: LoadLimit; LIMIT_NONE otherwise
    uint32_t value;   // the value behind the failure, 0 when none:
                      //   LOAD_UNSUPPORTED_VERSION: the version field (0x0102 = 1.02);
                      //   LOAD_LIMIT: the value beyond the limit, as the file gives it
                      //     (a count of channels, rows, samples, a song length, a sample
                      //     header size in bytes, a sample length in values);
                      //   LOAD_NO_MEMORY: the size of the block that could not be had
                      //     (0 when the heap itself could not be made)
};

// Builds the song model from the selected module source (module_source.h):
// opens the source, reads it front to back and allocates everything on the
// song's heap (song.heap) through song_alloc. Returns nonzero on success, 0
// on failure; failure, when not null, is set either way (LOAD_OK on
// success). It does not close the source; the caller does, whatever the
// result.
int song_load(Song& song, ModuleSource& source, LoadFailure* failure = nullptr);

// One line of English for a failure, built from the record alone ("not an
// XM module", "truncated at byte 1234", "beyond the player's limits: 80
// channels (1 to 64)"), without a final newline. Writes at most size bytes
// including the terminating zero, cutting the line short when it does not
// fit; nothing when size is 0.
void describe_load_failure(const LoadFailure& failure, char* out, size_t size);

// A song's heap: a fresh one, or null; and its release (null is fine).
void* song_heap_create();
void song_heap_destroy(void* heap);
// A zero-filled block of size bytes from a heap, or null.
void* heap_alloc(void* heap, uint32_t size);
// A zero-filled block of size bytes from the song's heap, or null; counted
// in heap_bytes.
void* song_alloc(Song& song, uint32_t size);
