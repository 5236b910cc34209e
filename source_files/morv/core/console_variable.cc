// Console variables: the record, the global list and its operations.

#include "morv/core/console_variable.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/argument_list.h"

// Zero before any constructor runs (constant initialisation), so static variables of every
// module can link themselves in whatever order they are built.
ConsoleVariable *console_variable_list = nullptr;

namespace
{
// The values are read as a 32-bit long would read them: out-of-range numbers saturate.
int ReadDecimalInteger(const char *text)
{
    // The null end pointer means trailing text is ignored and text without a leading number reads
    // as 0: "12abc" gives 12, "2.9" gives 2.
    const long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, strtol can return more than an int holds, so 3000000000 becomes
    // INT_MAX here; where long has 32 bits, strtol has already saturated.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Rounds halves away from zero, saturating at the int range.
int RoundToInt(float value)
{
    // NaN would fail both limit tests below, and converting it to int is undefined, so it gets its
    // own result.
    if (std::isnan(value))
        return 0;
    // 2.5 gives 3 and -2.5 gives -3. The work is done in double because a float cannot hold
    // INT_MAX exactly.
    const double rounded = std::round(static_cast<double>(value));
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}
}  // namespace

// The name and default pointers are kept as they are, so both strings must outlive the variable;
// string literals do.
ConsoleVariable::ConsoleVariable(const char *name, const char *default_text, int flags,
                                 ConsoleVariableCallback callback, float minimum, float maximum)
    : text_(default_text),
      name_(name),
      default_text_(default_text),
      flags_(flags),
      minimum_(minimum),
      maximum_(maximum),
      callback_(callback)
{
    ParseText();
    // Pushing at the head needs no other variable to exist yet. After a, b and c are built the
    // list reads c, b, a.
    next_ = console_variable_list;
    console_variable_list = this;
}

// Neither calls the callback nor counts a modification; the public setters do that through Changed
// afterwards.
void ConsoleVariable::ParseText()
{
    value_ = ReadDecimalInteger(text_.c_str());
    float_value_ = static_cast<float>(std::strtod(text_.c_str(), nullptr));
    // The test uses the float, not the int: with the default limits "300000" is refused and the
    // default text takes its place.
    if (float_value_ < minimum_ || float_value_ > maximum_)
    {
        PrintWarning("Value %g exceeds lower/upper limits for %s! Resetting to default value!\n",
                     static_cast<double>(float_value_), name_);
        ApplyDefaultAfterRangeError();
    }
}

// The default is read without a second check, so a default outside the limits is kept.
void ConsoleVariable::ApplyDefaultAfterRangeError()
{
    text_ = default_text_;
    value_ = ReadDecimalInteger(text_.c_str());
    float_value_ = static_cast<float>(std::strtod(text_.c_str(), nullptr));
}

// Setters call this last, once text and numbers are stored, so the callback can read the new
// value. It also runs when an out-of-range value was replaced by the default.
void ConsoleVariable::Changed()
{
    if (callback_ != nullptr)
        callback_(this);
    // Counted after the callback, so a callback that sets modified_ to 0 still leaves it at 1.
    modified_++;
}

void ConsoleVariable::SetInt(int value)
{
    // A float holds whole numbers exactly up to 16777216, far beyond the default limits.
    const float as_float = static_cast<float>(value);
    if (as_float < minimum_ || as_float > maximum_)
    {
        PrintWarning("Value %d exceeds lower/upper limits for %s! Resetting to default value!\n",
                     value, name_);
        text_ = default_text_;
        // Refreshes both numbers from the default text. A default that is itself outside the
        // limits prints a second warning here.
        ParseText();
    }
    else
    {
        value_ = value;
        float_value_ = as_float;
        text_ = std::to_string(value);
    }
    Changed();
}

void ConsoleVariable::SetFloat(float value)
{
    if (value < minimum_ || value > maximum_)
    {
        PrintWarning("Value %g exceeds lower/upper limits for %s! Resetting to default value!\n",
                     static_cast<double>(value), name_);
        text_ = default_text_;
        ParseText();
    }
    else
    {
        // The int is rounded here but cut off in ParseText: SetFloat(2.7f) stores 3 and the text
        // "2.70000", while SetText("2.7") stores 2.
        value_ = RoundToInt(value);
        float_value_ = value;
        text_ = FormatFloat(value);
    }
    Changed();
}

void ConsoleVariable::SetText(std::string_view text)
{
    // The text is kept exactly as given when its number is in range, so "5x" stays "5x" with the
    // value 5.
    text_.assign(text.data(), text.size());
    ParseText();
    Changed();
}

void ConsoleVariable::ResetToDefault()
{
    text_ = default_text_;
    ParseText();
    Changed();
}

std::string ConsoleVariable::FormatFloat(float value)
{
    const double number = value;
    // The larger the number, the fewer decimals: 0.25 gives "0.2500000", 1234.5 gives "1234.500"
    // and 250000 gives "250000.0". Using the magnitude gives negative numbers the same format.
    const double magnitude = std::fabs(number);
    const char *format = "%1.7f";  // also NaN, which fails every compare
    if (magnitude >= 1e10)
        format = "%1.5e";
    else if (magnitude >= 100000)
        format = "%1.1f";
    else if (magnitude >= 1000)
        format = "%1.3f";
    else if (magnitude >= 1)
        format = "%1.5f";
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, number);
    return buffer;
}

