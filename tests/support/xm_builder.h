// XM module bytes for tests: the records and build_xm of the XM writer
// (tools/xm_writer.h), plus loading the bytes the way the player does.
#pragma once

#include <stdint.h>

#include <vector>

#include "player/context.h"
#include "tools/xm_writer.h"

// One looped 32-sample square wave of +-amplitude with every note mapped to
// it: a steady tone for the tests that need audible blocks.
XmInstrument square_wave_instrument(int16_t amplitude);

// A song of steady tones: one channel, a pattern of `rows` rows of its own
// for each of the `orders` order positions, each struck on row 0 with a
// note of its own (49 + 3 x position) on a square wave of amplitude 100, so
// every rendered block of music holds nonzero samples. A tick lasts
// 120000 / bpm frames.
std::vector<uint8_t> tone_song(uint16_t orders, uint16_t rows, uint16_t speed, uint16_t bpm);
// The module of tone_song, for a test to change before building it.
XmModule tone_song_module(uint16_t orders, uint16_t rows, uint16_t speed, uint16_t bpm);

// Opens a song context of bytes through the memory source, as every program
// does (context_open; flags as it takes them), after closing the one opened
// before. Returns 1 when the module loaded, else 0.
int load_module(const std::vector<uint8_t>& bytes, uint32_t flags = 0);
// Closes the context of the last load_module, if any.
void unload_module();
// The context the last load_module opened (null when it failed), and its song.
SongContext* loaded_context();
Song& loaded_song();
// A song record of its own, all zero, for the engine's computations that
// need a song only for its memo tables (amiga_period).
Song& scratch_song();
