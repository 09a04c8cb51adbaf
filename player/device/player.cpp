// The player's control interface: start, stop, pause, resume, volume, jump,
// the queries (levels, position, time, state, length) and pull mode's
// player_read. Runs on the application's thread (player_read on its
// caller's); the music is rendered by the mixing thread (output_stream.cpp),
// or in pull mode by player_read.
//
// Stop and the end of a no-loop song. Both release the thread handle and
// the device through release_song, and may run at the same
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
// The song context (context.h) goes with the release too. A jump from the
// application's thread reaches it only while it counts itself in
// context_users; the release takes the context out of its slot first and
// then waits for that count to be 0, so no jump touches a closed one.
//
// Pull mode (PLAY_NO_DEVICE) runs the same start without the device, the
// prefill and the thread; player_read (below) reads the context on the
// caller's thread, and the end of a no-loop song releases there.
//
// The player's state is the one record device_player (output_stream.h),
// plus the ring's WAVEHDR and the measured song length below.
#include "player/player.h"

#include "player/device/output_stream.h"
#include "player/song_length.h"

namespace {

constexpr uint32_t HEARD_POLL_MS = 5;  // the mixing thread publishes the device position as often
constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Hands the ring (output_ring) to the device as one loop. Filled and prepared by
// player_start before the device plays, unprepared by the release of the
// device, which the exchange of output_device gives to one thread only.
WAVEHDR ring_header;

// The song length measured at the start (PLAY_MEASURE): written by
// player_start before it returns, read by player_get_length on the same
// thread. length_ready says whether it describes the song loaded now; the
// release clears it, possibly on the thread that reads in pull mode.
PlayerSongLength measured_length;
std::atomic<uint8_t> length_ready{0};
// The size build's library leaves the song interface out, and with it the
// measuring that PLAY_MEASURE asks for: player_get_length then gives 0.
#ifdef ORNA_NO_SONG_INTERFACE
constexpr bool MEASURES_LENGTH = false;
#else
constexpr bool MEASURES_LENGTH = true;
#endif

// OUTPUT_RATE, 16-bit, stereo PCM.
static_assert(CONTEXT_NO_LOOP == PLAY_NO_LOOP && CONTEXT_PAUSED == PLAY_PAUSED, "the context takes the same flags");
static_assert(PLAYER_OUTPUT_RATE == OUTPUT_RATE, "the public header promises the rate the player renders at");
const WAVEFORMATEX output_format = {
    WAVE_FORMAT_PCM, 2, OUTPUT_RATE, OUTPUT_RATE * 4, 4, 16, 0,
};

// Clears the statistics (report_slot, elapsed_ms, all block reports) and the
// stream's block and byte counts.
void clear_block_reports() {
    PlayState& state = device_player.state;
    state.report_slot.store(0, relaxed);
    state.elapsed_ms.store(0, relaxed);
    for (BlockReport& report : state.block_reports) {
        report.levels.store(0, relaxed);
        report.song_position.store(0, relaxed);
    }
    state.rendered_blocks.store(0, relaxed);
    device_player.played_bytes.store(0, relaxed);
}

// The release shared by a stop and the end of a song; each step runs only
// when its handle is still there.
void release_song() {
    DevicePlayer& player = device_player;
    player.pull.store(0, relaxed);
    if constexpr (MEASURES_LENGTH) length_ready.store(0, relaxed);
    if (HWAVEOUT device = static_cast<HWAVEOUT>(player.output_device.exchange(nullptr, relaxed))) {
        waveOutReset(device);
        waveOutUnprepareHeader(device, &ring_header, sizeof ring_header);
        waveOutClose(device);
    }
    if (SongContext* context = player.context.exchange(nullptr, std::memory_order_seq_cst)) {
        while (player.context_users.load(std::memory_order_seq_cst) != 0) Sleep(0);
        context_close(context);
        clear_block_reports();
    }
}

void* start_failed() {
    player_stop();
    return nullptr;
}

}  // namespace

void player_end_of_song() {
    DevicePlayer& player = device_player;
    player.ended.store(1, relaxed);
    player.stop_requested.store(1, relaxed);
    if (HANDLE own = player.mixing_thread.exchange(nullptr, std::memory_order_acq_rel)) CloseHandle(own);
    release_song();
}

