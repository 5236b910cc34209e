// Messages and fatal errors.
//
// Every part of the engine reports through these six functions: PrintMessage for progress,
// PrintWarning for recoverable problems, PrintDebug for detail only the debug file needs,
// PrintStrictWarning / PrintStrictDebug for content problems whose severity the user picks
// (ddf_strict, ddf_quiet), and ExitWithError for everything unrecoverable.
//
// Destinations: the log file, the debug file (both opened by start-up and closed by the
// system shutdown; null before and after, when file output is dropped) and the console,
// which the program attaches with SetConsoleMessageSink. Every line that reaches the log
// file also reaches the debug file. Main thread only: the audio thread must never call these.
//
// The platform library cannot call the program, so the program registers the system
// shutdown that a fatal error runs (SetSystemShutdownHook) at start-up.

#pragma once

#include <cstdarg>
#include <cstdio>

#if defined(__GNUC__)
#define KRI_PRINTF_FORMAT(format_index, first_value) \
    __attribute__((format(printf, format_index, first_value)))
#else
#define KRI_PRINTF_FORMAT(format_index, first_value)
#endif

constexpr int kMessageBufferSize = 4096;  // longer texts are cut to their first 4095 bytes

extern FILE *log_file;    // null with the nolog option, or before start-up opens it
extern FILE *debug_file;  // always opened by start-up

extern bool strict_errors;  // ddf_strict: content problems are fatal
extern bool lax_errors;     // ddf_lax: unknown thing names yield the default thing
extern bool no_warnings;    // ddf_quiet: content warnings are silent

[[noreturn]] void ExitWithError(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void PrintMessage(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void PrintWarning(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void PrintDebug(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void PrintStrictWarning(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void PrintStrictDebug(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);

// Formats into a buffer of `size` bytes, cutting at size - 1; returns the length written.
int FormatMessageText(char *buffer, int size, const char *format, va_list values);

// Hooks set by the program at start-up.
using ConsoleMessageSink = void (*)(const char *text);  // ordinary console line, no HUD
using SystemShutdownHook = void (*)();
void SetConsoleMessageSink(ConsoleMessageSink sink);
void SetSystemShutdownHook(SystemShutdownHook hook);

// Whether a fatal error is being handled now (a second fatal error only records itself).
bool IsExitingWithError();

// Internal consistency check, reported through the fatal path.
#define KRI_ASSERT(condition)                                                                \
    do                                                                                       \
    {                                                                                        \
        if (!(condition))                                                                    \
            ExitWithError("Assertion '%s' failed (%s:%d).\n", #condition, __FILE__, __LINE__); \
    } while (0)
