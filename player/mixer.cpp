// The voice mixer: resamples every voice of the song with linear
// interpolation and 128-frame volume ramps, adding it into a block's mix.
//
// Runs on the song's rendering thread only (render.h: the mixing thread, the
// prefill, a pull read or a seek).
// Plain computation: includes no platform header, allocates nothing.
//
// Each voice is mixed in segments. Before a segment the planner works out how
// many frames fit before the voice reaches its next boundary (loop end, loop
// start when playing backward, or sample end) or the end of its volume ramp;
// the segment loop then runs exactly that many frames with no test inside,
// and the boundary is handled between segments.
//
// Fixed-point formats used below:
//   play position  signed 32.32: position (whole, signed) + fraction x 2^-32
//   step           unsigned 32.32 samples per output frame
//   current volume 1/128 units (128 x target when settled)
//   interpolated i sample x 64
#include "player/mixer_kernels.h"
#include "player/mixer.h"
#include "song/song.h"

namespace {

constexpr int FRAC_BITS = 32;                     // fraction bits of the play position and the step
constexpr int COARSE_SHIFT = 5;                   // distance and step are divided by 32 before the frame count
constexpr uint64_t MIN_COARSE_STEP = 0x1B4E8;     // 0x369D00 >> 5: the 40 Hz step, coarse
constexpr uint32_t MIN_STEP_FRACTION = 0x369D00;  // about 1/1200 sample per frame
static_assert(MIN_COARSE_STEP == MIN_STEP_FRACTION >> COARSE_SHIFT, "the floor, measured and played");
constexpr uint16_t RAMP_FRAMES = 128;    // length of every volume ramp
constexpr int VOLUME_FRACTION_BITS = 7;  // current volumes are in 1/128 units

int64_t play_position(const Voice& voice) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(voice.position)) << FRAC_BITS) |
                                voice.fraction);
}

void set_play_position(Voice& voice, int64_t p) {
    voice.position = static_cast<int32_t>(static_cast<uint64_t>(p) >> FRAC_BITS);
    voice.fraction = static_cast<uint32_t>(p);
}

int64_t whole(uint32_t samples) { return static_cast<int64_t>(samples) << FRAC_BITS; }

// The boundary of a ping-pong loop: mirror at the boundary just crossed, then keep
// mirroring at the other end while the position lies outside the loop. Two
// successive mirrors move the position by twice the loop length, so long runs
// of them are taken in one go; the result is the same as mirroring one by one.
void mirror_pingpong(Voice& voice, const Sample& sample) {
    const int64_t start = whole(sample.loop_start);
    const int64_t end = whole(sample.loop_start + sample.loop_length);
    const uint64_t twice_loop = static_cast<uint64_t>(sample.loop_length) << (FRAC_BITS + 1);
    uint64_t p = static_cast<uint64_t>(play_position(voice));  // wraps like the 32.32 sum
    uint8_t direction;
    if (voice.direction == 0) {
        p = 2 * static_cast<uint64_t>(end) - p;
        direction = 1;
    } else {
        p = 2 * static_cast<uint64_t>(start) - p;
        direction = 0;
    }
    for (;;) {
        const int64_t x = static_cast<int64_t>(p);
        if (direction == 1 && x < start) {
            const uint64_t gap = static_cast<uint64_t>(start) - p;  // > 0
            if (gap > twice_loop) p += (gap - 1) / twice_loop * twice_loop;
            p = 2 * static_cast<uint64_t>(start) - p;
            direction = 0;
        } else if (direction == 0 && x >= end) {
            const uint64_t excess = p - static_cast<uint64_t>(end);  // >= 0
            if (excess >= twice_loop) p -= excess / twice_loop * twice_loop;
            p = 2 * static_cast<uint64_t>(end) - p;
            direction = 1;
        } else {
            break;
        }
    }
    set_play_position(voice, static_cast<int64_t>(p));
    voice.direction = direction;
}

// The boundary of a forward loop: the whole position after it.
int32_t wrapped_forward(int32_t position, const Sample& sample) {
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    if (static_cast<int64_t>(position) >= loop_end) {
        uint64_t past = static_cast<uint64_t>(static_cast<int64_t>(position) - loop_end);
        if (past >= sample.loop_length) past %= sample.loop_length;  // usually less than one loop
        return static_cast<int32_t>(sample.loop_start + past);
    }
    // The segment stopped just short of the loop end: go back one loop length,
    // landing on 0 rather than before the first sample. When the voice already
    // sits on sample 0 (a one-sample loop at the start of the sample) that
    // landing would not move it and the voice would wrap there for ever; it
    // then takes the exact wrap to just before sample 0, which reads as 0.
    const int64_t back = static_cast<int64_t>(position) - sample.loop_length;
    if (back >= 0) return static_cast<int32_t>(back);
    return position > 0 ? 0 : -1;
}