void player_stop() {
    DevicePlayer& player = device_player;
    if (HANDLE thread = player.mixing_thread.exchange(nullptr, std::memory_order_acq_rel)) {
        player.stop_requested.store(1, relaxed);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // A thread that ended its song itself may still be on its way out.
    while (player.mixing_thread_running.load(std::memory_order_acquire) != 0) Sleep(1);
    release_song();
    player.ended.store(0, relaxed);
}

void* player_start(const void* module, uintptr_t second, uint32_t flags) {
    DevicePlayer& player = device_player;
    player_stop();
    if (module == nullptr) return nullptr;
    const SourceKind kind = source_kind_for_flags(flags);
    const bool pull = (flags & PLAY_NO_DEVICE) != 0;

    // Memory wins over file when both bits are set. The device's format is
    // OUTPUT_RATE, whatever rate a context may render at elsewhere.
    SongContext* context = context_open(kind, module, second, flags & PLAY_NO_LOOP ? CONTEXT_NO_LOOP : 0, OUTPUT_RATE);
    if (context == nullptr) return start_failed();
    // The length, measured on the song's start state without disturbing it.
    if constexpr (MEASURES_LENGTH) {
        if (flags & PLAY_MEASURE) {
            SongPass passes[2];
            const uint32_t measured = context_measure(*context, passes, 2);
            if (measured == 0) {
                context_close(context);
                return start_failed();
            }
            measured_length = passes_as_length(passes, measured);
        }
    }

    player.state.paused.store((flags & PLAY_PAUSED) ? 1 : 0, relaxed);
    if (player.state.master_volume.load(relaxed) == 0) player.state.master_volume.store(UNITY_VOLUME, relaxed);
    // Every start renders from block 0 at the level in force: the mark moves
    // to the next song's block 0, after the release has cleared the counts.
    // Only a start changes the song part, and starts come from one thread.
    const uint32_t song = volume_mark_song(player.volume_mark.load(std::memory_order_seq_cst)) + 1;
    player.volume_mark.store(volume_mark(song, 0), std::memory_order_seq_cst);
    player.song_over = 0;
    player.end_blocks = 0;

    // Not examined: a device that did not open leaves the handle null, and
    // waveOutWrite below fails on it.
    HWAVEOUT device = nullptr;
    if (!pull) waveOutOpen(&device, WAVE_MAPPER, &output_format, 0, 0, CALLBACK_NULL);
    player.output_device.store(device, relaxed);

    context->state = &player.state;  // paused and the volume as set above
    player.context.store(context, relaxed);
    if constexpr (MEASURES_LENGTH) length_ready.store((flags & PLAY_MEASURE) ? 1 : 0, relaxed);

    if (pull) {
        // player_read renders the first block at its first call.
        player.stop_requested.store(0, relaxed);
        player.pull.store(1, std::memory_order_release);
        return &player.output_device;
    }

    ring_header = WAVEHDR{};
    ring_header.lpData = reinterpret_cast<LPSTR>(output_ring);
    ring_header.dwBufferLength = RING_BYTES;
    ring_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    ring_header.dwLoops = 0xFFFFFFFFu;
    waveOutPrepareHeader(device, &ring_header, sizeof ring_header);  // not examined: waveOutWrite fails too

    // A song that ends within the ring leaves silence after it; the mixing
    // thread releases it once it has been heard.
    prefill(*context);
    player.stop_requested.store(0, relaxed);

    if (waveOutWrite(device, &ring_header, sizeof ring_header) != MMSYSERR_NOERROR) return start_failed();

    player.mixing_thread_running.store(1, relaxed);
    HANDLE thread = CreateThread(nullptr, 0, mixing_thread_proc, nullptr, 0, nullptr);
    if (thread == nullptr) {
        player.mixing_thread_running.store(0, relaxed);
        return start_failed();
    }
    // The thread may already have ended a very short song and found no
    // handle to close; then this one stays until the next stop, which
    // waits on it (returning at once) and closes it.
    player.mixing_thread.store(thread, std::memory_order_release);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);  // not examined: a refusal only costs margin
    return &player.output_device;
}

void player_pause() { device_player.state.paused.store(1, relaxed); }

void player_resume() { device_player.state.paused.store(0, relaxed); }

// The block being rendered now may have read the old volume already; the
// one after it cannot (seq_cst here and in context_render_block), so that one
// is the first the wait counts on. The song is read after the level is
// stored: a start after that read renders every block of its song at this
// level or a later one, and its mark (block 0) stands; a start before it
// cleared the block count first, so the count read next is the song's own.
void (*volume_set_between_loads)();

