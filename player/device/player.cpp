// The player's control interface: start, stop, pause, resume, volume, jump
// and the three queries. Runs on the application's thread; the music is
// rendered by the mixing thread (output_stream.cpp).
//
// Stop and the end of a no-loop song. Both release the same three things
// (thread handle, device, heap) through release_song, and may run at the same
// moment: player_stop on the application's thread, the end-of-song stop on
// the mixing thread. Each handle is taken out of its slot with one atomic
// exchange, so whoever gets it is its only releaser. For the thread handle:
// - player_stop takes it: it requests the stop and waits for the thread to
//   end before it releases anything, so the thread's own release (if the end
//   of the song came first) has finished by then and left nothing behind.
// - the mixing thread takes it (end of song): it closes its own handle
//   without waiting; player_stop then finds none and waits instead for
//   mixing_thread_running to drop, which the thread stores as its very last
//   touch of shared state.
// Either way player_stop goes on only after the thread is done, and never
// waits on a handle the thread has closed.
//
// Pull mode (PLAY_NO_DEVICE) runs the same start without the device, the
// prefill and the thread; player_read (output_stream.cpp) renders on the
// caller's thread, and the end of a no-loop song releases there.
//
// The player's state is the one record player_shared (render.h), plus the
// ring's WAVEHDR and the measured song length below; the per-song heap's
// handle is song_alloc's (song_set_heap, song_take_heap).
#include "player/player.h"

#include "player/device/output_stream.h"
#include "player/render.h"
#include "player/song_length.h"
#include "song/module_source.h"
#include "song/song.h"

namespace {

constexpr uint32_t HEARD_POLL_MS = 5;  // the mixing thread publishes the device position as often
constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Hands the OutputRing to the device as one loop. Filled and prepared by
// player_start before the device plays, unprepared by the release of the
// device, which the exchange of output_device gives to one thread only.
WAVEHDR ring_header;

// The song length measured at the start (PLAY_MEASURE): written by
// player_start before it returns, read by player_get_length on the same
// thread. length_ready says whether it describes the song loaded now; the
// release clears it, possibly on the thread that reads in pull mode.
PlayerSongLength measured_length;
std::atomic<uint8_t> length_ready{0};

// OUTPUT_RATE, 16-bit, stereo PCM.
static_assert(PLAYER_OUTPUT_RATE == OUTPUT_RATE, "the public header promises the rate the player renders at");
const WAVEFORMATEX output_format = {
    WAVE_FORMAT_PCM, 2, OUTPUT_RATE, OUTPUT_RATE * 4, 4, 16, 0,
};

// The release shared by a stop and the end of a song; each step runs only
// when its handle is still there.
void release_song() {
    player_shared.fill_block = 0;
    player_shared.pull.store(0, relaxed);
    length_ready.store(0, relaxed);
    if (HWAVEOUT device = static_cast<HWAVEOUT>(player_shared.output_device.exchange(nullptr, relaxed))) {
        waveOutReset(device);
        waveOutUnprepareHeader(device, &ring_header, sizeof ring_header);
        waveOutClose(device);
    }
    if (HANDLE heap = song_take_heap()) {
        HeapDestroy(heap);
        clear_block_reports();
    }
}

PlayerSongLength passes_as_length(const SongPass* passes, uint32_t count) {
    PlayerSongLength length{};
    length.pass_frames = static_cast<uint32_t>(passes[0].frames);  // at most an hour: fits
    length.loop_frames = count > 1 ? static_cast<uint32_t>(passes[1].frames) : 0;
    length.pass_end = passes[0].end == PASS_ENDS    ? PLAYER_PASS_ENDS
                      : passes[0].end == PASS_LOOPS ? PLAYER_PASS_LOOPS
                                                    : PLAYER_PASS_CAPPED;
    length.loop_order = static_cast<uint32_t>(passes[0].next_order);
    length.loop_row = static_cast<uint32_t>(passes[0].next_row);
    return length;
}

void* start_failed() {
    player_stop();
    return nullptr;
}

}  // namespace

