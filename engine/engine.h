// The playback engine: the sequencer clock, the row tick, the later ticks,
// the channel update and the effect helpers. Plain computation on the song
// model (song/song.h); runs on the rendering thread only.
#pragma once

#include <stdint.h>

#include "song/clock.h"
#include "song/song.h"

// A 32-bit field's two's-complement wrap of a wider result: the fields that
// effects move without limit wrap like the machine words they are, with no
// signed overflow in the arithmetic that leads there.
inline int32_t wrap_i32(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// --- Sequencer (sequencer.cpp) ----------------------------------------------

// Runs one tick of the song and reloads song.tick_samples_left. Call only
// when tick_samples_left is 0. Returns false when the song has ended: the
// order list ran out by the normal advance while no_loop is set (Song::ending),
// the last row played all its ticks, and no jump arrived before the row tick
// after it; the caller then runs the end-of-song stop (later calls return
// false again).
// Song::restarts counts the row ticks whose normal advance ran off the end
// of the order list and went on at the restart position. Playback never
// reads it; a tool that measures a song compares it across a row tick.
bool sequencer_tick(Song& song, bool no_loop);

// --- Row tick (row.cpp) -----------------------------------------------------

void process_row(Song& song);
void apply_volume_column(Channel* channel, uint8_t volume_column);

// Shared by the row tick and the later ticks (row.cpp).
// The Pattern that the order list names at the current order position.
const Pattern* current_pattern(const Song& song);
// The cell of channel k in the current row; a row the pattern does not have
// (a break or loop to a missing row) reads as an empty cell.
const Cell* current_cell(const Song& song, const Pattern* pattern, int32_t k);
// The all-zero instrument that stands for a missing one: no samples (so
// every note selects the song's empty_sample), both envelopes off, no vibrato, no
// fadeout.
extern const Instrument missing_instrument;
// The channel's Instrument: its latched index, or missing_instrument when
// the song has no such entry.
const Instrument* select_instrument(const Song& song, const Channel* channel);
// The Sample the instrument maps the channel's note to, or the song's empty_sample.
Sample* select_sample(Song& song, const Channel* channel, const Instrument* instrument);

// --- Later ticks (tick_effects.cpp) -----------------------------------------

void tick_effects(Song& song);

// --- Channel update (channel_update.cpp) ------------------------------------

enum EnvelopeKind : uint8_t { VOLUME_ENVELOPE = 0, PANNING_ENVELOPE = 1 };

// Envelope values and slopes are 16.16 fixed point; the output is the
// whole part, 0..64 for well-formed points.
constexpr uint32_t ENVELOPE_FRACTION_BITS = 16;

// One envelope of an instrument and the channel's walk over it: the fields
// of one kind (volume or panning), so that the walk reads in its own terms.
struct EnvelopeWalk {
    // The envelope, as the instrument holds it.
    const EnvelopePoint* points;  // ENVELOPE_POINTS stored points
    uint32_t count;               // points in use: the file's count, at most ENVELOPE_POINTS
    uint32_t sustain;             // point indices, as read
    uint32_t loop_start;
    uint32_t loop_end;
    uint8_t type;  // ENVELOPE_* bits
    // The walk, the channel's fields.
    int32_t& tick;    // position in ticks
    int32_t& point;   // index of the point the walk heads for
    int32_t& slope;   // 16.16 increment per tick
    int32_t& value;   // 16.16
    int32_t& output;  // value >> 16, or a point's y
    uint8_t& ended;   // nonzero once the walk reached its last point
};

EnvelopeWalk envelope_walk(Channel* channel, const Instrument& instrument, EnvelopeKind kind);

// The 16.16 slope per tick from point a to point b: the rise
// (b.y - a.y) << 16, wrapped to 32 bits, over the run b.x - a.x, truncated
// toward zero; 0 for equal x.
int32_t envelope_slope(const EnvelopePoint& a, const EnvelopePoint& b);

void channel_update(Song& song, Channel* channel, Sample* sample, const Instrument* instrument);
int32_t amiga_period(Song& song, int32_t note_index, const Sample* sample);
// 2^x for the pitch computation, without the maths library: accurate to a
// few units in the last place; +infinity from x = 1023 on, 0 below -1022.
double power_of_two(double x);
void envelope_step(Channel* channel, const Instrument* instrument, EnvelopeKind kind);
void fadeout_step(Channel* channel, const Instrument* instrument);

// --- Effect helpers (effect_helpers.cpp) ------------------------------------

// What an effect action of the row tick or of a later tick works on.
struct EffectContext {
    Song& song;  // the song playing
    Channel* channel;
    const Cell* cell;              // the channel's cell in the current row
    uint8_t param;                 // the cell's effect parameter xy
    Sample* sample;                // the selected Sample, or empty_sample
    const Instrument* instrument;  // the selected Instrument
    // Row tick only (0 on later ticks): the channel's values as they were
    // before the row touched them (EDy puts them back).
    int32_t row_start_period;
    int32_t row_start_volume;
    int32_t row_start_panning;
};

// An entry of the row and later-tick effect tables.
using EffectAction = void (*)(const EffectContext&);
// The entry of an effect that does nothing on that kind of tick.
void no_effect(const EffectContext&);

uint8_t high_nibble(uint8_t value);  // x of xy
uint8_t low_nibble(uint8_t value);   // y of xy

// A note start with an instrument, as far as the row tick's new instrument
// and the later tick's delayed note share it: the sample's volume, no fade,
// the note-start group cleared (both envelope walks, the auto-vibrato
// counters, key_released), and the vibrato and tremolo positions back to 0
// unless their control nibble is 4 or more.
void reset_for_note_start(Channel* channel, const Sample* sample);

// The volume column's slides, not clamped; the panning slide flags the
// panning for the channel update.
void slide_volume(Channel* channel, int32_t amount);
void slide_panning(Channel* channel, int32_t amount);

int32_t waveform_value(uint8_t* position, uint8_t speed, int8_t depth, uint8_t selector);
void vibrato_step(Channel* channel);
void tremolo_step(Channel* channel);
void tone_portamento_step(Channel* channel);
void tremor_step(Channel* channel);
