// The DDF reader: a character state machine over one text, the directives and the messages.

#include "ddf/reader.h"

#include <cstdarg>
#include <cstring>

#include "kri/string_utilities.h"

std::string ddf_file_name;
std::string ddf_entry_name;
std::string ddf_line_text;
int32_t ddf_line_number = 0;
std::vector<DDFDefine> ddf_defines;

namespace
{
// Reader states; the values are those shown by the internal error.
enum DDFReaderState
{
    kReaderWaitingTag = 1,
    kReaderReadingTag = 2,
    kReaderWaitingEntry = 3,
    kReaderReadingEntryName = 4,
    kReaderReadingCommand = 5,
    kReaderReadingData = 6,
    kReaderReadingComment = 7,
    kReaderReadingString = 8,
};

constexpr int kErrorBufferSize = 2048;
// The three position lines of a DDFError text share what the fatal path's buffer leaves.
constexpr int kPositionLineSize = (kMessageBufferSize - kErrorBufferSize) / 3;
constexpr int kWarningBufferSize = 1024;

DDFNoPatchMenusHook no_patch_menus_hook = nullptr;

// Everything that lives while one text is read. The string-escape flag is part of it, so a
// backslash left pending at the end of one text cannot change the first string of the next.
struct ReaderState
{
    const DDFReadInfo *info = nullptr;
    int state = kReaderWaitingTag;
    int saved_state = kReaderWaitingTag;  // restored when the outermost comment closes
    int comment_depth = 0;
    int bracket_depth = 0;
    bool first_entry = true;  // no '[' read yet in this text
    bool escape_pending = false;
    std::string token;
    std::string command;
    int field_index = 0;
};

bool IsBlankOrControl(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const char *text, const char *prefix)
{
    // Only as much of the text as the prefix can need: this runs at every character.
    const size_t length = std::strlen(prefix);
    return ComparePrefixNoCase(std::string_view(text, strnlen(text, length)), prefix) == 0;
}

// The text of the line starting at `line`, up to its first CR or LF.
std::string LineTextAt(const char *line)
{
    const char *end = line;
    while (*end != 0 && *end != '\r' && *end != '\n')
        end++;
    return std::string(line, end);
}

// Position of the next newline at or after `position`, or the end of the text.
const char *FindLineEnd(const char *position)
{
    while (*position != 0 && *position != '\n')
        position++;
    return position;
}

const std::string &ExpandField(const std::string &token)
{
    return DDFExpandDefine(token);
}

void StartEntry(ReaderState &reader)
{
    if (reader.first_entry)
        reader.first_entry = false;
    else
    {
        ddf_line_text.clear();
        reader.info->finish_entry();
        reader.token.clear();
        ddf_entry_name.clear();
    }
    reader.state = kReaderReadingEntryName;
}

void EndEntry(ReaderState &reader)
{
    ddf_entry_name = "[" + reader.token + "]";
    if (reader.token.compare(0, 2, "++") == 0)
        reader.info->start_entry(reader.token.c_str() + 2, true);
    else
        reader.info->start_entry(reader.token.c_str(), false);
    reader.state = kReaderReadingCommand;
    reader.token.clear();
}

void ProcessDataChar(ReaderState &reader, char c)
{
    if (c == '"')
    {
        reader.state = kReaderReadingString;
        return;
    }
    if (c == '(')
    {
        reader.token += c;
        reader.bracket_depth++;
        return;
    }
    if (c == ')')
    {
        reader.token += c;
        reader.bracket_depth--;
        if (reader.bracket_depth < 0)
            DDFError("Unexpected `)' bracket.\n");
        return;
    }
    if (c == ',' && reader.bracket_depth > 0)
    {
        reader.token += c;
        return;
    }
    if (c == ',')
    {
        if (reader.command.empty())
            DDFError("Unexpected comma `,'.\n");
        reader.info->parse_field(reader.command.c_str(), ExpandField(reader.token).c_str(),
                                 reader.field_index, false);
        reader.field_index++;
        reader.token.clear();
        return;
    }
    if (c == ';')
    {
        if (reader.command.empty())
            DDFError("Unexpected semicolon `;'.\n");
        if (reader.bracket_depth != 0)
            DDFError("Missing ')' bracket in ddf command.\n");
        reader.info->parse_field(reader.command.c_str(), ExpandField(reader.token).c_str(),
                                 reader.field_index, true);
        reader.token.clear();
        reader.field_index = 0;
        reader.state = kReaderReadingCommand;
        return;
    }
    if (IsLetter(c))
    {
        reader.token += ToUpper(c);
        return;
    }
    if (IsDigit(c) || std::strchr("@!#%+-.:?[\\]_", c) != nullptr)
    {
        reader.token += c;
        return;
    }
    if (c >= 33 && c <= 126)
        DDFReportProblem("DDF: Illegal character '%c' found.\n", c);
    // Control characters and bytes above 126 are ignored.
}

void ProcessStringChar(ReaderState &reader, char c)
{
    if (reader.escape_pending)
    {
        reader.escape_pending = false;
        reader.token += (c == 'n') ? '\n' : c;
        return;
    }
    if (c == '"')
        reader.state = kReaderReadingData;
    else
        reader.token += c;
}

// The rule of the current state for one character that is no comment, newline or brace.
void DDFMainProcessChar(ReaderState &reader, char c)
{
    switch (reader.state)
    {
        case kReaderWaitingTag:
            if (c != '<')
                DDFError("DDF: File must start with a tag!\n");
            reader.state = kReaderReadingTag;
            break;

        case kReaderReadingTag:
            if (c != '>')
            {
                reader.token += c;
                break;
            }
            if (CompareTextNoCase(reader.token, reader.info->tag) != 0)
                DDFError("Start tag <%s> expected, found <%s>!\n", reader.info->tag,
                         reader.token.c_str());
            reader.state = kReaderWaitingEntry;
            reader.token.clear();
            break;

        case kReaderWaitingEntry:
            if (c == '[')
                StartEntry(reader);
            break;

        case kReaderReadingEntryName:
            if (c == ']')
                EndEntry(reader);
            else if (IsLetter(c))
                reader.token += ToUpper(c);
            else if (IsDigit(c) || c == ':' || c == '_' || c == '+')
                reader.token += c;
            break;

        case kReaderReadingCommand:
            if (c == '=')
            {
                reader.command = reader.token;
                reader.state = kReaderReadingData;
                reader.token.clear();
            }
            else if (c == ';')
                // The token stays: it becomes the front of the next command's name.
                DDFReportProblem("Badly formed command: Unexpected semicolon `;'\n");
            else if (c == '[')
                StartEntry(reader);
            else if (IsLetter(c))
                reader.token += ToUpper(c);
            else if (IsDigit(c) || std::strchr("_().", c) != nullptr)
                reader.token += c;
            break;

        case kReaderReadingData:
            ProcessDataChar(reader, c);
            break;

        case kReaderReadingComment:
            break;

        case kReaderReadingString:
            ProcessStringChar(reader, c);
            break;

        default:
            DDFError("DDFMainProcessChar: INTERNAL ERROR: Bad status value %d !\n", reader.state);
    }
}

// #DEFINE at `position` (the '#'): reads the pair and returns where reading goes on.
// A backslash right before the end of a line continues the value on the next line (the
// backslash and the line break are dropped, the line is counted); any other newline ends it.
const char *ReadDefine(ReaderState &reader, const char *position)
{
    const char *name_start = position + 7;
    if (*name_start != 0)
        name_start++;  // one separator character, whatever it is
    const char *name_end = name_start;
    while (*name_end != 0 && *name_end != ' ')
        name_end++;
    const std::string name(name_start, name_end);
    if (*name_end == 0)
        DDFError("#DEFINE '%s' as what?!\n", name.c_str());

    std::string value;
    const char *scan = name_end + 1;
    for (; *scan != 0 && *scan != '\n'; scan++)
    {
        const bool continues =
            scan[0] == '\\' && (scan[1] == '\n' || (scan[1] == '\r' && scan[2] == '\n'));
        if (continues)
        {
            scan += (scan[1] == '\r') ? 2 : 1;
            ddf_line_number++;
            continue;
        }
        value += (*scan == '\r') ? ' ' : *scan;
    }
    if (*scan == '\n')
    {
        ddf_line_number++;
        scan++;
    }
    DDFSetDefine(name, value);
    reader.token.clear();
    return scan;
}

// The directives at the first character of a line. Returns true and moves `position` to the
// end of the line when one was found.
bool ReadLineDirective(ReaderState &reader, const char *&position)
{
    if (StartsWithNoCase(position, "#CLEARALL"))
    {
        if (!reader.first_entry)
            DDFError("#CLEARALL cannot be used inside an entry !\n");
        reader.info->clear_all();
    }
    else if (StartsWithNoCase(position, "#VERSION"))
    {
        // Accepted for old texts; it has no effect.
    }
    else if (StartsWithNoCase(position, "#NOPATCHMENUS"))
    {
        if (CompareTextNoCase(reader.info->lump_name, "DDFSTYLE") == 0 &&
            no_patch_menus_hook != nullptr)
            no_patch_menus_hook();
    }
    else
        return false;
    position = FindLineEnd(position);
    return true;
}

// A newline has just been read; `position` is the first character of the next line.
void HandleNewline(ReaderState &reader, const char *&position)
{
    ddf_line_number++;
    ddf_line_text = LineTextAt(position);

    if (ReadLineDirective(reader, position))
        return;
    if (reader.state != kReaderReadingString)
        return;
    if (reader.escape_pending)
    {
        // A backslash at the end of a line continues the string with a line break.
        reader.token += '\n';
        reader.escape_pending = false;
        return;
    }
    ddf_line_number--;
    DDFReportProblem("Unclosed string detected.\n");
    ddf_line_number++;
}

void CheckEndOfText(ReaderState &reader)
{
    reader.command.clear();
    ddf_line_text.clear();
    if (reader.comment_depth > 0)
        DDFError("Unclosed comments detected.\n");
    if (reader.bracket_depth != 0)
        DDFError("Unclosed () brackets detected.\n");
    if (reader.state == kReaderReadingTag)
        DDFError("Unclosed <> brackets detected.\n");
    if (reader.state == kReaderReadingEntryName)
        DDFError("Unclosed [] brackets detected.\n");
    if (reader.state == kReaderReadingData || reader.state == kReaderReadingString)
        DDFReportProblem("Unfinished DDF command on last line.\n");
    if (!reader.first_entry)
        reader.info->finish_entry();
}

// Reads the whole copy. Returns at the end of the text.
void ReadAll(ReaderState &reader, const char *text)
{
    const char *position = text;
    while (*position != 0)
    {
        if (*position == '#' && StartsWithNoCase(position, "#DEFINE"))
        {
            position = ReadDefine(reader, position);
            continue;
        }

        const char c = *position++;
        const bool in_comment = reader.state == kReaderReadingComment;
        const bool in_string = reader.state == kReaderReadingString;

        if (c == '\n')
        {
            HandleNewline(reader, position);
            continue;
        }
        if (!in_comment && !in_string)
        {
            if (c == '/' && *position == '/')
            {
                position = FindLineEnd(position);
                continue;  // the newline (or the end of the text) follows
            }
            if (IsBlankOrControl(c))
                continue;
        }
        if (in_string)
        {
            if (c == '\\' && !reader.escape_pending)
                reader.escape_pending = true;
            else
                DDFMainProcessChar(reader, c);
            continue;
        }
        if (in_comment)
        {
            if (IsBlankOrControl(c))
                continue;
            if (c == '{')
            {
                reader.comment_depth++;
                continue;
            }
        }
        if (c == '{')
        {
            reader.saved_state = reader.state;
            reader.state = kReaderReadingComment;
            reader.comment_depth = 1;
            continue;
        }
        if (c == '}')
        {
            if (!in_comment)
                DDFError("DDF: Encountered '}' without previous '{'.\n");
            reader.comment_depth--;
            if (reader.comment_depth == 0)
                reader.state = reader.saved_state;
            continue;
        }
        DDFMainProcessChar(reader, c);
    }
}

// Appends one position line of a DDFError text. Each line is cut to kPositionLineSize bytes
// (ending in its line feed all the same), so the message and all three lines always fit the
// fatal path's buffer together.
void AppendPositionLine(std::string &text, const char *format, ...) KRI_PRINTF_FORMAT(2, 3);
void AppendPositionLine(std::string &text, const char *format, ...)
{
    char line[kPositionLineSize];
    va_list values;
    va_start(values, format);
    const int length = FormatMessageText(line, kPositionLineSize, format, values);
    va_end(values);
    if (length == kPositionLineSize - 1)
        line[length - 1] = '\n';
    text.append(line, static_cast<size_t>(length));
}
}  // namespace