void player_end_of_song() {
    player_shared.ended.store(1, relaxed);
    player_shared.stop_requested.store(1, relaxed);
    if (HANDLE own = player_shared.mixing_thread.exchange(nullptr, std::memory_order_acq_rel)) CloseHandle(own);
    release_song();
}

void player_stop() {
    if (HANDLE thread = player_shared.mixing_thread.exchange(nullptr, std::memory_order_acq_rel)) {
        player_shared.stop_requested.store(1, relaxed);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // A thread that ended its song itself may still be on its way out.
    while (player_shared.mixing_thread_running.load(std::memory_order_acquire) != 0) Sleep(1);
    release_song();
    player_shared.ended.store(0, relaxed);
}

void* player_start(const void* module, uintptr_t second, uint32_t flags) {
    player_stop();
    if (module == nullptr) return nullptr;
    const SourceKind kind = source_kind_for_flags(flags);
    const bool pull = (flags & PLAY_NO_DEVICE) != 0;

    // The length from a load of its own, thrown away before the real one:
    // measuring plays the song.
    if (flags & PLAY_MEASURE) {
        SongPass passes[2];
        const uint32_t measured = measure_passes(kind, module, second, passes, 2);
        if (measured == 0) return start_failed();
        measured_length = passes_as_length(passes, measured);
    }

    // Memory wins over file when both bits are set.
    source_select(kind, module, second, reinterpret_cast<uint8_t*>(mix_buffer));
    player_shared.no_loop = (flags & PLAY_NO_LOOP) ? 1 : 0;
    player_shared.paused.store((flags & PLAY_PAUSED) ? 1 : 0, relaxed);
    if (player_shared.master_volume.load(relaxed) == 0) player_shared.master_volume.store(UNITY_VOLUME, relaxed);
    player_shared.volume_block.store(0, relaxed);  // every start renders from block 0 at the level in force
    player_shared.song_over = 0;
    player_shared.end_blocks = 0;

    // Not examined: a device that did not open leaves the handle null, and
    // waveOutWrite below fails on it.
    HWAVEOUT device = nullptr;
    if (!pull) waveOutOpen(&device, WAVE_MAPPER, &output_format, 0, 0, CALLBACK_NULL);
    player_shared.output_device.store(device, relaxed);

    HANDLE heap = HeapCreate(0, 0, 0);
    if (heap == nullptr) return start_failed();
    song_set_heap(heap);
    const int loaded = song_load();
    source_close();
    if (!loaded) return start_failed();
    length_ready.store((flags & PLAY_MEASURE) ? 1 : 0, relaxed);

    if (pull) {
        // player_read renders the first block at its first call.
        player_shared.pull_frame = BLOCK_FRAMES;
        player_shared.stop_requested.store(0, relaxed);
        player_shared.pull.store(1, std::memory_order_release);
        return &player_shared.output_device;
    }

    ring_header = WAVEHDR{};
    ring_header.lpData = reinterpret_cast<LPSTR>(output_ring);
    ring_header.dwBufferLength = RING_BYTES;
    ring_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    ring_header.dwLoops = 0xFFFFFFFFu;
    waveOutPrepareHeader(device, &ring_header, sizeof ring_header);  // not examined: waveOutWrite fails too

    // A song that ends within the ring leaves silence after it; the mixing
    // thread releases it once it has been heard.
    prefill();
    player_shared.stop_requested.store(0, relaxed);

    if (waveOutWrite(device, &ring_header, sizeof ring_header) != MMSYSERR_NOERROR) return start_failed();

    player_shared.mixing_thread_running.store(1, relaxed);
    HANDLE thread = CreateThread(nullptr, 0, mixing_thread_proc, nullptr, 0, nullptr);
    if (thread == nullptr) {
        player_shared.mixing_thread_running.store(0, relaxed);
        return start_failed();
    }
    // The thread may already have ended a very short song and found no
    // handle to close; then this one stays until the next stop, which
    // waits on it (returning at once) and closes it.
    player_shared.mixing_thread.store(thread, std::memory_order_release);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);  // not examined: a refusal only costs margin
    return &player_shared.output_device;
}

