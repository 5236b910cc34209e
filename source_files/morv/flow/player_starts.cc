// The start lists, the spawning of players, dolls and dogs, and the condition evaluator.

#include "morv/flow/player_starts.h"

#include <cmath>

#include "ddf/benefits_and_conditions.h"
#include "ddf/language.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/core/screen_seams.h"
#include "morv/flow/game_flow.h"
#include "morv/level/player_start_lists.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/rules/player.h"
#include "morv/rules/player_think.h"
#include "morv/rules/thing_actions.h"  // the fuzzy, crouching and side-immune bits
#include "morv/rules/weapon_states.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

// How many slots after the first may be filled by a dog: with 2, SpawnDog serves slots 1 and 2,
// provided they hold no player.
ConsoleVariable dogs("dogs", "0", kConsoleVariableFlagArchive);

namespace
{
// A lone player does not count as cooperative, so the side changes made for teammates below are
// left out then.
bool IsCoopGame()
{
    return deathmatch == 0 && total_players >= 2;
}

// Tries the starts at (first + i) % count in turn; true once one takes the player.
bool SpawnAtFirstFreeStart(Player *player, const std::vector<spawnpoint_t> &starts, int first)
{
    const int count = static_cast<int>(starts.size());
    // An empty list skips the loop, so the remainder is not taken by zero. With 6 starts and first
    // at 200, the order is 2, 3, 4, 5, 0, 1.
    for (int i = 0; i < count; i++)
    {
        if (SpawnPlayerAtStart(player, &starts[(first + i) % count]))
            return true;
    }
    return false;
}

// The body keeps its link to the player: a hub level's old avatar still names its player
// until RemoveOldAvatars has moved every link to the new body.
void UnlinkPlayerObject(Player *player)
{
    player->map_object_ = nullptr;
}
}  // namespace

void SetConsolePlayer(int slot)
{
    console_player = slot;
    KRI_ASSERT(players[console_player]);
    // The flag is cleared on every player before it is set on one, so a single player carries it
    // however often the console player changes.
    for (Player *player : players)
    {
        if (player != nullptr)
            player->player_flags_ &= ~kPlayerFlagConsole;
    }
    players[slot]->player_flags_ |= kPlayerFlagConsole;
    // Checked on each call, so the bot stays in control when the console player moves to another
    // slot.
    if (FindArgument("testbot") > 0)
    {
        // The console player plays as a bot; a record it has already is kept.
        if (players[slot]->build_command_ != BuildBotTicCommand)
            CreateBot(players[slot], false);
    }
    else
    {
        players[slot]->build_command_ = LocalTicCommandBuilder;
        players[slot]->build_data_ = nullptr;
    }
}

// Changes only whose view is shown; the console player and the source of the commands stay as they
// are.
void SetDisplayPlayer(int slot)
{
    display_player = slot;
    KRI_ASSERT(players[display_player]);
    for (Player *player : players)
    {
        if (player != nullptr)
            player->player_flags_ &= ~kPlayerFlagDisplay;
    }
    players[slot]->player_flags_ |= kPlayerFlagDisplay;
}

void CycleDisplayPlayer()
{
    // The last step comes back to the slot already shown, so a lone player keeps the view. With no
    // player at all nothing changes.
    for (int step = 1; step <= kMaximumPlayers; step++)
    {
        const int slot = (display_player + step) % kMaximumPlayers;
        if (players[slot] != nullptr)
        {
            SetDisplayPlayer(slot);
            return;
        }
    }
}

