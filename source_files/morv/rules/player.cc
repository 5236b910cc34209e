// The operations on whole player records.

#include "morv/rules/player.h"

#include <cstdio>
#include <cstring>

#include "ddf/language.h"
#include "ddf/sound.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/rules/benefits.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/player_weapons.h"

// Player slots are filled by CreatePlayer and emptied together by DestroyAllPlayers, which keep
// the player and bot counts in step with them. The equipment functions reset one record in place
// and recompute what is derived from it: the usable weapon keys from the owned slots, the armour
// total from the armour classes. Two further globals borrow pointers into the slots for the HUD
// scripts, so they are dropped before any record is deleted. The jetpack sounds are looked up once
// and kept until the records go.
const SoundEffect *jetpack_sounds[kTotalJetpackSounds] = {};

namespace
{
const char *const kJetpackSoundNames[kTotalJetpackSounds] = {"JPIDLE", "JPMOVE", "JPRISE", "JPDOWN",
                                                             "JPFLOW"};
bool jetpack_sounds_cached = false;

void NamePlayer(Player *player)
{
    char reference[32];
    std::snprintf(reference, sizeof(reference), "Player%dName", player->player_number_ + 1);
    if (ddf_languages.HasEntry(reference))
    {
        // A text too long for the name is cut by snprintf and still ends with a null.
        std::snprintf(player->player_name_, kPlayerNameLength, "%s",
                      ddf_languages.GetText(reference));
        return;
    }
    std::snprintf(player->player_name_, kPlayerNameLength, "Player%d", player->player_number_ + 1);
}

// Missing sounds stay null without an error; the definitions give an empty group for them.
void CacheJetpackSounds()
{
    if (jetpack_sounds_cached)
        return;
    for (int index = 0; index < kTotalJetpackSounds; index++)
    {
        const SoundEffect *group = ddf_sounds.FindSound(kJetpackSoundNames[index], false);
        jetpack_sounds[index] = group != nullptr && group->num > 0 ? group : nullptr;
    }
    // Set even when the lookups gave null, so missing sounds are not searched for again with each
    // new player.
    jetpack_sounds_cached = true;
}
}  // namespace

void CreatePlayer(int pnum, bool is_bot)
{
    KRI_ASSERT(0 <= pnum && pnum < kMaximumPlayers);
    // Overwriting an occupied slot would leak its record and count the player twice.
    KRI_ASSERT(players[pnum] == nullptr);

    Player *const player = new Player{};
    player->player_number_ = pnum;
    player->player_state_ = kPlayerStateDead;
    players[pnum] = player;
    total_players++;
    if (is_bot)
        total_bots++;

    // The name must be written before CreateBot runs, or it would replace the one the bot gets
    // there.
    NamePlayer(player);
    if (is_bot)
        CreateBot(player, false);
    CacheJetpackSounds();
}

void DestroyAllPlayers()
{
    // The HUD scripts' players point into these records.
    ForgetHudPlayers();
    for (Player *&player : players)
    {
        if (player != nullptr)
            DestroyBot(player);
        delete player;
        player = nullptr;
    }
    for (const SoundEffect *&sound : jetpack_sounds)
        sound = nullptr;
    // Without this the next CreatePlayer would keep the nulls written above instead of looking the
    // sounds up again.
    jetpack_sounds_cached = false;
    total_players = 0;
    total_bots = 0;
    console_player = -1;
    display_player = -1;
}

void UpdateAvailableWeapons(Player *p)
{
    // The loop below only sets keys, so a key whose last weapon is gone must be cleared here.
    for (int &available : p->available_weapons_)
        available = 0;
    for (int i = 0; i < kMaximumWeapons; i++)
    {
        if (!p->weapons_[i].owned)
            continue;
        KRI_ASSERT(p->weapons_[i].info);
        const int key = p->weapons_[i].info->bind_key_;
        if (key >= 0 && key < kTotalWeaponBindKeys)
            p->available_weapons_[key] = 1;
    }
}

void UpdateTotalArmour(Player *player)
{
    float total = 0;
    for (int index = 0; index < kTotalArmourTypes; index++)
    {
        if (player->armours_[index] <= 0)
            player->armour_types_[index] = nullptr;
        total += player->armours_[index];
    }
    // Only the total is capped: classes with 600, 500 and -1 points add up to 1099 and give 999,
    // while each class keeps its own points.
    player->total_armour_ = total > kMaximumTotalArmour ? kMaximumTotalArmour : total;
}

void GiveInitialBenefits(Player *player, const MapObjectDefinition *thing)
{
    player->ready_weapon_ = KWeaponSelectionNone;
    player->pending_weapon_ = KWeaponSelectionNoChange;
    for (int &choice : player->key_choices_)
        choice = -1;

    // Must come before the benefit list, whose gifts it would otherwise wipe out.
    player->EmptyStores();

    player->health_ = thing->spawn_health_;
    player->air_in_lungs_ = thing->lung_capacity_;
    player->underwater_ = false;
    player->airless_ = false;
    for (int index = 0; index < kTotalArmourTypes; index++)
    {
        player->armours_[index] = 0;
        player->armour_types_[index] = nullptr;
    }
    player->total_armour_ = 0;
    player->cards_ = 0;

    ApplyBenefitList(player, nullptr, thing->initial_benefits_, false);

    for (int index = 0; index < ddf_weapons.Count(); index++)
    {
        const WeaponDefinition *const weapon = ddf_weapons.At(index);
        if (weapon->autogive_)
            AddWeapon(player, weapon, nullptr);
    }
    // Comes last, when both the benefits and the free weapons have settled which slots are owned.
    UpdateAvailableWeapons(player);
}

// ---- The players of the HUD scripts ---------------------------------------------------

Player *hud_query_player = nullptr;
Player *hud_render_player = nullptr;

namespace
{
void SetHudPlayersToSlot(int slot)
{
    // An unset console_player or display_player is -1 and gives null here, as an empty slot does.
    Player *const shown = slot >= 0 && slot < kMaximumPlayers ? players[slot] : nullptr;
    hud_query_player = shown;
    hud_render_player = shown;
}
}  // namespace

void SetHudPlayersToDisplayPlayer()
{
    SetHudPlayersToSlot(display_player);
}

void SetHudPlayersToConsolePlayer()
{
    SetHudPlayersToSlot(console_player);
}

void ForgetHudPlayers()
{
    hud_query_player = nullptr;
    hud_render_player = nullptr;
}
