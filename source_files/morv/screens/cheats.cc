/*
 * Matches the keys typed during play against cheat words and applies the cheat whose word is
 * completed. LoadCheatSequences must first fill the words from the language definitions, and
 * BindCheatSeams must hook up the key check; until then no key has an effect. Each key press then
 * passes through four groups in a fixed order, and every word remembers its own progress between
 * presses. Most cheats change the console player directly, while the level and music cheats open a
 * text prompt whose answer comes back to ChangeLevelByName or ChangeMusicFromCheat.
 */
#include "morv/screens/cheats.h"

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/core/system.h"
#include "morv/core/test_plan_flag.h"
#include "morv/flow/game_flow.h"
#include "morv/render/walls.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/weapon_states.h"
#include "morv/screens/debug_overlays.h"
#include "morv/screens/menu_messages.h"
#include "morv/sound/music_switch.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"

namespace
{
// The low sixteen bits, all set, so one assignment replaces whatever keys the player held.
constexpr int kAllKeyBits = 0xFFFF;
constexpr float kCheatArmour = 200;
constexpr int kPowerSwitchTics = 2100;  // one minute
// In keep_powers_ a power is marked by the bit at its own number.
constexpr int kBerserkKeepBit = 1 << kPowerTypeBerserk;
constexpr int kTotalPowerCheats = 9;    // "grenafol1".."grenafol9": powers 0..8
constexpr int kTotalWeaponCheats = 11;  // "tasnor0".."tasnor10"

// Every cheat message: important (type 2), "%s" of the language text.
void CheatMessage(const char *language_key)
{
    // The text goes in as an argument, not as the format, so a percent sign in a translation is
    // printed as it stands.
    ConsoleMessage(2, "%s", ddf_languages.GetText(language_key));
}

void FillAmmunition(Player *player)
{
    // Fills up to the player's present limits; the limits themselves are not raised.
    for (playerammo_t &ammo : player->ammo_)
        ammo.num = ammo.max;
}

// Of armour types 4, 3 and 2 the highest held becomes 200 and every lower one 0; holding
// none of them, type 1 becomes 200 and type 0 becomes 0.
void GiveCheatArmour(Player *player)
{
    // Type 1 is the answer if the search finds nothing. A player with 50 of type 2 and 10 of type
    // 3 stops at 3, which becomes 200 while types 0 to 2 become 0: the type decides, not the
    // amount.
    int best = 1;
    for (int type = kTotalArmourTypes - 1; type >= 2; type--)
    {
        if (player->armours_[type] > 0)
        {
            best = type;
            break;
        }
    }
    player->armours_[best] = kCheatArmour;
    for (int type = 0; type < best; type++)
        player->armours_[type] = 0;
    // The total is kept separately from the single types, so it has to be worked out again after
    // they change.
    UpdateTotalArmour(player);
}

// A negative bind_key stands for every weapon. Weapons marked no_cheat_ are left out either way.
// Callers follow up with UpdateAvailableWeapons, which is not done here.
void GiveCheatWeapons(Player *player, int bind_key)
{
    for (int i = 0; i < ddf_weapons.Count(); i++)
    {
        const WeaponDefinition *weapon = ddf_weapons.At(i);
        if (!weapon->no_cheat_ && (bind_key < 0 || weapon->bind_key_ == bind_key))
            AddWeapon(player, weapon, nullptr);
    }
}

void GiveArmsAndAmmunition(Player *player)
{
    GiveCheatArmour(player);
    FillAmmunition(player);
    GiveCheatWeapons(player, -1);
    // Runs after the weapons are given, so that the clips of newly added ones are filled too.
    // Slots without a weapon have a null info and are passed over.
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        if (player->weapons_[slot].info != nullptr)
            FillWeaponClips(player, slot);
    }
    UpdateAvailableWeapons(player);
}

// ---- The first group: the first to complete stops the others for this key ------------

void ToggleGodMode(Player *player)
{
    player->cheats_ ^= kPlayerCheatGodMode;
    const bool on = (player->cheats_ & kPlayerCheatGodMode) != 0;
    // Health is restored only when the mode goes on. It is held both by the player and by the map
    // object, so the two are written together to stay equal.
    if (on && player->map_object_ != nullptr)
    {
        player->map_object_->health = player->map_object_->spawnhealth;
        player->health_ = player->map_object_->spawnhealth;
    }
    CheatMessage(on ? "GodModeOn" : "GodModeOff");
}

void GiveAllArms(Player *player)
{
    GiveArmsAndAmmunition(player);
    CheatMessage("AmmoAdded");
}

