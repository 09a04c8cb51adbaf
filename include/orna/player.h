/* orna/player.h: the Orna XM module player, for C99 and C++ programs.
 *
 * One module plays at a time; the player is a process-wide singleton whose
 * state is static. The output is always 48000 Hz, 16-bit signed, stereo,
 * interleaved left first.
 *
 * Two ways to play:
 * - Device: player_start opens the sound device and a mixing thread of the
 *   player's own keeps about 320 ms of music queued on it.
 * - Pull (PLAY_NO_DEVICE): nothing is opened and no thread runs; the program
 *   calls player_read, for example from its own audio callback, to have the
 *   next frames rendered into its buffer.
 *
 * Threads. "The application's thread" is the one thread that calls
 * player_start and player_stop; pause, resume, volume, the jump and the
 * queries may be called from it or any other thread at any time, also from
 * several at once (each is a few atomic loads and stores, never blocking). In pull mode player_read renders
 * on the thread that calls it; one thread at a time, and never while a
 * player_start or player_stop runs (stop your audio callback first).
 *
 * Failures are reported by a null or zero result and nothing else: the
 * player prints nothing and keeps no error code.
 *
 * Ten lines that play a module until Enter:
 *
 *     #include <orna/player.h>
 *     #include <stdio.h>
 *     int main(int argc, char** argv) {
 *         if (argc < 2 || !player_start(argv[1], 0, PLAY_FROM_FILE)) return 1;
 *         getchar();
 *         player_stop();
 *         return 0;
 *     }
 */
#ifndef ORNA_PLAYER_H
#define ORNA_PLAYER_H

#include <stdint.h>

/* Only the public operations leave the shared library (liborna-player.so,
 * orna-player.dll). A program links the DLL through its import library
 * without any definition of its own. */
#if defined(ORNA_PLAYER_BUILDING_DLL)
#define ORNA_PLAYER_API __declspec(dllexport)
#elif defined(ORNA_PLAYER_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#define ORNA_PLAYER_API __attribute__((visibility("default")))
#else
#define ORNA_PLAYER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The output format and the volume range. */
enum {
    PLAYER_OUTPUT_RATE = 48000,  /* frames per second, always */
    PLAYER_MAX_VOLUME_LEVEL = 25 /* volume levels are 0..25: 25 is unity, 0 silence */
};

/* Start flags: one source kind, plus any of the behaviour bits. Only the
 * low byte is looked at; other bits are ignored. */
enum {
    PLAY_FROM_RESOURCE = 0, /* module: resource name or id; second: module handle (0 = the program) */
    PLAY_FROM_MEMORY = 1,   /* module: buffer address; second: its size in bytes (wins over FILE) */
    PLAY_FROM_FILE = 2,     /* module: zero-terminated path; second: unused */
    PLAY_NO_LOOP = 8,       /* end at the end of the order list instead of looping back: the
                               last row plays whole (a jump during it is played instead); on the
                               device the song is heard to its last frame (its last block padded
                               with silence), then the player releases everything
                               (player_get_state: PLAYER_STATE_ENDED) */
    PLAY_PAUSED = 16,       /* start paused: silence until player_resume */
    PLAY_MEASURE = 32,      /* also measure the song's length (player_get_length) */
    PLAY_NO_DEVICE = 64     /* pull mode: no device, no thread; the program calls player_read */
};

/* Stops whatever plays, then loads the module and starts it. With a memory
 * source the buffer is only read during the call. Application's thread.
 * Returns a non-null token on success; null when module is null (which is
 * how to stop) and on any failure: a module that does not load, no sound
 * device, no thread. A failed start leaves the player idle. */
ORNA_PLAYER_API void* player_start(const void* module, uintptr_t second, uint32_t flags);

/* Stops the music and releases the song, the device and the thread.
 * Nothing happens when idle. Application's thread. */
ORNA_PLAYER_API void player_stop(void);

/* Pause: rendering goes on with silence and the song stands still. Resume:
 * the song goes on. Any thread. In device mode the change is heard once the
 * music already queued (up to about 320 ms) has played. */
ORNA_PLAYER_API void player_pause(void);
ORNA_PLAYER_API void player_resume(void);

