// The song's clock: the output rate every part of the player counts frames
// in, and the tick length that follows from a BPM. Part of the song model so
// that the loader (which sets the file's default tempo) and the sequencer
// (Fxx) both reach it without the loader including the engine.
#pragma once

#include <stdint.h>

// Output frames per second. The one home of the rate: the engine's pitch
// steps, the renderer's elapsed time, the device format and the tools all
// count from it. The public header repeats it as PLAYER_OUTPUT_RATE for
// programs outside the project; player.cpp checks the two agree.
constexpr uint32_t OUTPUT_RATE = 48000;

// The rates a song context renders at (frames per second); the device
// player always uses OUTPUT_RATE.
constexpr uint32_t MIN_OUTPUT_RATE = 8000;
constexpr uint32_t MAX_OUTPUT_RATE = 192000;

// A tick lasts 2.5 / bpm seconds. At the song's rate R (Song::output_rate):
// song.samples_per_tick = (5 x R) / (2 x bpm), rounded down (120000 / bpm at
// OUTPUT_RATE); bpm 0 counts as 1.
struct Song;
void set_tempo(Song& song, uint32_t bpm);
