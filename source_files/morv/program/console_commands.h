// The console line dispatcher: runs one line of console text.
//
// A line is split into words (double quotes group a word); the first word names a command
// of console_commands, or else a console variable, which the line shows (one word) or sets
// (the other words joined by single blanks). The same dispatcher runs typed console lines,
// exec files and the configuration file's lines. Nothing here is fatal: every refusal is a
// printed message. Main thread only.

#pragma once

#include <string>
#include <vector>

// One row of the command table; the function gets the words (word 0 is the command as
// typed) and their count.
struct ConsoleCommand
{
    const char *name;
    int (*function)(char **words, int count);
};

// The command table, in matching and listing order, ended by a row with a null name.
extern const ConsoleCommand console_commands[];

constexpr int kMaximumConsoleWords = 64;  // further words of a line are ignored
constexpr int kMaximumExecDepth = 16;     // files run by exec from files run by exec ...
constexpr int kReadmeNameCount = 4;

// The folder cat, type, exec, dir, ls and browse resolve names against: the home folder
// from the console start, changed by cd.
extern std::string console_directory;
extern const char *const readme_names[kReadmeNameCount];
extern int exec_depth;  // exec files now being run, one inside the other

// What browse opens the folder with: the desktop's file browser (tests replace it).
using OpenDirectoryHook = bool (*)(const std::string &path);
extern OpenDirectoryHook open_directory_hook;

// The blockmap test of move and spawn: the coordinate minus the origin, truncated, at least
// -127, and its 128-unit block (truncating toward zero) below the block count.
bool CoordinateInBlockmap(float coordinate, float origin, int blocks);

// Runs one line; prints its own errors.
void TryConsoleCommand(const char *line);

// The first table row whose name equals the word without regard to case; null when none.
const ConsoleCommand *FindConsoleCommand(const char *name);

// Empties names and fills it with every command name that begins with the prefix (case
// counts), in table order; returns the count.
int CollectCommandMatches(std::vector<std::string> &names, const char *prefix);

// The words of a line as TryConsoleCommand splits them.
std::vector<std::string> SplitConsoleLine(const char *line);