void GiveEverything(Player *player)
{
    GiveArmsAndAmmunition(player);
    player->cards_ = kAllKeyBits;
    CheatMessage("VeryHappyAmmo");
}

void GiveAllKeys(Player *player)
{
    player->cards_ = kAllKeyBits;
    CheatMessage("UnlockCheat");
}

void FillAmmunitionCheat(Player *player)
{
    FillAmmunition(player);
    CheatMessage("LoadedCheat");
}

void TakeAllWeapons(Player *player)
{
    // Goes through all defined weapons without asking which are held, and no_cheat_ plays no part
    // in taking them away.
    for (int i = 0; i < ddf_weapons.Count(); i++)
        RemoveWeapon(player, ddf_weapons.At(i));
    // Hands back what the player's thing definition grants at the start, so the player is not left
    // with less than a fresh spawn. It needs the map object for that definition.
    if (player->map_object_ != nullptr)
        GiveInitialBenefits(player, player->map_object_->info_);
    // The slot that was ready may have lost its weapon, so the selection is cleared before a new
    // one is chosen from what is left.
    player->ready_weapon_ = KWeaponSelectionNone;
    ChooseBestWeapon(player, -100, kAnyAmmoType, false);
    CheatMessage("StuffRemoval");
}

void KillSelf(Player *player)
{
    // The player's object is given as its own killer. Without an object, only the player's health
    // is set to 0.
    if (player->map_object_ != nullptr)
        InstantKillMapObject(player->map_object_, player->map_object_, nullptr);
    player->health_ = 0;
    CheatMessage("SuicideCheat");
}

void KillAllMonsters(Player *)
{
    // Gathered first: a death may add objects (drops) to the list while it is walked.
    std::vector<MapObject *> monsters;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // Objects already removed or dead are left out, so the number in the message covers only
        // monsters that were alive when the cheat was typed.
        if (!mo->IsRemoved() && (mo->extendedflags & kExtendedFlagMonster) && mo->health > 0)
            monsters.push_back(mo);
    }
    for (MapObject *mo : monsters)
        InstantKillMapObject(mo, nullptr, nullptr);
    ConsoleMessage(2, "%d %s", static_cast<int>(monsters.size()),
                   ddf_languages.GetText("MonstersKilled"));
}

void ToggleNoClipping(Player *player)
{
    player->cheats_ ^= kPlayerCheatNoClip;
    // The message names the state of the cheat, not of the clipping: "ClipOn" appears when the
    // player can pass through walls.
    CheatMessage((player->cheats_ & kPlayerCheatNoClip) ? "ClipOn" : "ClipOff");
}

void ToggleHallOfMirrors(Player *)
{
    debug_hall_of_mirrors.SetInt(debug_hall_of_mirrors.value_ == 0 ? 1 : 0);
    CheatMessage(debug_hall_of_mirrors.value_ != 0 ? "HomDetectOn" : "HomDetectOff");
}

// ---- The fourth group: tried in order until one completes ------------------------------

void AskForLevel(Player *)
{
    // Returns at once; the level changes only when the prompt calls ChangeLevelByName with the
    // typed text.
    ShowMenuTextInput(ddf_languages.GetText("LevelQ"), ChangeLevelByName);
}

void AskForMusic(Player *)
{
    ShowMenuTextInput(ddf_languages.GetText("MusicQ"), ChangeMusicFromCheat);
}

void ToggleFlippedLevels(Player *)
{
    fliplevels.SetInt(fliplevels.value_ != 0 ? 0 : 1);
}

void ToggleFrameInfo(Player *)
{
    debug_fps.SetInt(debug_fps.value_ == 0 ? 1 : 0);
    // Copies the new state instead of switching it separately, so the two always end up alike.
    // With the rate off and the position already on, the first use leaves both on and the second
    // turns both off.
    debug_position.SetInt(debug_fps.value_);
}

// One word and its effect. The sequence is empty in the tables below and is filled by
// LoadCheatSequences from the text under language_key.
struct Cheat
{
    const char *language_key;
    void (*apply)(Player *player);
    CheatSequence sequence;
};

// clang-format off
Cheat first_group[] = {
    {"velkt",      ToggleGodMode,       {}},
    {"zetl",       GiveAllArms,         {}},
    {"wumpo",      GiveEverything,      {}},
    {"quantrel",   GiveAllKeys,         {}},
    {"merskilo",   FillAmmunitionCheat, {}},
    {"pondruvex",  TakeAllWeapons,      {}},
    {"hevrotask",  KillSelf,            {}},
    {"bormidefs",  KillAllMonsters,     {}},
    {"karnouvelf", ToggleNoClipping,    {}},
    {"jomtra",     ToggleNoClipping,    {}},
    {"pusvi",      ToggleHallOfMirrors, {}},
};
// clang-format on

