// What the command-line tools share: the answers to --help and --version,
// the line for a module that does not load, a module's names for the
// terminal and durations as text. The tools use the player as any program
// does, through its public headers (orna/song.h, orna/player.h).
#pragma once

#include <stdint.h>

#include <string>

#include "orna/song.h"

// Answers the options every tool takes: --help prints the usage to standard
// output, --version prints the tool's name and version. Returns true when
// arg was one of them (the tool then exits 0).
bool answer_common_option(const char* tool, const char* arg, const char* usage);

// One line on standard error, "TOOL: PROBLEM (usage: USAGE-FIRST-LINE)";
// returns 2, the exit status for a bad argument.
int bad_argument(const char* tool, const char* problem, const char* usage);

// One line on standard error for a module that does not load, "TOOL: NAME:
// REASON" with the open's reason (OrnaError::message); returns 2, the exit
// status for a module that does not load.
int module_not_loaded(const char* tool, const char* name, const OrnaError& error);

// A text field of a module (a zero-terminated name as OrnaSongInfo and the
// name queries give it) for the terminal: bytes outside printable ASCII
// shown as '?', trailing spaces dropped.
std::string printable_text(const char* text);

// Frames at PLAYER_OUTPUT_RATE per second as "m:ss.mmm" (milliseconds
// truncated).
std::string frames_as_time(uint64_t frames);
