// The platform-free half of the player: the voice mixer, the block renderer
// with its 16-bit conversion, and the state both threads share.
//
// render_block runs on the mixing thread, or on the application's thread
// during the prefill before the mixing thread exists; never on both at once.
// Nothing here allocates or calls the system.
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

// 1024 frames of two signed 32-bit sums (left, right). Also the file
// source's read cache while a module loads (loading never overlaps
// rendering): every start hands it to source_select.
extern int32_t mix_buffer[BLOCK_FRAMES * 2];
static_assert(sizeof(int32_t) * BLOCK_FRAMES * 2 >= MODULE_CACHE_SIZE, "the MixBuffer holds the file source's cache");
// 16 blocks of 1024 frames, 16-bit signed little-endian stereo, left first.
extern int16_t output_ring[RING_BYTES / 2];

// The player's bookkeeping: one static record for the whole player, all
// zero before the first start. Two threads touch it, the application's
// (every player operation, and the prefill) and the mixing thread
// (render_block and the end of a no-loop song); "the rendering thread" is
// whichever of them runs render_block, never both at once. There is no
// lock: each shared field is one aligned access of its own width, relaxed
// unless a field says otherwise, and no ordering between two fields is
// relied on, except that a stop waits for the mixing thread to end before
// it releases anything.
//
// The handles are plain pointers here so that this header stays free of
// platform types; device/player.cpp holds them as the device and thread handles
// they are. Each is taken out of its slot with one exchange by whoever
// releases it, so a stop and the end of a song never release one twice.
// Three things the player uses are kept where their users are: the
// per-song heap's one handle with song_alloc (song_set_heap,
// song_take_heap), the jump target in the sequencer's next_order and
// next_row (Song), and the WAVEHDR that hands the ring to the device
// (player.cpp, touched only by a start and the release of the device).
struct PlayerShared {
    // Set by player_start before any rendering; the prefill runs on the same
    // thread and creating the mixing thread orders them before its reads.
    uint8_t no_loop;                      // 1: the song ends with its order list; render_block reads
    // Written by the application's thread at any time; the mixing thread
    // reads the newest value at its next read.
    std::atomic<uint8_t> paused;          // nonzero: silent blocks; read twice per block
    std::atomic<uint32_t> master_volume;  // 1..UNITY_VOLUME, 0 = never set; read once per block
    // Stored by player_start; taken out (exchange) by the release.
    std::atomic<void*> output_device;     // the open wave-out device, null when idle; the mixing
                                          //   thread reads it for its position query
    std::atomic<void*> mixing_thread;     // the thread's handle, null when idle or ended; exchanged
                                          //   with acq_rel by player_stop and by the end-of-song stop
    std::atomic<uint32_t> mixing_thread_running;  // 1 from just before the thread is created until
                                          //   its last touch of shared state, where it stores 0 with
                                          //   release order; player_stop waits for 0 (acquire)
    std::atomic<uint32_t> stop_requested; // nonzero ends the mixing thread: set by player_stop or the
                                          //   end-of-song stop, cleared by player_start after the
                                          //   prefill; the thread reads it every 5 ms pass
    // Rendering thread only; the release sets it to 0 where no render_block
    // can run (after the thread has ended, or on the rendering thread).
    uint32_t fill_block;                  // next ring block to render, 0..15
    // Pull mode (PLAY_NO_DEVICE): no device and no mixing thread; the thread
    // that calls player_read is the rendering thread.
    std::atomic<uint8_t> pull;            // 1 while a pull-mode song is loaded: set by player_start
                                          //   last, cleared by the release; player_read and the
                                          //   level query read it
    uint32_t pull_block;                  // the ring block player_read hands out (rendering thread)
    uint32_t pull_frame;                  // its next frame; BLOCK_FRAMES: render the next block
    // Statistics: written by the rendering thread, cleared by the release,
    // read by the queries on the application's thread.
    std::atomic<uint32_t> report_slot;    // 0..15, the report the queries read
    std::atomic<uint32_t> elapsed_ms;     // ms of music rendered since the start
    BlockReport block_reports[RING_BLOCKS];
    // Where the stream stands, for player_wait_volume_heard: the ring block
    // rendered k-th since the start (the prefill's first is k = 0) is played
    // from device byte k x BLOCK_BYTES on, as long as the thread keeps ahead
    // of the device. Both wrap at 2^32, which BLOCK_BYTES divides.
    std::atomic<uint32_t> rendered_blocks; // blocks rendered since the start: stored by the rendering
                                          //   thread after each block (seq_cst, so the next block's
                                          //   volume is read after it), read by player_set_volume
                                          //   (seq_cst, after it stored the volume)
    std::atomic<uint32_t> played_bytes;   // the device's byte position: stored by the mixing thread
                                          //   at each position query (every 5 to 10 ms), read by
                                          //   player_wait_volume_heard every 5 ms
    std::atomic<uint32_t> volume_block;   // the first block sure to carry the level set last: raised
                                          //   (never lowered) by player_set_volume from any thread,
                                          //   reset by player_start, read by player_wait_volume_heard
    // The end of a no-loop song in device mode. The song's last full block
    // is queued like any other; from there the rendering thread fills the
    // ring with silence until the device has played the song to its end,
    // then releases. Rendering thread only; player_start clears both.
    uint8_t song_over;                    // 1: the song ended; the ring gets silence
    uint32_t end_blocks;                  // rendered_blocks at the end: the song's last byte is
                                          //   end_blocks x BLOCK_BYTES - 1
    // The state query's "ended": stored 1 by the end-of-song release before
    // it releases anything, 0 by player_stop and player_start.
    std::atomic<uint8_t> ended;
};

extern PlayerShared player_shared;

// Adds every voice of the song into frame_count consecutive frames of the
// MixBuffer starting at first_frame (frame_count >= 1), advancing the voices.
void mix_voices(uint32_t first_frame, uint32_t frame_count);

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

// Renders the ring block at fill_block and advances fill_block. Returns false
// when the song ended (no_loop and the order list ran out): the block being
// rendered is abandoned and the caller must run the end-of-song release.
bool render_block();

// Fills the ring block at fill_block with silence and advances fill_block,
// counted in rendered_blocks like a rendered block (its levels are 0): what
// the device plays after a no-loop song's last block.
void silent_block();

// Clears the statistics (report_slot, elapsed_ms, all block reports) and the
// stream's block and byte counts.
void clear_block_reports();

// --- The pieces render_block is built from, for tests, tools and benchmarks --

struct Voice;

// One voice into frame_count frames starting at frames (left, right pairs):
// the fast mixer that mix_voices uses, and the plain frame-by-frame reference
// it is held to bit for bit.
void mix_voice(Voice* voice, int32_t* frames, uint32_t frame_count);
void mix_voice_reference(Voice* voice, int32_t* frames, uint32_t frame_count);

// The segment loop the mixer uses: the plain one, or on x86 processors the
// SSE2 or the AVX2 one, as far as the processor has them. The best available
// is selected at start-up.
enum : uint32_t { MIX_PATH_SCALAR = 0, MIX_PATH_SSE2 = 1, MIX_PATH_AVX2 = 2 };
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