// Puts the player into the level at the given point without testing whether it is occupied;
// SpawnPlayerAtStart makes that test first. The new body replaces the one in map_object_, and the
// old body is not removed here.
MapObject *P_SpawnPlayer(Player *p, const spawnpoint_t *point, bool is_hub)
{
    const MapObjectDefinition *info = point->info;
    if (info == nullptr)
        ExitWithError("P_SpawnPlayer: No such item type!");
    PrintDebug("* P_SpawnPlayer %d @ %1.0f,%1.0f\n", info->playernum_, point->x, point->y);

    // A start whose definition carries no player number, as a shared start may, takes the
    // definition of the player instead. Slots count from 0 and definitions from 1, so slot 2 looks
    // up player 3.
    if (info->playernum_ <= 0)
        info = mapobject_definitions.FindPlayer(p->player_number_ + 1);

    // Only a reborn player is reset and given the initial benefits; one arriving alive from
    // another level keeps what they carry. This comes before the body is made, because the body
    // takes its health from the player.
    if (p->player_state_ == kPlayerStateReborn)
    {
        p->Reborn();
        GiveInitialBenefits(p, info);
    }

    // The links run both ways from here on: the body names its player and the player names the
    // body.
    MapObject *const mobj = SpawnMapObjectUntagged(info, point->x, point->y, point->z);
    mobj->angle = point->angle;
    mobj->vertangle = point->vertical_angle;
    mobj->player_ = p;
    mobj->health = p->health_;
    p->map_object_ = mobj;

    // Ends the rebirth, so a second spawn without a new death does not hand out the benefits
    // again. The fields below are held input and passing effects that must not carry over into the
    // new body.
    p->player_state_ = kPlayerStateAlive;
    p->refire_ = 0;
    p->damage_count_ = 0;
    p->bonus_count_ = 0;
    p->damage_pain_ = 0;
    p->extra_light_ = 0;
    p->effect_colourmap_ = nullptr;
    p->zoom_fov_ = 0;
    p->jump_wait_ = 0;
    for (bool &down : p->attack_down_)
        down = false;
    p->use_down_ = false;
    for (bool &down : p->action_down_)
        down = false;
    // The view height in the definition is a fraction of the body height: a height of 56 with 0.75
    // puts the eyes at 42.
    p->standard_view_height_ = mobj->height * info->view_height_;
    p->view_height_ = p->standard_view_height_;

    // Skipped only for a single player arriving through a hub outside deathmatch, whose weapon
    // sprites are then left as they were.
    if (!is_hub || deathmatch != 0 || total_players > 1)
    {
        SetupPlayerSprites(p);
        if (deathmatch > 0)
            p->cards_ = 0xFFFF;
        if (IsCoopGame())
        {
            // Cooperative players share one side. The immunity to that side is added only while
            // the level's flags leave team damage off.
            mobj->side = -1;
            if (!level_game_flags.team_damage_)
                mobj->hyperflags |= kHyperFlagSideImmune;
        }
    }

    // Runs last, when the bot's player already has its new body and cleared state.
    if (p->player_flags_ & kPlayerFlagBot)
    {
        BotPlayer *bot = static_cast<BotPlayer *>(p->build_data_);
        KRI_ASSERT(bot);
        bot->Respawn();
    }
    return mobj;
}

bool SpawnPlayerAtStart(Player *p, const spawnpoint_t *point)
{
    // The player's own body does not block, nor do players without one. Other things standing on
    // the start are not considered.
    for (const Player *other : players)
    {
        if (other == nullptr || other == p || other->map_object_ == nullptr)
            continue;
        const MapObject *const body = other->map_object_;
        // A square test on the map plane: both offsets must be below the distance to block, and
        // height is ignored. A body exactly at the distance leaves the start free.
        if (std::fabs(body->x - point->x) < kStartBlockDistance &&
            std::fabs(body->y - point->y) < kStartBlockDistance)
            return false;
    }
    P_SpawnPlayer(p, point, false);
    return true;
}

void SpawnDeathmatchPlayer(Player *p)
{
    const int slot = p->player_number_;
    // Only a warning, since players can still share the list: slot 3 with 3 starts reports that 4
    // are recommended.
    if (slot >= static_cast<int>(deathmatch_starts.size()))
        PrintWarning("Few deathmatch spots, %d recommended.\n", slot + 1);

    // One draw serves both lists, so falling back to the cooperative starts takes no second number
    // from the game's random sequence.
    const int draw = GameRandomByte();
    if (SpawnAtFirstFreeStart(p, deathmatch_starts, draw) ||
        SpawnAtFirstFreeStart(p, coop_starts, draw))
        return;

    // Reached when every start of both lists is blocked or both are empty. The end of the game is
    // only requested here, and the player gets no new body.
    DeferredEndGame();
    ShowMenuMessage(ddf_languages.GetText("NoUsableDMStarts"), nullptr, false);
}

