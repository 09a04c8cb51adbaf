// A song context: everything one playing song needs, as one record, and the
// one path that opens and releases it. Any number of contexts may be open at
// once; each is used by one thread at a time ("its rendering thread"), and
// different contexts on different threads freely. Platform-free: the
// context's memory comes from a heap of its own (song/song_heap.cpp), so
// closing it is one release of that heap.
#pragma once

#include <atomic>
#include <stdint.h>

#include "player/mixer.h"        // BLOCK_FRAMES, UNITY_VOLUME
#include "player/song_length.h"  // SongPass
#include "song/module_source.h"
#include "song/song.h"

// Blocks in the device's output ring (device/ring.h). The statistics keep a
// report for each of its slots, and the pull reads count their blocks in the
// same slots, so that a song reads the same through either.
constexpr uint32_t RING_BLOCKS = 16;

// Per ring block: what the queries read. Each field is one aligned 32-bit
// value, written by the rendering thread and read by the application's.
struct BlockReport {
    std::atomic<uint32_t> levels;         // mean magnitude: left << 16 | right, each 0..32767
    std::atomic<uint32_t> song_position;  // order << 16 | row after the block's last frame
};

// A song position as the reports and the queries give it: order << 16 | row
// (both below 2^16 while a song plays).
inline uint32_t song_position(const Song& song) { return (uint32_t(song.order) << 16) | uint32_t(song.row); }

// What the rendering thread and the application's thread share while a song
// plays. A context carries one of its own; the device player points its
// context at a record of its own instead, which outlives every song, so that
// its queries never read a context that the end of a song has closed.
// Each field is one aligned access of its own width, relaxed unless it says
// otherwise.
struct PlayState {
    // Written by the application's thread at any time; the rendering thread
    // reads the newest value at its next block.
    std::atomic<uint8_t> paused;          // nonzero: silent blocks; read twice per block
    std::atomic<uint32_t> master_volume;  // 1..UNITY_VOLUME; read once per block (seq_cst)
    // Statistics: written by the rendering thread, read by the queries.
    std::atomic<uint32_t> report_slot;  // 0..RING_BLOCKS-1, the report the queries read
    std::atomic<uint32_t> elapsed_ms;   // ms of music rendered since the start
    BlockReport block_reports[RING_BLOCKS];
    // Blocks rendered since the start: stored by the rendering thread after
    // each block (seq_cst, so that the next block's volume is read after it),
    // read by a volume change (seq_cst, after it stored the volume).
    std::atomic<uint32_t> rendered_blocks;
};

// The song's state that playing changes, kept so that the song can go back
// to it (song_state_keep / song_state_put, context_seek.cpp): the Song record's
// SongPlay, and what playing changes on the song's heap: every channel and
// voice, and the finetunes that E5y writes (every sample's, then the empty
// sample's). The song's pitch caches (engine/pitch_cache.h) hold nothing
// that playing changes and are not kept.
struct SongState {
    SongPlay play;
    Channel* channels;  // channel_count records
    Voice* voices;      // 2 x channel_count records
    int8_t* finetunes;  // one for each sample of every instrument, and the empty sample's
};

// One open song. Written by its rendering thread unless a field says
// otherwise; the song's jump targets (Song::next_order, next_row) and the
// PlayState's controls may be stored from any thread.
struct SongContext {
    Song song;         // the model, the sequencer and the engine's working state;
                       //   song.heap is the context's heap, which holds this record
    PlayState* state;  // &own_state, or a record its owner keeps (set after open)
    PlayState own_state;
    uint8_t no_loop;                       // set at open: the song ends with its order list
    std::atomic<uint8_t> ended;            // set when the song ended; nothing renders after. Stored by the
                                           //   rendering thread, read by the state query from any thread
    uint8_t ended_by_passes;               // the end was the passes' end (end_frame)
    uint8_t block_audible;                 // the last block rendered was not a paused one
    std::atomic<uint8_t> jumped;           // set by a jump (any thread), taken by a seek: the song no longer
                                           //   stands where its frames from the start put it
    uint32_t fill_block;                   // ring slot of the next block's report, 0..RING_BLOCKS-1
    uint32_t pull_frame;                   // next frame of pull_block to hand out; pull_frames: render the next
    uint32_t pull_frames;                  // frames of pull_block to hand out (fewer in the song's last block)
    uint64_t frames_rendered;              // frames of the song rendered since the start (paused blocks not)
    uint64_t frames_read;                  // frames of the song context_read handed out since the start
    uint64_t end_frame;                    // the passes' end, in frames from the start; 0: none
    SongState start;                       // the song's state at the start, kept at open (context_keep_start)
    int32_t mix_buffer[BLOCK_FRAMES * 2];  // the block's mix
    int16_t pull_block[BLOCK_FRAMES * 2];  // the block context_read hands out
};