Cheat fourth_group[] = {
    {"fusnop", AskForLevel, {}},
    {"qorbe", AskForMusic, {}},
    {"vostra", ToggleFlippedLevels, {}},
    {"zamplu", ToggleFrameInfo, {}},
};

// Index 0 belongs to "grenafol1", so the index is the power's number. In weapon_sequences index 0
// belongs to "tasnor0", so there the index is the number in the key.
CheatSequence power_sequences[kTotalPowerCheats];
CheatSequence weapon_sequences[kTotalWeaponCheats];
CheatSequence chainsaw_sequence;  // "wolvanterk"
CheatSequence position_sequence;  // "tekrula"

std::string NumberedKey(const char *stem, int number)
{
    return std::string(stem) + std::to_string(number);
}

// Runs the first of the group's sequences to complete on the key; the rest of the group is
// not advanced by it.
void AdvanceGroupUntilOneCompletes(Cheat *group, int count, int key, Player *player)
{
    for (int i = 0; i < count; i++)
    {
        // The call moves the word's progress on as well as testing it, so the entries before the
        // completed one have taken this key into account.
        if (AdvanceCheatSequence(&group[i].sequence, key))
        {
            group[i].apply(player);
            return;
        }
    }
}

void SwitchPower(Player *player, int power)
{
    // Any time left counts as on and is cut to 0; otherwise the power gets its full 2100 tics.
    player->powers_[power] = player->powers_[power] == 0 ? kPowerSwitchTics : 0;
    if (power == kPowerTypeBerserk)
        player->keep_powers_ |= kBerserkKeepBit;
    CheatMessage("BeholdUsed");
}

void AdvancePowersAndWeapons(int key, Player *player)
{
    // There is no early exit in either loop, so every word sees every key and several may complete
    // on the same one.
    for (int i = 0; i < kTotalPowerCheats; i++)
    {
        if (AdvanceCheatSequence(&power_sequences[i], key))
            SwitchPower(player, i);
    }
    // The sequence for N gives the weapons of key N - 1; the one for 0 is read, not matched.
    for (int n = 1; n < kTotalWeaponCheats; n++)
    {
        if (AdvanceCheatSequence(&weapon_sequences[n], key))
        {
            // Sequence 1 gives the weapons on key 0, and sequence 10 those on key 9.
            GiveCheatWeapons(player, n - 1);
            UpdateAvailableWeapons(player);
        }
    }
}

void AdvanceChainsawOrPosition(int key, Player *player)
{
    if (AdvanceCheatSequence(&chainsaw_sequence, key))
    {
        const WeaponDefinition *chainsaw = ddf_weapons.FindByName("CHAINSAW");
        if (chainsaw != nullptr)
        {
            AddWeapon(player, chainsaw, nullptr);
            // Only a single tic of invulnerability, not the minute that SwitchPower gives.
            player->powers_[kPowerTypeInvulnerable] = 1;
            CheatMessage("CHOPPERSNote");
        }
        // The key that completes the chainsaw word is not passed to the position word, even when
        // no such weapon is defined.
        return;
    }
    if (AdvanceCheatSequence(&position_sequence, key))
        debug_position.SetInt(debug_position.value_ > 0 ? 0 : 1);
}
}  // namespace

// Takes one key and returns true when it completes the word. The position is the index of the next
// character expected. A wrong key sets it back to 0 and is not tried again as a first character:
// for the word "ab", typing a, a, b does not complete, because the second a resets the word and b
// then fails against a.
bool AdvanceCheatSequence(CheatSequence *sequence, int key)
{
    const std::string &text = sequence->sequence;
    // An empty word never completes, which also covers the time before LoadCheatSequences has run.
    if (text.empty())
        return false;
    int position = sequence->position < 0 ? 0 : sequence->position;
    if (static_cast<char>(key) == text[position])
        position++;
    else
        position = 0;
    if (position >= static_cast<int>(text.size()))
    {
        // Marks the word as completed; the next key reads -1 as 0 and starts the word afresh.
        sequence->position = -1;
        return true;
    }
    sequence->position = position;
    return false;
}