// Tries three things in turn: the player's own start, the first free start counting from the
// player's slot, and finally a random start even if it is occupied.
void SpawnCoopPlayer(Player *p)
{
    const int slot = p->player_number_;
    const spawnpoint_t *const own = FindCoopPlayerStart(slot + 1);
    if (own != nullptr && SpawnPlayerAtStart(p, own))
        return;
    // Also printed when the start exists but another player's body blocks it.
    PrintWarning("Player %d start is invalid.\n", slot + 1);

    // Without this return the random choice below would divide by zero; the player is left without
    // a new body.
    if (coop_starts.empty())
        return;
    if (SpawnAtFirstFreeStart(p, coop_starts, slot))
        return;
    // Spawns directly, past the occupancy test, because the scan above has just found every start
    // blocked.
    const int index = NonGameRandomByte() % static_cast<int>(coop_starts.size());
    P_SpawnPlayer(p, &coop_starts[index], false);
}

void SpawnHubPlayer(Player *p, int tag)
{
    // The caller must have cleared the old body link first, as SpawnInitialPlayers does.
    KRI_ASSERT(!p->map_object_);
    const int number = p->player_number_ + 1;
    // Remembers whether the tag matched at all, which tells a map without these hub starts from
    // one that merely lacks a start for this player.
    bool tag_seen = false;
    for (const spawnpoint_t &point : hub_starts)
    {
        if (point.tag != tag)
            continue;
        tag_seen = true;
        if (StartPlayerNumber(point) == number)
        {
            P_SpawnPlayer(p, &point, true);
            return;
        }
    }
    if (tag_seen)
        ExitWithError("No usable hub start for player %d (tag %d)\n", number, tag);
    ExitWithError("Missing hub starts with tag %d\n", tag);
}

void P_SpawnVoodooDoll(Player *p)
{
    const int number = p->player_number_ + 1;
    KRI_ASSERT(number > 0);
    // Goes through the whole list, as one player may have several dolls. Each names the player,
    // but the player's own map_object_ stays on the real body.
    for (const spawnpoint_t &point : voodoo_doll_starts)
    {
        if (StartPlayerNumber(point) != number)
            continue;
        PrintDebug("* P_SpawnVoodooDoll %d @ %1.0f,%1.0f\n", number, point.x, point.y);
        MapObject *const doll = SpawnMapObjectUntagged(point.info, point.x, point.y, point.z);
        doll->angle = point.angle;
        doll->vertangle = point.vertical_angle;
        doll->player_ = p;
        doll->health = p->health_;
        doll->is_voodoo = true;
        if (IsCoopGame())
            doll->side = -1;
    }
}

void SpawnPlayerForGame(Player *p)
{
    // Deathmatch comes first, so a hub tag has no effect there. A tag of 0 means no hub entry and
    // leads to the cooperative starts.
    if (deathmatch > 0)
        SpawnDeathmatchPlayer(p);
    else if (current_hub_tag > 0)
        SpawnHubPlayer(p, current_hub_tag);
    else
        SpawnCoopPlayer(p);
}

void SpawnDog(int slot)
{
    // Slot 0 gets no dog. With dogs at 2, slot 3 is turned away because 2 is below 3.
    if (slot == 0 || dogs.value_ < slot)
        return;
    const spawnpoint_t *const point = FindCoopPlayerStart(slot + 1);
    if (point == nullptr)
        return;
    const MapObjectDefinition *const dog = mapobject_definitions.FindByNumber(kDogThingNumber);
    if (dog == nullptr)
        return;
    MapObject *const mobj = SpawnMapObjectUntagged(dog, point->x, point->y, point->z);
    mobj->angle = point->angle;
    // The dog keeps a copy of the start it came from, and it joins the side that cooperative
    // players use.
    mobj->spawnpoint = *point;
    mobj->side = -1;
}