void DDFSetNoPatchMenusHook(DDFNoPatchMenusHook hook)
{
    no_patch_menus_hook = hook;
}

void DDFReadText(const DDFReadInfo &info, const std::string &text)
{
    ddf_line_number = 1;
    ddf_file_name = info.lump_name;
    ddf_entry_name.clear();

    ReaderState reader;
    reader.info = &info;

    if (text.empty())
        ddf_line_text.clear();
    else
    {
        // The copy ends at the first NUL, as every text the reader is given is NUL-free.
        const std::string copy(text.c_str());
        ReadAll(reader, copy.c_str());
        CheckEndOfText(reader);
    }

    ddf_entry_name.clear();
    ddf_file_name.clear();
    DDFClearDefines();
}

void DDFError(const char *format, ...)
{
    char buffer[kErrorBufferSize];
    va_list values;
    va_start(values, format);
    const int length = FormatMessageText(buffer, kErrorBufferSize, format, values);
    va_end(values);

    std::string text(buffer, static_cast<size_t>(length));
    if (!ddf_file_name.empty())
        AppendPositionLine(text, "Error occurred near line %d of %s\n", ddf_line_number,
                           ddf_file_name.c_str());
    if (!ddf_entry_name.empty())
        AppendPositionLine(text, "Error occurred in entry: %s\n", ddf_entry_name.c_str());
    if (!ddf_line_text.empty())
        AppendPositionLine(text, "Line contents: %s\n", ddf_line_text.c_str());

    PrintMessage("\n");
    ExitWithError("%s", text.c_str());
}