void wrap_forward(Voice& voice, const Sample& sample) { voice.position = wrapped_forward(voice.position, sample); }

// d / s and its remainder, for a quotient known to fit 32 bits. x86 divides a
// 64-bit value by a 32-bit one in one instruction, several times faster than
// the full 64-bit division (and 32-bit x86 has none).
inline uint32_t narrow_quotient(uint64_t d, uint32_t s, uint32_t& rest) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    uint32_t q;
    __asm__("divl %4"
            : "=a"(q), "=d"(rest)
            : "a"(static_cast<uint32_t>(d)), "d"(static_cast<uint32_t>(d >> 32)), "rm"(s));
    return q;
#else
    rest = static_cast<uint32_t>(d % s);
    return static_cast<uint32_t>(d / s);
#endif
}

// The frames from the play position to the voice's boundary, rounded up, or
// -1 when the position already lies past it. The step is measured in 64 bits,
// so steps of 32 samples per frame and more are counted correctly; for smaller
// steps this equals the 32-bit measure. The count only ever meets min() with
// the frames still to mix, so whenever it exceeds them, remaining + 1 stands
// for it: that spares the division when the boundary is out of reach, and a
// quotient too large for 32 bits never arises.
//
// Not only a query: a step too small to measure (below 32 in 32.32, about
// 1/2^27 sample per frame) is raised here, in voice.step itself, to the
// smallest step the mixer plays (MIN_STEP_FRACTION, a 40 Hz note), so the
// segment that follows advances by the step this count was made with. Every
// segment is planned through this call first, so no mixing ever sees a step
// below that floor.
int64_t frames_to_boundary(Voice& voice, const Sample& sample, uint32_t remaining) {
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    const int64_t p = play_position(voice);
    int64_t distance;  // 32.32
    if (voice.direction == 0) {
        const uint32_t boundary = static_cast<int64_t>(voice.position) < loop_end ? loop_end : sample.length;
        distance = static_cast<int64_t>(static_cast<uint64_t>(whole(boundary)) - static_cast<uint64_t>(p));
    } else {
        distance = static_cast<int64_t>(static_cast<uint64_t>(p) - static_cast<uint64_t>(whole(sample.loop_start)));
    }
    if (distance < 0) return -1;
    const uint64_t d = static_cast<uint64_t>(distance) >> COARSE_SHIFT;
    uint64_t s = voice.step >> COARSE_SHIFT;
    if (s == 0) {  // too small to measure: play it as a 40 Hz note
        s = MIN_COARSE_STEP;
        voice.step = (voice.step & 0xFFFFFFFF00000000ull) | MIN_STEP_FRACTION;
    }
    // ceil(d / s) > remaining exactly when d > remaining x s.
    if ((s >> 32) == 0 && d > remaining * s) return static_cast<int64_t>(remaining) + 1;
    uint64_t frames;
    if ((s >> 32) == 0) {  // the usual case: d <= remaining x s, so d / s fits 32 bits
        uint32_t rest;
        frames = narrow_quotient(d, static_cast<uint32_t>(s), rest);
        frames += rest != 0;
    } else {
        frames = d / s + (d % s != 0);
    }
    return frames > remaining ? static_cast<int64_t>(remaining) + 1 : static_cast<int64_t>(frames);
}

// ceil(d / s), for d < 2^63 and d <= 2^32 x s, starting from a guess. A
// silent voice on a short loop counts the frames of one loop pass after
// another, and the count of the last pass is almost always within one of the
// next. The count m is the one with 0 <= m x s - d < s, so t = (guess + 1) x
// s - d lies in [0, s) for guess + 1, in [s, 2s) for guess and in [2s, 3s)
// for guess - 1; the pick is made without a branch, as passes of k and k + 1
// frames alternate with no pattern a branch could learn. A guess further off
// (t outside [0, 3s), a negative t wrapping above 2^63) takes the division.
inline uint32_t frames_near(uint64_t d, uint32_t s, uint32_t guess) {
    const uint64_t t = (static_cast<uint64_t>(guess) + 1) * s - d;  // (guess + 1) x s < 2^64
    const uint64_t s64 = s;
    if (t < 3 * s64) return guess + 1 - static_cast<uint32_t>(t >= s64) - static_cast<uint32_t>(t >= 2 * s64);
    uint32_t rest;
    const uint32_t frames = narrow_quotient(d, s, rest);
    return frames + (rest != 0);
}