void SpawnInitialPlayers()
{
    PrintDebug("Deathmatch %d\n", deathmatch);
    for (int slot = 0; slot < kMaximumPlayers; slot++)
    {
        Player *const p = players[slot];
        if (p == nullptr)
        {
            SpawnDog(slot);
            continue;
        }
        // Clears the link before spawning, which the hub spawn asserts. The old body itself stays
        // in the level's object list until RemoveOldAvatars.
        UnlinkPlayerObject(p);
        SpawnPlayerForGame(p);
        // The dolls follow the player's spawn, so they copy the health that a rebirth may just
        // have set.
        if (deathmatch <= 0)
            P_SpawnVoodooDoll(p);
    }
    // A missing body is tolerated for other players but is fatal for the console player, whose
    // view is set up next.
    if (console_player < 0 || players[console_player] == nullptr ||
        players[console_player]->map_object_ == nullptr)
        ExitWithError("Missing player start !\n");
    SetDisplayPlayer(console_player);
}

void PlayerFinishLevel(Player *p, bool to_hub)
{
    // Travel inside a hub keeps powers, cards and the fuzzy look; an ordinary exit drops them.
    if (!to_hub)
    {
        for (float &power : p->powers_)
            power = 0;
        p->keep_powers_ = 0;
        p->cards_ = 0;
        if (p->map_object_ != nullptr)
            p->map_object_->flags &= ~kMapObjectFlagFuzzy;
    }
    // Screen effects and the attacker end with the level in both cases, so none of them reaches
    // the next one.
    p->extra_light_ = 0;
    p->effect_colourmap_ = nullptr;
    p->damage_count_ = 0;
    p->damage_pain_ = 0;
    p->bonus_count_ = 0;
    p->grin_count_ = 0;
    p->attacker_ = nullptr;
    p->damage_colour_ = kDefaultDamageColour;
    RunHudEndLevelHook();
}

void MarkOldAvatars()
{
    // Must run while the players still point at their old bodies, before SpawnInitialPlayers
    // clears those links. Bodies made later lack the mark, which is how RemoveOldAvatars tells the
    // two apart.
    for (Player *p : players)
    {
        if (p != nullptr && p->map_object_ != nullptr)
            p->map_object_->hyperflags |= kHyperFlagOldAvatar;
    }
}

namespace
{
bool IsOldAvatar(const MapObject *mo)
{
    return mo != nullptr && (mo->hyperflags & kHyperFlagOldAvatar);
}

// An old avatar still names its player, and the player already names the new body, so following
// both links leads from old to new.
MapObject *CurrentBodyOf(const MapObject *avatar)
{
    return avatar->player_ != nullptr ? avatar->player_->map_object_ : nullptr;
}
}  // namespace

// Call after the players have spawned again. The first pass moves each link from an old body to
// the new one, and only then does the second pass remove the old bodies, so no object is left
// linked to a removed one.
void RemoveOldAvatars()
{
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (IsOldAvatar(mo->target))
        {
            KRI_ASSERT(mo->target->player_);
            KRI_ASSERT(mo->target->player_->map_object_);
            AssignTarget(mo, CurrentBodyOf(mo->target));
        }
        if (IsOldAvatar(mo->source))
            AssignSource(mo, CurrentBodyOf(mo->source));
        if (IsOldAvatar(mo->spawn_source))
            AssignSpawnSource(mo, CurrentBodyOf(mo->spawn_source));
        if (IsOldAvatar(mo->supportobj))
            AssignSupport(mo, CurrentBodyOf(mo->supportobj));
    }
    for (MapObject *mo = map_object_list_head; mo != nullptr;)
    {
        // Read before the removal, so the walk does not depend on the object just despawned.
        MapObject *const next = mo->next_;
        if (!mo->IsRemoved() && IsOldAvatar(mo))
        {
            PrintDebug("Removing old avatar: %p\n", static_cast<void *>(mo));
            DespawnMapObject(mo);
        }
        mo = next;
    }
}

