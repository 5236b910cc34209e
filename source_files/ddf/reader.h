// The DDF reader: one routine that reads every DDF text, and the DDF message functions.
//
// Every definition kind reads its texts (".ddf" files, DDF lumps, converter output) with
// DDFReadText and a DDFReadInfo it fills on its stack: the reader strips comments, handles
// strings, escapes and the directives #DEFINE, #CLEARALL, #VERSION and #NOPATCHMENUS, finds
// entries ([NAME]) and commands (NAME = field, field, ...;) and hands each field to the kind.
// It knows nothing of any kind's commands.
//
// DDFError, DDFReportWarning and DDFReportProblem add the reader's position (file, line,
// entry, line text) to a message; outside reading those globals are empty, so a message then
// carries no position lines. The #DEFINE list is shared with the RTS reader.
//
// Main thread only. The reader globals make it non-reentrant: a kind callback must never
// start another DDFReadText.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kri/message.h"

// What a kind hands to the reader for one text. Every callback must be set.
struct DDFReadInfo
{
    const char *lump_name;  // the name shown in messages ("DDFTHING"); #NOPATCHMENUS tests it
    const char *tag;        // the tag the text must open with ("THINGS")

    // At the end of every entry name; the name has no brackets and no leading "++", and
    // extend is true when it had one.
    void (*start_entry)(const char *name, bool extend);
    // Once per field of a command: the command name (upper case), the field after define
    // expansion, its 0-based index within the command, and whether ';' closed it.
    void (*parse_field)(const char *field, const char *contents, int index, bool is_last);
    // When an entry ends: at the next '[' and at the end of the text.
    void (*finish_entry)();
    // For #CLEARALL (only possible before the first entry).
    void (*clear_all)();
};

// One #DEFINE pair.
struct DDFDefine
{
    std::string name;
    std::string value;
};

// Reader position, read by the message functions (empty outside reading).
extern std::string ddf_file_name;           // the lump name of the text being read
extern std::string ddf_entry_name;          // the current entry as typed, "[NAME]", "++" kept
extern std::string ddf_line_text;           // the current line up to its first CR or LF
extern int32_t ddf_line_number;             // 1 at the start of a text; keeps its last value after
extern std::vector<DDFDefine> ddf_defines;  // in definition order; lives for one text

// Reads one whole text (not changed; the reader works on its own copy). An empty text calls
// no callback at all.
void DDFReadText(const DDFReadInfo &info, const std::string &text);

// Formats the message, adds the position lines and stops the program.
[[noreturn]] void DDFError(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
// A warning with the position lines; nothing when warnings are silenced (no_warnings).
void DDFReportWarning(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
// DDFError when strict_errors is set, else DDFReportWarning.
void DDFReportProblem(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);

// The define list (the RTS reader keeps its own #DEFINE through these).
void DDFSetDefine(const std::string &name, const std::string &value);  // appends a copy
// The value of the newest pair whose name equals the word without regard to case, else the
// word itself.
const std::string &DDFExpandDefine(const std::string &word);
void DDFClearDefines();

// Set by the styles kind: #NOPATCHMENUS in a DDFSTYLE text calls it. Until a hook is set
// the directive has no effect.
using DDFNoPatchMenusHook = void (*)();
void DDFSetNoPatchMenusHook(DDFNoPatchMenusHook hook);