namespace
{
// Merges two sorted lists, taking the first list's node when it compares lower or equal.
ConsoleVariable *MergeConsoleVariableLists(ConsoleVariable *first, ConsoleVariable *second)
{
    ConsoleVariable *merged = nullptr;
    // Points at the link to fill next, at first the result's head, so the first node needs no
    // special case.
    ConsoleVariable **tail = &merged;
    while (first != nullptr && second != nullptr)
    {
        // Points at the variable first or second itself, so advancing through it moves on the list
        // the node came from.
        ConsoleVariable **taken =
            CompareTextNoCase(first->name_, second->name_) <= 0 ? &first : &second;
        *tail = *taken;
        tail = &(*taken)->next_;
        *taken = (*taken)->next_;
    }
    *tail = first != nullptr ? first : second;
    return merged;
}

// Splits the list in two, sorts each half by recursion and merges them, relinking the nodes in
// place. The list c, b, e, a, d splits into c, e, d and b, a.
ConsoleVariable *MergeSortConsoleVariables(ConsoleVariable *list)
{
    if (list == nullptr || list->next_ == nullptr)
        return list;
    // Split by taking the nodes alternately.
    ConsoleVariable *halves[2] = {nullptr, nullptr};
    ConsoleVariable **tails[2] = {&halves[0], &halves[1]};
    for (int side = 0; list != nullptr; side ^= 1)
    {
        *tails[side] = list;
        // The next write on this side goes through this link, but list moves past the node first,
        // so the rest of the chain is not lost.
        tails[side] = &list->next_;
        list = list->next_;
    }
    *tails[0] = nullptr;
    *tails[1] = nullptr;
    return MergeConsoleVariableLists(MergeSortConsoleVariables(halves[0]),
                                     MergeSortConsoleVariables(halves[1]));
}
}  // namespace

void SortConsoleVariables()
{
    KRI_ASSERT(console_variable_list != nullptr);
    // The old head may now stand anywhere in the list, so the global head must be replaced.
    console_variable_list = MergeSortConsoleVariables(console_variable_list);
}

void ResetConsoleVariables()
{
    for (ConsoleVariable *variable = console_variable_list; variable != nullptr;
         variable = variable->next_)
    {
        // Read-only variables are reset too unless they also carry this flag.
        if ((variable->flags_ & kConsoleVariableFlagNoReset) == 0)
            variable->ResetToDefault();
    }
}

ConsoleVariable *FindConsoleVariable(std::string_view name)
{
    for (ConsoleVariable *variable = console_variable_list; variable != nullptr;
         variable = variable->next_)
    {
        // Scans without relying on sorted order, so it also works before SortConsoleVariables has
        // run.
        if (CompareTextNoCase(variable->name_, name) == 0)
            return variable;
    }
    return nullptr;
}

void SetConsoleVariablesFromArguments()
{
    const int total = static_cast<int>(argument_list.size());
    for (int i = 1; i < total; i++)
    {
        const std::string &word = argument_list[i];
        if (word.size() < 2 || word[0] != '-')
            continue;
        ConsoleVariable *variable = FindConsoleVariable(std::string_view(word).substr(1));
        if (variable == nullptr)
            continue;
        // The end test comes first, so ArgumentIsOption is not asked about a word past the end.
        // The index stays put, so an option standing where the value should be gets its own turn.
        if (i + 1 >= total || ArgumentIsOption(i + 1))
        {
            PrintWarning("Missing value for option: %s\n", word.c_str());
            continue;
        }
        variable->SetText(argument_list[i + 1]);
        // Steps over the value, so it is not looked up as an option itself.
        i++;
    }
}

int PrintConsoleVariables(const char *pattern, bool show_defaults)
{
    int count = 0;
    for (const ConsoleVariable *variable = console_variable_list; variable != nullptr;
         variable = variable->next_)
    {
        if (pattern != nullptr && pattern[0] != 0 &&
            std::strstr(variable->name_, pattern) == nullptr)
            continue;
        if (show_defaults)
            PrintMessage("  %-20s \"%s\" (%s)\n", variable->name_, variable->text_.c_str(),
                         variable->default_text_);
        else
            PrintMessage("  %-20s \"%s\"\n", variable->name_, variable->text_.c_str());
        count++;
    }
    return count;
}

std::string QuoteConsoleText(std::string_view text)
{
    std::string quoted = "\"";
    for (const char character : text)
    {
        // A text of a"b becomes "a\"b". Escaping the backslash too keeps a typed backslash and n
        // distinct from a line feed.
        if (character == '"' || character == '\\')
            quoted.push_back('\\');
        if (character == '\n')
            quoted.append("\\n");
        else
            quoted.push_back(character);
    }
    quoted.push_back('"');
    return quoted;
}

void WriteConsoleVariables(FILE *file)
{
    for (const ConsoleVariable *variable = console_variable_list; variable != nullptr;
         variable = variable->next_)
    {
        if ((variable->flags_ & kConsoleVariableFlagArchive) == 0)
            continue;
        const std::string line =
            std::string("/") + variable->name_ + "\t" + QuoteConsoleText(variable->text_) + "\n";
        // Written by length and not as a format string, so a percent sign in a value stays plain
        // text.
        std::fwrite(line.data(), 1, line.size(), file);
    }
}

int CompleteConsoleVariableName(std::vector<std::string> &names, std::string_view prefix)
{
    names.clear();
    for (const ConsoleVariable *variable = console_variable_list; variable != nullptr;
         variable = variable->next_)
    {
        if (TextBeginsWith(variable->name_, prefix))
            names.push_back(variable->name_);
    }
    return static_cast<int>(names.size());
}

bool TextBeginsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a short text, so "ab" against the prefix "abc" compares unequal
    // without a length test.
    return text.substr(0, prefix.size()) == prefix;
}