// A silent voice on a forward loop, pass after pass, while it plays forward
// inside the loop: the segments the planner would make (frames_to_boundary,
// the position moved by count x step, wrapped_forward), with the count taken
// from the last one. The loop holds the distance to the loop end, u =
// loop end - position (32.32, as the planner's sums wrap). A pass of k frames
// ends over = k x step - u past the loop end; when that lies within one loop
// length, wrapped_forward takes exactly one loop length off the position, so
// the next distance is loop length - over. Anything else (stopped just
// short, more than a loop past) goes through wrapped_forward itself.
// Returns the frames still to move: 0 also when the loop end lay beyond the
// frames left, which ends the call as it ends the planner's; a position at
// or past the loop end (or a distance the planner would find negative) is
// left to the planner.
uint32_t run_silent_forward(Voice& voice, const Sample& sample, uint32_t remaining) {
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    const uint64_t boundary = static_cast<uint64_t>(whole(loop_end));
    const uint64_t loop_span = static_cast<uint64_t>(whole(sample.loop_length));
    const uint64_t step = voice.step;
    const uint32_t s = static_cast<uint32_t>(step >> COARSE_SHIFT);  // the caller checked it fits, and is not 0
    // Positive exactly when the planner would find the position before the
    // loop end and the distance to it not negative; after a pass that ends
    // within a loop past the end it stays so, in (0, loop span].
    uint64_t u = boundary - static_cast<uint64_t>(play_position(voice));
    if (static_cast<int64_t>(u) <= 0) return remaining;
    uint32_t frames = 0;
    while (remaining != 0) {
        const uint64_t d = u >> COARSE_SHIFT;
        if (d > static_cast<uint64_t>(remaining) * s) {  // the boundary is out of reach
            u -= static_cast<uint64_t>(remaining) * step;
            remaining = 0;
            break;
        }
        frames = frames_near(d, s, frames);  // <= remaining
        remaining -= frames;
        const uint64_t over = static_cast<uint64_t>(frames) * step - u;
        if (over < loop_span) {
            u = loop_span - over;  // in (0, loop span]
            continue;
        }
        const uint64_t moved = boundary + over;  // the position after the pass
        const int32_t wrapped = wrapped_forward(static_cast<int32_t>(moved >> FRAC_BITS), sample);
        u = boundary -
            ((static_cast<uint64_t>(static_cast<uint32_t>(wrapped)) << FRAC_BITS) | static_cast<uint32_t>(moved));
        if (static_cast<int64_t>(u) <= 0) break;
    }
    set_play_position(voice, static_cast<int64_t>(boundary - u));
    return remaining;
}

// Continue the running ramp, or plan a new one toward the targets.
void plan_ramp(Voice& voice) {
    const uint32_t key = (static_cast<uint32_t>(voice.left_volume) << 16) | static_cast<uint32_t>(voice.right_volume);
    if (voice.ramp_frames != 0 && key == voice.ramp_targets) return;
    voice.ramp_targets = key;
    // (target x 128 - current) / 128, rounded toward minus infinity; the
    // differences wrap as 32-bit values.
    const int32_t right = static_cast<int32_t>((static_cast<uint32_t>(voice.right_volume) << VOLUME_FRACTION_BITS) -
                                               static_cast<uint32_t>(voice.current_right));
    const int32_t left = static_cast<int32_t>((static_cast<uint32_t>(voice.left_volume) << VOLUME_FRACTION_BITS) -
                                              static_cast<uint32_t>(voice.current_left));
    voice.right_delta = right >> VOLUME_FRACTION_BITS;
    voice.left_delta = left >> VOLUME_FRACTION_BITS;
    voice.ramp_frames = (voice.right_delta != 0 || voice.left_delta != 0) ? RAMP_FRAMES : 0;
}

// The segment's frames in the shape the loops take them.
SegmentRun segment_run(const Voice& voice, int32_t* out, uint32_t count) {
    SegmentRun run;
    run.data = voice.sample->data;
    run.length = voice.sample->length;
    run.out = out;
    run.count = count;
    run.position = static_cast<uint64_t>(play_position(voice));
    run.advance = voice.direction == 0 ? voice.step : 0 - voice.step;
    run.current_left = voice.current_left;
    run.current_right = voice.current_right;
    run.left_delta = voice.left_delta;
    run.right_delta = voice.right_delta;
    return run;
}

void finish_segment(Voice& voice, const SegmentRun& run) {
    set_play_position(voice, static_cast<int64_t>(run.position));
    voice.current_left = run.current_left;
    voice.current_right = run.current_right;
}

// Does the segment read before the sample's first value? Positions move one
// way within a segment, so only its first frame (forward) or its last frame
// (backward) can lie lowest.
bool reads_before_start(const SegmentRun& run, uint8_t direction) {
    int64_t lowest = static_cast<int64_t>(run.position);
    if (direction != 0) lowest = static_cast<int64_t>(run.position + (run.count - 1) * run.advance);
    return lowest < 0;
}

