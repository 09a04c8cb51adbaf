// The channel update: once per tick and channel it turns the Channel's state
// into the parameters of the Voice that sounds it (auto-vibrato, note
// trigger with the voice-pair switch, volume, panning, pitch). Also the
// three per-tick helpers the row and later-tick passes call: amiga_period,
// envelope_step and fadeout_step.
//
// Runs on the rendering thread only. Plain computation: standard library
// and the song model, nothing else. Integer arithmetic throughout except
// the two powers of two of the pitch computation, which are computed here
// rather than by the maths library: a program that plays through the player
// library then needs no libm (whose loading alone costs more resident memory
// than the whole player).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <limits>

#include "engine/engine.h"
#include "song/song.h"

namespace {

constexpr int64_t AMIGA_CLOCK = 14317456;         // 8363 x 1712
constexpr double LINEAR_BASE_FREQUENCY = 8363.0;  // Hz at linear period 4608
constexpr int64_t LINEAR_BASE_PERIOD = 4608;
constexpr double AMIGA_PERIOD_BASE = 13.375;      // period of note index 132
constexpr int64_t LOWEST_FREQUENCY = 40;          // for a period plus delta <= 0
constexpr int64_t FULL_VOLUME_PRODUCT = 1044480;  // 255 x 64 x 64
constexpr int64_t PAN_SCALE = 255;
// The volume product at full scale is 255 x 64 (volume) x 64 (global)
// x 64 (envelope) x 65536 (fadeout) = 255 x 2^34; shifted right by 35 it
// becomes the voice volume 0..127 (255 / 2, truncated).
constexpr uint32_t FINAL_VOLUME_SHIFT = 35;
// The auto-vibrato waveform runs -64..64; depth x waveform >> 6 is the
// period offset -depth..depth.
constexpr uint32_t AUTOVIB_WAVE_SHIFT = 6;
// The panning envelope's output 0..64 (32 neutral) moves the panning by
// (output - 32) x s, s = (128 - distance from the centre) >> 5: 4 at the
// centre down to 0 at the edges.
constexpr uint32_t PAN_ROOM_SHIFT = 5;

// The two exponent factors are single-precision values, widened to double:
// the pitch of every note depends on their exact bits. For every note index
// from -200 to 400 and every linear exponent up to 12000 the exact power
// lies thousands of double ulps away from a rounding tie, so any accurate
// exp2 (x87 or SSE) rounds it to the same integer.
constexpr float SEMITONE_FACTOR = 1.0f / 12.0f;  // 0.0833333358168602
constexpr float LINEAR_FACTOR = 1.0f / 768.0f;   // 0.0013020833721384406

// 2^(j/32) for j = 0..31, each the double nearest the exact power: the
// table step of power_of_two.
// clang-format off
const double TWO_TO_J_OVER_32[32] = {
    0x1p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0
};
// clang-format on

// The highest frequency the 32.32 step can hold at a rate (whole part below
// 2^32). Only absurd periods (portamento run for hours, huge deltas) get near it.
constexpr int64_t highest_frequency(uint32_t rate) { return int64_t(rate) * (int64_t(1) << 32) - 1; }

// Auto-vibrato quarter sine: round(64 x sin(pi x i / 128)), i = 0..64.
constexpr uint8_t AUTOVIB_SINE[65] = {0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24,
                                      26, 27, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46,
                                      47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59, 59, 60, 60,
                                      61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64, 64};

// The routines below take null for "no instrument" (a caller outside the
// row passes may have none; select_instrument never returns null).
const Instrument& instrument_or_none(const Instrument* instrument) {
    return instrument ? *instrument : missing_instrument;
}

// A double rounded to the nearest integer, halves to even, held inside
// [low, high] so the conversion is always defined (NaN gives low). Every
// caller's range lies within 0 .. 2^52, where adding 2^52 leaves no
// fraction bits: the addition itself rounds, to nearest with ties to even
// (the default mode); the volatile keeps the sum a double on any FPU.
constexpr double TWO_TO_52 = 4503599627370496.0;
int64_t round_even_clamped(double x, int64_t low, int64_t high) {
    if (!(x > double(low))) return low;
    if (x >= double(high)) return high;
    volatile double shifted = x + TWO_TO_52;
    return int64_t(shifted - TWO_TO_52);
}

// P(k) = 13.375 x 2^((132 - k) x 1/12) rounded, halves to even, kept in
// Song::pitch.periods (pitch_cache.h). Note indices far below the scale
// (k < -140 or so) would exceed 32 bits; they are held at INT32_MAX.
int64_t note_period(Song& song, int64_t k) {
    // 2654435769 = 2^32 / golden ratio: the top bits of the product spread
    // neighbouring and evenly spaced inputs over the slots.
    KeptValue& kept = song.pitch.periods[(uint32_t(uint64_t(k)) * 2654435769u) >> (32 - KEPT_PERIOD_SLOT_BITS)];
    if (kept.value == 0 || kept.input != k) {
        const double power = power_of_two(double(132 - k) * double(SEMITONE_FACTOR));
        kept.input = k;
        kept.value = uint64_t(round_even_clamped(AMIGA_PERIOD_BASE * power, 0, INT32_MAX));
    }
    return int64_t(kept.value);
}

// --- Stage 1: auto-vibrato --------------------------------------------------

// Waveform value -64..64 at position p (0..255) for a waveform type.
constexpr int32_t autovib_wave_value(uint32_t type, int32_t p) {
    switch (type) {
    case 0: {  // sine
        int32_t i = p % 128;
        if (i > 64) i = 128 - i;
        return p >= 128 ? -int32_t(AUTOVIB_SINE[i]) : int32_t(AUTOVIB_SINE[i]);
    }
    case 1:  // square
        return p < 128 ? 64 : -64;
    case 2:  // falling ramp: 0 at 0, -64 at 127, +64 at 128, 0 at 255
        return (128 - ((p - 128) & 255)) >> 1;
    default:  // 3 and above, rising ramp: 0 at 0, 63 at 127, 64 at 128, -64 at 129
        return (128 - ((128 - p) & 255)) >> 1;
    }
}

// The four waveforms, each a table of its 256 positions.
struct AutovibWaves {
    int8_t value[4][256];
    constexpr AutovibWaves() : value() {
        for (uint32_t type = 0; type < 4; ++type)
            for (int32_t p = 0; p < 256; ++p) value[type][p] = int8_t(autovib_wave_value(type, p));
    }
};
constexpr AutovibWaves AUTOVIB_WAVES;

int32_t autovib_waveform(uint8_t type, int32_t p) { return AUTOVIB_WAVES.value[type < 3 ? type : 3][p]; }

// ceil(2^32 / d) for d = 1..255 (entry 0 unused): x / d = (x x m) >> 32 for
// every x in 0..2^32 / 255. With m d = 2^32 + e, 0 <= e < d, the product
// is 2^32 (x / d + x e / (d 2^32)), and x e < 2^32 keeps the second term
// below 1 / d, too little to carry the quotient past the next integer.
struct SweepReciprocals {
    uint64_t m[256];
    constexpr SweepReciprocals() : m() {
        for (uint64_t d = 1; d < 256; ++d) m[d] = ((uint64_t(1) << 32) + d - 1) / d;
    }
};
constexpr SweepReciprocals SWEEP_RECIPROCALS;
constexpr uint32_t SWEEP_DIVIDEND_LIMIT = uint32_t((uint64_t(1) << 32) / 255);

// Returns the tick's period delta with the vibrato's offset added (also
// stored in the channel).
int32_t auto_vibrato(Channel* channel, const Instrument& instrument) {
    int32_t p = channel->autovib_position & 255;
    int32_t sweep = instrument.vibrato_sweep;
    // depth x waveform: the period offset times 64 (0 for depth 0, the
    // common case, without the waveform).
    int64_t v = instrument.vibrato_depth == 0
                    ? 0
                    : int64_t(instrument.vibrato_depth) * autovib_waveform(instrument.vibrato_type, p);
    // The sweep scales the depth with the counter as it stood before this
    // tick; once the counter has reached the sweep the scale is 1. The
    // product's size (at most 16320 x 255 with the counter in its range)
    // allows a multiplication by the sweep's reciprocal for the division,
    // truncated toward zero as the division is.
    if (v != 0 && sweep != 0 && channel->autovib_sweep != sweep) {
        const int64_t scaled = v * channel->autovib_sweep;
        const uint64_t size = uint64_t(scaled < 0 ? -scaled : scaled);
        if (size <= SWEEP_DIVIDEND_LIMIT) {
            const int64_t quotient = int64_t((size * SWEEP_RECIPROCALS.m[sweep]) >> 32);
            v = scaled < 0 ? -quotient : quotient;
        } else {
            v = scaled / sweep;
        }
    }
    const int32_t period_delta = wrap_i32(int64_t(channel->period_delta) + (v >> AUTOVIB_WAVE_SHIFT));
    channel->period_delta = period_delta;
    int64_t counter = int64_t(channel->autovib_sweep) + 1;
    channel->autovib_sweep = int32_t(counter < sweep ? counter : sweep);
    channel->autovib_position = (p + instrument.vibrato_rate) & 255;
    return period_delta;
}

// --- Stage 2: note trigger --------------------------------------------------

// A note starting on a sounding voice moves the channel to the other voice
// of its pair; the old voice keeps playing and is ramped down by the mixer.
void switch_voice(Song& song, Channel* channel) {
    Voice* old_voice = channel->voice;
    ptrdiff_t index = old_voice - song.voice_table;
    Voice* new_voice = &song.voice_table[index ^ 1];
    new_voice->final_volume = old_voice->final_volume;
    new_voice->final_panning = old_voice->final_panning;
    new_voice->start_offset = old_voice->start_offset;
    new_voice->right_volume = old_voice->right_volume;
    new_voice->left_volume = old_voice->left_volume;
    new_voice->position = old_voice->position;
    new_voice->step = old_voice->step;
    new_voice->ramp_targets = old_voice->ramp_targets;
    new_voice->right_delta = old_voice->right_delta;
    new_voice->left_delta = old_voice->left_delta;
    old_voice->final_volume = 0;
    old_voice->right_volume = 0;
    old_voice->left_volume = 0;
    channel->voice = new_voice;
}

// Once per note against tens of ticks: kept out of the update's own code.
[[gnu::noinline]] void trigger_note(Song& song, Channel* channel, const Sample* sample) {
    if (channel->voice->sample) switch_voice(song, channel);
    Voice* voice = channel->voice;
    voice->sample = sample;
    voice->fraction = 0;
    voice->current_right = 0;  // the mixer ramps the new note up from silence
    voice->current_left = 0;
    voice->ramp_frames = 0;
    voice->direction = 0;
    voice->position = voice->start_offset;
    voice->start_offset = 0;
}

// --- Stages 3 and 4: volume and panning --------------------------------------

// Right and left level targets of a voice at final volume f and panning q
// (0..255); the pan law is linear in both levels. For the volumes and
// pannings the stages make (f 0..127, q 0..255) the products fit 32 bits
// unsigned, whose division by the constant is the cheaper one.
void set_levels(Voice* voice, int64_t f, int64_t q) {
    if (uint64_t(f) <= 0xFFFF && uint64_t(q) <= uint64_t(PAN_SCALE)) {
        const uint32_t volume = uint32_t(f), panning = uint32_t(q);
        voice->right_volume = int32_t(volume * panning / uint32_t(PAN_SCALE));
        voice->left_volume = int32_t(volume * (uint32_t(PAN_SCALE) - panning) / uint32_t(PAN_SCALE));
        return;
    }
    voice->right_volume = int32_t(f * q / PAN_SCALE);
    voice->left_volume = int32_t(f * (PAN_SCALE - q) / PAN_SCALE);
}

// (volume + volume_delta) x 255 x global_volume clamped to 0..1044480. Each
// factor is first held to +-1044480: a factor that large already puts the
// product beyond the clamp with its sign unchanged, so the clamped result
// is exact for every 32-bit input and the product fits in 64 bits.
int64_t clamped_volume_product(int32_t volume, int32_t volume_delta, int32_t global_volume) {
    auto hold = [](int64_t x) {
        return x > FULL_VOLUME_PRODUCT ? FULL_VOLUME_PRODUCT : x < -FULL_VOLUME_PRODUCT ? -FULL_VOLUME_PRODUCT : x;
    };
    // Both factors in their nominal range 0..64 (songs slide the global
    // volume above 64 and below 0, effects the volume): the product lies
    // within the clamp already.
    const int64_t sum = int64_t(volume) + volume_delta;
    if (uint64_t(sum) <= 64 && uint32_t(global_volume) <= 64) {
        return int64_t(uint32_t(sum) * uint32_t(global_volume) * 255u);
    }
    int64_t a = hold(sum) * 255 * hold(global_volume);
    if (a < 0) return 0;
    return a > FULL_VOLUME_PRODUCT ? FULL_VOLUME_PRODUCT : a;
}

// The voice's final volume 0..127 for the channel's state.
int32_t compose_volume(const Song& song, const Channel* channel) {
    // 0..255 x 64 x 64
    uint32_t a = uint32_t(clamped_volume_product(channel->volume, channel->volume_delta, song.global_volume));
    // 0..255 x 64 x 64 x 64: the low 32 bits of the envelope product, exact
    // for envelope outputs 0..64.
    uint32_t b = a * uint32_t(channel->vol_env_output);
    // 0..255 x 2^34 with fadeout_volume 0..65536 (the product of two 32-bit
    // values fits 64 bits), shifted to the voice volume 0..127.
    uint64_t final_volume = (uint64_t(b) * uint32_t(channel->fadeout_volume)) >> FINAL_VOLUME_SHIFT;
    return int32_t(final_volume);
}

// The voice's final panning 0..255 for the channel's state.
int32_t compose_panning(const Channel* channel) {
    int64_t panning = channel->panning;
    int64_t distance = panning - 128;
    if (distance < 0) distance = -distance;
    int64_t s = (128 - distance) >> PAN_ROOM_SHIFT;  // 4 at the centre, 0 near the edges
    int64_t q = panning + (int64_t(channel->pan_env_output) - 32) * s;
    return int32_t(q < 0 ? 0 : q > PAN_SCALE ? PAN_SCALE : q);
}

// --- Stage 5: pitch -----------------------------------------------------------

// The linear table's frequency for an exponent 4608 - period + delta, at
// most what a step at the rate can hold.
int64_t linear_frequency(int64_t exponent, uint32_t rate) {
    double power = power_of_two(double(exponent) * double(LINEAR_FACTOR));
    return round_even_clamped(LINEAR_BASE_FREQUENCY * power, 0, highest_frequency(rate));
}

// 32.32 step for a frequency 0..highest_frequency(rate): frequency / rate,
// floor(frequency x 2^32 / rate). Every frequency below 2^32 Hz takes that
// in one division; above, the whole part and the fraction's 32 bits are
// divided out one after the other.
uint64_t frequency_step(int64_t frequency, uint32_t rate) {
    uint64_t f = uint64_t(frequency);
    if (f <= UINT32_MAX) return (f << 32) / rate;
    uint64_t whole = f / rate;
    uint64_t fraction = ((f % rate) << 32) / rate;
    return (whole << 32) | fraction;
}

constexpr uint64_t STEP_VALUE_MASK = (uint64_t(1) << STEP_VALUE_BITS) - 1;
constexpr uint64_t STEP_TAG_LIMIT = uint64_t(1) << (64 - STEP_VALUE_BITS);

// The step-table's 32.32 step for an input (pitch_cache.h): in the linear
// table the exponent 4608 - period + delta, in the Amiga table the period +
// delta (1 .. 2^32 - 2). Kept in Song::pitch.steps.
uint64_t table_step(Song& song, int64_t input, bool linear) {
    const uint64_t from_base = uint64_t(input) + uint64_t(STEP_INPUT_BASE);
    const uint64_t tag = from_base >> KEPT_STEP_SLOT_BITS;
    uint64_t& slot = song.pitch.steps[from_base & ((uint64_t(1) << KEPT_STEP_SLOT_BITS) - 1)];
    const uint64_t word = slot;
    if (word != 0 && word >> STEP_VALUE_BITS == tag) return word & STEP_VALUE_MASK;
    const uint32_t rate = song_output_rate(song);
    // The clock and an Amiga period both fit 32 bits: the narrower division
    // gives the same quotient, sooner.
    const uint64_t step = linear ? frequency_step(linear_frequency(input, rate), rate)
                                 : frequency_step(uint32_t(AMIGA_CLOCK) / uint32_t(input), rate);
    if (tag - 1 < STEP_TAG_LIMIT - 1 && step <= STEP_VALUE_MASK) slot = tag << STEP_VALUE_BITS | step;
    return step;
}

// Stage 5: the voice's step for the channel's period and delta, by the
// input of the song's step table, or by LOWEST_STEP_INPUT (a value no period
// and delta give) for the lowest frequency; the channel keeps the last one
// (Channel::kept_step): the auto-vibrato stage marks the pitch changed on
// every tick, and a channel that has played nothing yet has period 0.
constexpr int64_t LOWEST_STEP_INPUT = std::numeric_limits<int64_t>::min();

uint64_t channel_step(Song& song, Channel* channel, int32_t period_delta) {
    const int64_t t = int64_t(channel->period) + period_delta;
    const bool linear = song.song_flags & LINEAR_FREQUENCIES;
    // In the linear table the delta enters with a plus sign: a positive
    // delta raises the pitch.
    const int64_t input = t <= 0 ? LOWEST_STEP_INPUT : linear ? LINEAR_BASE_PERIOD - channel->period + period_delta : t;
    KeptValue& kept = channel->kept_step;
    if (kept.value == 0 || kept.input != input) {
        kept.input = input;
        kept.value =
            t <= 0 ? frequency_step(LOWEST_FREQUENCY, song_output_rate(song)) : table_step(song, input, linear);
    }
    return kept.value;
}

}  // namespace

