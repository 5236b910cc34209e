// The handlers of the RTS action commands.

#include "morv/rts/rts_action_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "ddf/command_table.h"
#include "ddf/sound.h"
#include "ddf/value_parsers.h"
#include "kri/string_utilities.h"
#include "morv/rts/rts_level_actions.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_thing_actions.h"
#include "morv/rts/rts_tips.h"

// Turns the split words of one script line into a state appended to rts_current_script, with a
// heap record where the command has parameters. Word 0 is the command itself, so one handler can
// serve several spellings; required words are indexed directly because the command table sets the
// least count, and optional ones are tested first. ScriptError is relied on not to return, while
// ScriptProblem reports and lets the handler carry on. Many handlers append the record first and
// fill it afterwards, so that a fatal word finds it already owned by the script.
int32_t rts_wait_until_dead_next_tag = 70000;

namespace
{
constexpr int kTipSlotCount = 45;
// Serves both as the limit when a line gives none and as the highest limit a line may give.
constexpr float kHealthAndArmourLimit = 200;

// Index 0 is the command, so index 2 asks for a second parameter: a line of three words has it, a
// line of two does not.
bool HasWord(const RtsWords &words, size_t index)
{
    return words.size() > index;
}

// The loose comparison gives 0 for a match, which is turned into a plain yes here.
bool Is(const std::string &word, const char *name)
{
    return DDFLooseCompare(word.c_str(), name) == 0;
}

// strdup allocates with malloc, so the text outlives the words of the line and has to be released
// with free, not delete.
char *Copy(const std::string &word)
{
    return strdup(word.c_str());
}

// A text parameter: quoted, or the word as it stands.
char *ReadText(const std::string &word)
{
    if (!word.empty() && word[0] == '"')
        return RtsReadQuotedText(word);
    return Copy(word);
}

// Judges by the first character alone: 12, -1 and +3 pass, but so does 3DOOR, which then goes to
// RtsReadInteger instead of being kept as a name. An empty word gives 0 and counts as a name.
bool StartsLikeANumber(const std::string &word)
{
    const char first = word.empty() ? 0 : word[0];
    return first == '+' || first == '-' || (first >= '0' && first <= '9');
}

// Stricter than StartsLikeANumber, since one sign or letter makes the word a name: 12 passes, +12
// and 12A do not. The empty word needs its own test because find_first_not_of finds nothing wrong
// with it.
bool IsAllDigits(const std::string &word)
{
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// The thing of DAMAGE_MONSTERS and THING_EVENT: a number, ANY (-1), or a name.
void ReadThingReference(const std::string &word, char **name, int32_t *type)
{
    // Just one of the two outputs is written; the other keeps whatever the new record gave it. A
    // plain -1 is taken by this first branch and comes to the same type as ANY.
    if (StartsLikeANumber(word))
        *type = RtsReadInteger(word);
    else if (Is(word, "ANY"))
        *type = -1;
    else
        *name = Copy(word);
}

// TAG=n as the last word of DAMAGE_MONSTERS and THING_EVENT.
int32_t ReadTagKeyword(const RtsWords &words, size_t index)
{
    // The prefix is matched without regard to case and its four characters are dropped, so TAG=12
    // leaves 12 to be read.
    const std::string &word = words[index];
    if (ComparePrefixNoCase(word, "TAG=") != 0)
        ScriptError("%s: Bad keyword parameter: %s\n", words[0].c_str(), word.c_str());
    return RtsReadInteger(word.substr(4));
}

// The current script's spawn and sound height: the bottom of its band, or the floor.
float ScriptBandBottom()
{
    const RadScript &script = *rts_current_script;
    // A negative half_z stands for a script without a height band. With z at 64 and half_z at 64
    // the result is 0; with half_z at -1 it is the floor marker, whatever z holds.
    return script.half_z >= 0 ? script.z - script.half_z : kRtsFloorMarker;
}

// A SPAWNTHING angle: degrees from -360 to 360, else 65536ths of a turn (the low 32 bits of
// the product, so that any integer gives a defined angle).
BAMAngle ReadSpawnAngle(const std::string &word)
{
    const int32_t a = RtsReadInteger(word);
    if (a >= -360 && a <= 360)
    {
        // Negative degrees are moved up by a full turn, so -90 becomes 270 and the product below
        // is never negative.
        const double degrees = a < 0 ? a + 360.0 : a;
        // One degree is about 11930465 units of a 32-bit circle, so 90 gives 1073741850, close to
        // a quarter turn. 360 gives 4294967400, just past what 32 bits hold, so the product passes
        // through 64 bits before it is narrowed.
        return static_cast<BAMAngle>(static_cast<int64_t>(degrees * 11930465.0));
    }
    // Here 16384 is a quarter turn, 1073741824. A value of 400 also lands here and means about 2
    // degrees, not 40. The cast to unsigned comes before the shift so that negative values wrap in
    // a defined way.
    return static_cast<BAMAngle>(static_cast<uint32_t>(a) << 16);
}

// The three values are known by place only, so a scale can be given only after a time and a sound
// flag. Those left out keep the record's defaults.
void ReadTipTail(const RtsWords &words, TipParameters *tip)
{
    if (HasWord(words, 2))
        RtsReadTime(words[2], &tip->display_time);
    if (HasWord(words, 3))
        tip->playsound = RtsReadBoolean(words[3]);
    if (HasWord(words, 4))
        tip->gfx_scale = RtsReadNumber(words[4]);
}

// The rejected limit is the sole argument for the message, so the text must hold one
// floating-point conversion. Both ends, 0 and 200, are accepted. Callers need the result before
// they can check their amount.
float ReadLimit(const RtsWords &words, size_t index, const char *message)
{
    if (!HasWord(words, index))
        return kHealthAndArmourLimit;
    const float limit = RtsReadNumber(words[index]);
    if (limit < 0 || limit > kHealthAndArmourLimit)
        ScriptError(message, limit);
    return limit;
}

// REPLACE_THING: a word beginning with a digit is a number of digits only, else a name.
void ReadReplacedThing(const std::string &word, char **name, int32_t *type)
{
    // Unlike in ReadThingReference, a leading sign does not make a number and ANY has no special
    // meaning. An empty word yields a null character here and is copied as an empty name.
    if (word[0] >= '0' && word[0] <= '9')
        *type = RtsReadInteger(word);
    else
        *name = Copy(word);
}

// MOVE_SECTOR and SECTORV's part word: FLOOR, CEILING, or a boolean meaning "the floor".
bool ReadIsCeiling(const std::string &word)
{
    if (Is(word, "FLOOR"))
        return false;
    if (Is(word, "CEILING"))
        return true;
    // Reached only when neither part word matched. True stands for the floor, so the value is
    // turned round to answer whether the ceiling is meant.
    return !RtsReadBoolean(word);
}

int32_t ReadSectorTag(const RtsWords &words)
{
    const int32_t tag = RtsReadInteger(words[1]);
    // With 0 refused here, a tag of 0 in a move or light record can only come from SECTORV or
    // SECTORL, which store it themselves.
    if (tag == 0)
        ScriptError("%s: Invalid tag number: %d\n", words[0].c_str(), tag);
    return tag;
}

// The optional ABSOLUTE word of MOVE_SECTOR and LIGHT_SECTOR: false when it is given.
bool ReadRelative(const RtsWords &words, size_t index)
{
    if (!HasWord(words, index))
        return true;
    if (Is(words[index], "ABSOLUTE"))
        return false;
    // A wrong word is reported without stopping the line, which then counts as relative, just as
    // if the word were absent.
    ScriptProblem("%s: expected 'ABSOLUTE' but got '%s'.\n", words[0].c_str(),
                  words[index].c_str());
    return true;
}

// Ties a part word to the number stored in the record. LEFT and BACK words share their numbers, as
// do RIGHT and FRONT words, so either spelling gives the same result.
struct TexturePart
{
    const char *word;
    int32_t part;
};

// In the order the words are tried.
constexpr TexturePart kTextureParts[] = {
    {"LEFT_UPPER", 3},   {"BACK_UPPER", 3},   {"LEFT_MIDDLE", 4},  {"BACK_MIDDLE", 4},
    {"LEFT_LOWER", 5},   {"BACK_LOWER", 5},   {"RIGHT_UPPER", 0},  {"FRONT_UPPER", 0},
    {"RIGHT_MIDDLE", 1}, {"FRONT_MIDDLE", 1}, {"RIGHT_LOWER", 2},  {"FRONT_LOWER", 2},
    {"FLOOR", 7},        {"CEILING", 8},      {"SKY", 6},
};
}  // namespace

// ---- Tips -------------------------------------------------------------------------------------

void RtsReadTip(const RtsWords &words)
{
    TipParameters *tip = new TipParameters;
    // The names of graphics and LDF entries are copied as they stand; only the remaining form
    // insists on a quoted text.
    if (Is(words[0], "TIP_GRAPHIC"))
        tip->tip_graphic = Copy(words[1]);
    else if (Is(words[0], "TIP_LDF"))
        tip->tip_ldf = Copy(words[1]);
    else
    {
        if (words[1].empty() || words[1][0] != '"')
        {
            // The record is not linked to the script yet and the error call does not come back, so
            // it has to be freed first.
            delete tip;
            ScriptError("Needed string for TIP command.\n");
        }
        tip->tip_text = RtsReadQuotedText(words[1]);
    }
    ReadTipTail(words, tip);
    RtsAppendState(RtsActionTip, tip);
}

void RtsReadTipSlot(const RtsWords &words)
{
    const int32_t slot = RtsReadInteger(words[1]);
    // Checked before the record is allocated, so a refused slot leaves nothing behind.
    if (slot < 1 || slot > kTipSlotCount)
        ScriptError("Bad tip slot '%d' -- must be between 1-%d\n", slot, kTipSlotCount);
    TipSlotParameters *properties = new TipSlotParameters;
    // Scripts count slots from 1 and the record from 0: slot 1 is stored as 0 and slot 45 as 44.
    properties->slot_num = slot - 1;
    RtsAppendState(RtsActionTipProperties, properties);
}

// TIP_SLOT and the TIP_SET_ commands share one record type and one action. Each fills only its own
// fields and leaves the rest at the record's defaults, so those defaults must remain distinct from
// a value a script can set on purpose.
void RtsReadTipPosition(const RtsWords &words)
{
    TipSlotParameters *properties = new TipSlotParameters;
    properties->x_pos = RtsReadSignedPercent(words[1]);
    properties->y_pos = RtsReadSignedPercent(words[2]);
    if (HasWord(words, 3))
        RtsReadTime(words[3], &properties->fade_time);
    RtsAppendState(RtsActionTipProperties, properties);
}

void RtsReadTipColour(const RtsWords &words)
{
    TipSlotParameters *properties = new TipSlotParameters;
    properties->colour = Copy(words[1]);
    if (HasWord(words, 2))
        RtsReadTime(words[2], &properties->fade_time);
    RtsAppendState(RtsActionTipProperties, properties);
}

void RtsReadTipTranslucency(const RtsWords &words)
{
    TipSlotParameters *properties = new TipSlotParameters;
    // Read without a sign, whereas the positions above go through the signed reader.
    properties->translucency = RtsReadPercent(words[1]);
    if (HasWord(words, 2))
        RtsReadTime(words[2], &properties->fade_time);
    RtsAppendState(RtsActionTipProperties, properties);
}

void RtsReadTipAlignment(const RtsWords &words)
{
    TipSlotParameters *properties = new TipSlotParameters;
    if (Is(words[1], "CENTER") || Is(words[1], "CENTRE"))
        properties->left_just = 0;
    else if (Is(words[1], "LEFT"))
        properties->left_just = 1;
    else
        ScriptProblem("TIP_POS: unknown justify method '%s'\n", words[1].c_str());
    // An unknown word was only reported, so the state is still appended, with left_just at the
    // record's default.
    RtsAppendState(RtsActionTipProperties, properties);
}

// ---- Things -------------------------------------------------------------------------------------

void RtsReadSpawnThing(const RtsWords &given)
{
    // A copy is needed because keywords are removed from its end as they are read.
    RtsWords words = given;
    SpawnThingParameters *spawn = new SpawnThingParameters;
    // The script's own place is the starting value; keywords and then positional values may
    // replace it.
    spawn->x = rts_current_script->x;
    spawn->y = rts_current_script->y;
    spawn->z = ScriptBandBottom();
    spawn->ambush = Is(words[0], "SPAWNTHING_AMBUSH");
    spawn->spawn_effect = Is(words[0], "SPAWNTHING_FLASH");
    // Linked first, so that a fatal word leaves nothing unowned.
    RtsAppendState(RtsActionSpawnThing, spawn);
    if (StartsLikeANumber(words[1]))
        spawn->thing_type = RtsReadInteger(words[1]);
    else
        spawn->thing_name = Copy(words[1]);

    // Keywords, from the end of the line.
    while (words.size() > 2 && words.back().find('=') != std::string::npos)
    {
        // At least two words stay, so the command and the thing are never taken for keywords, even
        // if the thing's name holds an equals sign. The first word from the end without one stops
        // the loop, and any keyword to its left is then treated as a positional value.
        const std::string word = words.back();
        words.pop_back();
        const std::string value = word.substr(word.find('=') + 1);
        // Words come off the end, so when a keyword is given twice the leftmost one is read last
        // and wins.
        if (ComparePrefixNoCase(word, "X=") == 0)
            spawn->x = RtsReadNumber(value);
        else if (ComparePrefixNoCase(word, "Y=") == 0)
            spawn->y = RtsReadNumber(value);
        else if (ComparePrefixNoCase(word, "Z=") == 0)
            spawn->z = RtsReadNumber(value);
        else if (ComparePrefixNoCase(word, "TAG=") == 0)
            spawn->tag = RtsReadInteger(value);
        else if (ComparePrefixNoCase(word, "ANGLE=") == 0)
            spawn->angle = ReadSpawnAngle(value);
        else if (ComparePrefixNoCase(word, "SLOPE=") == 0)
            spawn->slope = RtsReadNumber(value) / 45.0f;
        else if (ComparePrefixNoCase(word, "WHEN=") == 0)
            DDFReadWhenAppear(value.c_str(), &spawn->appear);
        else
            ScriptError("SPAWN_THING: unknown keyword parameter: %s\n", word.c_str());
    }

    // Positional values.
    const size_t count = words.size();
    // The count left after the keywords decides what the words mean. Three give only an angle;
    // four give x and y, and the next ones add angle, z and slope. SPAWNTHING IMP 100 200 90 TAG=5
    // is down to five words here, so x is 100, y is 200 and the angle 90. Being read later, a
    // positional value overrides the same value given as a keyword.
    if (count == 3)
        spawn->angle = ReadSpawnAngle(words[2]);
    if (count >= 4)
    {
        spawn->x = RtsReadNumber(words[2]);
        spawn->y = RtsReadNumber(words[3]);
    }
    if (count >= 5)
        spawn->angle = ReadSpawnAngle(words[4]);
    if (count >= 6)
        spawn->z = RtsReadNumber(words[5]);
    // The slope is degrees divided by 45, so 45 is stored as 1 and 22.5 as 0.5.
    if (count >= 7)
        spawn->slope = RtsReadNumber(words[6]) / 45.0f;
}

void RtsReadDamageMonsters(const RtsWords &words)
{
    DamageMonstersParameters *damage = new DamageMonstersParameters;
    RtsAppendState(RtsActionDamageMonsters, damage);
    ReadThingReference(words[1], &damage->thing_name, &damage->thing_type);
    damage->damage = RtsReadNumber(words[2]);
    if (HasWord(words, 3))
        damage->thing_tag = ReadTagKeyword(words, 3);
}

void RtsReadThingEvent(const RtsWords &words)
{
    ThingEventParameters *event = new ThingEventParameters;
    RtsAppendState(RtsActionThingEvent, event);
    ReadThingReference(words[1], &event->thing_name, &event->thing_type);
    // One word supplies both fields: RtsReadLabel takes it apart into a label and an offset and
    // writes them into the linked record.
    RtsReadLabel(words[2], words[0].c_str(), &event->label, &event->offset);
    if (HasWord(words, 3))
        event->thing_tag = ReadTagKeyword(words, 3);
}

void RtsReadReplaceThing(const RtsWords &words)
{
    ReplaceThingParameters *replace = new ReplaceThingParameters;
    RtsAppendState(RtsActionReplaceThing, replace);
    // The two things are read independently, so a number may be replaced by a name and the
    // reverse.
    ReadReplacedThing(words[1], &replace->old_thing_name, &replace->old_thing_type);
    ReadReplacedThing(words[2], &replace->new_thing_name, &replace->new_thing_type);
}

void RtsReadWaitUntilDead(const RtsWords &words)
{
    // The command word is not a monster, hence the subtraction. The test keeps the writes below
    // inside monster_names, and it runs before a record is allocated or a tag used up.
    if (words.size() - 1 > static_cast<size_t>(kRtsWaitUntilDeadNameCount))
        ScriptError("%s: too many monsters (limit is 10)\n", words[0].c_str());
    WaitUntilDeadParameters *wait = new WaitUntilDeadParameters;
    // The first line read gets 70000 and the next 70001, so two waits in the same script stay
    // apart.
    wait->tag = rts_wait_until_dead_next_tag++;
    for (size_t i = 1; i < words.size(); i++)
        wait->monster_names[i - 1] = Copy(words[i]);
    RtsAppendState(RtsActionWaitUntilDead, wait);
}

// ---- Players ------------------------------------------------------------------------------------

void RtsReadHealPlayer(const RtsWords &words)
{
    HealPlayerParameters *heal = new HealPlayerParameters;
    RtsAppendState(RtsActionHealPlayer, heal);
    heal->heal = RtsReadNumber(words[1]);
    // The limit has to be known before the amount is checked. HEALPLAYER 50 100 passes and
    // HEALPLAYER 150 100 is refused, while HEALPLAYER 150 passes against the default of 200.
    heal->limit = ReadLimit(words, 2, "Health limit out of range: %1.1f\n");
    if (heal->heal < 0 || heal->heal > heal->limit)
        ScriptError("Health value out of range: %1.1f\n", heal->heal);
}

void RtsReadGiveArmour(const RtsWords &words)
{
    // The place in this list is the number stored as the type, from GREEN as 0 to RED as 4, so
    // reordering it would change what scripts give.
    static const char *const kTypes[] = {"GREEN", "BLUE", "PURPLE", "YELLOW", "RED"};
    GiveArmourParameters *armour = new GiveArmourParameters;
    RtsAppendState(RtsActionGiveArmour, armour);
    // Marks that no name has matched; the test after the loop relies on it.
    armour->type = -1;
    for (int i = 0; i < 5; i++)
        if (Is(words[1], kTypes[i]))
            armour->type = i;
    if (armour->type < 0)
        ScriptError("Unknown armour type: %s\n", words[1].c_str());
    armour->armour = RtsReadNumber(words[2]);
    armour->limit = ReadLimit(words, 3, "Armour limit out of range: %1.1f\n");
    if (armour->armour < 0 || armour->armour > armour->limit)
        ScriptError("Armour value out of range: %1.1f\n", armour->armour);
}

void RtsReadDamagePlayer(const RtsWords &words)
{
    DamagePlayerParameters *damage = new DamagePlayerParameters;
    RtsAppendState(RtsActionDamagePlayer, damage);
    damage->damage = RtsReadNumber(words[1]);
}

void RtsReadBenefit(const RtsWords &words)
{
    BenefitParameters *benefit = new BenefitParameters;
    RtsAppendState(RtsActionBenefit, benefit);
    // Giving and losing share the list parser and the action, and this flag alone tells them apart
    // in the record.
    benefit->lose = Is(words[0], "LOSE_BENEFIT");
    DDFReadBenefitList(words[1].c_str(), &benefit->benefits);
}

void RtsReadTeleportToStart(const RtsWords &)
{
    // Commands without parameters append a null record; the action routine alone says what to do.
    RtsAppendState(RtsActionTeleportToStart, nullptr);
}

void RtsReadSwitchWeapon(const RtsWords &words)
{
    SwitchWeaponParameters *weapon = new SwitchWeaponParameters;
    // Accepts the name quoted or bare.
    weapon->weapon_name = ReadText(words[1]);
    RtsAppendState(RtsActionSwitchWeapon, weapon);
}

void RtsReadReplaceWeapon(const RtsWords &words)
{
    ReplaceWeaponParameters *weapon = new ReplaceWeaponParameters;
    weapon->old_weapon = ReadText(words[1]);
    weapon->new_weapon = ReadText(words[2]);
    RtsAppendState(RtsActionReplaceWeapon, weapon);
}

void RtsReadWeaponEvent(const RtsWords &words)
{
    WeaponEventParameters *event = new WeaponEventParameters;
    RtsAppendState(RtsActionWeaponEvent, event);
    event->weapon_name = Copy(words[1]);
    RtsReadLabel(words[2], words[0].c_str(), &event->label, &event->offset);
}

// ---- Sounds and music ---------------------------------------------------------------------------

void RtsReadPlaySound(const RtsWords &words)
{
    // Three words would be an x without a y. The table allows any count from two to five, so this
    // gap has to be caught here.
    if (words.size() == 3)
        ScriptError("%s: Wrong number of parameters.\n", words[0].c_str());
    PlaySoundParameters *sound = new PlaySoundParameters;
    RtsAppendState(RtsActionPlaySound, sound);
    sound->kind = Is(words[0], "PLAYSOUND_BOSSMAN") ? 1 : 0;
    // The lookup happens as the line is read, so the record carries its result and not the name.
    sound->sound = ddf_sounds.FindSound(words[1].c_str(), true);
    sound->x = rts_current_script->x;
    sound->y = rts_current_script->y;
    // Takes the middle of the band, where a spawned thing takes its bottom. Without a band the
    // floor marker is stored.
    sound->z = rts_current_script->half_z >= 0 ? rts_current_script->z : kRtsFloorMarker;
    if (words.size() >= 4)
    {
        sound->x = RtsReadNumber(words[2]);
        sound->y = RtsReadNumber(words[3]);
    }
    if (words.size() >= 5)
        sound->z = RtsReadNumber(words[4]);
}

void RtsReadKillSound(const RtsWords &)
{
    RtsAppendState(RtsActionKillSound, nullptr);
}

void RtsReadChangeMusic(const RtsWords &words)
{
    ChangeMusicParameters *music = new ChangeMusicParameters;
    RtsAppendState(RtsActionChangeMusic, music);
    music->playlist_number = RtsReadInteger(words[1]);
    // The command has no word for looping, so it is turned on for each change of music.
    music->looping = true;
}

void RtsReadPlayMovie(const RtsWords &words)
{
    PlayMovieParameters *movie = new PlayMovieParameters;
    movie->movie_name = words[1];
    RtsAppendState(RtsActionPlayMovie, movie);
}

// ---- Level flow ---------------------------------------------------------------------------------

void RtsReadExitLevel(const RtsWords &words)
{
    ExitParameters *exit = new ExitParameters;
    RtsAppendState(RtsActionExitLevel, exit);
    exit->is_secret = Is(words[0], "SECRETEXIT");
    // Without a time the record's own default stands.
    if (HasWord(words, 1))
        RtsReadTime(words[1], &exit->exit_time);
}

void RtsReadGotoMap(const RtsWords &words)
{
    GotoMapParameters *map = new GotoMapParameters;
    map->map_name = Copy(words[1]);
    if (HasWord(words, 2))
    {
        // An unknown flag is reported, but the map change is still appended, with skip_all at its
        // default.
        if (Is(words[2], "SKIP_ALL"))
            map->skip_all = true;
        else
            ScriptProblem("%s: unknown flag '%s'.\n", words[0].c_str(), words[2].c_str());
    }
    RtsAppendState(RtsActionGotoMap, map);
}

// Uses the same record and action as GOTOMAP; is_hub and the tag set the two apart.
void RtsReadHubExit(const RtsWords &words)
{
    GotoMapParameters *map = new GotoMapParameters;
    RtsAppendState(RtsActionGotoMap, map);
    map->map_name = Copy(words[1]);
    map->tag = RtsReadInteger(words[2]);
    map->is_hub = true;
}

void RtsReadExitGame(const RtsWords &)
{
    RtsAppendState(RtsActionExitGame, nullptr);
}

void RtsReadSkill(const RtsWords &words)
{
    SkillParameters *skill = new SkillParameters;
    RtsAppendState(RtsActionSkill, skill);
    int32_t number = RtsReadInteger(words[1]);
    // The game uses the skill as a shift and an index: keep it among the five.
    if (number < 1 || number > 5)
    {
        ScriptProblem("%s: skill %d out of range (1-5)\n", words[0].c_str(), number);
        // A 7 becomes 5 and is stored as 4, and a 0 becomes 1 and is stored as 0, so the stored
        // skill stays within 0 to 4.
        number = number < 1 ? 1 : 5;
    }
    skill->skill = number - 1;
    skill->respawn = RtsReadBoolean(words[2]);
    skill->fast_monsters = RtsReadBoolean(words[3]);
}

// ---- Sectors and lines --------------------------------------------------------------------------

void RtsReadMoveSector(const RtsWords &words)
{
    MoveSectorParameters *move = new MoveSectorParameters;
    RtsAppendState(RtsActionMoveSector, move);
    // The same word is a sector index for SECTORV and a tag for MOVE_SECTOR, so it is read before
    // the form is known.
    const int32_t number = RtsReadInteger(words[1]);
    move->value = RtsReadNumber(words[2]);
    move->is_ceiling = ReadIsCeiling(words[3]);
    if (Is(words[0], "SECTORV"))
    {
        move->sector_index = number;
        // This form bypasses ReadSectorTag, so sector index 0 is accepted; the tag of 0 marks the
        // record as naming one sector by index. The relative flag stays at its default.
        move->tag = 0;
        return;
    }
    move->tag = ReadSectorTag(words);
    move->relative = ReadRelative(words, 4);
}

void RtsReadLightSector(const RtsWords &words)
{
    LightSectorParameters *light = new LightSectorParameters;
    RtsAppendState(RtsActionLightSector, light);
    const int32_t number = RtsReadInteger(words[1]);
    light->value = RtsReadNumber(words[2]);
    // Splits as RtsReadMoveSector does, except that ABSOLUTE stands one word earlier because there
    // is no part word.
    if (Is(words[0], "SECTORL"))
    {
        light->sector_index = number;
        light->tag = 0;
        return;
    }
    light->tag = ReadSectorTag(words);
    light->relative = ReadRelative(words, 3);
}

void RtsReadFogSector(const RtsWords &words)
{
    FogSectorParameters *fog = new FogSectorParameters;
    RtsAppendState(RtsActionFogSector, fog);
    fog->tag = ReadSectorTag(words);
    // Settled before the density is read, since it decides whether that value goes through the
    // signed or the unsigned reader.
    fog->relative = true;
    if (HasWord(words, 4))
    {
        // A different word is fatal here, whereas ReadRelative would only report it.
        if (!Is(words[4], "ABSOLUTE"))
            ScriptError("%s: Malformed FOG_SECTOR command\n", words[0].c_str());
        fog->relative = false;
    }
    // SAME sets a flag to leave the colour alone, CLEAR keeps the record's default colour, and
    // another word is copied as the colour.
    if (Is(words[2], "SAME"))
        fog->leave_colour = true;
    else if (!Is(words[2], "CLEAR"))
        fog->colour = Copy(words[2]);
    if (Is(words[3], "SAME"))
        fog->leave_density = true;
    else if (Is(words[3], "CLEAR"))
    {
        fog->density = 0;
        // Clearing means a density of exactly zero. As a relative change zero would alter nothing,
        // so the flag is dropped even when ABSOLUTE was not given.
        fog->relative = false;
    }
    else if (fog->relative)
        fog->density = RtsReadSignedPercent(words[3]);
    else
        fog->density = RtsReadPercent(words[3]);
}

void RtsReadChangeTexture(const RtsWords &words)
{
    // This check and the one on the part come before the record is made, so a refused line leaves
    // nothing allocated.
    if (words[2].size() > 8)
        ScriptError("%s: Texture name too long: %s\n", words[0].c_str(), words[2].c_str());
    int32_t part = -1;
    for (const TexturePart &row : kTextureParts)
    {
        if (Is(words[1], row.word))
        {
            part = row.part;
            break;
        }
    }
    if (part < 0)
        ScriptError("Unknown ChangeTex type '%s'\n", words[1].c_str());
    ChangeTextureParameters *change = new ChangeTextureParameters;
    RtsAppendState(RtsActionChangeTexture, change);
    change->part = part;
    // Shorter names are padded with zeros; at exactly eight characters strncpy writes no
    // terminator of its own.
    std::strncpy(change->texture_name, words[2].c_str(), 8);
    if (HasWord(words, 3))
        change->tag = RtsReadInteger(words[3]);
    if (HasWord(words, 4))
        change->subtag = RtsReadInteger(words[4]);
}

void RtsReadActivateLineType(const RtsWords &words)
{
    ActivateLineTypeParameters *activate = new ActivateLineTypeParameters;
    RtsAppendState(RtsActionActivateLinetype, activate);
    activate->line_type = RtsReadInteger(words[1]);
    activate->tag = RtsReadInteger(words[2]);
}

// Blocking and unblocking fill the same kind of record, and the action routine is what differs.
void RtsReadUnblockLines(const RtsWords &words)
{
    LineBlockParameters *lines = new LineBlockParameters;
    RtsAppendState(RtsActionUnblockLines, lines);
    lines->tag = RtsReadInteger(words[1]);
}

void RtsReadBlockLines(const RtsWords &words)
{
    LineBlockParameters *lines = new LineBlockParameters;
    RtsAppendState(RtsActionBlockLines, lines);
    lines->tag = RtsReadInteger(words[1]);
}

// ---- Scripts ------------------------------------------------------------------------------------

void RtsReadEnableScript(const RtsWords &words)
{
    EnableScriptParameters *enable = new EnableScriptParameters;
    RtsAppendState(RtsActionEnableScript, enable);
    enable->new_disabled = Is(words[0], "DISABLE_SCRIPT") || Is(words[0], "DISABLE_TAGGED");
    if (Is(words[0], "ENABLE_SCRIPT") || Is(words[0], "DISABLE_SCRIPT"))
    {
        enable->script_name = Copy(words[1]);
        return;
    }
    // The same digits test is applied by the TAG property, so both sides store a tag alike: 12 as
    // a number, DOOR as a hash. A signed word such as +12 is hashed as a name.
    if (IsAllDigits(words[1]))
        enable->tag_number = RtsReadInteger(words[1]);
    else
        enable->tag_hash = RtsTagNameHash(words[1].c_str());
}

void RtsReadJump(const RtsWords &words)
{
    JumpParameters *jump = new JumpParameters;
    RtsAppendState(RtsActionJump, jump);
    jump->label = Copy(words[1]);
    // Without a second parameter the jump keeps the record's default chance.
    if (HasWord(words, 2))
        jump->random_chance = RtsReadPercent(words[2]);
}

void RtsReadJumpOn(const RtsWords &words)
{
    // Eleven words are the command, MENU and nine labels. The table lets longer lines through, so
    // this test keeps the writes inside labels: word 2 goes to entry 0 and word 10 to entry 8.
    if (words.size() > 11)
        ScriptError("%s: too many labels (limit is 9)\n", words[0].c_str());
    if (!Is(words[1], "MENU"))
        ScriptError("%s: Unknown variable '%s' (should be MENU)\n", words[0].c_str(),
                    words[1].c_str());
    JumpOnParameters *jump = new JumpOnParameters;
    for (size_t i = 2; i < words.size(); i++)
        jump->labels[i - 2] = Copy(words[i]);
    RtsAppendState(RtsActionJumpOn, jump);
}

void RtsReadSleep(const RtsWords &)
{
    RtsAppendState(RtsActionSleep, nullptr);
}

void RtsReadRetrigger(const RtsWords &words)
{
    // The flag is tested while the line is read, so TAGGED_INDEPENDENT has to stand above
    // RETRIGGER in the script.
    if (!rts_current_script->tagged_independent)
        ScriptError("%s can only be used with TAGGED_INDEPENDENT.\n", words[0].c_str());
    RtsAppendState(RtsActionRetrigger, nullptr);
}

// ---- Menus --------------------------------------------------------------------------------------

void RtsReadShowMenu(const RtsWords &words)
{
    // The command, the title and nine options make eleven words, which keeps the options within
    // entries 0 to 8. A title alone is accepted, and the loop then adds nothing.
    if (words.size() > 11)
        ScriptError("%s: too many option strings (limit is 9)\n", words[0].c_str());
    ShowMenuParameters *menu = new ShowMenuParameters;
    RtsAppendState(RtsActionShowMenu, menu);
    menu->use_ldf = Is(words[0], "SHOW_MENU_LDF");
    menu->title = ReadText(words[1]);
    for (size_t i = 2; i < words.size(); i++)
        menu->options[i - 2] = ReadText(words[i]);
}

void RtsReadMenuStyle(const RtsWords &words)
{
    MenuStyleParameters *style = new MenuStyleParameters;
    style->style_name = ReadText(words[1]);
    RtsAppendState(RtsActionMenuStyle, style);
}
