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

// A tick lasts 2.5 / bpm seconds: OUTPUT_RATE x 2.5 frames at 1 BPM.
constexpr uint32_t TICK_FRAMES_AT_ONE_BPM = OUTPUT_RATE * 5 / 2;  // 120000

// At the song's rate R (Song::output_rate): song.samples_per_tick =
// (5 x R) / (2 x bpm), rounded down (TICK_FRAMES_AT_ONE_BPM / bpm at
// OUTPUT_RATE); (5 x R) / 2 for bpm 0.
struct Song;
void set_tempo(Song& song, uint32_t bpm);
