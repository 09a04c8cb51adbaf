// The engine's pitch caches: results of the pitch computations
// (engine/channel_update.cpp) kept by their integer input, so that the power
// of two and the divisions run once per input rather than once per tick. New
// notes, arpeggios, vibratos and slides come back to the same few hundred
// inputs again and again. A result depends on nothing but its input (and the
// song's rate, for a step), so a slot stays right for as long as the song
// lives. Rendering state like the song's: one thread at a time. There are
// three:
//   PitchCaches::periods (Song::pitch)  the Amiga period of a note index
//       (note_period); a slot for each input, picked by a multiplicative
//       hash of it (a mask of the low bits would put notes a musical interval
//       apart in one slot), holding the input beside its period.
//   PitchCaches::steps (Song::pitch)    the 32.32 step of a step-table input
//       (table_step): the exponent 4608 - period + delta of a linear step,
//       or the period + delta of an Amiga step. A slot for each value of
//       the input's low KEPT_STEP_SLOT_BITS bits, so that the inputs a
//       vibrato or a slide walks through lie side by side; the slot's word
//       holds the step in its low STEP_VALUE_BITS bits and the rest of the
//       input, counted from -STEP_INPUT_BASE, in its high 16 (a tag of
//       1..65535). Other inputs, and steps of 2^48 and above, are computed
//       each time.
//   Channel::kept_step                  the step the channel asked for on the
//       tick before, with its input (channel_step): a channel mostly asks for
//       the same one again.
// A value (or word) of 0 marks an empty slot, so a real result of 0 is
// computed each time.
#pragma once

#include <stdint.h>

// One kept result and the input it is for.
struct KeptValue {
    int64_t input;
    uint64_t value;
};

constexpr uint32_t KEPT_PERIOD_SLOT_BITS = 8;
constexpr uint32_t KEPT_STEP_SLOT_BITS = 12;
constexpr uint32_t STEP_VALUE_BITS = 48;
constexpr int64_t STEP_INPUT_BASE = int64_t(1) << 27;  // every input from -2^27 + 4096 to 2^27 - 1 has a tag

struct PitchCaches {
    KeptValue periods[1u << KEPT_PERIOD_SLOT_BITS];  // note index -> Amiga period, 4 KiB
    uint64_t steps[1u << KEPT_STEP_SLOT_BITS];       // step-table input -> tag and 32.32 step, 32 KiB
};
