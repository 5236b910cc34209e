// The shipped definitions held against the Freedoom IWADs: every thing a map places has an
// entry, every sprite frame a state shows is in the IWAD, every sound a definition names is a
// sound entry, and every line and sector special of the maps has a type. Within the package,
// every language reference of a definition has an English text, and every style, colourmap
// and sound the program asks for by name is an entry. The WADs and the definition texts are
// read here with small readers of their own, independent of the engine.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_file_text.h"

namespace
{
const char *const kIwads[] = {"freedoom1.wad", "freedoom2.wad"};

// A map editor's marker for where its 3D view starts, left in five Freedoom maps (E3M4, E3M5,
// E3M9, MAP13, MAP24) with no skill bits set. No game defines a thing for it: level loading
// reports it as an unknown thing type and places nothing, as for any number without an entry.
constexpr int kEditorMarkerThing = 32000;

// The text with its comments taken out: // to the end of the line and { } blocks.
std::string WithoutComments(const std::string &text)
{
    std::string out;
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); i++)
    {
        const char c = text[i];
        if (depth == 0 && c == '"')
            in_string = !in_string;
        if (!in_string && depth == 0 && c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            while (i < text.size() && text[i] != '\n')
                i++;
            out += '\n';
            continue;
        }
        if (!in_string && c == '{')
            depth++;
        else if (!in_string && c == '}' && depth > 0)
            depth--;
        else if (depth == 0)
            out += c;
    }
    return out;
}

struct Lump
{
    std::string name;
    int32_t offset;
    int32_t size;
};

struct Wad
{
    std::string bytes;
    std::vector<Lump> lumps;
};

int32_t Int32At(const std::string &bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);  // WADs are little-endian, as the machine is
    return value;
}

