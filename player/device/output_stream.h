// The platform-facing half of the output stream, shared by player.cpp and
// output_stream.cpp: the prefill, the mixing thread, and the release that
// the end of a song runs, and the device player's record they share.
#pragma once

#include <atomic>
#include <stdint.h>

#include "platform/win32.h"
#include "player/device/ring.h"
#include "player/render.h"

// The device player's bookkeeping: one static record for the whole player,
// all zero before the first start, over the one song context it owns. Two
// threads touch it, the application's (every player operation, and the
// prefill) and the mixing thread (the rendering, and the end of a no-loop
// song); "the rendering thread" is whichever of them renders, never both at
// once. There is no lock: each shared field is one aligned access of its own
// width, relaxed unless a field says otherwise, and no ordering between two
// fields is relied on, except that a stop waits for the mixing thread to end
// before it releases anything.
//
// The handles are plain pointers here so that the record reads the same on
// every platform; player.cpp holds them as the device and thread handles they
// are. Each is taken out of its slot with one exchange by whoever releases it,
// so a stop and the end of a song never release one twice. The jump target
// is the song's (next_order, next_row); the WAVEHDR that hands the ring to the
// device is player.cpp's (touched only by a start and the release of the
// device).
struct DevicePlayer {
    // The song playing: opened by player_start before any rendering (the
    // prefill runs on the same thread and creating the mixing thread orders
    // them before its reads); taken out (exchange) and closed by the release,
    // which then waits until context_users is 0.
    std::atomic<SongContext*> context;
    std::atomic<uint32_t> context_users;  // jumps holding the context now (any thread)
    // What the queries read: paused, the volume (kept from song to song,
    // 0 = never set) and the statistics. Every context the player opens
    // renders into this record rather than its own.
    PlayState state;
    // Stored by player_start; taken out (exchange) by the release.
    std::atomic<void*> output_device;             // the open wave-out device, null when idle; the mixing
                                                  //   thread reads it for its position query
    std::atomic<void*> mixing_thread;             // the thread's handle, null when idle or ended; exchanged
                                                  //   with acq_rel by player_stop and by the end-of-song stop
    std::atomic<uint32_t> mixing_thread_running;  // 1 from just before the thread is created until
                                                  //   its last touch of shared state, where it stores 0 with
                                                  //   release order; player_stop waits for 0 (acquire)
    std::atomic<uint32_t> stop_requested;         // nonzero ends the mixing thread: set by player_stop or the
                                                  //   end-of-song stop, cleared by player_start after the
                                                  //   prefill; the thread reads it every 5 ms pass
    // Pull mode (PLAY_NO_DEVICE): no device and no mixing thread; the thread
    // that calls player_read is the rendering thread.
    std::atomic<uint8_t> pull;  // 1 while a pull-mode song is loaded: set by player_start
                                //   last, cleared by the release; player_read and the
                                //   level query read it
    // Where the stream stands, for player_wait_volume_heard: the ring block
    // rendered k-th since the start (the prefill's first is k = 0) is played
    // from device byte k x BLOCK_BYTES on, as long as the thread keeps ahead
    // of the device (state.rendered_blocks counts them). Both wrap at 2^32,
    // which BLOCK_BYTES divides.
    std::atomic<uint32_t> played_bytes;  // the device's byte position: stored by the mixing thread
                                         //   at each position query (every 5 to 10 ms), read by
                                         //   player_wait_volume_heard every 5 ms
    // The level's mark, for player_wait_volume_heard: the song the level set
    // last was set in (player_start's count of starts, wrapping, in the high
    // 32 bits) and the first block of that song sure to carry it (the low 32
    // bits; volume_mark() packs them). player_start moves it to its own
    // song's block 0; player_set_volume raises the block from any thread, and
    // only within the song it read, so that no block counted in the song
    // before lands in the next one's counts. One word, so that both change
    // together (seq_cst).
    std::atomic<uint64_t> volume_mark;
    // The end of a no-loop song in device mode. The song's last full block
    // is queued like any other; from there the rendering thread fills the
    // ring with silence until the device has played the song to its end,
    // then releases. Rendering thread only; player_start clears both.
    uint8_t song_over;    // 1: the song ended; the ring gets silence
    uint32_t end_blocks;  // rendered_blocks at the end: the song's last byte is
                          //   end_blocks x BLOCK_BYTES - 1
    // The state query's "ended": stored 1 by the end-of-song release before
    // it releases anything, 0 by player_stop and player_start.
    std::atomic<uint8_t> ended;
};

extern DevicePlayer device_player;

inline uint64_t volume_mark(uint32_t song, uint32_t block) { return uint64_t(song) << 32 | block; }
inline uint32_t volume_mark_song(uint64_t mark) { return uint32_t(mark >> 32); }
inline uint32_t volume_mark_block(uint64_t mark) { return uint32_t(mark); }

// Raises the mark's block to block, the first block sure to carry a level
// that player_set_volume stored in the song counted `song`; nothing when
// another song has started since.
void raise_volume_block(uint32_t song, uint32_t block);

// Tests only: when set, player_set_volume calls it between the mark's load
// and the block count's, where a start on another thread may land.
extern void (*volume_set_between_loads)();

// 16 blocks of 1024 frames, 16-bit signed little-endian stereo, left first:
// what the device plays in a loop.
extern int16_t output_ring[RING_BYTES / 2];

// Blocks that a device's position may count before they are heard. Our
// layers' waveOutGetPosition reports what is heard, or as near as the host
// lets them tell (platform/CONTRACT.md): nothing to add. Windows' own
// reports what the driver has taken; under Wine that runs 90 ms and more
// ahead of what reaches the sound server (measured: with five blocks the
// 64-bit Wine still cut the fade's last 20 ms), and a reset drops it, so
// there the waits for what is heard go six blocks (128 ms) further.
#ifdef _WIN32
constexpr uint32_t POSITION_LEAD_BLOCKS = 6;
#else
constexpr uint32_t POSITION_LEAD_BLOCKS = 0;
#endif

// Where the device reads the ring (bytes of its count, as the position):
// read, what it has read, and taking, how many more it may be reading now.
// Windows' position is what the driver has taken, so there it is the
// position; our layers report what is heard and tell their reads apart.
struct DeviceReads {
    uint32_t read;
    uint32_t taking;
};
DeviceReads device_reads(HWAVEOUT device, uint32_t position);

// Whether the device, at device_bytes, has played out loud every block
// before the one rendered number-th since the start.
inline bool device_heard_up_to(uint32_t device_bytes, uint32_t number) {
    return device_reached_block(device_bytes, number + POSITION_LEAD_BLOCKS);
}

// Renders the ring block at the context's fill_block, or silence once a
// no-loop song has ended (song_over, end_blocks): the song's last block is
// queued (padded with silence after the song's last frame when the song
// ends inside it), then silence until the mixing thread sees it heard and
// releases.
void fill_next_block(SongContext& context);

// Fills the whole ring once (sixteen blocks from a fresh start) before the
// device starts.
void prefill(SongContext& context);

// The mixing thread: keeps every ring block but the one being played
// rendered ahead, until stop_requested; after the end of a no-loop song,
// until the device has played its last block.
DWORD WINAPI mixing_thread_proc(LPVOID parameter);

// The end-of-song stop, on the thread that rendered: requests the stop,
// closes the mixing thread's handle without waiting, then releases the
// device (and, in pull mode, the context).
void player_end_of_song();
