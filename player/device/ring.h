// The device's ring: RING_BLOCKS blocks (context.h) that the device plays in
// a loop while the mixing thread renders ahead of it, and the arithmetic
// that tells where the device stands in it. Plain computation.
#pragma once

#include <stdint.h>

#include "player/context.h"  // RING_BLOCKS
#include "player/mixer.h"    // BLOCK_BYTES

constexpr uint32_t RING_BYTES = RING_BLOCKS * BLOCK_BYTES;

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