// 2^x: 32x = 32n + j + 32r with 32n + j the nearest integer (j = 0..31) and
// |r| <= 1/64, so 2^x = 2^n x 2^(j/32) x e^(r ln 2). The middle factor comes
// from the table, e^y (|y| <= ln 2 / 64 < 0.011) from its Taylor series up to
// the 6th power (the first term left out, y^7/7!, is below 2^-58 of the sum)
// evaluated without a division, and 2^n goes in through the exponent bits.
// Accurate to a few units in the last place: every pitch in playing range
// rounds to the integer an exact power gives (the factors' note above).
// From x = 1023 on +infinity, below -1022 zero: both round to the ends of
// every pitch range. x is never NaN here.
double power_of_two(double x) {
    if (!(x < 1023.0)) return std::numeric_limits<double>::infinity();
    if (x < -1022.0) return 0.0;
    const double scaled = x * 32.0;                                        // exact
    const int32_t k = int32_t(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);  // -32704..32736
    const int32_t n = k >> 5;                                              // -1022..1023
    const int32_t j = k & 31;
    const double y = (x - double(k) / 32.0) * 0.69314718055994530942;  // exact difference, times ln 2
    const double e_to_y =
        1.0 + y * (1.0 + y * (1.0 / 2 + y * (1.0 / 6 + y * (1.0 / 24 + y * (1.0 / 120 + y * (1.0 / 720))))));
    const uint64_t bits = uint64_t(n + 1023) << 52;  // the double 2^n
    double scale;
    memcpy(&scale, &bits, sizeof scale);
    return e_to_y * TWO_TO_J_OVER_32[j] * scale;
}

