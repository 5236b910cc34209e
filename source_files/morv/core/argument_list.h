// The command line: one list of words, built once at start-up with response files expanded.
//
// Every module that wants an option asks this list. An option is a word beginning with '-'
// whose rest is the option's name, matched without regard to case; its value is the next
// word when that word does not itself begin with '-' (so a negative number reads as an
// option, not a value). Boolean options come in pairs: the name, and the name with "no" in
// front. Index 0 is the program path; indices are 0-based and -1 means "not found", and an
// option at index 0 counts as absent for every reader that tests "index above 0".
//
// The list lives for the whole run. Only game identification removes words from it (those
// it recognised as game data). Main thread only.

#pragma once

#include <string>
#include <string_view>
#include <vector>

class ConsoleVariable;

using ArgumentList = std::vector<std::string>;

extern ArgumentList argument_list;

// Builds the list from main's arguments; a word "@name" is replaced in place by the words
// of the response file "name".
void InitializeArguments(int argc, const char *const *argv);

// Appends the words of a response file. Blanks and characters 9..13 separate words, '"'
// toggles quoting and is dropped; words are taken literally (no nested '@' expansion).
// An unreadable file is fatal.
void ApplyResponseFile(const std::string &name);

// Index of the option, or -1. With param_count, also the number of words after it up to
// the next option (0 when absent).
int FindArgument(std::string_view long_name, int *param_count = nullptr);

// The option's value, or "" when the option is absent, is the program path, is last, or
// is followed by another option.
std::string GetArgumentValue(std::string_view long_name, int *param_count = nullptr);

// Whether the word at the index (inside the list) begins with '-'.
bool ArgumentIsOption(int index);

// The pair "name"/"noname" applied to a flag: the plain form sets !reverse, the no-form
// sets reverse, the plain form wins when both are given, neither leaves the flag alone.
void CheckBooleanParameter(std::string_view name, bool *flag, bool reverse);
void CheckBooleanConsoleVariable(std::string_view name, ConsoleVariable *variable, bool reverse);

// Lists the command line through PrintMessage, pairing each word with a following value.
void PrintArguments();