namespace
{
// The state conditions JUMPING .. WALKING.
bool PlayerStateHolds(const Player *p, const MapObject *mo, int type)
{
    switch (type)
    {
        case kConditionJumping:
            return p->jump_wait_ > 0;
        case kConditionCrouching:
            return (mo->extendedflags & kExtendedFlagCrouching) != 0;
        case kConditionSwimming:
            return p->swimming_;
        case kConditionAttacking:
            return p->attack_down_[0] || p->attack_down_[1] || p->attack_down_[2] ||
                   p->attack_down_[3];
        case kConditionRampaging:
            return p->rampage_tics_ >= 70;
        case kConditionUsing:
            return p->use_down_;
        case kConditionAction1:
            return p->action_down_[0];
        case kConditionAction2:
            return p->action_down_[1];
        case kConditionWalking:
            // Needs both movement and ground contact: a player moving fast through the air is not
            // walking.
            return p->actual_speed_ > 1 && mo->z <= mo->floorz;
        default:
            // A type without a case counts as holding, so only a negated check on it fails.
            return true;
    }
}

int StoreCount(const Player *p, int type, int sub)
{
    if (sub < 0 || sub >= kTotalAmmunitionTypes)
        return 0;
    if (type == kConditionAmmo)
        return p->ammo_[sub].num;
    if (type == kConditionInventory)
        return p->inventory_[sub].num;
    // CheckConditions passes just the ammo, inventory and counter types, so what remains here is a
    // counter.
    return p->counters_[sub].num;
}

bool OwnsWeapon(const Player *p, const WeaponDefinition *weapon)
{
    for (const playerweapon_t &slot : p->weapons_)
    {
        // The owned mark is tested as well, since a slot's definition alone does not prove
        // possession.
        if (slot.owned && slot.info == weapon)
            return true;
    }
    return false;
}
}  // namespace

// The conditions are joined by "and": the first that fails ends the walk with false, and an empty
// list gives true.
bool CheckConditions(const MapObject *mo, const ConditionCheck *conditions)
{
    const Player *const p = mo->player_;
    for (const ConditionCheck *c = conditions; c != nullptr; c = c->next)
    {
        // Rounds a positive amount to the nearest whole number for the integer comparisons: 49.5
        // becomes 50, while 49.4 becomes 49.
        const int amount = static_cast<int>(c->amount + 0.5f);
        const int type = c->type;
        if (type == kConditionNone || type > kConditionWalking)
            continue;
        // Health is read from the object itself, before the player is required, so it works for
        // objects without a player too.
        if (type == kConditionHealth)
        {
            if (c->exact)
                return mo->health == c->amount;
            // With an amount of 50 and health of 30 the comparison is false: a plain check fails
            // here, and a negated one passes.
            if ((mo->health >= c->amount) == c->negate)
                return false;
            continue;
        }
        if (p == nullptr)
            return false;

        bool holds = false;
        switch (type)
        {
            case kConditionArmour:
            {
                const int sub = c->sub.type;
                float value = 0;
                if (sub == kConditionAnyArmour)
                    value = p->total_armour_;
                else if (sub >= 0 && sub < kTotalArmourTypes)
                    value = p->armours_[sub];
                if (c->exact)
                    return value == amount;
                holds = value >= amount;
                break;
            }
            case kConditionKey:
                holds = (p->cards_ & c->sub.type) != 0;
                break;
            case kConditionWeapon:
                holds = OwnsWeapon(p, c->sub.weapon);
                break;
            case kConditionPowerup:
            {
                const int sub = c->sub.type;
                const float remaining = sub >= 0 && sub < kTotalPowerTypes ? p->powers_[sub] : 0;
                if (c->exact)
                    return remaining == c->amount;
                // A strict comparison, unlike the others: with an amount of 0 the power must still
                // have time left.
                holds = remaining > c->amount;
                break;
            }
            case kConditionAmmo:
            case kConditionInventory:
            case kConditionCounter:
            {
                const int count = StoreCount(p, type, c->sub.type);
                if (c->exact)
                    return amount == count;
                holds = count >= amount;
                break;
            }
            default:
                holds = PlayerStateHolds(p, mo, type);
                break;
        }
        // Fails when the outcome equals negate: a plain check that does not hold, or a negated one
        // that does.
        if (holds == c->negate)
            return false;
    }
    return true;
}
