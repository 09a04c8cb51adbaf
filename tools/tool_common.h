// What the command-line tools share: the answers to --help and --version,
// the line for a module that does not load, the text fields of a module's
// header, durations as text, and the song's passes measured; opening a
// module is the player's context_open (player/context.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "player/song_length.h"
#include "song/module_source.h"

struct LoadFailure;

// Answers the options every tool takes: --help prints the usage to standard
// output, --version prints the tool's name and version. Returns true when
// arg was one of them (the tool then exits 0).
bool answer_common_option(const char* tool, const char* arg, const char* usage);

// One line on standard error, "TOOL: PROBLEM (usage: USAGE-FIRST-LINE)";
// returns 2, the exit status for a bad argument.
int bad_argument(const char* tool, const char* problem, const char* usage);

// One line on standard error for a module that does not load, "TOOL: NAME:
// REASON" with the failure's line (describe_load_failure); returns 2, the
// exit status for a module that does not load.
int module_not_loaded(const char* tool, const char* name, const LoadFailure& failure);

// A text field of a module (a zero-terminated name as the song model keeps
// it) for the terminal: bytes outside printable ASCII shown as '?', trailing
// spaces dropped.
std::string printable_text(const char* text);

// The module's title straight from the file's bytes, for a tool that has
// not loaded the module: the 20-byte field at offset 17 up to its first
// zero byte (what the loader keeps as Song::title), as printable_text
// shows it. Empty when the header is shorter.
std::string module_title(const uint8_t* bytes, size_t size);

// Frames at OUTPUT_RATE per second as "m:ss.mmm" (milliseconds truncated).
std::string frames_as_time(uint64_t frames);

// context_measure (player/context.h) on a context of its own, into a vector: up to count passes,
// empty when the module does not load.
std::vector<SongPass> measure_song(SourceKind kind, const void* module, uintptr_t second, uint32_t count);