// Open flags (the public PLAY_ values of the same meaning).
constexpr uint32_t CONTEXT_NO_LOOP = 8;
constexpr uint32_t CONTEXT_PAUSED = 16;

// The one start path: a fresh heap, the source selected, the module loaded,
// the source closed, the start state kept (context_keep_start). Null when the module cannot be loaded
// (or there is no memory); nothing is left behind. flags: CONTEXT_NO_LOOP,
// CONTEXT_PAUSED; the volume starts at unity.
// rate: output frames per second, MIN_OUTPUT_RATE..MAX_OUTPUT_RATE (song/clock.h).
// failure, when not null, says why a null result came (LOAD_OK on success;
// LOAD_NO_MEMORY when the context's heap or record cannot be had, else the
// loader's reason, song_load).
SongContext* context_open(SourceKind kind, const void* module, uintptr_t second, uint32_t flags,
                          uint32_t rate = OUTPUT_RATE, LoadFailure* failure = nullptr);
// Releases the context and everything it holds (one heap); null is fine.
void context_close(SongContext* context);
// Bytes the context holds (its heap in use), known once it is open.
uint32_t context_memory(const SongContext* context);

// --- Seeking and measuring (context_seek.cpp) ---
// The song interface's part of the context: the size build's player library
// (ORNA_SMALL compiles it with ORNA_NO_SONG_INTERFACE) leaves it out, and
// its contexts keep no start state.

// Keeps the song's start state (SongContext::start) on the song's heap;
// context_open does it once the module has loaded. False when there is no
// memory for it.
bool context_keep_start(SongContext& context);
// The song ends after `passes` passes (a pass is what measure_pass counts)
// from its start: context_read then returns exactly the passes' frames in
// all, the last read fewer, then 0, whether the pass ends by the order list
// running out or by a return to a row already played (a jump: the end
// stands where the measured passes end, even if the song is then in the
// middle of a row); a capped pass ends the song at its cap. An end behind
// the frames already read ends the song at once. 0 takes the end away
// again. A jump does not move the end (it counts frames, not rows); a seek
// counts from the start as usual. Measures the passes on the song's
// start state (costs what measuring them costs: the sequencer alone, no
// mixing) without disturbing what plays. Returns false when the song could
// not be measured (no memory).
bool context_play_passes(SongContext& context, uint32_t passes);
// Measures up to count passes from the song's start at its rate, one after
// the other into passes, stopping after a capped one, without disturbing
// what plays: the song restarts from the start state it kept at open, the
// rows played are recorded on a scratch heap released afterwards, and the
// state that plays is put back. Returns the number measured; 0 only when
// there was no memory to measure with. The one way a song is measured: its
// length (orna_song_get_length, player_start's PLAY_MEASURE) and its
// passes' end (context_play_passes) go through it.
uint32_t context_measure(SongContext& context, SongPass* passes, uint32_t count);
// Seeks to ms milliseconds from the song's start: the frames read next are
// exactly those a render from the start gives from frame ms x rate / 1000
// (rounded down) on, at the current volume; the time query then reads ms.
// Renders without output (mixing, no conversion) from where it stands when
// the target lies ahead, else from the start state; a target inside the
// block being handed out only moves the read there. Past the end of a
// no-loop song or of the passes, the song has ended (reads return 0).
void context_seek_ms(SongContext& context, uint32_t ms);

// Jumps to order position `order` (its row 0) at the next row tick; a
// position past the order list means 0. Any thread.
void context_jump_to_order(SongContext& context, uint32_t order);
// The master volume of level 0..PLAYER_MAX_VOLUME_LEVEL (above: the top),
// stored in a PlayState (seq_cst, as the rendering thread reads it), or in
// the context's own.
void play_state_set_volume(PlayState& state, uint32_t level);
void context_set_volume(SongContext& context, uint32_t level);
