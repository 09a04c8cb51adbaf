// The platform-free half of the player's pieces: the voice mixer and the
// 16-bit conversion the block renderer (context_render_block, context.h)
// is built from, and the ring's arithmetic. Nothing here allocates or calls
// the system.
#pragma once

#include <atomic>
#include <stdint.h>

#include "song/clock.h"          // OUTPUT_RATE
#include "song/module_source.h"  // MODULE_CACHE_SIZE

constexpr uint32_t BLOCK_FRAMES = 1024;                 // frames per ring block (21.33 ms)
constexpr uint32_t RING_BLOCKS = 16;                    // blocks in the output ring
constexpr uint32_t BLOCK_BYTES = BLOCK_FRAMES * 4;      // 16-bit stereo
constexpr uint32_t RING_BYTES = RING_BLOCKS * BLOCK_BYTES;
// master_volume at unity gain (level 25): the conversion's factor, scale 2^15.
constexpr uint32_t UNITY_VOLUME = 32768;

// Per ring block: what the queries read. Each field is one aligned 32-bit
// value, written by the rendering thread and read by the application's.
struct BlockReport {
    std::atomic<uint32_t> levels;         // mean magnitude: left << 16 | right, each 0..32767
    std::atomic<uint32_t> song_position;  // order << 16 | row after the block's last frame
};

// A block's mix: 1024 frames of two signed 32-bit sums (left, right), the
// context's mix_buffer. Also the file source's read cache while a module
// loads (loading never overlaps rendering).
static_assert(sizeof(int32_t) * BLOCK_FRAMES * 2 >= MODULE_CACHE_SIZE, "the mix buffer holds the file source's cache");

struct Song;

// Adds every voice of the song into frame_count consecutive frames of mix
// starting at first_frame (frame_count >= 1), advancing the voices.
void mix_voices(const Song& song, int32_t* mix, uint32_t first_frame, uint32_t frame_count);

// Where the device stands in the ring. It counts the bytes it has played in
// 32 bits, wrapping at 2^32; BLOCK_BYTES x RING_BLOCKS divides 2^32, so the
// block a count falls in is the same on both sides of the wrap.
static_assert((uint64_t(1) << 32) % RING_BYTES == 0, "the ring divides the device's byte count");
inline uint32_t ring_block_playing(uint32_t device_bytes) { return (device_bytes / BLOCK_BYTES) % RING_BLOCKS; }
// Whether the device, at device_bytes, has reached the first byte of the
// block rendered number-th since the start (it plays from byte
// number x BLOCK_BYTES on; both counts wrap at 2^32). The distance is read
// as signed, so the answer holds across the wrap while the two lie within
// 2^31 bytes (over three hours of music) of each other.
inline bool device_reached_block(uint32_t device_bytes, uint32_t number) {
    return static_cast<int32_t>(device_bytes - number * BLOCK_BYTES) >= 0;
}
// Whether the next block, the one rendered number-th since the start, may be
// rendered into the ring at fill_block, the device at device_bytes. Not once
// fill_block has caught up with the block being played. Nor before the
// device has reached block number - RING_BLOCKS + 1, which means it has
// played the block number - RING_BLOCKS that the slot holds: a position that
// went back by a block (a host whose count jitters) would otherwise meet a
// fill_block one past its slot, and the renderer would run on round the
// ring, over every block not yet played, and the music would skip a ring's
// length. A device ahead by more than the ring (the renderer held up) is
// caught up with, slot by slot, as far as the slot being played.
inline bool ring_block_writable(uint32_t device_bytes, uint32_t fill_block, uint32_t number) {
    return fill_block != ring_block_playing(device_bytes) &&
           device_reached_block(device_bytes, number - (RING_BLOCKS - 1));
}
// Whether the device may already have begun to read the block rendered
// number-th since the start before it was rendered: it has read read_bytes
// of its count and may be reading up to taking bytes more. Only a renderer
// held up for most of the ring lets that happen; what the device read there
// was the slot's old block, and the block rendered now would land behind it.
inline bool ring_block_overtaken(uint32_t read_bytes, uint32_t taking, uint32_t number) {
    return static_cast<int32_t>(read_bytes + taking - number * BLOCK_BYTES) > 0;
}

// --- The pieces a block is rendered from, for tests, tools and benchmarks ---

struct Voice;

// One voice into frame_count frames starting at frames (left, right pairs):
// the fast mixer that mix_voices uses, and the plain frame-by-frame reference
// it is held to bit for bit.
void mix_voice(Voice* voice, int32_t* frames, uint32_t frame_count);
void mix_voice_reference(Voice* voice, int32_t* frames, uint32_t frame_count);

// The segment loop the mixer uses: the plain one, or on x86 processors the
// SSE2, the AVX2 or the AVX-512 one, as far as the processor has them. The
// best available is selected at start-up.
enum : uint32_t { MIX_PATH_SCALAR = 0, MIX_PATH_SSE2 = 1, MIX_PATH_AVX2 = 2, MIX_PATH_AVX512 = 3 };
uint32_t mix_best_path();
// Selects path, or the best available below it; returns the one selected.
uint32_t mix_select_path(uint32_t path);
uint32_t mix_current_path();  // the path in use now

// Converts a block of 2048 MixBuffer values to 16-bit samples at
// master_volume (UNITY_VOLUME = unity) and returns the sums of the left and the
// right output magnitudes. The fast form uses the selected path; the
// reference follows the conversion rules value by value.
struct LevelSums {
    uint32_t left;
    uint32_t right;
};
LevelSums convert_block(const int32_t* mix, int16_t* out, uint32_t master_volume);
LevelSums convert_block_reference(const int32_t* mix, int16_t* out, uint32_t master_volume);
