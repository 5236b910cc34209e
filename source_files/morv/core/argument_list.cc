// The command-line word list, response files and option lookup.

#include "morv/core/argument_list.h"

#include <cstdio>

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console_variable.h"

// Turns main's argument array into one word list and answers option lookups by scanning it.
// InitializeArguments empties and refills the list, splicing in response files where they are
// named, so a lookup made before it finds nothing. FindArgument is the search on which the value
// and boolean helpers are built. It scans the list as it stands at each call, so removing words
// shifts later positions and an index must not be kept across a removal.
ArgumentList argument_list;

namespace
{
// The range 9 to 13 takes in tab, line feed and carriage return, so either style of line ending
// splits words.
bool IsWordSeparator(int character)
{
    return character == ' ' || (character >= 9 && character <= 13);
}

bool BeginsWithDash(const std::string &word)
{
    return !word.empty() && word[0] == '-';
}
}  // namespace

void InitializeArguments(int argc, const char *const *argv)
{
    KRI_ASSERT(argc >= 0);
    argument_list.clear();
    if (argc == 0)
        return;
    argument_list.reserve(argc);
    argument_list.push_back(argv[0] != nullptr ? argv[0] : "");
    for (int i = 1; i < argc; i++)
    {
        KRI_ASSERT(argv[i] != nullptr);
        // The file's words land at this point in the list: with "-c 5" in file r, the arguments
        // "-a @r -b" become -a, -c, 5, -b.
        if (argv[i][0] == '@')
            ApplyResponseFile(argv[i] + 1);
        else
            argument_list.push_back(argv[i]);
    }
}

void ApplyResponseFile(const std::string &name)
{
    FILE *file = std::fopen(name.c_str(), "rb");
    if (file == nullptr)
        ExitWithError("Couldn't open \"%s\" for reading!", name.c_str());

    // Words grow as long as they need: a long path in a response file is kept whole.
    std::string word;
    bool in_word = false;
    bool in_quotes = false;
    for (int character = std::fgetc(file); character != EOF; character = std::fgetc(file))
    {
        if (!in_quotes && IsWordSeparator(character))
        {
            if (in_word)
                argument_list.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        // A quote starts a word as any other character does, so "" yields an empty word and a"b
        // c"d yields the single word ab cd.
        in_word = true;
        if (character == '"')
            in_quotes = !in_quotes;
        else
            word.push_back(static_cast<char>(character));
    }
    // The last word needs no separator after it, and a quote left open also ends here, at the end
    // of the file.
    if (in_word)
        argument_list.push_back(word);
    std::fclose(file);
}

int FindArgument(std::string_view long_name, int *param_count)
{
    KRI_ASSERT(!long_name.empty());
    if (param_count != nullptr)
        *param_count = 0;

    const int total = static_cast<int>(argument_list.size());
    int found = -1;
    // The scan stops at the first match, so the earliest of a repeated option wins.
    for (int i = 0; i < total && found < 0; i++)
    {
        const std::string &word = argument_list[i];
        if (BeginsWithDash(word) &&
            CompareTextNoCase(std::string_view(word).substr(1), long_name) == 0)
            found = i;
    }
    if (found < 0 || param_count == nullptr)
        return found;

    // For "-file a b -x" the count for "file" is 2.
    for (int i = found + 1; i < total && !BeginsWithDash(argument_list[i]); i++)
        (*param_count)++;
    return found;
}

std::string GetArgumentValue(std::string_view long_name, int *param_count)
{
    const int index = FindArgument(long_name, param_count);
    if (index <= 0 || index + 1 >= static_cast<int>(argument_list.size()))
        return "";
    const std::string &next = argument_list[index + 1];
    return BeginsWithDash(next) ? std::string() : next;
}

bool ArgumentIsOption(int index)
{
    KRI_ASSERT(index >= 0 && index < static_cast<int>(argument_list.size()));
    return BeginsWithDash(argument_list[index]);
}

namespace
{
// 1 for the plain form, 0 for the no-form, -1 for neither; the plain form wins.
int FindBooleanPair(std::string_view name)
{
    if (FindArgument(name) > 0)
        return 1;
    if (FindArgument(std::string("no").append(name)) > 0)
        return 0;
    return -1;
}
}  // namespace

void CheckBooleanParameter(std::string_view name, bool *flag, bool reverse)
{
    const int form = FindBooleanPair(name);
    if (form >= 0)
        *flag = (form == 1) != reverse;
}

void CheckBooleanConsoleVariable(std::string_view name, ConsoleVariable *variable, bool reverse)
{
    const int form = FindBooleanPair(name);
    if (form >= 0)
        variable->SetInt((form == 1) != reverse ? 1 : 0);
}

void PrintArguments()
{
    PrintMessage("Command-line Options:\n");
    const int total = static_cast<int>(argument_list.size());
    if (total == 0)
        return;
    PrintMessage("  %s %s\n", argument_list[0].c_str(), "");
    for (int i = 1; i < total; i++)
    {
        const bool has_value = i + 1 < total && !BeginsWithDash(argument_list[i + 1]);
        PrintMessage("  %s %s\n", argument_list[i].c_str(),
                     has_value ? argument_list[i + 1].c_str() : "");
        // Steps over the value just printed, so "-file a b" gives the line "-file a" and then "b"
        // alone.
        if (has_value)
            i++;
    }
}
