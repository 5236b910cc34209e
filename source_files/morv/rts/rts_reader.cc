// The RTS reader: text preparation, the tokeniser, dispatch, blocks, directives, the
// parameter readers and the message functions.

#include "morv/rts/rts_reader.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/sources.h"
#include "morv/rts/rts_bindings.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_thing_actions.h"
#include "morv/rts/rts_tips.h"

// Turns trigger script text into linked scripts. RtsParseText gathers one logical line at a time,
// RtsTokeniseLine splits it into words, and DispatchLine finds the command and calls its handler.
// A trigger opener makes a script current, later handlers append states to it through
// RtsAppendState, and the END form completes it, so the order of blocks matters. Pending tics and
// a pending label wait in globals until the next state takes them. The message functions read the
// same globals to name the failing line.
std::string rts_source_name = "RSCRIPT";
int32_t rts_line_number = 1;
std::string rts_line_text;
int32_t rts_block_level = kRtsOuterArea;
char *rts_current_map = nullptr;
RadScript *rts_current_script = nullptr;
int32_t rts_pending_tics = 0;
char *rts_pending_label = nullptr;

namespace
{
constexpr int kScriptErrorSize = 2048;
constexpr int kScriptWarningSize = 1024;

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. Unlike isspace,
// the result does not depend on the locale.
bool IsRtsSpace(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// A single '/' is ordinary text, also as the last character of the line, where the size check
// stops the look-ahead.
bool IsCommentStart(const std::string &line, size_t i)
{
    return line[i] == ';' || (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/');
}

// The line's contents cut so that `used` bytes plus the contents line fit `size` with
// its zero.
std::string CutLineContents(size_t used, int size)
{
    // The frame is the label, its line feed and the final zero, 17 bytes, on top of what is
    // already used. With nothing used and a size of 1024, up to 1007 bytes of the line remain.
    const size_t frame = used + strlen("Line contents: \n") + 1;
    if (frame >= static_cast<size_t>(size))
        return std::string();
    const size_t room = static_cast<size_t>(size) - frame;
    return rts_line_text.size() <= room ? rts_line_text : rts_line_text.substr(0, room);
}

void ReportFormatted(bool fatal, const char *message)
{
    // The fatal branch comes before the no_warnings test, so quiet mode cannot hide an error. It
    // ends in ExitWithError and does not fall through to the warning.
    if (fatal)
    {
        // The message (cut to its warning size), the position lines whole, then as much of
        // the line as fits: a long line never hides its own error.
        std::string text(message, strnlen(message, kScriptWarningSize - 1));
        // The source name is cut to 500 bytes, so the whole position line takes at most 541 and
        // fits the buffer.
        char position[600];
        snprintf(position, sizeof(position), "Error occurred near line %d of %.500s\n",
                 rts_line_number, rts_source_name.c_str());
        text += position;
        // The cut depends on the text built so far. In the worst case that is 1023 bytes of
        // message and 541 of position, which still leaves 467 bytes of the 2048 for the line
        // itself.
        text += "Line contents: " + CutLineContents(text.size(), kScriptErrorSize) + "\n";
        PrintMessage("\n");
        ExitWithError("%s", text.c_str());
    }
    if (no_warnings)
        return;
    PrintWarning("\n");
    PrintWarning("Found problem near line %d of %.500s\n", rts_line_number,
                 rts_source_name.c_str());
    PrintWarning("Line contents: %s\n", CutLineContents(0, kScriptWarningSize).c_str());
    PrintWarning("%s", message);
}

void FreeText(char **text)
{
    free(*text);
    *text = nullptr;
}

char *CopyText(const char *text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

[[noreturn]] void NotANumber(const std::string &word)
{
    ScriptError("Parameter '%s' is not of numeric type.\n", word.c_str());
}

void RejectPercentage(const std::string &word)
{
    if (word.find('%') != std::string::npos)
        ScriptError("Parameter '%s' should not be a percentage.\n", word.c_str());
}

// The characters in `leading` are the ones allowed before the '%', so they decide whether a sign
// may appear. "50%" is cut to "50" and gives 0.5; in the signed form "-150%" gives -1.5, as no
// range is checked there. Whatever follows the '%' is ignored.
float ReadPercentage(const std::string &word, const char *leading, bool check_range)
{
    std::string text = word.substr(0, 100);
    const size_t end = text.find_first_not_of(leading);
    if (end == std::string::npos || text[end] != '%')
        ScriptError("Parameter '%s' is not of percent type.\n", word.c_str());
    text.resize(end);
    float value = 0;
    if (sscanf(text.c_str(), "%f", &value) != 1)
        NotANumber(text);
    if (check_range && (value < 0 || value > 100))
        ScriptError("Percentage out of range: %s\n", word.c_str());
    return value / 100.0f;
}

// Dispatches one line (after tokenising).
void DispatchLine(const RtsWords &words)
{
    // Blank lines and lines holding only a comment arrive here without words.
    if (words.empty())
        return;
    const RtsCommand *command = RtsFindCommand(words[0].c_str());
    if (command == nullptr)
    {
        // An unknown command is only a problem, so outside strict mode the line is skipped and
        // reading goes on. A known command in the wrong block is always fatal.
        ScriptProblem("Unknown primitive: %s\n", words[0].c_str());
        return;
    }
    if (command->block_level != kRtsAnyBlock && command->block_level != rts_block_level)
        ScriptError("RTS command '%s' used in wrong place (found in %s, should be in %s).\n",
                    words[0].c_str(), RtsBlockLevelName(rts_block_level),
                    RtsBlockLevelName(command->block_level));
    // The count includes the command word, so the limits in the command table must include it too.
    const int count = static_cast<int>(words.size());
    if (count < command->minimum)
        ScriptError("%s: Not enough parameters.\n", command->name);
    // Outside strict mode the handler still runs and receives the surplus words, so a handler must
    // not take words.size() as already bounded by the maximum.
    if (count > command->maximum)
        ScriptProblem("%s: Too many parameters.\n", command->name);
    command->handler(words);
}

void CheckTriggerOpener(const RtsWords &words)
{
    // Only the map area passes: triggers cannot nest, and each one takes its map name from the
    // enclosing START_MAP.
    if (rts_block_level == kRtsTriggerArea)
        ScriptError("%s found, but previous END_RADIUS_TRIGGER missing !\n", words[0].c_str());
    if (rts_block_level == kRtsOuterArea)
        ScriptError("%s found, but without any START_MAP !\n", words[0].c_str());
}

// Checks the word count (heights or none) and returns it, extra words left out.
int CountAreaWords(const RtsWords &words, int plain, bool exact_counts)
{
    // The cap comes first, so a longer line is read as one with heights. With plain 4, 4 words
    // mean no heights, 5 are fatal, 6 carry heights and 7 count as 6. Without exact_counts a count
    // below plain passes, so the minimum in the command table must protect the indexing in
    // read_area.
    const int count = std::min(static_cast<int>(words.size()), plain + 2);
    if ((exact_counts && count != plain && count != plain + 2) || count == plain + 1)
        ScriptError("%s: Wrong number of parameters.\n", words[0].c_str());
    return count;
}

// The height band from two words; `slack` is how far low may pass high without a problem.
void ReadHeights(RadScript *script, const RtsWords &words, int first, float slack)
{
    const float low = RtsReadNumber(words[first]);
    const float high = RtsReadNumber(words[first + 1]);
    if (low > high + slack)
        ScriptProblem("%s: bad height range %1.1f to %1.1f\n", words[0].c_str(), low, high);
    // The band is stored as centre and half height: 0 to 128 gives z 64 and half_z 64. The
    // absolute value keeps half_z from going negative when the two heights are swapped.
    script->z = (low + high) / 2.0f;
    script->half_z = std::fabs(high - low) / 2.0f;
}

// Makes the script current and links it; the block is open from here.
void OpenTrigger(std::unique_ptr<RadScript> script)
{
    // The pointer is noted before release empties the unique_ptr. From the link on, the script
    // belongs to the list, and rts_current_script only refers to it.
    rts_current_script = script.get();
    // A WAIT or LABEL left over from earlier must not attach itself to the first state of this
    // trigger.
    rts_pending_tics = 0;
    FreeText(&rts_pending_label);
    RtsLinkScript(script.release());
    rts_block_level = kRtsTriggerArea;
}
}  // namespace

const char *RtsBlockLevelName(int32_t level)
{
    // The order of the names must match the RtsBlockLevel values 0 to 2; kRtsAnyBlock is -1 and
    // takes the fallback.
    static const char *const kNames[] = {"outer area", "map area", "trigger area"};
    return (level >= 0 && level <= 2) ? kNames[level] : "any area";
}

// ---- Messages --------------------------------------------------------------------------

// The message formatted into its 1024-byte buffer (cut there), then reported.
#define RTS_REPORT(fatal)                                            \
    do                                                               \
    {                                                                \
        char message[kScriptWarningSize];                            \
        va_list values;                                              \
        va_start(values, format);                                    \
        FormatMessageText(message, sizeof(message), format, values); \
        va_end(values);                                              \
        ReportFormatted(fatal, message);                             \
    } while (false)

void ScriptError(const char *format, ...)
{
    RTS_REPORT(true);
    ExitWithError("RTS error\n");  // not reached: the report stops the program
}

void ScriptWarning(const char *format, ...)
{
    RTS_REPORT(false);
}

// This returns unless strict_errors is set, so the caller needs a sensible way to carry on after
// it.
void ScriptProblem(const char *format, ...)
{
    RTS_REPORT(strict_errors);
}

#undef RTS_REPORT

// ---- Text preparation and tokenising ------------------------------------------------------

RtsWords RtsTokeniseLine(const std::string &line)
{
    RtsWords words;
    size_t i = 0;
    const size_t size = line.size();
    while (true)
    {
        while (i < size && IsRtsSpace(static_cast<unsigned char>(line[i])))
            i++;
        if (i >= size || IsCommentStart(line, i))
            break;
        const size_t start = i;
        bool line_ends = false;
        if (line[i] == '"')
        {
            // The search looks only for the next quote mark, so ';' and "//" inside a string are
            // plain text, and a backslash does not protect a quote. The word keeps both marks,
            // which RtsReadQuotedText relies on.
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                ScriptError("Nonterminated string found.\n");
            i = close + 1;
        }
        else if (line[i] == '(')
        {
            int depth = 0;
            for (;; i++)
            {
                // Unlike in a string, a comment start inside brackets counts as the end of the
                // line, so the expression is reported as unterminated.
                if (i >= size || IsCommentStart(line, i))
                    ScriptError("Nonterminated expression found.\n");
                // The opening bracket itself raises the depth to 1. For "(a (b) c)" the depth goes
                // 1, 2, 1, 0, and the loop stops on the last bracket, which the step below then
                // includes in the word.
                if (line[i] == '(')
                    depth++;
                else if (line[i] == ')' && --depth == 0)
                    break;
            }
            i++;
        }
        else if (line[i] == ')')
        {
            ScriptError("Unmatched ')' bracket found\n");
        }
        else
        {
            while (i < size && !IsRtsSpace(static_cast<unsigned char>(line[i])))
            {
                // A comment may follow a word without a space: "35//note" gives the word "35" and
                // ends the line.
                if (IsCommentStart(line, i))
                {
                    line_ends = true;
                    break;
                }
                i++;
            }
        }
        // Replacement comes after splitting, so a #DEFINE value that contains spaces remains one
        // word and is not split again.
        words.push_back(DDFExpandDefine(line.substr(start, i - start)));
        if (line_ends)
            break;
    }
    return words;
}

void RtsParseText(const std::string &text, const std::string &source)
{
    PrintDebug("RTS: Loading LUMP (size=%d)\n", static_cast<int>(text.size()));
    rts_source_name = source.empty() ? "RSCRIPT" : source;
    rts_line_number = 1;
    rts_block_level = kRtsOuterArea;
    rts_line_text.clear();

    const size_t size = text.size();
    int32_t joins = 0;
    size_t i = 0;
    while (i < size)
    {
        const char c = text[i];
        // Carriage returns are dropped wherever they stand, so texts with CR LF and with LF line
        // ends read alike.
        if (c == '\r')
        {
            i++;
            continue;
        }
        // Requiring three more characters keeps text[after] within the text even when a carriage
        // return is skipped. A backslash that does not stand before a line end falls through and
        // stays in the line.
        if (c == '\\' && size - i - 1 >= 3)
        {
            size_t after = i + 1;
            if (text[after] == '\r')
                after++;
            if (text[after] == '\n')
            {
                // The two parts are joined with nothing between them, so a word can continue
                // across the break. The joins are counted so that the line number can catch up
                // later.
                joins++;
                i = after + 1;
                continue;
            }
        }
        if (c == '\n')
        {
            DispatchLine(RtsTokeniseLine(rts_line_text));
            // The number moves only after the dispatch, so messages name the first physical line.
            // A logical line made of three physical ones has 2 joins and advances the number by 3.
            rts_line_number += 1 + joins;
            joins = 0;
            rts_line_text.clear();
            i++;
            continue;
        }
        rts_line_text += c;
        i++;
    }
    // The last line may lack a line feed and still has to be dispatched.
    if (!rts_line_text.empty() || joins > 0)
    {
        DispatchLine(RtsTokeniseLine(rts_line_text));
        rts_line_number += 1 + joins;
        rts_line_text.clear();
    }

    // These checks must follow the final dispatch, because an END form may stand on that last
    // line.
    if (rts_block_level == kRtsTriggerArea)
        ScriptError("RADIUS_TRIGGER: block not terminated !\n");
    if (rts_block_level == kRtsMapArea)
        ScriptError("START_MAP: block not terminated !\n");
    DDFClearDefines();
}

void RtsStartup()
{
    BindRtsSeams();
    RtsResetTipSlots();
    DDFSetRtsReader(RtsParseText);
    DDFSetRtsWaitDisarmer(RtsResetMapWaitUntilDead);
}

void RtsResetReader()
{
    rts_source_name = "RSCRIPT";
    rts_line_number = 1;
    rts_line_text.clear();
    rts_block_level = kRtsOuterArea;
    FreeText(&rts_current_map);
    // The script is not freed here: it was linked into the list when its trigger opened, and the
    // list owns it.
    rts_current_script = nullptr;
    rts_pending_tics = 0;
    FreeText(&rts_pending_label);
}

// ---- Parameter readers --------------------------------------------------------------------

int32_t RtsReadInteger(const std::string &word)
{
    RejectPercentage(word);
    // Only a leading '-' is accepted as a sign; a '+' or a decimal point is fatal. An empty word
    // or a lone '-' contains no wrong character and reads as 0.
    const size_t digits = (!word.empty() && word[0] == '-') ? 1 : 0;
    if (word.find_first_not_of("0123456789", digits) != std::string::npos)
        NotANumber(word);
    int64_t value = 0;
    for (size_t i = digits; i < word.size(); i++)
    {
        value = value * 10 + (word[i] - '0');
        // Clamping at every digit keeps the product far from the 64-bit limit however long the
        // word is. The bound is one above INT32_MAX so that -2147483648 can still be reached;
        // positive values are cut to 2147483647 at the end.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (digits == 1)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

float RtsReadNumber(const std::string &word)
{
    RejectPercentage(word);
    float value = 0;
    // sscanf stops at the first character that does not fit, so "12abc" reads as 12; only a word
    // without a leading number is fatal.
    if (sscanf(word.c_str(), "%f", &value) != 1)
        NotANumber(word);
    return value;
}

float RtsReadPercent(const std::string &word)
{
    return ReadPercentage(word, "0123456789.", true);
}

float RtsReadSignedPercent(const std::string &word)
{
    return ReadPercentage(word, "0123456789.-", false);
}

bool RtsReadBoolean(const std::string &word)
{
    if (strcasecmp(word.c_str(), "TRUE") == 0 || word == "1")
        return true;
    if (strcasecmp(word.c_str(), "FALSE") == 0 || word == "0")
        return false;
    ScriptError("Bad boolean value (should be TRUE or FALSE): %s\n", word.c_str());
}

void RtsReadTime(const std::string &word, int32_t *tics)
{
    // This test has to come first, since "maxt" also contains a 't' and would otherwise fail as a
    // number of tics.
    if (strcasecmp(word.c_str(), "maxt") == 0)
    {
        *tics = INT32_MAX;
        return;
    }
    // A T marks a count of tics: "35T" gives 35. The part before it must be a whole number, so
    // "2.5T" is fatal, while a bad value in seconds only draws a warning.
    size_t letter = word.find('T');
    if (letter == std::string::npos)
        letter = word.find('t');
    if (letter != std::string::npos)
    {
        *tics = RtsReadInteger(word.substr(0, letter));
        return;
    }
    // Without a T the word is in seconds, at 35 tics each: "2" gives 70.
    double seconds = 0;
    if (sscanf(word.c_str(), "%lf", &seconds) != 1)
    {
        PrintWarning("RTS: Bad time value '%s' near line %d.\n", word.c_str(), rts_line_number);
        return;
    }
    *tics = RtsRoundToInt(seconds * 35.0);
}

char *RtsReadQuotedText(const std::string &word)
{
    std::string text;
    // The first character is skipped unseen, so the word must still carry its opening quote mark.
    // Reading stops at the next mark or at the end of the word.
    for (size_t i = 1; i < word.size() && word[i] != '"'; i++)
    {
        // Only the line feed escape is translated, with n in either case; a backslash before
        // another character is kept as it is.
        if (word[i] == '\\' && i + 1 < word.size() && (word[i + 1] == 'n' || word[i + 1] == 'N'))
        {
            text += '\n';
            i++;
            continue;
        }
        text += word[i];
    }
    // The copy comes from strdup, so its owner must release it with free, as the parameter records
    // do.
    return strdup(text.c_str());
}

void RtsReadLabel(const std::string &word, const char *command, char **label, int32_t *offset)
{
    const size_t colon = word.find(':');
    // Without a colon the position is npos, and substr then returns the whole word.
    const std::string name = word.substr(0, colon);
    if (name.empty())
        ScriptError("%s: Bad label '%s'.\n", command, word.c_str());
    *offset = 0;
    if (colon != std::string::npos)
    {
        // Script numbering starts at 1 and offsets at 0, so "LOOP:3" gives offset 2. Text that is
        // not a number reads as 0 and leaves the offset at 0. The minimum guards the narrowing
        // where long is wider than 32 bits.
        const long number = strtol(word.c_str() + colon + 1, nullptr, 10);
        if (number > 1)
            *offset = static_cast<int32_t>(std::min<long>(number, INT32_MAX) - 1);
    }
    *label = strdup(name.c_str());
}

// ---- States -------------------------------------------------------------------------------

void RtsAppendState(RtsActionRoutine action, RtsParameters *parameters)
{
    RadScriptState *state = new RadScriptState;
    // The state takes over the pending tics and the ownership of the label. The pending pointer is
    // therefore set to null and not freed; otherwise the state would hold a dangling label.
    state->tics = rts_pending_tics;
    state->action = action;
    state->parameters = parameters;
    state->label = rts_pending_label;
    rts_pending_tics = 0;
    rts_pending_label = nullptr;
    RadScript *script = rts_current_script;
    // States form a doubly linked list in script order. Appending at last_state needs no walk, but
    // a trigger must be open, as the current script is used without a check.
    state->prev = script->last_state;
    if (script->last_state != nullptr)
        script->last_state->next = state;
    else
        script->first_state = state;
    script->last_state = state;
}

// ---- Blocks and directives ------------------------------------------------------------------

void RtsStartMap(const RtsWords &words)
{
    if (rts_block_level != kRtsOuterArea)
        ScriptError("%s found, but previous END_MAP missing !\n", words[0].c_str());
    FreeText(&rts_current_map);
    rts_current_map = strdup(words[1].c_str());
    // Only the letters a to z are raised, so the result does not depend on the locale.
    for (char *p = rts_current_map; *p; p++)
    {
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
    rts_block_level = kRtsMapArea;
}

void RtsEndMap(const RtsWords &words)
{
    // An open trigger is tested first, so the message names the END form that is really missing.
    if (rts_block_level == kRtsTriggerArea)
        ScriptError("%s found, but previous END_RADIUS_TRIGGER missing !\n", words[0].c_str());
    if (rts_block_level == kRtsOuterArea)
        ScriptError("%s found, but without any START_MAP !\n", words[0].c_str());
    rts_block_level = kRtsOuterArea;
    FreeText(&rts_current_map);
}

namespace
{
void ReadRadiusArea(RadScript *script, const RtsWords &words)
{
    script->x = RtsReadNumber(words[1]);
    script->y = RtsReadNumber(words[2]);
    // The radius is half the side of a square, not of a circle: x 100 with radius 64 covers 36 to
    // 164.
    script->half_x = script->half_y = RtsReadNumber(words[3]);
}

// Reversed corners draw a problem and still give the same area.
void ReadRectArea(RadScript *script, const RtsWords &words)
{
    const float x1 = RtsReadNumber(words[1]);
    const float y1 = RtsReadNumber(words[2]);
    const float x2 = RtsReadNumber(words[3]);
    const float y2 = RtsReadNumber(words[4]);
    if (x1 > x2)
        ScriptProblem("%s: bad X range %1.1f to %1.1f\n", words[0].c_str(), x1, x2);
    if (y1 > y2)
        ScriptProblem("%s: bad Y range %1.1f to %1.1f\n", words[0].c_str(), y1, y2);
    // The corners become centre and half size: x from 0 to 128 gives x 64 and half_x 64. The
    // absolute value makes swapped corners give the same result.
    script->x = (x1 + x2) / 2.0f;
    script->y = (y1 + y2) / 2.0f;
    script->half_x = std::fabs(x2 - x1) / 2.0f;
    script->half_y = std::fabs(y2 - y1) / 2.0f;
}

// Only the exact word (case aside) is the tag form; other spellings read as the index form.
void ReadSectorArea(RadScript *script, const RtsWords &words)
{
    const int32_t number = RtsReadInteger(words[1]);
    if (strcasecmp(words[0].c_str(), "SECTOR_TRIGGER_TAG") == 0)
        script->sector_tag = number;
    else
        script->sector_index = number;
}

// One trigger opener: `plain` words without heights, two more with them.
struct TriggerForm
{
    int plain;
    bool exact_counts;  // no count other than plain and plain + 2
    float height_slack;
    void (*read_area)(RadScript *script, const RtsWords &words);
};

void OpenTriggerBlock(const RtsWords &words, const TriggerForm &form)
{
    CheckTriggerOpener(words);
    const int count = CountAreaWords(words, form.plain, form.exact_counts);
    // The unique_ptr holds the script while its words are read; it joins the list only once its
    // area and heights are set.
    std::unique_ptr<RadScript> script(new RadScript);
    form.read_area(script.get(), words);
    // Word 0 is the command, so the first height sits at index `plain`: for a radius trigger,
    // words 4 and 5.
    if (count == form.plain + 2)
        ReadHeights(script.get(), words, form.plain, form.height_slack);
    OpenTrigger(std::move(script));
}
}  // namespace

void RtsRadiusTrigger(const RtsWords &words)
{
    // The four words are the command, x, y and the radius.
    OpenTriggerBlock(words, {4, false, 0.0f, ReadRadiusArea});
}

void RtsRectTrigger(const RtsWords &words)
{
    // The five words are the command and two corners. The slack of 1 lets the low height exceed
    // the high one by up to one unit without a problem.
    OpenTriggerBlock(words, {5, false, 1.0f, ReadRectArea});
}

void RtsSectorTrigger(const RtsWords &words)
{
    OpenTriggerBlock(words, {2, true, 0.0f, ReadSectorArea});
}

void RtsEndTrigger(const RtsWords &words)
{
    if (rts_block_level != kRtsTriggerArea)
        ScriptError("%s found, but without any SECTOR_TRIGGER or RADIUS_TRIGGER !\n",
                    words[0].c_str());
    // A WAIT or LABEL at the end of the block has no following state to carry it. An empty state
    // is added so that the delay still counts and jumps can find the label.
    if (rts_pending_tics > 0 || rts_pending_label != nullptr)
        RtsAppendState(RtsActionNothing, nullptr);
    RadScript *script = rts_current_script;
    free(script->map_name);
    script->map_name = CopyText(rts_current_map);
    // The checksum is taken last, when the states and the map name are in place.
    script->checksum = RtsComputeScriptChecksum(*script);
    rts_block_level = kRtsMapArea;
    rts_current_script = nullptr;
}

void RtsDefine(const RtsWords &words)
{
    // The line was split before this runs, so the new value applies from the next logical line on.
    DDFSetDefine(words[1], words[2]);
}

// The line is accepted and its value is not used.
void RtsVersion(const RtsWords &) {}

void RtsClearAll(const RtsWords &)
{
    RtsClearAllScripts();
}

void RtsClearMap(const RtsWords &words)
{
    const char *name = words[1].c_str();
    // ALL is not treated as a map name, and the command then removes nothing.
    if (DDFLooseCompare(name, "ALL") == 0)
        return;
    RadScript *script = rts_scripts;
    while (script != nullptr)
    {
        // The successor is read before the script is destroyed, since its link goes away with it.
        RadScript *next = script->next;
        // Scripts without a map name are kept; the others must match the whole name, case aside.
        if (script->map_name != nullptr && strcasecmp(script->map_name, name) == 0)
        {
            RtsUnlinkScript(script);
            RtsDestroyScript(script);
        }
        script = next;
    }
}