/* Master volume level 0..25 in steps of 2 dB, 25 = unity, 0 = silence;
 * above 25 (or negative) means 25. Kept from one start to the next; before
 * any call a start plays at 25. Applies to blocks rendered from now on.
 * Any thread. */
ORNA_PLAYER_API void player_set_volume(uint32_t level);

/* Device mode: waits until the first block rendered at the level set last
 * is heard (the device's position counts what it has played out loud, as
 * far as the system can tell: see orna-player(3)), so that a fade to
 * silence is heard before player_stop drops what is queued. Returns 1 then; 0 after timeout_ms milliseconds,
 * when idle, in pull mode (the program owns the output there), or when a
 * PLAY_NO_LOOP song ends during the wait. Application's thread. */
ORNA_PLAYER_API int player_wait_volume_heard(uint32_t timeout_ms);

/* After the current row, continues at this order position (low 16 bits;
 * at or above the song's length means 0), row 0. Any thread. */
ORNA_PLAYER_API void player_jump_to_order(uint32_t position);

/* Queries; any thread, never blocking; 0 when idle.
 * Levels: mean output magnitude of the latest block, left << 16 | right,
 * each 0..32767. Position: order << 16 | row of the block being heard (in
 * pull mode: of the block last handed out). Time: milliseconds of music
 * rendered since the start, pauses excluded. */
ORNA_PLAYER_API uint32_t player_get_levels(void);
ORNA_PLAYER_API uint32_t player_get_position(void);
ORNA_PLAYER_API uint32_t player_get_time(void);

/* What the player is doing. */
enum {
    PLAYER_STATE_IDLE = 0,    /* nothing loaded: before the first start, after a stop or a failed start */
    PLAYER_STATE_PLAYING = 1, /* a song plays (device mode) or is loaded for player_read (pull mode) */
    PLAYER_STATE_PAUSED = 2,  /* as PLAYING, paused by player_pause or PLAY_PAUSED */
    PLAYER_STATE_ENDED = 3    /* a PLAY_NO_LOOP song ended by itself (on the device: after its last
                                 block was heard) and everything was released; the next
                                 player_start or player_stop makes the player idle */
};

/* One of the states above. Any thread, never blocking. */
ORNA_PLAYER_API uint32_t player_get_state(void);

/* Pull mode only (started with PLAY_NO_DEVICE): renders up to count frames
 * of 48000 Hz interleaved stereo (2 x count samples) into frames and returns
 * the number written. Fewer than count only when a PLAY_NO_LOOP song has
 * ended: the read that reaches its last frame returns the frames up to it,
 * and 0 from then on; also 0 when idle or in device mode, where nothing is written. Paused,
 * it writes silence. The frames are exactly those the device mode would
 * queue. Call it from one thread at a time, not during start or stop. */
ORNA_PLAYER_API uint32_t player_read(int16_t* frames, uint32_t count);

/* How a pass of the song ends. */
enum {
    PLAYER_PASS_LOOPS = 0, /* a row repeats: the song loops back to loop_order, loop_row */
    PLAYER_PASS_ENDS = 1,  /* the order list runs out: a PLAY_NO_LOOP play ends here; a looping
                              play goes on at loop_order, loop_row (the restart position) */
    PLAYER_PASS_CAPPED = 2 /* no row repeated within an hour of music; pass_frames is the cap */
};

/* The length of the song that plays, measured at its start when it was
 * started with PLAY_MEASURE: the sequencer is run over the song without
 * mixing, from the song's start state with scratch memory of its own, so
 * what plays is not disturbed. Frames are at 48000 per second. */
typedef struct PlayerSongLength {
    uint32_t pass_frames; /* one pass from order 0, row 0 up to the loop (or the end) */
    uint32_t loop_frames; /* one round of the part that repeats after it; 0 when capped */
    uint32_t pass_end;    /* PLAYER_PASS_LOOPS, _ENDS or _CAPPED */
    uint32_t loop_order;  /* where the song goes on after the pass: order position ... */
    uint32_t loop_row;    /* ... and row */
} PlayerSongLength;

/* Fills length with the measurement of the song that plays and returns 1;
 * returns 0 and leaves length alone when idle or when the song was started
 * without PLAY_MEASURE. Application's thread. */
ORNA_PLAYER_API int player_get_length(PlayerSongLength* length);

#ifdef __cplusplus
}
#endif

#endif /* ORNA_PLAYER_H */
