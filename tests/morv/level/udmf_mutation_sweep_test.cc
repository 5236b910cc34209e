// The smallest Freedoom maps converted to TEXTMAP, then damaged a few hundred ways from a
// fixed seed: tokens dropped or doubled, braces removed, numbers made huge or negative,
// vertex, sector and side numbers pointed outside their arrays. The reader's passes (the
// count pass and the vertex, sector, linedef and sidedef passes) must load each text or stop
// with one of the level load's own fatal messages; a crash, an internal check or a sanitizer
// report fails. Each text runs in a forked child, as the fatal path ends the process.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ddf/level.h"
#include "morv/core/game_settings.h"
#include "morv/images/image_test_support.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/level/udmf_converter.h"
#include "morv/level/udmf_map_reader.h"

namespace
{
// Where a token of the text lies; strings keep their quotes.
struct TokenSpan
{
    size_t at, size;
};

bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '+' ||
           c == '-';
}

std::vector<TokenSpan> Tokens(const std::string &text)
{
    std::vector<TokenSpan> tokens;
    size_t at = 0;
    while (at < text.size())
    {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            at++;
            continue;
        }
        size_t end = at + 1;
        if (c == '"')
        {
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
        }
        else if (IsWordCharacter(c))
        {
            while (end < text.size() && IsWordCharacter(text[end]))
                end++;
        }
        tokens.push_back({at, end - at});
        at = end;
    }
    return tokens;
}

bool IsNumber(const std::string &text, const TokenSpan &token)
{
    const char c = text[token.at];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
}

// The value token after "key =" for every place the key is set.
std::vector<TokenSpan> ValuesOfKey(const std::string &text, const std::vector<TokenSpan> &tokens,
                                   const std::string &key)
{
    std::vector<TokenSpan> values;
    for (size_t i = 0; i + 2 < tokens.size(); i++)
        if (text.compare(tokens[i].at, tokens[i].size, key) == 0 && tokens[i].size == key.size() &&
            text[tokens[i + 1].at] == '=')
            values.push_back(tokens[i + 2]);
    return values;
}

class Mutator
{
  public:
    Mutator(const std::string &text, int vertex_count, int sector_count, int side_count)
        : text_(text), tokens_(Tokens(text)), vertex_count_(vertex_count),
          sector_count_(sector_count), side_count_(side_count)
    {
        for (size_t i = 0; i < tokens_.size(); i++)
        {
            if (IsNumber(text_, tokens_[i]))
                numbers_.push_back(tokens_[i]);
            if (text_[tokens_[i].at] == '{' || text_[tokens_[i].at] == '}')
                braces_.push_back(tokens_[i]);
        }
    }

    // One mutation of the kind, the random numbers from the engine.
    std::string Mutate(int kind, std::mt19937 *random) const
    {
        switch (kind)
        {
        case 0:  // a token dropped
            return Replace(Pick(tokens_, random), "");
        case 1:  // a token doubled
        {
            const TokenSpan token = Pick(tokens_, random);
            return Replace(token, text_.substr(token.at, token.size) + " " +
                                      text_.substr(token.at, token.size));
        }
        case 2:  // a brace removed
            return Replace(Pick(braces_, random), "");
        case 3:  // a number huge or negative
        {
            static const char *const kOddNumbers[] = {
                "-1", "-32768", "32768", "-2147483648", "2147483647", "4294967296",
                "99999999999999999999999", "-99999999999999999999999", "1e300", "-1e300",
                "0x7FFFFFFF", "-0", "0.0000001", "017777777777"};
            return Replace(Pick(numbers_, random), PickName(kOddNumbers, random));
        }
        default:  // v1, v2, sector or sidefront outside its array
        {
            struct
            {
                const char *key;
                int count;
            } const kIndexKeys[] = {{"v1", vertex_count_},
                                    {"v2", vertex_count_},
                                    {"sector", sector_count_},
                                    {"sidefront", side_count_}};
            const auto &index_key = kIndexKeys[(*random)() % 4];
            const std::vector<TokenSpan> values = ValuesOfKey(text_, tokens_, index_key.key);
            const int outside[] = {index_key.count, index_key.count + 1, -1, -2, 65535, 1 << 30};
            const int number = outside[(*random)() % (sizeof outside / sizeof *outside)];
            return Replace(Pick(values, random), std::to_string(number));
        }
        }
    }

