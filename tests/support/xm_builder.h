// XM module bytes for tests: the records and build_xm of the XM writer
// (tools/xm_writer.h), plus loading the bytes the way the player does.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/xm_writer.h"

// One looped 32-sample square wave of +-amplitude with every note mapped to
// it: a steady tone for the tests that need audible blocks.
XmInstrument square_wave_instrument(int16_t amplitude);

// Loads bytes the way player_start does with the memory source, on a fresh
// per-song heap (the previous one is destroyed). Returns song_load's result.
int load_module(const std::vector<uint8_t>& bytes);
// Destroys the per-song heap of the last load_module, if any.
void unload_module();
