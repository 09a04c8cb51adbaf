// The voice mixer and the 16-bit conversion, the two halves of a block: the
// voices resampled and added into a block's 32-bit sums (mixer.cpp, with the
// segment loops and the choice among them in mix_segment.cpp), then the sums
// turned into 16-bit samples at the master volume (convert.cpp). The block
// renderer (render.h) runs them. Plain computation: nothing here allocates
// or calls the system.
#pragma once

#include <stdint.h>

constexpr uint32_t BLOCK_FRAMES = 1024;             // frames per block (21.33 ms at 48000 Hz)
constexpr uint32_t BLOCK_BYTES = BLOCK_FRAMES * 4;  // a block of 16-bit stereo
// master_volume at unity gain (level 25): the conversion's factor, scale 2^15.
constexpr uint32_t UNITY_VOLUME = 32768;

struct Song;
struct Voice;

// A block's mix is BLOCK_FRAMES frames of two signed 32-bit sums (left,
// right), each a sum of voice contributions in units of sample x 64 x volume
// / 2 (mix_segment.cpp), wrapping as 32-bit two's-complement values.

// Adds every voice of the song into frame_count consecutive frames of mix
// starting at first_frame (frame_count >= 1), advancing the voices.
void mix_voices(const Song& song, int32_t* mix, uint32_t first_frame, uint32_t frame_count);

// One voice into frame_count frames starting at frames (left, right pairs):
// the fast mixer that mix_voices uses, and the plain frame-by-frame reference
// it is held to bit for bit.
void mix_voice(Voice* voice, int32_t* frames, uint32_t frame_count);
void mix_voice_reference(Voice* voice, int32_t* frames, uint32_t frame_count);

// The segment loop the mixer uses: the plain one, or on x86 processors the
// SSE2, the AVX2 or the AVX-512 one, as far as the processor has them. The
// best available is selected at start-up; the conversion follows the same
// choice.
enum : uint32_t { MIX_PATH_SCALAR = 0, MIX_PATH_SSE2 = 1, MIX_PATH_AVX2 = 2, MIX_PATH_AVX512 = 3 };
uint32_t mix_best_path();
// Selects path, or the best available below it; returns the one selected.
uint32_t mix_select_path(uint32_t path);
uint32_t mix_current_path();  // the path in use now

// Converts a block's mix (BLOCK_FRAMES x 2 values) to 16-bit samples at
// master_volume (UNITY_VOLUME = unity) and returns the sums of the left and
// the right output magnitudes. The fast form uses the selected path; the
// reference follows the conversion rules value by value.
struct LevelSums {
    uint32_t left;
    uint32_t right;
};
LevelSums convert_block(const int32_t* mix, int16_t* out, uint32_t master_volume);
LevelSums convert_block_reference(const int32_t* mix, int16_t* out, uint32_t master_volume);