void player_set_volume(uint32_t level) {
    play_state_set_volume(device_player.state, level);
    const uint32_t song = volume_mark_song(device_player.volume_mark.load(std::memory_order_seq_cst));
    if (volume_set_between_loads) volume_set_between_loads();
    raise_volume_block(song, device_player.state.rendered_blocks.load(std::memory_order_seq_cst) + 1);
}

// Two threads may set the volume at once: the block only rises (compared as
// a signed distance, across the count's wrap), so it ends at or past the
// block that carries whichever level was stored last. A raise whose song is
// no longer the mark's is dropped: that start came after the level was
// stored.
void raise_volume_block(uint32_t song, uint32_t block) {
    std::atomic<uint64_t>& mark = device_player.volume_mark;
    uint64_t known = mark.load(std::memory_order_seq_cst);
    while (volume_mark_song(known) == song && static_cast<int32_t>(block - volume_mark_block(known)) > 0 &&
           !mark.compare_exchange_weak(known, volume_mark(song, block), std::memory_order_seq_cst)) {
    }
}

// Block k is played from device byte k x BLOCK_BYTES on (ring.h), so the
// level set last is heard once the published position, which is what the
// device has played out loud (output_stream.h), reaches that byte of the
// mark's block. A thread held up by more than the ring lets the device
// replay old blocks; then the blocks play later than their numbers say and
// the wait ends early, never late. Polls no device itself: the position is
// the one the mixing thread queried, so an end of song on that thread cannot
// close the device under this one.
int player_wait_volume_heard(uint32_t timeout_ms) {
    const DWORD started = GetTickCount();
    for (;;) {
        if (device_player.output_device.load(relaxed) == nullptr) return 0;  // idle, or the song ended
        const uint32_t block = volume_mark_block(device_player.volume_mark.load(relaxed));
        if (device_heard_up_to(device_player.played_bytes.load(relaxed), block)) {
            return 1;
        }
        if (GetTickCount() - started >= timeout_ms) return 0;  // unsigned: right across the count's wrap
        Sleep(HEARD_POLL_MS);
    }
}

// Counted in context_users while it holds the context, so that a release on
// another thread waits for it; idle, there is nothing to do.
void player_jump_to_order(uint32_t position) {
    DevicePlayer& player = device_player;
    player.context_users.fetch_add(1, std::memory_order_seq_cst);
    if (SongContext* context = player.context.load(std::memory_order_seq_cst))
        context_jump_to_order(*context, position);
    player.context_users.fetch_sub(1, std::memory_order_release);
}

// The levels of a block are stored in the next block's record. In pull mode
// report_slot is the block last handed out, so its levels are one further
// (context_read_levels).
uint32_t player_get_levels() {
    const PlayState& state = device_player.state;
    if (device_player.pull.load(relaxed)) return context_read_levels(state);
    return state.block_reports[state.report_slot.load(relaxed) % RING_BLOCKS].levels.load(relaxed);
}

uint32_t player_get_position() {
    const uint32_t slot = device_player.state.report_slot.load(relaxed) % RING_BLOCKS;
    return device_player.state.block_reports[slot].song_position.load(relaxed);
}

uint32_t player_get_time() { return device_player.state.elapsed_ms.load(relaxed); }

// ended is stored before the end-of-song release takes the device, so a
// query during that release sees "ended", never "idle".
uint32_t player_get_state() {
    if (device_player.ended.load(relaxed)) return PLAYER_STATE_ENDED;
    if (device_player.output_device.load(relaxed) == nullptr && device_player.pull.load(relaxed) == 0) {
        return PLAYER_STATE_IDLE;
    }
    return device_player.state.paused.load(relaxed) ? PLAYER_STATE_PAUSED : PLAYER_STATE_PLAYING;
}

int player_get_length(PlayerSongLength* length) {
    if (!MEASURES_LENGTH || length == nullptr || length_ready.load(relaxed) == 0) return 0;
    *length = measured_length;
    return 1;
}

// Pull mode: the context's reads, on the caller's thread. A song that ends
// is released here; pull is 0 from there on.
uint32_t player_read(int16_t* frames, uint32_t count) {
    DevicePlayer& player = device_player;
    if (frames == nullptr || player.pull.load(std::memory_order_acquire) == 0) return 0;
    SongContext& context = *player.context.load(std::memory_order_relaxed);
    const uint32_t done = context_read(context, frames, count);
    // Released once the song's last frame has been handed out.
    if (context_drained(context)) player_end_of_song();
    return done;
}
