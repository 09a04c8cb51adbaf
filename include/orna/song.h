/* orna/song.h: songs as values, for C99 and C++ programs.
 *
 * An OrnaSong is one open XM module with everything needed to play it: any
 * number may be open at once, each rendered at the rate its program asks
 * (8000 to 192000 frames per second) into the program's own buffer, as
 * 16-bit signed stereo interleaved left first. Nothing here opens a device
 * or starts a thread; the device player of <orna/player.h> is separate and
 * unaffected.
 *
 * Threads. Each song is rendered by one thread at a time, "its rendering
 * thread": open, read, seek, orna_song_play_passes, orna_song_get_length and
 * close are called from it. Volume, pause, resume, the jump and the queries
 * (levels, position, time, state, facts, names) may be called from any
 * thread at any time, also while the song renders. Different songs are
 * independent: two threads may render two songs at once.
 *
 * Failures: an open that fails returns NULL and, when the program passes an
 * OrnaError, fills it with the reason. The reason is the caller's alone:
 * nothing is kept in a global, nothing is printed.
 *
 * Two modules cross-faded in one audio callback, at the device's rate:
 *
 *     OrnaSong* a = orna_song_open_file("a.xm", 44100, 0, NULL);
 *     OrnaSong* b = orna_song_open_file("b.xm", 44100, 0, NULL);
 *     ...in the callback, for n frames:
 *     orna_song_read(a, bufa, n);
 *     orna_song_read(b, bufb, n);
 *     for (i = 0; i < 2 * n; i++) out[i] = (bufa[i] * (256 - mix) + bufb[i] * mix) >> 8;
 */
#ifndef ORNA_SONG_H
#define ORNA_SONG_H

#include <stddef.h>
#include <stdint.h>

#include "player.h" /* ORNA_PLAYER_API, PlayerSongLength, PLAYER_PASS_..., PLAYER_STATE_... */

