// set_tempo: the tick length in output frames for a BPM.
#include "song/clock.h"

#include "song/song.h"

void set_tempo(Song& song, uint32_t bpm) {
    // 5 x rate / (2 x bpm) frames: 120000 / bpm at 48000. At most 480000 at 1 BPM.
    const uint64_t twice_bpm = 2 * uint64_t(bpm == 0 ? 1 : bpm);
    song.samples_per_tick = int32_t(uint64_t(song_output_rate(song)) * 5 / twice_bpm);
}