int32_t amiga_period(Song& song, int32_t note_index, const Sample* sample) {
    int64_t k = note_index;
    int64_t f = sample ? sample->finetune : 0;
    int64_t p = note_period(song, k);
    // The finetune moves the period toward the neighbouring semitone by
    // f/128 of the gap (d <= 0 either way), the quotient truncated.
    int64_t d = f >= 0 ? note_period(song, k + 1) - p : p - note_period(song, k - 1);
    int64_t result = p + (f * d) / 128;
    return int32_t(result < INT32_MAX ? result : INT32_MAX);
}

EnvelopeWalk envelope_walk(Channel* channel, const Instrument& instrument, EnvelopeKind kind) {
    // A count above 12 counts as 12, so no point past the stored ones is
    // ever looked at.
    auto in_use = [](uint8_t count) { return uint32_t(count < ENVELOPE_POINTS ? count : ENVELOPE_POINTS); };
    if (kind == VOLUME_ENVELOPE) {
        return {instrument.volume_points,   in_use(instrument.volume_point_count),
                instrument.volume_sustain,  instrument.volume_loop_start,
                instrument.volume_loop_end, instrument.volume_type,
                channel->vol_env_tick,      channel->vol_env_point,
                channel->vol_env_slope,     channel->vol_env_value,
                channel->vol_env_output,    channel->vol_env_ended};
    }
    return {instrument.panning_points,   in_use(instrument.panning_point_count),
            instrument.panning_sustain,  instrument.panning_loop_start,
            instrument.panning_loop_end, instrument.panning_type,
            channel->pan_env_tick,       channel->pan_env_point,
            channel->pan_env_slope,      channel->pan_env_value,
            channel->pan_env_output,     channel->pan_env_ended};
}

