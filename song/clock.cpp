// set_tempo: the tick length in output frames for a BPM.
#include "song/clock.h"

#include "song/song.h"

void set_tempo(Song& song, uint32_t bpm) {
    song.samples_per_tick = int32_t(bpm == 0 ? TICK_FRAMES_AT_ONE_BPM : TICK_FRAMES_AT_ONE_BPM / bpm);
}
