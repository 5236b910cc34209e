// Messages and fatal errors: formatting, the three destinations and the fatal stop.

#include "kri/message.h"

#include <SDL2/SDL.h>
#include <stb/stb_sprintf.h>

#include <cstdlib>
#include <cstring>

FILE *log_file   = nullptr;
FILE *debug_file = nullptr;

bool strict_errors = false;
bool lax_errors    = false;
bool no_warnings   = false;

namespace
{
// Shared by ExitWithError and PrintWarning, as each formats its text before passing it on.
char message_buffer[kMessageBufferSize];

ConsoleMessageSink console_sink  = nullptr;
SystemShutdownHook shutdown_hook = nullptr;
bool exiting_with_error          = false;

void WriteToFile(FILE *file, const char *text)
{
    if (file == nullptr)
        return;
    std::fputs(text, file);
    std::fflush(file);
}

void WriteErrorLine(FILE *file, const char *message)
{
    if (file == nullptr)
        return;
    std::fprintf(file, "ERROR: %s\n", message);
    std::fflush(file);
}

// The error box blocks until dismissed; test runs set MORVANE_NO_ERROR_BOX so that a
// fatal error under a virtual display never waits for a click.
void ShowErrorBox(const char *message)
{
    std::fprintf(stderr, "%s", message);
    std::fflush(stderr);
    if (std::getenv("MORVANE_NO_ERROR_BOX") != nullptr)
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvane Error", message, nullptr);
}
}  // namespace

int FormatMessageText(char *buffer, int size, const char *format, va_list values)
{
    const int wanted = stbsp_vsnprintf(buffer, size, format, values);
    if (wanted < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    return wanted < size ? wanted : size - 1;
}

void SetConsoleMessageSink(ConsoleMessageSink sink) { console_sink = sink; }

void SetSystemShutdownHook(SystemShutdownHook hook) { shutdown_hook = hook; }

bool IsExitingWithError() { return exiting_with_error; }

void ExitWithError(const char *format, ...)
{
    // A fatal error raised while the first one shuts the system down must not run the
    // shutdown again: it records its text where it still can and ends the process.
    if (exiting_with_error)
    {
        char nested[kMessageBufferSize];
        va_list values;
        va_start(values, format);
        FormatMessageText(nested, kMessageBufferSize, format, values);
        va_end(values);
        WriteErrorLine(log_file, nested);
        WriteErrorLine(debug_file, nested);
        std::fprintf(stderr, "%s", nested);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    exiting_with_error = true;

    va_list values;
    va_start(values, format);
    FormatMessageText(message_buffer, kMessageBufferSize, format, values);
    va_end(values);

    WriteErrorLine(log_file, message_buffer);
    WriteErrorLine(debug_file, message_buffer);

    // The shared buffer may be reused by a warning printed during the shutdown; the box
    // must still show the fatal text.
    char fatal_text[kMessageBufferSize];
    std::memcpy(fatal_text, message_buffer, kMessageBufferSize);

    if (shutdown_hook != nullptr)
        shutdown_hook();

    ShowErrorBox(fatal_text);
    std::exit(1);
}

namespace
{
void PrintFormatted(const char *text)
{
    WriteToFile(log_file, text);
    PrintDebug("%s", text);
    if (console_sink != nullptr)
        console_sink(text);
}
}  // namespace

void PrintMessage(const char *format, ...)
{
    char text[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(text, kMessageBufferSize, format, values);
    va_end(values);
    PrintFormatted(text);
}

void PrintWarning(const char *format, ...)
{
    va_list values;
    va_start(values, format);
    FormatMessageText(message_buffer, kMessageBufferSize, format, values);
    va_end(values);
    PrintMessage("WARNING: %s", message_buffer);
}

void PrintDebug(const char *format, ...)
{
    if (debug_file == nullptr)
        return;
    char text[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(text, kMessageBufferSize, format, values);
    va_end(values);
    WriteToFile(debug_file, text);
}

namespace
{
// Strictness wins over quietness: with both switches on a content problem is fatal.
void ReportContentProblem(const char *text, bool as_warning)
{
    if (strict_errors)
        ExitWithError("%s", text);
    if (no_warnings)
        return;
    if (as_warning)
        PrintWarning("%s", text);
    else
        PrintDebug("%s", text);
}
}  // namespace

void PrintStrictWarning(const char *format, ...)
{
    char text[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(text, kMessageBufferSize, format, values);
    va_end(values);
    ReportContentProblem(text, true);
}

void PrintStrictDebug(const char *format, ...)
{
    char text[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(text, kMessageBufferSize, format, values);
    va_end(values);
    ReportContentProblem(text, false);
}
