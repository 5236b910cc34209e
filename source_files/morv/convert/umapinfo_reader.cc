/*
 * Parses UMAPINFO text into the shared list umapinfo_entries and makes some changes at once to the
 * game definitions. ParseUMAPINFOText takes one MAP block after another; ReadEntryBlock looks up
 * each key in a table that says how to read its value and which field of the entry receives it.
 * The episode key differs: it changes game_definitions during parsing, before the entries are
 * applied. A finished block is completed from the entries before it and then stored, replacing an
 * entry for the same map. Thing names and keys are both found through one hash that ignores the
 * case of ASCII letters.
 */
#include "morv/convert/umapinfo_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "ddf/command_table.h"
#include "ddf/game.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "kri/tokenizer.h"

std::vector<UmapinfoEntry> umapinfo_entries;

namespace
{

constexpr int kTicsPerSecond = 35;
// A game of this name is the model for new episodes and is passed over here when episodes are
// cleared or looked up by first map.
constexpr const char *kEpisodeTemplateName = "UMAPINFO_TEMPLATE";
constexpr const char *kNoTemplateMessage =
    "UMAPINFO: No custom episode template exists for this IWAD! Check DDFGAME!\n";

// The named actors of the list, positions 1 to 145; positions 146 to 250 are Deh_Actor_145
// to Deh_Actor_249, none with an editor number. Editor numbers are those of the Doom, Boom
// and MBF things; missiles, effects, the player and the extra actors have none.
constexpr UmapinfoThingName kNamedActors[] = {
    {"DoomPlayer", -1},
    {"ZombieMan", 3004},
    {"ShotgunGuy", 9},
    {"Archvile", 64},
    {"ArchvileFire", -1},
    {"Revenant", 66},
    {"RevenantTracer", -1},
    {"RevenantTracerSmoke", -1},
    {"Fatso", 67},
    {"FatShot", -1},
    {"ChaingunGuy", 65},
    {"DoomImp", 3001},
    {"Demon", 3002},
    {"Spectre", 58},
    {"Cacodemon", 3005},
    {"BaronOfHell", 3003},
    {"BaronBall", -1},
    {"HellKnight", 69},
    {"LostSoul", 3006},
    {"SpiderMastermind", 7},
    {"Arachnotron", 68},
    {"Cyberdemon", 16},
    {"PainElemental", 71},
    {"WolfensteinSS", 84},
    {"CommanderKeen", 72},
    {"BossBrain", 88},
    {"BossEye", 89},
    {"BossTarget", 87},
    {"SpawnShot", -1},
    {"SpawnFire", -1},
    {"ExplosiveBarrel", 2035},
    {"DoomImpBall", -1},
    {"CacodemonBall", -1},
    {"Rocket", -1},
    {"PlasmaBall", -1},
    {"BFGBall", -1},
    {"ArachnotronPlasma", -1},
    {"BulletPuff", -1},
    {"Blood", -1},
    {"TeleportFog", -1},
    {"ItemFog", -1},
    {"TeleportDest", 14},
    {"BFGExtra", -1},
    {"GreenArmor", 2018},
    {"BlueArmor", 2019},
    {"HealthBonus", 2014},
    {"ArmorBonus", 2015},
    {"BlueCard", 5},
    {"RedCard", 13},
    {"YellowCard", 6},
    {"YellowSkull", 39},
    {"RedSkull", 38},
    {"BlueSkull", 40},
    {"Stimpack", 2011},
    {"Medikit", 2012},
    {"Soulsphere", 2013},
    {"InvulnerabilitySphere", 2022},
    {"Berserk", 2023},
    {"BlurSphere", 2024},
    {"RadSuit", 2025},
    {"Allmap", 2026},
    {"Infrared", 2045},
    {"Megasphere", 83},
    {"Clip", 2007},
    {"ClipBox", 2048},
    {"RocketAmmo", 2010},
    {"RocketBox", 2046},
    {"Cell", 2047},
    {"CellPack", 17},
    {"Shell", 2008},
    {"ShellBox", 2049},
    {"Backpack", 8},
    {"BFG9000", 2006},
    {"Chaingun", 2002},
    {"Chainsaw", 2005},
    {"RocketLauncher", 2003},
    {"PlasmaRifle", 2004},
    {"Shotgun", 2001},
    {"SuperShotgun", 82},
    {"TechLamp", 85},
    {"TechLamp2", 86},
    {"Column", 2028},
    {"TallGreenColumn", 30},
    {"ShortGreenColumn", 31},
    {"TallRedColumn", 32},
    {"ShortRedColumn", 33},
    {"SkullColumn", 37},
    {"HeartColumn", 36},
    {"EvilEye", 41},
    {"FloatingSkull", 42},
    {"TorchTree", 43},
    {"BlueTorch", 44},
    {"GreenTorch", 45},
    {"RedTorch", 46},
    {"ShortBlueTorch", 55},
    {"ShortGreenTorch", 56},
    {"ShortRedTorch", 57},
    {"Stalagtite", 47},
    {"TechPillar", 48},
    {"CandleStick", 34},
    {"Candelabra", 35},
    {"BloodyTwitch", 49},
    {"Meat2", 50},
    {"Meat3", 51},
    {"Meat4", 52},
    {"Meat5", 53},
    {"NonsolidMeat2", 59},
    {"NonsolidMeat4", 60},
    {"NonsolidMeat3", 61},
    {"NonsolidMeat5", 62},
    {"NonsolidTwitch", 63},
    {"DeadCacodemon", 22},
    {"DeadMarine", 15},
    {"DeadZombieMan", 18},
    {"DeadDemon", 21},
    {"DeadLostSoul", 23},
    {"DeadDoomImp", 20},
    {"DeadShotgunGuy", 19},
    {"GibbedMarine", 10},
    {"GibbedMarineExtra", 12},
    {"HeadsOnAStick", 28},
    {"Gibs", 24},
    {"HeadOnAStick", 27},
    {"HeadCandles", 29},
    {"DeadStick", 25},
    {"LiveStick", 26},
    {"BigTree", 54},
    {"BurningBarrel", 70},
    {"HangNoGuts", 73},
    {"HangBNoBrain", 74},
    {"HangTLookingDown", 75},
    {"HangTSkull", 76},
    {"HangTLookingUp", 77},
    {"HangTNoBrain", 78},
    {"ColonGibs", 79},
    {"SmallBloodPool", 80},
    {"BrainStem", 81},
    {"PointPusher", 5001},
    {"PointPuller", 5002},
    {"MBFHelperDog", 888},
    {"PlasmaBall1", -1},
    {"PlasmaBall2", -1},
    {"EvilSceptre", -1},
    {"UnholyBible", -1},
    {"MusicChanger", -1},
};
// A row's position, counted from 1, is also the DeHackEd number that EditorNumberOfDehackedThing
// compares with deh_thing_id_, so moving or removing a row would shift the meaning of the rows
// after it.
constexpr int kNamedActorCount = sizeof(kNamedActors) / sizeof(kNamedActors[0]);
static_assert(kNamedActorCount == 145, "the named actors fill positions 1 to 145");

// The whole list with the generated Deh_Actor_N names, made once.
struct UmapinfoThingTable
{
    std::vector<std::string> generated_names;
    std::vector<UmapinfoThingName> list;
    std::unordered_map<uint32_t, uint32_t> by_hash;  // umapinfo_thing_names
};

// Builds the table on first use and keeps it until the program ends. Returning made does not
// disturb the pointers in list, because moving a vector hands over its storage without moving the
// strings in it; a copy would leave them pointing into the old one.
const UmapinfoThingTable &ThingTable()
{
    static const UmapinfoThingTable table = []
    {
        UmapinfoThingTable made;
        made.generated_names.reserve(kUmapinfoThingNameCount - kNamedActorCount);
        for (int position = kNamedActorCount + 1; position <= kUmapinfoThingNameCount; position++)
            made.generated_names.push_back("Deh_Actor_" + std::to_string(position - 1));
        made.list.assign(kNamedActors, kNamedActors + kNamedActorCount);
        // The pointers are taken after the last push_back above, since a growing vector could move
        // the strings and with them short texts stored inside.
        for (const std::string &name : made.generated_names)
            made.list.push_back({name.c_str(), -1});
        for (int index = 0; index < kUmapinfoThingNameCount; index++)
        {
            // Cutting to 16 bits turns -1 into 0xFFFF, the mark for no editor number. ZombieMan at
            // index 1 packs 3004 above position 2; DoomPlayer at index 0 packs 0xFFFF above 1.
            const uint32_t number = static_cast<uint32_t>(made.list[index].editor_number) & 0xFFFF;
            // Two names with the same hash would leave just the later one findable, so a new name
            // must not clash with the present ones.
            made.by_hash[UmapinfoNameHash(made.list[index].name)] =
                (number << 16) | static_cast<uint32_t>(index + 1);
        }
        return made;
    }();
    return table;
}

// The lump or file being read, for the messages of its syntax errors.
std::string reading_source;

// A syntax error of the text being read: the message, then where the reading stopped.
void StopOnSyntaxError(const Tokenizer &tokenizer, const char *message)
{
    // The callers count on this not returning, as they have no way out of their own after it.
    ExitWithError("%sError occurred near line %d of %s\n", message, tokenizer.current_.line,
                  reading_source.c_str());
}

// The same where a wanted token was refused: the message names the line of the token found
// in its place.
void StopAtRefusedToken(Tokenizer &tokenizer, const char *message)
{
    tokenizer.ReadToken();
    StopOnSyntaxError(tokenizer, message);
}

bool IsClearWord(const TokenState &token)
{
    return token.kind == kTokenIdentifier && CompareTextNoCase(token.text, "clear") == 0;
}

// Copies a value into an eight-character name; a longer one is fatal with the key's message.
void CopyName(char (&target)[kUmapinfoNameSize], const std::string &value, const char *message)
{
    // One byte is kept for the closing zero, so eight characters fit and nine are fatal.
    if (value.size() > kUmapinfoNameSize - 1)
        ExitWithError("%s", message);
    // Zeroing the whole array clears a longer name that an earlier use of the same key left, and
    // provides the closing zero.
    std::memset(target, 0, kUmapinfoNameSize);
    std::memcpy(target, value.data(), value.size());
}

// A level name, author or label cut to kLongestUmapinfoName bytes, never inside a UTF-8
// sequence; the warning names the key, the map and the source.
std::string ClipName(const std::string &value, const char *key, const UmapinfoEntry &entry,
                     std::string_view source)
{
    if (value.size() <= kLongestUmapinfoName)
        return value;
    size_t length = kLongestUmapinfoName;
    // A byte of the form 10xxxxxx continues a UTF-8 character. If the first byte to be cut off is
    // the second byte of a two-byte character, length steps back by one and the whole character
    // goes.
    while (length > 0 && (static_cast<uint8_t>(value[length]) & 0xC0) == 0x80)
        length--;
    PrintWarning("UMAPINFO: Entry for \"%s\" of %s in %.*s over %d characters, clipped!\n", key,
                 entry.map_name.c_str(), static_cast<int>(source.size()), source.data(),
                 static_cast<int>(kLongestUmapinfoName));
    return value.substr(0, length);
}

// Seconds as tics, held to what 32 bits take (the multiplication must not overflow).
int32_t ParTimeTics(int seconds, const UmapinfoEntry &entry, std::string_view source)
{
    // INT32_MAX / 35 is 61356675, and 61356675 * 35 is 2147483625, which still fits; one second
    // more would not.
    constexpr int kLongestParTime = INT32_MAX / kTicsPerSecond;
    if (seconds > kLongestParTime || seconds < -kLongestParTime)
    {
        PrintWarning("UMAPINFO: Entry for \"partime\" of %s in %.*s out of range: %d\n",
                     entry.map_name.c_str(), static_cast<int>(source.size()), source.data(),
                     seconds);
        seconds = seconds > 0 ? kLongestParTime : -kLongestParTime;
    }
    return seconds * kTicsPerSecond;
}

// Reads the next value token of a key; fatal when there is none or it closes the block.
void ReadValue(Tokenizer &tokenizer)
{
    // Without the test for the brace, a key with no value would take the end of the block as its
    // value, and the next lines would be read as part of this entry.
    if (!tokenizer.ReadToken() || tokenizer.current_.kind == CharacterTokenKind('}'))
        StopOnSyntaxError(tokenizer, "Malformed UMAPINFO lump: missing value\n");
}

// A value and every further ", value", joined with "\n"; the word clear gives "clear".
std::string ReadTextLines(Tokenizer &tokenizer)
{
    if (IsClearWord(tokenizer.current_))
        return "clear";
    // For "One", "Two" the result is One, a newline and Two. On return current_ is the last line
    // read, so the next ReadToken gives the following key.
    std::string text = tokenizer.current_.text;
    while (tokenizer.AcceptToken(','))
    {
        ReadValue(tokenizer);
        text += "\n";
        text += tokenizer.current_.text;
    }
    return text;
}

// ---- bossaction ---------------------------------------------------------------------------

// The editor number of a list position that has none of its own: that of the first thing
// definition standing for the DeHackEd thing; 0 when there is none or it has no number.
int32_t EditorNumberOfDehackedThing(int position)
{
    for (int index = 0; index < mapobject_definitions.Size(); index++)
    {
        const MapObjectDefinition *definition = mapobject_definitions.At(index);
        if (definition->deh_thing_id_ == position)
            return definition->number_ > 0 ? definition->number_ : 0;
    }
    return 0;
}

// Reads thing, line special and tag from one bossaction key. Repeated keys add up, so one entry
// can hold several actions, while clear drops those read before it.
void ReadBossAction(Tokenizer &tokenizer, UmapinfoEntry &entry)
{
    if (IsClearWord(tokenizer.current_))
    {
        entry.boss_actions.clear();
        entry.boss_action_count = kUmapinfoBossActionsCleared;
        return;
    }
    uint32_t packed = 0;
    if (!LookUpUmapinfoThingName(tokenizer.current_.text, &packed))
    {
        const std::string message =
            FormatText("UMAPINFO: Unknown thing type %s\n", tokenizer.current_.text.c_str());
        StopOnSyntaxError(tokenizer, message.c_str());
    }
    int32_t thing_number = static_cast<int32_t>(packed >> 16);
    // 0xFFFF is the table's mark for a name without an editor number; the definitions may still
    // give the thing one, so they are asked by position.
    if (thing_number == 0xFFFF)
        thing_number = EditorNumberOfDehackedThing(static_cast<int>(packed & 0xFFFF));
    if (thing_number <= 0)
    {
        // No editor number is known, so the action is dropped without an error. Its special and
        // tag must be skipped, or the comma after the name would stop the reading as a missing
        // key.
        tokenizer.SkipRestOfLine();
        return;
    }
    UmapinfoBossAction action;
    action.thing_number = thing_number;
    if (!tokenizer.AcceptToken(',') || !tokenizer.ReadToken())
        StopOnSyntaxError(tokenizer, "UMAPINFO: \"bossaction\" key missing line special!\n");
    action.line_special = tokenizer.current_.number;
    if (!tokenizer.AcceptToken(',') || !tokenizer.ReadToken())
        StopOnSyntaxError(tokenizer, "UMAPINFO: \"bossaction\" key missing tag!\n");
    action.tag = tokenizer.current_.number;
    const int special = action.line_special;
    // Tag 0 is accepted just with the four specials listed; with another special the action is
    // dropped, after its tokens are read so that the next key is found. For example 38, 0 is
    // dropped and 11, 0 is kept.
    if (action.tag == 0 && special != 11 && special != 51 && special != 52 && special != 124)
        return;
    if (entry.boss_action_count < 0)
        entry.boss_action_count = 0;
    entry.boss_actions.push_back(action);
    entry.boss_action_count++;
}

// ---- episode ------------------------------------------------------------------------------

// Removes every game after the first whose FIRSTMAP is empty, except the template. Games
// are removed by name, so a name that a kept game shares keeps all its games.
void ClearEpisodes()
{
    // Names are collected first because removing games during the walk would shift the indexes.
    std::vector<std::string> doomed;
    for (int index = 1; index < game_definitions.Count(); index++)
    {
        const GameDefinition *game = game_definitions.At(index);
        if (game->first_map_.empty() && game->name_ != kEpisodeTemplateName)
            doomed.push_back(game->name_);
    }
    for (const std::string &name : doomed)
    {
        bool is_shared = false;
        for (int index = 0; index < game_definitions.Count(); index++)
        {
            const GameDefinition *game = game_definitions.At(index);
            // The comparison is the loose DDF one, so a kept game whose name differs just in ways
            // that DDF ignores also protects the name.
            if (DDFLooseCompare(game->name_.c_str(), name.c_str()) == 0 &&
                (index == 0 || !game->first_map_.empty() || game->name_ == kEpisodeTemplateName))
                is_shared = true;
        }
        if (!is_shared)
            game_definitions.RemoveAllNamed(name.c_str());
    }
}

// The game that the entry's map starts: an existing one, or a copy of the template.
GameDefinition *ObtainEpisodeGame(const std::string &map_name)
{
    if (game_definitions.Count() == 0)
        ExitWithError("%s", kNoTemplateMessage);
    for (GameDefinition *game : game_definitions)
    {
        // The template is passed over even if its first map matches, since ReadEpisode would
        // overwrite and rename it.
        if (CompareTextNoCase(game->first_map_, map_name) == 0 &&
            game->name_ != kEpisodeTemplateName)
            return game;
    }
    const GameDefinition *model = game_definitions.FindByName(kEpisodeTemplateName);
    if (model == nullptr)
        ExitWithError("%s", kNoTemplateMessage);
    GameDefinition *game = new GameDefinition;
    game->CopyFrom(*model);
    game->first_map_ = map_name;
    game_definitions.Add(game);
    return game;
}

// Changes a game at once instead of storing the values in the entry. The picture is required;
// title and key are optional, and a missing title empties the description.
void ReadEpisode(Tokenizer &tokenizer, const UmapinfoEntry &entry)
{
    if (IsClearWord(tokenizer.current_))
    {
        ClearEpisodes();
        return;
    }
    GameDefinition *game = ObtainEpisodeGame(entry.map_name);
    // Copied, because reading the title replaces current_.
    const std::string picture = tokenizer.current_.text;
    if (picture.size() > kUmapinfoNameSize - 1)
        ExitWithError("UMAPINFO: Entry for \"episode\" over 8 characters!\n");
    std::string title;
    if (tokenizer.AcceptToken(','))
    {
        ReadValue(tokenizer);
        title = tokenizer.current_.text;
        if (tokenizer.AcceptToken(','))
            ReadValue(tokenizer);  // the key that selects the episode: not used
    }
    game->name_graphic_ = picture;
    game->description_ = title;
    // Named without the newline that would otherwise show in savegames and listings.
    game->name_ = "UMAPINFO_" + entry.map_name;
}

// ---- keys ---------------------------------------------------------------------------------

enum UmapinfoKeyForm : uint8_t
{
    kKeyText,       // one string into an optional text
    kKeyName,       // one eight-character name
    kKeyLines,      // strings joined with "\n", or clear
    kKeyPartime,    // seconds
    kKeyFlag,       // true or false
    kKeyLabel,      // a string, or clear ("-")
    kKeyEpisode,    // applied to the game definitions
    kKeyBossAction  // clear, or thing, special, tag
};

struct UmapinfoKey
{
    // A row sets at most one member pointer, the one its form uses. ReadKeyValue picks it by form
    // without a null test, so form and pointer must agree.
    const char *key;
    UmapinfoKeyForm form;
    std::optional<std::string> UmapinfoEntry::*text;
    char (UmapinfoEntry::*name)[kUmapinfoNameSize];
    int32_t UmapinfoEntry::*flag;
    const char *too_long;  // the message of a name over 8 characters
};

// A new key needs a row here, and a new form also a case in ReadKeyValue. The order of the rows
// does not matter, as FindKey goes by hash.
const UmapinfoKey kUmapinfoKeys[] = {
    {"levelname", kKeyText, &UmapinfoEntry::level_name, nullptr, nullptr, nullptr},
    {"label", kKeyLabel, &UmapinfoEntry::label, nullptr, nullptr, nullptr},
    {"author", kKeyText, &UmapinfoEntry::author, nullptr, nullptr, nullptr},
    {"levelpic", kKeyName, nullptr, &UmapinfoEntry::level_picture, nullptr,
     "UMAPINFO: Entry for \"levelpic\" over 8 characters!\n"},
    {"next", kKeyName, nullptr, &UmapinfoEntry::next_map, nullptr,
     "UMAPINFO: Mapname for \"next\" over 8 characters!\n"},
    {"nextsecret", kKeyName, nullptr, &UmapinfoEntry::secret_next_map, nullptr,
     "UMAPINFO: Mapname for \"nextsecret\" over 8 characters!\n"},
    {"skytexture", kKeyName, nullptr, &UmapinfoEntry::sky_texture, nullptr,
     "UMAPINFO: Entry for \"skytexture\" over 8 characters!\n"},
    {"music", kKeyName, nullptr, &UmapinfoEntry::music, nullptr,
     "UMAPINFO: Entry for \"music\" over 8 characters!\n"},
    {"endpic", kKeyName, nullptr, &UmapinfoEntry::end_picture, nullptr,
     "UMAPINFO: Entry for \"endpic\" over 8 characters!\n"},
    {"exitpic", kKeyName, nullptr, &UmapinfoEntry::exit_picture, nullptr,
     "UMAPINFO: Entry for \"exitpic\" over 8 characters!\n"},
    {"enterpic", kKeyName, nullptr, &UmapinfoEntry::enter_picture, nullptr,
     "UMAPINFO: Entry for \"enterpic\" over 8 characters!\n"},
    {"interbackdrop", kKeyName, nullptr, &UmapinfoEntry::intermission_backdrop, nullptr,
     "UMAPINFO: Entry for \"interbackdrop\" over 8 characters!\n"},
    {"intermusic", kKeyName, nullptr, &UmapinfoEntry::intermission_music, nullptr,
     "UMAPINFO: Entry for \"intermusic\" over 8 characters!\n"},
    {"partime", kKeyPartime, nullptr, nullptr, nullptr, nullptr},
    {"endgame", kKeyFlag, nullptr, nullptr, &UmapinfoEntry::end_game, nullptr},
    {"endbunny", kKeyFlag, nullptr, nullptr, &UmapinfoEntry::end_bunny, nullptr},
    {"endcast", kKeyFlag, nullptr, nullptr, &UmapinfoEntry::end_cast, nullptr},
    {"nointermission", kKeyFlag, nullptr, nullptr, &UmapinfoEntry::no_intermission, nullptr},
    {"intertext", kKeyLines, &UmapinfoEntry::intermission_text, nullptr, nullptr, nullptr},
    {"intertextsecret", kKeyLines, &UmapinfoEntry::secret_intermission_text, nullptr, nullptr,
     nullptr},
    {"episode", kKeyEpisode, nullptr, nullptr, nullptr, nullptr},
    {"bossaction", kKeyBossAction, nullptr, nullptr, nullptr, nullptr},
};

// Gives the row of a key in any mix of cases, or null for an unknown one. The map is built once
// and points into the constant table, which does not move.
const UmapinfoKey *FindKey(const std::string &key)
{
    static const std::unordered_map<uint32_t, const UmapinfoKey *> by_hash = []
    {
        std::unordered_map<uint32_t, const UmapinfoKey *> made;
        for (const UmapinfoKey &row : kUmapinfoKeys)
            made[UmapinfoNameHash(row.key)] = &row;
        return made;
    }();
    if (key.empty())
        return nullptr;
    const auto found = by_hash.find(UmapinfoNameHash(key));
    return found == by_hash.end() ? nullptr : found->second;
}

// Applies the value just read (the current token) of a known key to the entry.
void ReadKeyValue(Tokenizer &tokenizer, const UmapinfoKey &key, UmapinfoEntry &entry,
                  std::string_view source)
{
    // A reference to the tokenizer's current token: it changes as soon as a case below reads on,
    // so it must be used before that.
    const TokenState &value = tokenizer.current_;
    switch (key.form)
    {
        case kKeyText:
            entry.*key.text = ClipName(value.text, key.key, entry, source);
            break;
        case kKeyLabel:
            entry.*key.text = IsClearWord(value) ? std::string("-")
                                                 : ClipName(value.text, key.key, entry, source);
            break;
        case kKeyName:
            CopyName(entry.*key.name, value.text, key.too_long);
            break;
        case kKeyLines:
            entry.*key.text = ReadTextLines(tokenizer);
            break;
        case kKeyPartime:
            entry.par_time = ParTimeTics(value.number, entry, source);
            break;
        case kKeyFlag:
            entry.*key.flag = value.boolean ? 1 : 0;
            break;
        case kKeyEpisode:
            ReadEpisode(tokenizer, entry);
            break;
        case kKeyBossAction:
            ReadBossAction(tokenizer, entry);
            break;
    }
}

// ---- entries ------------------------------------------------------------------------------

void ReadEntryBlock(Tokenizer &tokenizer, UmapinfoEntry &entry, std::string_view source)
{
    // Leaves at the closing brace; the end of the text before it is fatal. A repeated key
    // overwrites its earlier value, apart from bossaction, which adds to the list.
    for (;;)
    {
        if (!tokenizer.ReadToken())
            StopOnSyntaxError(tokenizer, "Malformed UMAPINFO lump: unclosed block\n");
        if (tokenizer.current_.kind == CharacterTokenKind('}'))
            return;
        if (tokenizer.current_.kind != kTokenIdentifier)
            StopOnSyntaxError(tokenizer, "Malformed UMAPINFO lump: missing key\n");
        // Copied, because the value read next takes the place of the key in current_.
        const std::string key = tokenizer.current_.text;
        if (!tokenizer.AcceptToken('='))
            StopAtRefusedToken(tokenizer, "Malformed UMAPINFO lump: missing '='\n");
        ReadValue(tokenizer);
        const UmapinfoKey *known = FindKey(key);
        // The value of an unknown key has been read already, so skipping the key leaves the
        // tokenizer at the next one.
        if (known != nullptr)
            ReadKeyValue(tokenizer, *known, entry, source);
    }
}

// The entry's last rules: next stands in for a missing nextsecret, and the earlier entry that
// leads here lends its exit picture for a missing enter picture.
void FinishEntry(UmapinfoEntry &entry)
{
    // With next MAP02 and no nextsecret, both exits lead to MAP02; ApplySecretMap then puts a
    // secret text at the end of this level.
    if (entry.secret_next_map[0] == 0 && entry.next_map[0] != 0)
        std::memcpy(entry.secret_next_map, entry.next_map, kUmapinfoNameSize);
    if (entry.enter_picture[0] != 0)
        return;
    for (const UmapinfoEntry &earlier : umapinfo_entries)
    {
        // The first entry that leads here ends the search even when it has no exit picture. The
        // list is emptied after each source, so during the start-up pass the lender comes from the
        // same text.
        if (entry.map_name == earlier.next_map)
        {
            if (earlier.exit_picture[0] != 0)
                std::memcpy(entry.enter_picture, earlier.exit_picture, kUmapinfoNameSize);
            return;
        }
    }
}

// Replaces an entry for the same map as a whole, without merging keys, and leaves it at its old
// place, so the order in which entries are applied stays that of their first appearance.
void StoreEntry(UmapinfoEntry &&entry)
{
    for (UmapinfoEntry &stored : umapinfo_entries)
    {
        if (CompareTextNoCase(stored.map_name, entry.map_name) == 0)
        {
            stored = std::move(entry);
            return;
        }
    }
    umapinfo_entries.push_back(std::move(entry));
}

}  // namespace