#ifdef __cplusplus
extern "C" {
#endif

/* An open song; its fields are the library's. */
typedef struct OrnaSong OrnaSong;

/* The output rates a song renders at, in frames per second. */
enum { ORNA_MIN_RATE = 8000, ORNA_MAX_RATE = 192000 };

/* A song renders in blocks of ORNA_SONG_BLOCK_FRAMES frames: the volume and
 * pause apply from the next block. A pass that finds no repeat ends as
 * PLAYER_PASS_CAPPED after ORNA_SONG_PASS_CAP_SECONDS of music. */
enum { ORNA_SONG_BLOCK_FRAMES = 1024, ORNA_SONG_PASS_CAP_SECONDS = 3600 };

/* Open flags (the same bits as the device player's PLAY_NO_LOOP and PLAY_PAUSED). */
enum {
    ORNA_SONG_NO_LOOP = 8, /* end when the order list runs out instead of looping back: the last
                              row is heard whole, then orna_song_read returns fewer frames, then 0 */
    ORNA_SONG_PAUSED = 16  /* open paused: reads give silence until orna_song_resume */
};

/* Why an open failed (OrnaError.code). */
enum {
    ORNA_OK = 0,
    ORNA_ERROR_CANNOT_READ = 1,         /* the file could not be opened or read */
    ORNA_ERROR_NOT_XM = 2,              /* the data is not an XM module */
    ORNA_ERROR_UNSUPPORTED_VERSION = 3, /* an XM module of a layout older than version 1.04 */
    ORNA_ERROR_TRUNCATED = 4,           /* the module ends early: offset is where its data ran out */
    ORNA_ERROR_LIMIT = 5,               /* beyond the player's limits: limit says which */
    ORNA_ERROR_NO_MEMORY = 6,           /* no memory for the song */
    ORNA_ERROR_BAD_ARGUMENT = 7         /* a null module or path, or a rate outside ORNA_MIN_RATE..ORNA_MAX_RATE */
};

/* Which limit (OrnaError.limit, with ORNA_ERROR_LIMIT). */
enum {
    ORNA_LIMIT_NONE = 0,
    ORNA_LIMIT_SONG_LENGTH = 1,   /* the order list is empty or longer than 256 entries */
    ORNA_LIMIT_PATTERNS = 2,      /* the module has no patterns */
    ORNA_LIMIT_CHANNELS = 3,      /* no channels, or more than 64 (the low byte of the count) */
    ORNA_LIMIT_PATTERN_ROWS = 4,  /* a pattern with cells and no rows or more than 256 */
    ORNA_LIMIT_SAMPLES = 5,       /* an instrument with more than 16 samples */
    ORNA_LIMIT_SAMPLE_HEADER = 6, /* a sample header longer than 40 bytes */
    ORNA_LIMIT_SAMPLE_LENGTH = 7  /* a sample of 2^22 values or more */
};

/* The reason for a failed open, filled by the open functions when given. */
typedef struct OrnaError {
    uint32_t code;     /* ORNA_OK after a successful open, else ORNA_ERROR_... */
    uint32_t offset;   /* ORNA_ERROR_TRUNCATED: the byte offset where the module's data ran out */
    uint32_t limit;    /* ORNA_ERROR_LIMIT: ORNA_LIMIT_... */
    uint32_t value;    /* ORNA_ERROR_LIMIT: the value the file gives beyond the limit (a count of
                          channels, rows or samples, a length); ORNA_ERROR_UNSUPPORTED_VERSION: the
                          version (0x0102 is 1.02); 0 otherwise */
    char message[128]; /* one line of English saying the above, without a newline; "" on success */
} OrnaError;

/* Opens a module held in memory (size bytes at data, only read during the
 * call) or a file (path, zero-terminated), to be rendered at rate frames
 * per second (ORNA_MIN_RATE..ORNA_MAX_RATE). flags: any of ORNA_SONG_NO_LOOP,
 * ORNA_SONG_PAUSED (other bits are ignored). Returns the song, playing from
 * order 0, row 0 at volume 25; NULL on failure, with the reason in *error
 * when error is not NULL. */
ORNA_PLAYER_API OrnaSong* orna_song_open_memory(const void* data, size_t size, uint32_t rate, uint32_t flags,
                                                OrnaError* error);
ORNA_PLAYER_API OrnaSong* orna_song_open_file(const char* path, uint32_t rate, uint32_t flags, OrnaError* error);

/* Releases the song and all it holds; NULL is fine. No call on it may run
 * or follow. */
ORNA_PLAYER_API void orna_song_close(OrnaSong* song);

/* Renders up to count frames (2 x count samples, left first) into frames
 * and returns the number written. Fewer than count only when the song has
 * ended (ORNA_SONG_NO_LOOP, or the passes of orna_song_play_passes are
 * played), then 0. Paused, it writes silence and the song stands still.
 * A song renders the same frames however the reads are cut. At 48000 the
 * frames are exactly those of the device player and of xm-render. */
ORNA_PLAYER_API uint32_t orna_song_read(OrnaSong* song, int16_t* frames, uint32_t count);

/* Volume level 0..25 in steps of 2 dB, 25 = unity (the start), 0 = silence;
 * above 25 means 25. Applies from the next 1024-frame block the song
 * renders (reads hand out blocks rendered whole). Any thread. */
ORNA_PLAYER_API void orna_song_set_volume(OrnaSong* song, uint32_t level);

/* Pause: reads give silence and the song stands still; resume: it goes on.
 * Like the volume, from the next block rendered. Any thread. */
ORNA_PLAYER_API void orna_song_pause(OrnaSong* song);
ORNA_PLAYER_API void orna_song_resume(OrnaSong* song);

/* After the current row, continues at this order position (low 16 bits; at
 * or above the song's length means 0), row 0. Any thread. */
ORNA_PLAYER_API void orna_song_jump_to_order(OrnaSong* song, uint32_t position);

/* Seeks to ms milliseconds of music from the song's start. Exact: the frames
 * read next are the very frames a song read from its start without pause
 * gives from frame ms x rate / 1000 (rounded down) on, at the volume in
 * force, and orna_song_get_time then returns ms. Jumps made before the seek
 * are forgotten: the position is counted on the song as it plays from its
 * start. The song is played from its start (seeking back, or after a jump)
 * or from where it stands (forward) up to the frame, without output, so a
 * seek costs what rendering that much music costs less the conversion
 * (about 8 ms per minute of a four-channel song on a current PC; more with
 * more channels). Seeking past the end of an ORNA_SONG_NO_LOOP song or of
 * the passes to play ends the song. Rendering thread. */
ORNA_PLAYER_API void orna_song_seek(OrnaSong* song, uint32_t ms);

/* Queries; any thread, never blocking.
 * Levels: mean output magnitude of the block last rendered, left << 16 |
 * right, each 0..32767. Position: order << 16 | row of the block last handed
 * out. Time: milliseconds of music rendered (n x 1000 / rate for each piece
 * of n frames between ticks, rounded down), pauses excluded. State:
 * PLAYER_STATE_PLAYING, PLAYER_STATE_PAUSED or PLAYER_STATE_ENDED. */
ORNA_PLAYER_API uint32_t orna_song_get_levels(const OrnaSong* song);
ORNA_PLAYER_API uint32_t orna_song_get_position(const OrnaSong* song);
ORNA_PLAYER_API uint32_t orna_song_get_time(const OrnaSong* song);
ORNA_PLAYER_API uint32_t orna_song_get_state(const OrnaSong* song);

/* The module's facts, as its file gives them. Names are the file's bytes up
 * to the first zero byte (at most 20 or 22), not translated. */
typedef struct OrnaSongInfo {
    char title[21];              /* the module's title */
    char tracker[21];            /* the name of the program that wrote it */
    uint32_t version;            /* the format version, 0x0104 for the usual layout */
    uint32_t rate;               /* the rate the song renders at */
    uint32_t channels;           /* 1..64 */
    uint32_t orders;             /* entries of the order list, 1..256 */
    uint32_t restart_position;   /* where the order list goes on after its end, as the file says */
    uint32_t patterns;           /* patterns the file holds */
    uint32_t instruments;        /* instruments (0..255) */
    uint32_t samples;            /* samples of all instruments together */
    uint32_t linear_frequencies; /* 1: the linear frequency table; 0: the Amiga one */
    uint32_t initial_speed;      /* ticks per row at the start */
    uint32_t initial_bpm;        /* beats per minute at the start: a tick lasts 2.5 / bpm seconds,
                                    5 x rate / (2 x bpm) frames rounded down (0 counts as 1) */
} OrnaSongInfo;

/* Fills info; any thread. */
ORNA_PLAYER_API void orna_song_get_info(const OrnaSong* song, OrnaSongInfo* info);

/* Instrument names (instrument 0 .. instruments - 1), the number of samples
 * of each and their names (sample 0 .. count - 1). NULL or 0 past the ends.
 * The strings live as long as the song. Any thread. */
ORNA_PLAYER_API const char* orna_song_instrument_name(const OrnaSong* song, uint32_t instrument);
ORNA_PLAYER_API uint32_t orna_song_sample_count(const OrnaSong* song, uint32_t instrument);
ORNA_PLAYER_API const char* orna_song_sample_name(const OrnaSong* song, uint32_t instrument, uint32_t sample);

/* The song's length at its rate, measured by running its sequencer from the
 * start without mixing (what plays is not disturbed): one pass, as xm-info
 * measures it, and the part that repeats (see PlayerSongLength). Returns 1,
 * or 0 when there is no memory to measure. Rendering thread. */
ORNA_PLAYER_API int orna_song_get_length(OrnaSong* song, PlayerSongLength* length);

/* Plays passes passes of the song from its start, then ends: reads return
 * exactly the passes' frames in all (the last read fewer, then 0), whether
 * a pass ends where the order list runs out or where the song loops back (by
 * a jump or its restart position), and the last row is heard whole. A pass
 * is what orna_song_get_length measures; the second and later passes are
 * the part that repeats. 0 plays on without end (the default). An end
 * behind the frames already read ends the song at once. The end is
 * counted in frames from the start: orna_song_jump_to_order does not move it,
 * orna_song_seek counts from the start too. Returns 1, or 0 when there is no
 * memory to measure. Rendering thread. */
ORNA_PLAYER_API int orna_song_play_passes(OrnaSong* song, uint32_t passes);

/* The module's structure, as the song holds it: the order list, the
 * patterns with their cells, the instruments and their samples (xm-info
 * prints them). Patterns are numbered from 0 up to the highest number the
 * order list names, or the file's count when that is more: those from
 * OrnaSongInfo.patterns on are the empty 64-row patterns made up for ordered
 * numbers the file lacks. Each call returns 1, or 0 (leaving its record
 * alone) for a null song or record or a number past the end. Any thread,
 * but orna_song_get_sample: the song changes a sample's finetune as it
 * plays (E5y), so that one is called from the rendering thread and gives
 * the finetune in force where the song stands. */

/* The pattern at an order position (0 .. OrnaSongInfo.orders - 1). */
ORNA_PLAYER_API int orna_song_get_order(const OrnaSong* song, uint32_t position, uint32_t* pattern);

typedef struct OrnaPatternInfo {
    uint32_t rows;         /* rows, as the file gives them (1..256 for a pattern with cells) */
    uint32_t packed_bytes; /* the size of its packed data in the file; 0 for a made-up pattern */
    uint32_t has_cells;    /* 0: the file gives no cell data, every cell is empty and there are no rows
                              to read (rows is then as read, any value) */
} OrnaPatternInfo;

ORNA_PLAYER_API int orna_song_get_pattern(const OrnaSong* song, uint32_t pattern, OrnaPatternInfo* info);

/* One cell of a pattern with cells: row 0 .. rows - 1, channel 0 ..
 * OrnaSongInfo.channels - 1. */
typedef struct OrnaCell {
    uint8_t note;       /* 0 none, 1..96 notes (1 is C-0), 97 key off; other values as read */
    uint8_t instrument; /* 0 none, else 1..instruments (a number past them is read as 0) */
    uint8_t volume;     /* the volume column's byte, as read */
    uint8_t effect;     /* 0..35 for effects 0-9 and A-Z, as read */
    uint8_t param;      /* the effect's parameter */
} OrnaCell;

ORNA_PLAYER_API int orna_song_get_cell(const OrnaSong* song, uint32_t pattern, uint32_t row, uint32_t channel,
                                       OrnaCell* cell);

/* OrnaEnvelope.flags */
enum { ORNA_ENVELOPE_ON = 1, ORNA_ENVELOPE_SUSTAIN = 2, ORNA_ENVELOPE_LOOP = 4 };

/* An instrument's volume or panning envelope. */
typedef struct OrnaEnvelope {
    uint32_t flags;   /* ORNA_ENVELOPE_... as the file gives them; 0 with fewer than 2 points */
    uint32_t points;  /* the file's count of points (may exceed the 12 kept) */
    uint32_t sustain; /* point numbers, as the file gives them */
    uint32_t loop_start;
    uint32_t loop_end;
    uint16_t x[12]; /* each point's tick */
    uint16_t y[12]; /* each point's value, nominally 0..64 */
} OrnaEnvelope;

typedef struct OrnaInstrumentInfo {
    uint8_t sample_map[96]; /* the sample each note 1..96 plays (entry note - 1), as read */
    OrnaEnvelope volume;
    OrnaEnvelope panning;
    uint32_t vibrato_type; /* the auto-vibrato: waveform, sweep, depth and rate, as read */
    uint32_t vibrato_sweep;
    uint32_t vibrato_depth;
    uint32_t vibrato_rate;
    uint32_t fadeout; /* volume taken away per tick after a key off, in 1/65536 of full
                         volume (twice the file's value, kept to 16 bits) */
} OrnaInstrumentInfo;

/* Instrument 0 .. OrnaSongInfo.instruments - 1; its samples are counted by
 * orna_song_sample_count. */
ORNA_PLAYER_API int orna_song_get_instrument(const OrnaSong* song, uint32_t instrument, OrnaInstrumentInfo* info);

typedef struct OrnaSampleInfo {
    uint32_t length;       /* values of the sample */
    uint32_t loop_type;    /* 0 none, 1 forward, 2 ping-pong, 3 both bits (played unlooped,
                              stopping at the loop end) */
    uint32_t loop_start;   /* the loop's first value; 0 when unlooped */
    uint32_t loop_length;  /* values in the loop; the length when unlooped */
    uint32_t bits;         /* 8 or 16: the file's values */
    uint32_t packing;      /* the header's reserved byte: 0xAD for 4-bit packed deltas */
    uint32_t volume;       /* the default volume, as read */
    int32_t finetune;      /* in 1/128 semitone */
    uint32_t panning;      /* the default panning, as read */
    int32_t relative_note; /* the transposition in semitones */
} OrnaSampleInfo;

/* Sample 0 .. orna_song_sample_count - 1 of an instrument. Rendering
 * thread. */
ORNA_PLAYER_API int orna_song_get_sample(const OrnaSong* song, uint32_t instrument, uint32_t sample,
                                         OrnaSampleInfo* info);

#ifdef __cplusplus
}
#endif

#endif /* ORNA_SONG_H */
