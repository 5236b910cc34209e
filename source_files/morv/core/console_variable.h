// Console variables: named settings that hold one value as text, as an int and as a float.
//
// Every variable is a static object defined next to the code that reads it, for example
//     ConsoleVariable framerate_limit("framerate_limit", "500", kConsoleVariableFlagArchive);
// Its constructor links it into one global list; the console start-up sorts that list by
// name once (SortConsoleVariables), after which lookups are by name blind to case. The text
// is the authoritative form; the int and float are read from it on every change.
//
// Rules for definers and callers:
// - A variable is defined at file scope (static storage) and never destroyed before exit:
//   the list keeps pointers to it. A variable in a module the program never references is
//   not linked in from the static library, so define it next to code that runs.
// - The change callback runs after every set, also while the configuration file and the
//   command line are read at start-up, before most subsystems exist: it must not assume its
//   subsystem has started.
// - A reader that reacts to changes tests modified_ and sets it back to 0.
// Main thread only; read without locks everywhere.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum ConsoleVariableFlag
{
    kConsoleVariableFlagNone = 0,
    kConsoleVariableFlagArchive = 1,   // written to the configuration file
    kConsoleVariableFlagDebug = 2,     // carried by debug variables; nothing tests it
    kConsoleVariableFlagNoReset = 4,   // kept by ResetConsoleVariables
    kConsoleVariableFlagReadOnly = 8,  // the console refuses to change it; code may still set it
};

constexpr float kConsoleVariableMinimum = -256000.0f;
constexpr float kConsoleVariableMaximum = 256000.0f;

class ConsoleVariable;
using ConsoleVariableCallback = void (*)(ConsoleVariable *variable);

class ConsoleVariable
{
public:
    // The text starts as the default and is range-checked once; the callback is not called.
    ConsoleVariable(const char *name, const char *default_text, int flags = 0,
                    ConsoleVariableCallback callback = nullptr,
                    float minimum = kConsoleVariableMinimum,
                    float maximum = kConsoleVariableMaximum);

    // Each set runs the range check (out of range: a warning and the default), then the
    // callback, then counts one modification.
    void SetInt(int value);
    void SetFloat(float value);
    void SetText(std::string_view text);

    // Reads value_ and float_value_ from text_; an out-of-range value resets to the default
    // with a warning (the default itself is not checked again). A NaN passes.
    void ParseText();

    // The text SetFloat stores: "%1.5e" from 1e10, "%1.1f" from 100000, "%1.3f" from 1000,
    // "%1.5f" from 1, "%1.7f" below 1 (and for NaN), by absolute value.
    static std::string FormatFloat(float value);

    // Text stored back to its default, parsed, callback, one modification.
    void ResetToDefault();

    int value_ = 0;             // the text as a decimal integer (clamped to 32 bits)
    float float_value_ = 0.0f;  // the text as a number
    std::string text_;          // the value; authoritative
    const char *name_ = nullptr;
    const char *default_text_ = nullptr;
    int flags_ = 0;  // ConsoleVariableFlag bits
    float minimum_ = kConsoleVariableMinimum;
    float maximum_ = kConsoleVariableMaximum;
    ConsoleVariable *next_ = nullptr;  // next in the global list
    ConsoleVariableCallback callback_ = nullptr;
    int modified_ = 0;  // counts sets and resets

private:
    void ApplyDefaultAfterRangeError();
    void Changed();
};

// Head of the global list (construction order reversed until sorted).
extern ConsoleVariable *console_variable_list;

// Sorts the list ascending by name, blind to case (stable merge sort on the links).
void SortConsoleVariables();

// Every variable without kConsoleVariableFlagNoReset back to its default, in list order.
void ResetConsoleVariables();

// The first variable in list order with that name, blind to case; null when none.
ConsoleVariable *FindConsoleVariable(std::string_view name);

// Sets every variable named by a command-line option ("-name value") from its value. An
// option naming a variable without a following value warns "Missing value for option".
void SetConsoleVariablesFromArguments();

// Prints the variables whose name contains the pattern (case counts; null or empty: all),
// with their defaults when asked; returns how many were printed.
int PrintConsoleVariables(const char *pattern, bool show_defaults);

// Writes every archived variable as: slash, name, tab, the text in double quotes. A '"' or
// '\' in the text is written with a backslash in front and a line feed as "\n", so the
// configuration reader gets the text back.
void WriteConsoleVariables(FILE *file);

// The text in double quotes as WriteConsoleVariables writes it (escapes added).
std::string QuoteConsoleText(std::string_view text);

// Fills names with every variable name that begins with the prefix (case counts; empty
// prefix: all), in list order; returns the count.
int CompleteConsoleVariableName(std::vector<std::string> &names, std::string_view prefix);

// Whether the text begins with the prefix, case counting.
bool TextBeginsWith(std::string_view text, std::string_view prefix);
