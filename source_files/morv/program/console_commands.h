// The console commands: the table the console line dispatcher (core/console_dispatcher.h)
// matches the first word of a line against, registered there at start-up, and what the
// commands share. Nothing here is fatal: every refusal is a printed message. Main thread only.

#pragma once

#include <string>

#include "morv/core/console_dispatcher.h"

// The command table, in matching and listing order, ended by a row with a null name.
extern const ConsoleCommand console_commands[];

constexpr int kMaximumExecDepth = 16;  // files run by exec from files run by exec ...
constexpr int kReadmeNameCount = 4;

extern const char *const readme_names[kReadmeNameCount];
extern int exec_depth;  // exec files now being run, one inside the other

// What browse opens the folder with: the desktop's file browser (tests replace it).
using OpenDirectoryHook = bool (*)(const std::string &path);
extern OpenDirectoryHook open_directory_hook;

// The blockmap test of move and spawn: the coordinate minus the origin, truncated, at least
// -127, and its 128-unit block (truncating toward zero) below the block count.
bool CoordinateInBlockmap(float coordinate, float origin, int blocks);