int16_t Int16At(const std::string &bytes, size_t offset)
{
    int16_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

Wad ReadWad(const char *file)
{
    Wad wad;
    wad.bytes = ReadPathText(std::string(MORV_TEST_IWAD_DIR) + "/" + file);
    if (wad.bytes.size() < 12)
        return wad;
    const int32_t count = Int32At(wad.bytes, 4);
    const int32_t directory = Int32At(wad.bytes, 8);
    for (int32_t i = 0; i < count; i++)
    {
        const size_t entry = directory + 16 * static_cast<size_t>(i);
        std::string name(wad.bytes.data() + entry + 8, 8);
        name.resize(strnlen(name.c_str(), 8));
        wad.lumps.push_back({name, Int32At(wad.bytes, entry), Int32At(wad.bytes, entry + 4)});
    }
    return wad;
}

bool IsMapMarker(const std::string &name)
{
    static const std::regex map_name("E[1-9]M[1-9]|MAP[0-9][0-9]");
    return std::regex_match(name, map_name);
}

// Calls `visit` with the map name and the bytes of each lump `wanted` that follows a marker.
template <typename Visit>
void ForEachMapLump(const Wad &wad, const char *wanted, Visit visit)
{
    for (size_t i = 0; i < wad.lumps.size(); i++)
    {
        if (!IsMapMarker(wad.lumps[i].name))
            continue;
        for (size_t j = i + 1; j < wad.lumps.size() && j < i + 12; j++)
        {
            if (wad.lumps[j].name == wanted)
            {
                visit(wad.lumps[i].name, wad.bytes.substr(wad.lumps[j].offset, wad.lumps[j].size));
                break;
            }
        }
    }
}

// Numbers given in entry names written [NAME:NUMBER] (things) or [NUMBER] (lines, sectors).
std::set<int> EntryNumbers(const std::string &text, bool named)
{
    const std::regex entry(named ? R"(\[\s*[A-Za-z0-9_]+\s*:\s*([0-9]+)\s*\])"
                                 : R"(\[\s*([0-9]+)\s*\])");
    std::set<int> numbers;
    const std::string plain = WithoutComments(text);
    for (std::sregex_iterator it(plain.begin(), plain.end(), entry), end; it != end; ++it)
        numbers.insert(std::stoi((*it)[1]));
    return numbers;
}

std::set<std::string> EntryNames(const std::string &text)
{
    const std::regex entry(R"(\[\s*([A-Za-z0-9_]+)\s*(:[0-9]+)?\s*\])");
    std::set<std::string> names;
    const std::string plain = WithoutComments(text);
    for (std::sregex_iterator it(plain.begin(), plain.end(), entry), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

// Sprite frames of every state (SPRITE:FRAME:TICS), as "SPRI" + frame letter.
std::set<std::string> StateFrames(const std::string &text)
{
    const std::regex state(R"(([A-Z0-9]{4}):([A-Z\[\\\]]):-?[0-9]+:)");
    std::set<std::string> frames;
    const std::string plain = WithoutComments(text);
    for (std::sregex_iterator it(plain.begin(), plain.end(), state), end; it != end; ++it)
        if ((*it)[1] != "NULL")
            frames.insert((*it)[1].str() + (*it)[2].str());
    return frames;
}

// Sound names given to sound commands, to PLAYSOUND actions and to the sounds of styles; a
// '?' in a name stands for any one character (a random pick among the sounds it matches).
std::set<std::string> NamedSounds(const std::string &text)
{
    const std::regex command(R"(\b[A-Z_]*SOUND\s*=\s*\"?([A-Za-z0-9_?]+)\"?\s*;)");
    const std::regex action(R"(PLAYSOUND\(([A-Za-z0-9_]+)\))");
    const std::regex style(R"(\bSOUND\.[A-Z]+\s*=\s*\"?([A-Za-z0-9_]+)\"?\s*;)");
    std::set<std::string> sounds;
    const std::string plain = WithoutComments(text);
    for (const std::regex *pattern : {&command, &action, &style})
        for (std::sregex_iterator it(plain.begin(), plain.end(), *pattern), end; it != end; ++it)
            sounds.insert((*it)[1]);
    return sounds;
}

// For each sprite frame of the WAD ("SPRI" + letter), the rotations it has: bit 0 for an
// all-angles picture, bits 1..8 for the eight views (a lump may carry a mirrored second view).
std::map<std::string, int> SpriteRotations(const Wad &wad)
{
    std::map<std::string, int> rotations;
    bool inside = false;
    for (const Lump &lump : wad.lumps)
    {
        if (lump.name == "S_START" || lump.name == "SS_START")
            inside = true;
        else if (lump.name == "S_END" || lump.name == "SS_END")
            inside = false;
        else if (inside && lump.name.size() >= 6)
        {
            for (size_t at = 4; at + 2 <= lump.name.size(); at += 2)
            {
                const int view = lump.name[at + 1] - '0';
                if (view >= 0 && view <= 8)
                    rotations[lump.name.substr(0, 4) + lump.name[at]] |= 1 << view;
            }
        }
    }
    return rotations;
}

bool FrameComplete(const std::map<std::string, int> &rotations, const std::string &frame)
{
    const auto found = rotations.find(frame);
    if (found == rotations.end())
        return false;
    return (found->second & 1) != 0 || (found->second & 0x1FE) == 0x1FE;
}

std::string Joined(const std::set<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

TEST(ShippedDefinitionsTest, EveryThingOfTheFreedoomMapsHasAnEntry)
{
    const std::set<int> numbers = EntryNumbers(ShippedDefinitionText("things.ddf"), true);
    ASSERT_FALSE(numbers.empty());
    for (const char *iwad : kIwads)
    {
        const Wad wad = ReadWad(iwad);
        ASSERT_FALSE(wad.lumps.empty()) << iwad;
        std::set<std::string> missing;
        int maps = 0;
        ForEachMapLump(wad, "THINGS",
                       [&](const std::string &map, const std::string &things)
                       {
                           maps++;
                           for (size_t at = 0; at + 10 <= things.size(); at += 10)
                           {
                               const int type = static_cast<uint16_t>(Int16At(things, at + 6));
                               if (type != kEditorMarkerThing && numbers.count(type) == 0)
                                   missing.insert(map + ":" + std::to_string(type));
                           }
                       });
        EXPECT_GT(maps, 0) << iwad;
        EXPECT_TRUE(missing.empty()) << iwad << " places things of no entry: " << Joined(missing);
    }
}

TEST(ShippedDefinitionsTest, EveryStateFrameIsASpriteOfFreedoom2)
{
    const std::map<std::string, int> rotations = SpriteRotations(ReadWad("freedoom2.wad"));
    ASSERT_FALSE(rotations.empty());
    for (const char *file : {"things.ddf", "attacks.ddf", "weapons.ddf"})
    {
        const std::set<std::string> frames = StateFrames(ShippedDefinitionText(file));
        EXPECT_FALSE(frames.empty()) << file;
        std::set<std::string> missing;
        for (const std::string &frame : frames)
            if (!FrameComplete(rotations, frame))
                missing.insert(frame);
        EXPECT_TRUE(missing.empty())
            << file << " shows frames freedoom2.wad lacks: " << Joined(missing);
    }
}

bool NamesASound(const std::set<std::string> &sounds, const std::string &name)
{
    if (name.find('?') == std::string::npos)
        return sounds.count(name) != 0;
    const std::regex pattern(std::regex_replace(name, std::regex(R"(\?)"), "."));
    for (const std::string &sound : sounds)
        if (std::regex_match(sound, pattern))
            return true;
    return false;
}

TEST(ShippedDefinitionsTest, EverySoundNamedIsASoundEntry)
{
    const std::set<std::string> sounds = EntryNames(ShippedDefinitionText("sounds.ddf"));
    ASSERT_FALSE(sounds.empty()) << "morv_defs/sounds.ddf holds no sounds";
    for (const char *file : {"things.ddf", "attacks.ddf", "weapons.ddf", "lines.ddf", "sectors.ddf",
                             "switch.ddf", "games.ddf", "styles.ddf"})
    {
        std::set<std::string> missing;
        for (const std::string &sound : NamedSounds(ShippedDefinitionText(file)))
            if (!NamesASound(sounds, sound))
                missing.insert(sound);
        EXPECT_TRUE(missing.empty()) << file << " names sounds of no entry: " << Joined(missing);
    }
}

// Boom's generalized line types fill the numbers from 0x2F80 up; its sector specials carry
// flags above the low five bits, which alone name the sector type.
constexpr int kFirstGeneralizedLine = 0x2F80;
constexpr int kLastGeneralizedLine = 0x7FFF;

TEST(ShippedDefinitionsTest, EveryLineAndSectorSpecialOfTheFreedoomMapsHasAType)
{
    const std::string lines_text = ShippedDefinitionText("lines.ddf");
    const std::string sectors_text = ShippedDefinitionText("sectors.ddf");
    if (lines_text.empty() || sectors_text.empty())
        GTEST_SKIP() << "no lines.ddf or sectors.ddf shipped yet";
    const std::set<int> lines = EntryNumbers(lines_text, false);
    const std::set<int> sectors = EntryNumbers(sectors_text, false);
    for (const char *iwad : kIwads)
    {
        const Wad wad = ReadWad(iwad);
        std::set<std::string> missing;
        ForEachMapLump(wad, "LINEDEFS",
                       [&](const std::string &map, const std::string &bytes)
                       {
                           for (size_t at = 0; at + 14 <= bytes.size(); at += 14)
                           {
                               const int special = static_cast<uint16_t>(Int16At(bytes, at + 6));
                               const bool generalized = special >= kFirstGeneralizedLine &&
                                                        special <= kLastGeneralizedLine;
                               if (special != 0 && !generalized && lines.count(special) == 0)
                                   missing.insert(map + ":line " + std::to_string(special));
                           }
                       });
        ForEachMapLump(wad, "SECTORS",
                       [&](const std::string &map, const std::string &bytes)
                       {
                           for (size_t at = 0; at + 26 <= bytes.size(); at += 26)
                           {
                               const int special = static_cast<uint16_t>(Int16At(bytes, at + 22));
                               const int type = special < 32 ? special : (special & 31);
                               if (type != 0 && sectors.count(type) == 0)
                                   missing.insert(map + ":sector " + std::to_string(special));
                           }
                       });
        EXPECT_TRUE(missing.empty()) << iwad << " uses specials of no type: " << Joined(missing);
    }
}

// A definition name as the lookups compare it: case, blanks and underscores do not count.
std::string LooseName(const std::string &name)
{
    std::string loose;
    for (const char c : name)
        if (c != ' ' && c != '_')
            loose += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return loose;
}

std::set<std::string> LooseNames(const std::set<std::string> &names)
{
    std::set<std::string> loose;
    for (const std::string &name : names)
        loose.insert(LooseName(name));
    return loose;
}

// The reference names of the English entry of a language text, loosely: the commands from
// the [ENGLISH] header to the next header at the start of a line.
std::set<std::string> EnglishNames(const std::string &text)
{
    const std::string plain = WithoutComments(text);
    const std::regex header(R"(\n\s*\[\s*([A-Za-z0-9_]+)\s*\])");
    const std::regex command(R"(([A-Za-z0-9_]+)\s*=)");
    std::set<std::string> names;
    std::sregex_iterator it(plain.begin(), plain.end(), header), end;
    for (; it != end; ++it)
    {
        if (LooseName((*it)[1]) != "ENGLISH")
            continue;
        auto next = it;
        ++next;
        const size_t from = it->position() + it->length();
        const size_t to = next == end ? plain.size() : next->position();
        const std::string entry = plain.substr(from, to - from);
        for (std::sregex_iterator c(entry.begin(), entry.end(), command); c != end; ++c)
            names.insert(LooseName((*c)[1]));
    }
    return names;
}

// The language references given to the commands that name texts (OBITUARY, PICKUP_MESSAGE,
// FAILED_MESSAGE, CAST_TITLE, DESCRIPTION and the finale's TEXT).
std::set<std::string> LanguageReferences(const std::string &text)
{
    const std::regex command(
        R"re(\b(?:[A-Z_]+\.)?(?:OBITUARY|PICKUP_MESSAGE|FAILED_MESSAGE|CAST_TITLE|DESCRIPTION|TEXT)\s*=\s*"?([A-Za-z0-9_]+)"?\s*;)re");
    std::set<std::string> references;
    const std::string plain = WithoutComments(text);
    for (std::sregex_iterator it(plain.begin(), plain.end(), command), end; it != end; ++it)
        references.insert((*it)[1]);
    return references;
}

TEST(ShippedDefinitionsTest, EveryLanguageReferenceHasAnEnglishText)
{
    const std::set<std::string> english = EnglishNames(ShippedDefinitionText("language.ldf"));
    ASSERT_FALSE(english.empty()) << "morv_defs/language.ldf has no [ENGLISH] texts";
    int references = 0;
    for (const char *file : {"things.ddf", "attacks.ddf", "weapons.ddf", "lines.ddf", "sectors.ddf",
                             "games.ddf", "levels.ddf"})
    {
        std::set<std::string> missing;
        for (const std::string &reference : LanguageReferences(ShippedDefinitionText(file)))
        {
            references++;
            if (english.count(LooseName(reference)) == 0)
                missing.insert(reference);
        }
        EXPECT_TRUE(missing.empty()) << file << " refers to texts of no entry: " << Joined(missing);
    }
    EXPECT_GT(references, 100);
}

// The names the program looks up itself, not through a definition: styles of the screens,
// colourmaps of the power-up views, text and player colours, and sounds of the menus, the
// weapons' and the players' actions and the scripts' tips.
TEST(ShippedDefinitionsTest, EveryNameTheProgramAsksForIsAnEntry)
{
    const struct
    {
        const char *file;
        std::vector<std::string> names;
    } tables[] = {
        {"styles.ddf",
         {"DEFAULT", "MENU", "MAIN MENU", "CHOOSE EPISODE", "CHOOSE SKILL", "LOAD SAVE MENU",
          "EXIT_SCREEN", "OPTIONS", "HOST NETGAME", "CONSOLE", "MESSAGES", "IMPORTANT_MESSAGES",
          "AUTOMAP", "RTS_TIP", "RTS MENU", "STATS", "NET STATS", "INTERLEVEL TEXT",
          "CAST_SCREEN"}},
        {"colmap.ddf",
         {"NORMAL", "ALLWHITE", "ALLGREEN", "BERSERK", "TEXTRED", "TEXTWHITE", "TEXTGOLD",
          "TEXTBLUE", "TEXTGREEN", "PLAYER_GREEN", "PLAYER_DK_GREY", "PLAYER_BROWN",
          "PLAYER_DULL_RED", "PLAYER_ORANGE", "PLAYER_LT_GREY", "PLAYER_LT_RED", "PLAYER_PINK"}},
        {"sounds.ddf",
         {"MENU_IN",  "MENU_OUT", "MENU_MOV", "MENU_SEL", "MENU_SLD", "MENU_INV", "DBCLS",
          "PDIEHI",   "TINK",     "SECRET",   "POSIT1",   "POSIT2",   "POSIT3",   "BGSIT1",
          "BGSIT2",   "PODTH1",   "PODTH2",   "PODTH3",   "BGDTH1",   "BGDTH2",   "DOG_SIGHT",
          "DOG_BITE", "DOG_LOOK", "DOG_DIE",  "DOG_PAIN"}},
    };
    for (const auto &table : tables)
    {
        const std::set<std::string> entries =
            LooseNames(EntryNames(ShippedDefinitionText(table.file)));
        std::set<std::string> missing;
        for (const std::string &name : table.names)
            if (entries.count(LooseName(name)) == 0)
                missing.insert(name);
        EXPECT_TRUE(missing.empty()) << table.file << " lacks " << Joined(missing);
    }
}
}  // namespace
