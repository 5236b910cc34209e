// The console line dispatcher: runs one line of console text.
//
// A line is split into words (double quotes group a word); the first word names a command
// of the registered command table, or else a console variable, which the line shows (one
// word) or sets (the other words joined by single blanks). The same dispatcher runs typed
// console lines, exec files and the configuration file's lines. The program registers its
// command table (program/console_commands.h) at start-up; until then no word names a
// command. Nothing here is fatal: every refusal is a printed message. Main thread only.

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

constexpr int kMaximumConsoleWords = 64;  // further words of a line are ignored

// The folder cat, type, exec, dir, ls and browse resolve names against: the home folder
// from the console start, changed by cd.
extern std::string console_directory;

// The command table the dispatcher matches against, in matching and listing order, ended by
// a row with a null name; null (no commands) while none is registered.
void RegisterConsoleCommands(const ConsoleCommand *table);

// Runs one line; prints its own errors.
void TryConsoleCommand(const char *line);

// The first table row whose name equals the word without regard to case; null when none.
const ConsoleCommand *FindConsoleCommand(const char *name);

// Empties names and fills it with every command name that begins with the prefix (case
// counts), in table order; returns the count.
int CollectCommandMatches(std::vector<std::string> &names, const char *prefix);

// The words of a line as TryConsoleCommand splits them.
std::vector<std::string> SplitConsoleLine(const char *line);