int32_t envelope_slope(const EnvelopePoint& a, const EnvelopePoint& b) {
    const int32_t rise = int32_t(uint32_t(int32_t(b.y) - int32_t(a.y)) << ENVELOPE_FRACTION_BITS);  // wraps
    const int32_t run = int32_t(b.x) - int32_t(a.x);
    return run == 0 ? 0 : wrap_i32(int64_t(rise) / run);
}

// One tick of a volume or panning envelope. Beyond the plain walk it holds
// three guards for malformed envelopes, none of which changes a walk over
// well-formed points:
// - a point count above 12 counts as 12 (envelope_walk);
// - a loop whose start index is 12 or more is ignored (no jump happens);
//   a walk that reaches point 11 past the point count ends there, since no
//   point follows it (its output would hold at that y either way);
// - the slope is only added while the walk's tick has not passed the point
//   it heads for. Well-formed points never leave the tick past that point
//   except after two equal x, where the slope is 0 anyway; points whose x
//   decrease would otherwise add their slope forever and drive the value
//   out of range, and now hold the y of the point last reached.
// Values are 32-bit two's complement and wrap as such (a y above 32767
// makes a negative value); the output is the 16.16 value shifted
// arithmetically to its whole part.
void envelope_step(Channel* channel, const Instrument* instrument, EnvelopeKind kind) {
    EnvelopeWalk w = envelope_walk(channel, instrument_or_none(instrument), kind);
    channel->update_flags |= kind == VOLUME_ENVELOPE ? VOLUME_CHANGED : PANNING_CHANGED;
    if (w.ended) return;

    auto advance_tick = [&] { w.tick = int32_t(uint32_t(w.tick) + 1); };
    if (uint32_t(w.point) >= w.count) {  // past the points (reached through a loop start)
        w.output = w.value >> ENVELOPE_FRACTION_BITS;
        advance_tick();
        return;
    }
    if (uint32_t(w.tick) != w.points[w.point].x) {  // between two points
        if (uint32_t(w.tick) < w.points[w.point].x) w.value = wrap_i32(int64_t(w.value) + w.slope);
        w.output = w.value >> ENVELOPE_FRACTION_BITS;
        advance_tick();
        return;
    }

    // Arrived at points[point]. The loop test comes first, so a loop that
    // ends on the last point loops and the y of the loop end is never output.
    const bool loops = (w.type & ENVELOPE_LOOP) && w.loop_start < uint32_t(ENVELOPE_POINTS);
    if (loops && uint32_t(w.point) == w.loop_end) {
        w.point = int32_t(w.loop_start);
        w.tick = w.points[w.point].x;
    }
    w.output = w.points[w.point].y;
    if (uint32_t(w.point) == w.count - 1 || w.point + 1 >= ENVELOPE_POINTS) {
        w.ended = 1;  // the output stays at the last point's y; tick stays
        return;
    }
    const bool key_held = channel->key_released == 0;
    if ((w.type & ENVELOPE_SUSTAIN) && uint32_t(w.point) == w.sustain && key_held) return;

    const EnvelopePoint& reached = w.points[w.point];
    w.point += 1;
    w.value = int32_t(uint32_t(reached.y) << ENVELOPE_FRACTION_BITS);
    w.slope = envelope_slope(reached, w.points[w.point]);
    w.output = w.value >> ENVELOPE_FRACTION_BITS;
    advance_tick();
}