namespace
{
void ReportWarningText(const char *text)
{
    if (no_warnings)
        return;
    PrintWarning("%s", text);
    if (!ddf_file_name.empty())
        PrintMessage("  problem occurred near line %d of %s\n", ddf_line_number,
                     ddf_file_name.c_str());
    if (!ddf_entry_name.empty())
        PrintMessage("  problem occurred in entry: %s\n", ddf_entry_name.c_str());
    if (!ddf_line_text.empty())
        PrintMessage("  with line contents: %s\n", ddf_line_text.c_str());
}
}  // namespace

void DDFReportWarning(const char *format, ...)
{
    if (no_warnings)
        return;
    char buffer[kWarningBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(buffer, kWarningBufferSize, format, values);
    va_end(values);
    ReportWarningText(buffer);
}

void DDFReportProblem(const char *format, ...)
{
    char buffer[kWarningBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(buffer, kWarningBufferSize, format, values);
    va_end(values);
    if (strict_errors)
        DDFError("%s", buffer);
    ReportWarningText(buffer);
}

void DDFSetDefine(const std::string &name, const std::string &value)
{
    ddf_defines.push_back({name, value});
}

const std::string &DDFExpandDefine(const std::string &word)
{
    for (auto define = ddf_defines.rbegin(); define != ddf_defines.rend(); ++define)
    {
        if (CompareTextNoCase(define->name, word) == 0)
            return define->value;
    }
    return word;
}

void DDFClearDefines()
{
    ddf_defines.clear();
}