    static constexpr int kKinds = 5;

  private:
    static TokenSpan Pick(const std::vector<TokenSpan> &from, std::mt19937 *random)
    {
        return from[(*random)() % from.size()];
    }

    template <size_t kSize>
    static const char *PickName(const char *const (&names)[kSize], std::mt19937 *random)
    {
        return names[(*random)() % kSize];
    }

    std::string Replace(const TokenSpan &token, const std::string &with) const
    {
        return text_.substr(0, token.at) + with + text_.substr(token.at + token.size);
    }

    const std::string &text_;
    std::vector<TokenSpan> tokens_, numbers_, braces_;
    int vertex_count_, sector_count_, side_count_;
};

// How a child's reading of a text ended.
struct ReadOutcome
{
    bool loaded = false;      // exited 0 after the passes
    bool exited_one = false;  // ended by the fatal path
    std::string output;       // standard output and error together
};

ReadOutcome ReadInChild(const LevelDefinition &map, const std::string &text)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], 1);
        dup2(pipe_ends[1], 2);
        // The fatal path would try to show a message box.
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        current_map = &map;
        udmf_text = text;
        ReadUDMFMap();
        std::fflush(nullptr);
        _exit(0);
    }
    close(pipe_ends[1]);
    ReadOutcome outcome;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.loaded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.exited_one = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    return outcome;
}

bool Contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// A load, or a stop with the level load's own messages and nothing the sanitizers or the
// internal checks print.
bool EndsSoundly(const ReadOutcome &outcome)
{
    if (Contains(outcome.output, "Sanitizer") || Contains(outcome.output, "runtime error") ||
        Contains(outcome.output, "Assertion '") || Contains(outcome.output, "Internal Error"))
        return false;
    if (outcome.loaded)
        return true;
    return outcome.exited_one && (Contains(outcome.output, "Malformed TEXTMAP lump") ||
                                  Contains(outcome.output, "Bad WAD"));
}

struct SweptMap
{
    const char *iwad, *name;
};

TEST(UdmfMutationSweep, DamagedFreedoomTextmapsLoadOrStopWithALevelMessage)
{
    // The smallest map of each IWAD, to keep a child's read short.
    const SweptMap kMaps[] = {{"freedoom2.wad", "MAP30"}, {"freedoom1.wad", "E2M8"}};
    constexpr int kMutationsPerMap = 100;
    int swept_maps = 0;
    for (const SweptMap &swept : kMaps)
    {
        SCOPED_TRACE(swept.name);
        const std::string path = InstalledIwad(swept.iwad);
        if (path.empty())
            continue;
        // Only the map's lumps stay: every child copies the parent's memory.
        DoomMapLumps lumps;
        for (const NamedMap &map : ReadDoomMaps(ReadTestWad(path)))
            if (map.name == swept.name)
                lumps = map.lumps;
        ASSERT_FALSE(lumps.sectors.empty());
        const std::string textmap = ConvertToTextmap(lumps);
        LevelDefinition level;
        level.SetDefaults();
        level.name_ = level.lump_ = swept.name;

        const ReadOutcome original = ReadInChild(level, textmap);
        ASSERT_TRUE(original.loaded) << original.output;

        const Mutator mutator(textmap, static_cast<int>(lumps.vertexes.size() / 4),
                              static_cast<int>(lumps.sectors.size() / 26),
                              static_cast<int>(lumps.sidedefs.size() / 30));
        std::mt19937 random(25);  // the same damage on every run
        int loads = 0;
        for (int i = 0; i < kMutationsPerMap; i++)
        {
            const int kind = i % Mutator::kKinds;
            const ReadOutcome outcome = ReadInChild(level, mutator.Mutate(kind, &random));
            EXPECT_TRUE(EndsSoundly(outcome)) << "mutation " << i << " of kind " << kind << ":\n"
                                              << outcome.output;
            loads += outcome.loaded;
        }
        // Some damage is harmless and some is fatal: the sweep must see both.
        EXPECT_GT(loads, 0);
        EXPECT_LT(loads, kMutationsPerMap);
        swept_maps++;
    }
    if (swept_maps == 0)
        GTEST_SKIP() << "no Freedoom IWAD is installed";
}
}  // namespace