void player_pause() { player_shared.paused.store(1, relaxed); }

void player_resume() { player_shared.paused.store(0, relaxed); }

// The block being rendered now may have read the old volume already; the
// one after it cannot (seq_cst here and in render_block), so that one is the
// first the wait below counts on. Two threads may set the volume at once:
// volume_block only rises (compared as a signed distance, across the
// count's wrap), so it ends at or past the block that carries whichever
// level was stored last.
void player_set_volume(uint32_t level) {
    if (level > PLAYER_MAX_VOLUME_LEVEL) level = PLAYER_MAX_VOLUME_LEVEL;
    player_shared.master_volume.store(volume_table[level], std::memory_order_seq_cst);
    const uint32_t block = player_shared.rendered_blocks.load(std::memory_order_seq_cst) + 1;
    uint32_t known = player_shared.volume_block.load(relaxed);
    while (static_cast<int32_t>(block - known) > 0 &&
           !player_shared.volume_block.compare_exchange_weak(known, block, relaxed)) {
    }
}

// Block k is played from device byte k x BLOCK_BYTES on (render.h), so the
// level set last is heard once the published position, which is what the
// device has played out loud (output_stream.h), reaches that byte of
// volume_block. A thread held up by more than the ring lets the device
// replay old blocks; then the blocks play later than their numbers say and
// the wait ends early, never late. Polls no device itself: the position is
// the one the mixing thread queried, so an end of song on that thread cannot
// close the device under this one.
int player_wait_volume_heard(uint32_t timeout_ms) {
    const DWORD started = GetTickCount();
    for (;;) {
        if (player_shared.output_device.load(relaxed) == nullptr) return 0;  // idle, or the song ended
        if (device_heard_up_to(player_shared.played_bytes.load(relaxed),
                               player_shared.volume_block.load(relaxed))) {
            return 1;
        }
        if (GetTickCount() - started >= timeout_ms) return 0;  // unsigned: right across the count's wrap
        Sleep(HEARD_POLL_MS);
    }
}

// next_row first, then next_order: the sequencer takes both at its next row tick.
void player_jump_to_order(uint32_t position) {
    const uint32_t order = position & 0xFFFF;
    song.next_row.store(0, relaxed);
    song.next_order.store(order < song.song_length ? static_cast<int32_t>(order) : 0, relaxed);
}

// The levels of a block are stored in the next block's record. In pull mode
// report_slot is the block last handed out, so its levels are one further.
uint32_t player_get_levels() {
    const uint32_t next = player_shared.pull.load(relaxed) ? 1 : 0;
    const uint32_t slot = (player_shared.report_slot.load(relaxed) + next) % RING_BLOCKS;
    return player_shared.block_reports[slot].levels.load(relaxed);
}

uint32_t player_get_position() {
    const uint32_t slot = player_shared.report_slot.load(relaxed) % RING_BLOCKS;
    return player_shared.block_reports[slot].song_position.load(relaxed);
}

uint32_t player_get_time() { return player_shared.elapsed_ms.load(relaxed); }

// ended is stored before the end-of-song release takes the device, so a
// query during that release sees "ended", never "idle".
uint32_t player_get_state() {
    if (player_shared.ended.load(relaxed)) return PLAYER_STATE_ENDED;
    if (player_shared.output_device.load(relaxed) == nullptr && player_shared.pull.load(relaxed) == 0) {
        return PLAYER_STATE_IDLE;
    }
    return player_shared.paused.load(relaxed) ? PLAYER_STATE_PAUSED : PLAYER_STATE_PLAYING;
}

int player_get_length(PlayerSongLength* length) {
    if (length == nullptr || length_ready.load(relaxed) == 0) return 0;
    *length = measured_length;
    return 1;
}