void fadeout_step(Channel* channel, const Instrument* instrument) {
    if (!channel->key_released) return;
    int64_t fade = int64_t(channel->fadeout_volume) - instrument_or_none(instrument).fadeout;
    channel->fadeout_volume = int32_t(fade < 0 ? 0 : fade);
    channel->update_flags |= VOLUME_CHANGED;
}

void channel_update(Song& song, Channel* channel, Sample* sample, const Instrument* instrument_or_null) {
    const Instrument& instrument = instrument_or_none(instrument_or_null);
    // The auto-vibrato stage runs on every tick and marks the pitch changed.
    const int32_t period_delta = auto_vibrato(channel, instrument);
    const uint8_t flags = channel->update_flags | PITCH_CHANGED;
    channel->update_flags = flags;

    if (flags & NOTE_TRIGGER) trigger_note(song, channel, sample ? sample : &song.empty_sample);

    // The panning stage sets both levels from the final volume just composed;
    // without it a new volume keeps the panning the voice has. A voice's
    // levels are always those of its final volume and panning (a voice
    // left behind by a note start has all three at 0), so levels whose
    // volume and panning come out as they were stay as they are.
    Voice* voice = channel->voice;
    if (flags & (VOLUME_CHANGED | PANNING_CHANGED)) {
        const int32_t f = flags & VOLUME_CHANGED ? compose_volume(song, channel) : voice->final_volume;
        const int32_t q = flags & PANNING_CHANGED ? compose_panning(channel) : voice->final_panning;
        if (f != voice->final_volume || q != voice->final_panning) {
            voice->final_volume = f;
            voice->final_panning = q;
            set_levels(voice, f, q);
        }
    }
    voice->step = channel_step(song, channel, period_delta);
}
