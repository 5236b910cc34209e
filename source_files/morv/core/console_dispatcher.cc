// The console line dispatcher: word splitting, command lookup and variable show or set.

#include "morv/core/console_dispatcher.h"

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console_variable.h"

// Turns one entered line into an action. TryConsoleCommand splits it into words and looks the
// first one up among the registered commands, then among the console variables, so a command hides
// a variable of the same name. A variable is printed when it stands alone and set when more words
// follow. RegisterConsoleCommands must come first, or no command is found; the variables work
// without it.
std::string console_directory;

namespace
{
// Borrowed and not copied: the table must stay alive while it is registered, and an entry with a
// null name must end it.
const ConsoleCommand *registered_commands = nullptr;

bool IsConsoleBlank(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

void ShowOrSetVariable(ConsoleVariable *variable, const std::vector<std::string> &words)
{
    if (words.size() == 1)
    {
        PrintMessage("%s \"%s\"\n", words[0].c_str(), variable->text_.c_str());
        return;
    }
    if ((variable->flags_ & kConsoleVariableFlagReadOnly) != 0)
    {
        PrintMessage("The cvar '%s' is read only.\n", variable->name_);
        return;
    }
    // The words are joined with single spaces, so unquoted a   b is stored as "a b"; quotes keep
    // the inner spaces.
    std::string value = words[1];
    for (size_t i = 2; i < words.size(); i++)
        value.append(" ").append(words[i]);
    variable->SetText(value);
}
}  // namespace

std::vector<std::string> SplitConsoleLine(const char *line)
{
    std::vector<std::string> words;
    const char *position = line;
    // Whatever follows once kMaximumConsoleWords words are found is ignored.
    while (*position != 0 && static_cast<int>(words.size()) < kMaximumConsoleWords)
    {
        if (IsConsoleBlank(*position))
        {
            position++;
            continue;
        }
        // A quote counts only at the start of a word: ab"c d" gives the two words ab"c and d".
        // Without a closing quote the word runs to the end of the line.
        if (*position == '"')
        {
            const char *start = ++position;
            while (*position != 0 && *position != '"')
                position++;
            const std::string word(start, position - start);
            // The character after the closing quote is passed over, whatever it is.
            if (*position == '"')
            {
                position++;
                if (*position != 0)
                    position++;
            }
            // An empty first word is dropped, so there is always a name to look up. Later ones are
            // kept, which lets a variable be set to empty text with "".
            if (!(word.empty() && words.empty()))
                words.push_back(word);
            continue;
        }
        const char *start = position;
        while (*position != 0 && !IsConsoleBlank(*position))
            position++;
        words.emplace_back(start, position - start);
    }
    return words;
}

void RegisterConsoleCommands(const ConsoleCommand *table)
{
    registered_commands = table;
}

const ConsoleCommand *FindConsoleCommand(const char *name)
{
    if (registered_commands == nullptr)
        return nullptr;
    for (const ConsoleCommand *command = registered_commands; command->name != nullptr; command++)
    {
        if (CompareTextNoCase(command->name, name) == 0)
            return command;
    }
    return nullptr;
}

void TryConsoleCommand(const char *line)
{
    std::vector<std::string> words = SplitConsoleLine(line);
    if (words.empty())
        return;

    const ConsoleCommand *command = FindConsoleCommand(words[0].c_str());
    if (command != nullptr)
    {
        // The pointers lead into the strings of words, so they are valid only during the call. A
        // null ends the list but is not counted: give all passes two words and the count 2.
        std::vector<char *> pointers;
        for (std::string &word : words)
            pointers.push_back(&word[0]);
        pointers.push_back(nullptr);
        command->function(pointers.data(), static_cast<int>(words.size()));
        return;
    }

    ConsoleVariable *variable = FindConsoleVariable(words[0]);
    if (variable == nullptr)
    {
        PrintMessage("Unknown console command: %s\n", words[0].c_str());
        return;
    }
    ShowOrSetVariable(variable, words);
}

// Replaces the contents of names with the matches in table order and returns their number.
int CollectCommandMatches(std::vector<std::string> &names, const char *prefix)
{
    names.clear();
    if (registered_commands == nullptr)
        return 0;
    for (const ConsoleCommand *command = registered_commands; command->name != nullptr; command++)
    {
        if (TextBeginsWith(command->name, prefix))
            names.push_back(command->name);
    }
    return static_cast<int>(names.size());
}