// Replaces every sequence with a newly built one, so progress on a half-typed word is not carried
// over. It has to run again for a change of language to reach the cheats.
void LoadCheatSequences()
{
    for (Cheat &cheat : first_group)
        cheat.sequence = CheatSequence(ddf_languages.GetText(cheat.language_key));
    for (Cheat &cheat : fourth_group)
        cheat.sequence = CheatSequence(ddf_languages.GetText(cheat.language_key));
    for (int i = 0; i < kTotalPowerCheats; i++)
        power_sequences[i] =
            CheatSequence(ddf_languages.GetText(NumberedKey("grenafol", i + 1).c_str()));
    for (int i = 0; i < kTotalWeaponCheats; i++)
        weapon_sequences[i] =
            CheatSequence(ddf_languages.GetText(NumberedKey("tasnor", i).c_str()));
    chainsaw_sequence = CheatSequence(ddf_languages.GetText("wolvanterk"));
    position_sequence = CheatSequence(ddf_languages.GetText("tekrula"));
}

// Searches the tables in the order in which LoadCheatSequences fills them, by exact language key.
// The result points at the live sequence, whose position moves as keys are typed; an unknown key
// gives null.
const CheatSequence *FindCheatSequence(const char *language_key)
{
    const std::string key = language_key;
    for (const Cheat &cheat : first_group)
        if (key == cheat.language_key)
            return &cheat.sequence;
    for (const Cheat &cheat : fourth_group)
        if (key == cheat.language_key)
            return &cheat.sequence;
    for (int i = 0; i < kTotalPowerCheats; i++)
        if (key == NumberedKey("grenafol", i + 1))
            return &power_sequences[i];
    for (int i = 0; i < kTotalWeaponCheats; i++)
        if (key == NumberedKey("tasnor", i))
            return &weapon_sequences[i];
    if (key == "wolvanterk")
        return &chainsaw_sequence;
    if (key == "tekrula")
        return &position_sequence;
    return nullptr;
}

namespace
{
bool CheckCheatKeysRoutine(const InputEvent &event)
{
    // Cheats need a key press, not a release, the level's permission and a game that is not a
    // deathmatch. Keys are also ignored while a script menu is up, so choices made there do not
    // count towards a word.
    if (rts_menu_active || event.type != kInputEventKeyDown || !level_game_flags.cheats_ ||
        deathmatch != 0)
        return false;
    if (console_player < 0 || players[console_player] == nullptr)
        return false;
    Player *player = players[console_player];
    const int key = event.data1;
    // A cheat completed here stops only the rest of its own group; the groups below still receive
    // the same key.
    AdvanceGroupUntilOneCompletes(first_group, static_cast<int>(std::size(first_group)), key,
                                  player);
    AdvancePowersAndWeapons(key, player);
    AdvanceChainsawOrPosition(key, player);
    AdvanceGroupUntilOneCompletes(fourth_group, static_cast<int>(std::size(fourth_group)), key,
                                  player);
    // The answer is false even after a completed cheat, so the caller is never told that the key
    // was used up.
    return false;
}
}  // namespace

void ChangeLevelByName(const char *name)
{
    // An empty answer to the prompt changes nothing and shows no message.
    if (name == nullptr || name[0] == 0)
        return;
    NewGameParameters params;
    // The new game takes over the running one's skill, mode and, further down, number of bots, so
    // that only the map differs.
    params.skill_ = game_skill;
    params.deathmatch_ = deathmatch;
    params.map_ = FindMap(name);
    if (params.map_ == nullptr)
    {
        ConsoleMessage(2, "%s", ddf_languages.GetText("ImpossibleChange"));
        return;
    }
    KRI_ASSERT(MapExists(params.map_));
    KRI_ASSERT(params.map_->episode_);
    // The autopilot keeps its runs repeatable; otherwise the seed is the clock's.
    params.random_seed_ = ChooseNewGameSeed(static_cast<int64_t>(GetClockSeed()));
    params.SetLocalPlayerAndBots(total_bots);
    params.level_skip_ = true;
    DeferredNewGame(params);
    ConsoleMessage(2, "%s", ddf_languages.GetText("LevelChange"));
}

void ChangeMusicFromCheat(const char *text)
{
    if (text == nullptr || text[0] == 0)
        return;
    // Reads the leading digits only, so "12abc" gives 12. Text without a number gives 0, which is
    // ignored, and so 0 itself cannot be chosen.
    const int number = static_cast<int>(std::strtol(text, nullptr, 10));
    if (number == 0)
        return;
    ChangeMusic(number, true);
    CheatMessage("MusChange");
}

void BindCheatSeams()
{
    // The routine is local to this file, so this pointer is how the input code gets to it.
    screen_seams.check_cheat_keys = CheckCheatKeysRoutine;
}
