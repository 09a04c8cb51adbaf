// The length of a song, measured by running the real sequencer over the
// loaded song without mixing: the same row and per-tick code as playback,
// so jumps, breaks, pattern delays, pattern loops and tempo changes count
// exactly as they are played. measure_pass measures one pass; a song
// context measures its passes from its start (context_measure, context.h),
// and everything that gives a song's length goes through that one path.
//
// Plain computation on the song model; the rows a pass has played are kept
// on the song's heap, which goes with the song.
#pragma once

#include <stdint.h>

#include "orna/player.h"  // PLAYER_PASS_*
#include "song/clock.h"

// How a pass ends, numbered as the public interface numbers it.
enum PassEnd : uint8_t {
    PASS_LOOPS = PLAYER_PASS_LOOPS,    // the next row is one the pass has already played
    PASS_ENDS = PLAYER_PASS_ENDS,      // the order list ran out by the normal advance: a no-loop
                                       //   play ends here
    PASS_CAPPED = PLAYER_PASS_CAPPED,  // neither happened within PASS_CAP_FRAMES (or PASS_CAP_TICKS)
};

constexpr uint64_t PASS_CAP_SECONDS = 3600;                           // one hour of output at any rate
constexpr uint64_t PASS_CAP_FRAMES = PASS_CAP_SECONDS * OUTPUT_RATE;  // the cap at OUTPUT_RATE
// Bounds the work when ticks are very short (a file BPM far above 255 gives
// ticks of a few frames): an hour at BPM 255 is 367,660 ticks.
constexpr uint64_t PASS_CAP_TICKS = 1u << 20;

struct SongPass {
    uint64_t frames;  // output frames of the pass at the song's rate
    PassEnd end;
    int32_t next_order;  // where the song goes on after the pass: the row
    int32_t next_row;    // about to be played (for PASS_ENDS, the restart position, row 0)
};

// Plays one pass of the loaded song from where its sequencer stands now and
// leaves the sequencer at the pass end, so that a second call measures the
// next pass (the part that loops). The first call after a load measures the
// song from order 0, row 0. A pass ends at the row tick of a row that the
// pass has already played, or after the last row of the order list when
// the normal advance runs off its end. A row played again inside a pattern
// loop (E6y) is not a repeat: rows are told apart by their order position,
// row and every channel's pattern loop count. If the song's heap cannot
// hold the record of the rows played, the pass ends there as capped.
//
// Measuring changes the song's state as playing does (channel memories,
// E5y finetunes): context_measure measures on its start state and puts
// back the state that plays.
struct Song;
SongPass measure_pass(Song& song);
// The cap of a pass in frames at a rate: an hour of output.
inline uint64_t pass_cap_frames(uint32_t rate) { return PASS_CAP_SECONDS * rate; }

// The first two passes (count of them measured, 1 or 2) as the public
// interface gives a song's length (PlayerSongLength, include/orna/player.h).
PlayerSongLength passes_as_length(const SongPass* passes, uint32_t count);