// One voice for frame_count frames, segment by segment: plan the segment up
// to the boundary or the ramp's end, mix it, then handle the boundary. The
// reference mixes every segment with the plain loop; the fast form lets
// silent segments only advance and hands the rest to the selected loop.
template <bool REFERENCE>
void mix_one_voice(Voice& voice, int32_t* out, uint32_t frame_count) {
    uint32_t remaining = frame_count;
    // Once planning finds the voice silent with no ramp, it stays so for the
    // rest of the call (its targets do not change, and planning again would
    // give the same result), so the fast form then only moves its position.
    bool silent = false;
    while (remaining != 0) {
        const Sample& sample = *voice.sample;
        if (!REFERENCE && silent && sample.loop_type == LOOP_FORWARD && voice.direction == 0 &&
            (voice.step >> COARSE_SHIFT) - 1 < 0xFFFFFFFFull) {  // a coarse step of 1 .. 2^32 - 1
            remaining = run_silent_forward(voice, sample, remaining);
            if (remaining == 0) return;
        }
        const int64_t to_boundary = frames_to_boundary(voice, sample, remaining);  // may raise voice.step
        if (to_boundary < 0) return;  // past its boundary: left as it is for this call
        if (to_boundary != 0) {       // 0: the voice lies on the boundary already
            const bool reaches = static_cast<uint64_t>(to_boundary) <= remaining;
            uint32_t count = reaches ? static_cast<uint32_t>(to_boundary) : remaining;
            if (silent) {
                const uint64_t advance = voice.direction == 0 ? voice.step : 0 - voice.step;
                set_play_position(voice, static_cast<int64_t>(static_cast<uint64_t>(play_position(voice)) +
                                                              static_cast<uint64_t>(count) * advance));
                remaining -= count;
                if (!reaches) return;
            } else {
                const uint32_t planned = count;
                plan_ramp(voice);
                const bool ramping = voice.ramp_frames != 0;
                if (ramping && voice.ramp_frames < count) count = voice.ramp_frames;
                SegmentRun run = segment_run(voice, out, count);
                if (REFERENCE || reads_before_start(run, voice.direction)) {
                    mix_segment_reference(run);
                } else if (run.current_left == 0 && run.current_right == 0 && !ramping) {
                    run.position += static_cast<uint64_t>(count) * run.advance;  // adds exactly 0
                    silent = true;
                } else {
                    mix_segment(run);
                }
                finish_segment(voice, run);
                out += 2 * count;
                remaining -= count;
                if (ramping) {
                    voice.ramp_frames = static_cast<uint16_t>(voice.ramp_frames - count);
                    if (voice.ramp_frames == 0) {
                        voice.right_delta = 0;
                        voice.left_delta = 0;
                    }
                    if (count < planned) continue;  // cut by the ramp's end: plan again
                }
                if (!reaches) return;
            }
        }
        // The boundary: wrap, mirror, or stop.
        if (sample.loop_type == LOOP_FORWARD) {
            wrap_forward(voice, sample);
        } else if (sample.loop_type == LOOP_PINGPONG) {
            mirror_pingpong(voice, sample);
        } else {
            voice.sample = nullptr;
            voice.position = 0;
            voice.fraction = 0;
            return;
        }
    }
}

// A voice its channel has left (a note started on the other voice of the
// pair) that has ramped down to silence: its targets stay 0 and nothing but
// the mixer touches it until the channel comes back to it, and then the note
// start sets its position, direction and volumes afresh. Until then it adds
// nothing, and where it runs matters to no one, so it need not be moved.
bool left_in_silence(const Voice& voice, const Channel& channel) {
    return &voice != channel.voice && voice.current_left == 0 && voice.current_right == 0 && voice.left_volume == 0 &&
           voice.right_volume == 0 && voice.ramp_frames == 0;
}

}  // namespace

void mix_voice(Voice* voice, int32_t* frames, uint32_t frame_count) {
    if (voice->sample) mix_one_voice<false>(*voice, frames, frame_count);
}

void mix_voice_reference(Voice* voice, int32_t* frames, uint32_t frame_count) {
    if (voice->sample) mix_one_voice<true>(*voice, frames, frame_count);
}

void mix_voices(const Song& song, int32_t* mix, uint32_t first_frame, uint32_t frame_count) {
    int32_t* out = mix + 2 * first_frame;
    // Two voices per channel (song.h), 2c and 2c + 1 for channel c; no
    // voices before a song has loaded.
    Voice* const voices = song.voice_table;
    if (!voices) return;
    for (int32_t k = 0; k < 2 * song.channel_count; ++k) {
        Voice& voice = voices[k];
        if (voice.sample && !left_in_silence(voice, song.channel_table[k / 2]))
            mix_one_voice<false>(voice, out, frame_count);
    }
}