// Multiplies, then xors in each byte; the unsigned product wraps at 32 bits. Table and lookup must
// use this same function, and a name found by its hash is not compared again.
uint32_t UmapinfoNameHash(std::string_view name)
{
    uint32_t hash = 0x811C9DC5;
    for (const char character : name)
    {
        // Folds a to z to upper case, so zombieman and ZombieMan hash alike; other bytes stay as
        // they are, whatever the locale.
        const char folded = (character >= 'a' && character <= 'z') ? character - 32 : character;
        hash = (hash * 0x01000193) ^ static_cast<uint8_t>(folded);
    }
    return hash;
}

const UmapinfoThingName *UmapinfoThingNameList()
{
    return ThingTable().list.data();
}

// On failure packed is left as it was. On success an upper half of 0xFFFF tells that the name has
// no editor number.
bool LookUpUmapinfoThingName(std::string_view name, uint32_t *packed)
{
    const UmapinfoThingTable &table = ThingTable();
    const auto found = table.by_hash.find(UmapinfoNameHash(name));
    if (found == table.by_hash.end())
        return false;
    *packed = found->second;
    return true;
}

void ParseUMAPINFOText(std::string_view text, std::string_view source)
{
    ThingTable();  // built once, before the first boss action needs it
    reading_source = std::string(source);
    Tokenizer tokenizer(text);
    while (tokenizer.HasMoreInput() && tokenizer.ReadToken())
    {
        if (tokenizer.current_.kind != kTokenIdentifier ||
            CompareTextNoCase(tokenizer.current_.text, "MAP") != 0)
            StopOnSyntaxError(tokenizer, "Malformed UMAPINFO lump.\n");
        if (!tokenizer.ReadToken() || tokenizer.current_.kind != kTokenIdentifier)
            StopOnSyntaxError(tokenizer, "UMAPINFO: No mapname for map entry!\n");
        // A fresh entry in each round, so values of one map do not carry over to the next.
        UmapinfoEntry entry;
        entry.map_name = tokenizer.current_.text;
        if (!tokenizer.AcceptToken('{'))
            StopAtRefusedToken(tokenizer, "Malformed UMAPINFO lump: missing '{'\n");
        ReadEntryBlock(tokenizer, entry, source);
        // Runs before StoreEntry, so the search for an exit picture meets the entries read earlier
        // and not this one.
        FinishEntry(entry);
        StoreEntry(std::move(entry));
    }
}

void FreeUMAPINFOMaps()
{
    umapinfo_entries.clear();
    // clear keeps the storage; this asks for its release as well.
    umapinfo_entries.shrink_to_fit();
}
