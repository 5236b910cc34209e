// The RTS actions on map objects, players and weapons.

#include "morv/rts/rts_thing_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "ddf/command_table.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/flow/player_starts.h"
#include "morv/level/player_start_lists.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/benefits.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/player.h"
#include "morv/rules/player_think.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/light_shader_interface.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/teleport_and_fit.h"

namespace
{
// Carries out script actions on the live game: each routine casts the untyped parameter record to
// its own type, so a state must pair an action with the matching record. Area actions pick their
// targets through RtsThingInTriggerArea with the trigger's script, while the weapon actions and
// the teleport go to the console player and ignore the trigger. Names and numbers are looked up in
// the definition tables when the action runs, and a failed lookup is fatal, a warning or silently
// skipped depending on the action. Waiting for deaths leaves its result in the trigger's wud_tag
// and wud_count and in marks on the objects.
constexpr uint32_t kExtendedFlagNeverTargeted = 0x00000200;
constexpr float kTeleportFlashDistance = 20.0f;
constexpr int kTeleportReactionTics = 30;

// Calls the action for every player whose body is inside the trigger's area.
template <typename Action>
void ForEachPlayerInArea(const rad_trigger_t *trigger, Action action)
{
    // The table can hold null slots, and a player may have no body; both are passed over, so the
    // action can use map_object_ without a check.
    for (Player *player : players)
    {
        if (player == nullptr || player->map_object_ == nullptr)
            continue;
        if (RtsThingInTriggerArea(player->map_object_, trigger->info))
            action(player);
    }
}

// An object can be flagged as removed while a pointer to it is still held, so health alone does
// not decide.
bool IsLive(const MapObject *mo)
{
    return !mo->IsRemoved() && mo->health > 0;
}

// The candidates of DAMAGE_MONSTERS and THING_EVENT: every object, or those of the tag. The
// list is taken first, since the action may remove or spawn objects.
std::vector<MapObject *> Candidates(int tag)
{
    // Tag 0 means no tag filter, so objects that carry no tag can be found only by asking for
    // everything. A nonzero tag with no entry gives an empty list and the caller's loop does
    // nothing.
    std::vector<MapObject *> list;
    if (tag == 0)
    {
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            list.push_back(mo);
        return list;
    }
    const auto range = map_objects_by_tag.equal_range(tag);
    for (auto entry = range.first; entry != range.second; ++entry)
        list.push_back(entry->second);
    return list;
}

// The type filter: a definition, or null for any type.
const MapObjectDefinition *ThingFilter(const char *name, int type, const char *unknown_name,
                                       const char *unknown_type)
{
    // The name wins over the number. With unknown_name null an unknown name returns null, just as
    // "any type" does, so such a caller has to tell the two apart itself. An unknown number is
    // fatal in both cases, and a number of 0 or less with no name means any type.
    if (name != nullptr)
    {
        const MapObjectDefinition *definition =
            mapobject_definitions.FindByName(name, unknown_name != nullptr);
        if (definition == nullptr && unknown_name != nullptr)
            ExitWithError(unknown_name, name);
        return definition;
    }
    if (type > 0)
    {
        const MapObjectDefinition *definition = mapobject_definitions.FindByNumber(type);
        if (definition == nullptr)
            ExitWithError(unknown_type, type);
        return definition;
    }
    return nullptr;
}

// Null when there is no console player or that player has no body; damage dealt in that case
// simply has no source.
MapObject *ConsoleBody()
{
    if (console_player < 0 || players[console_player] == nullptr)
        return nullptr;
    return players[console_player]->map_object_;
}

Player *ConsolePlayer()
{
    return console_player >= 0 ? players[console_player] : nullptr;
}

BAMAngle SlopeToAngle(float slope)
{
    constexpr double kTwoPi = 6.283185307179586;
    double angle = std::atan(slope);
    // atan gives -pi/2 to pi/2, so downward slopes are moved up by a full turn to keep the angle
    // from being negative. Slope 1 gives 536870912, an eighth of a turn; slope -1 gives
    // 3758096384, seven eighths.
    if (angle < 0)
        angle += kTwoPi;
    // Goes through int64_t because a tiny negative slope can round up to a full turn, 4294967296,
    // one more than 32 bits hold.
    return static_cast<BAMAngle>(static_cast<int64_t>(angle * (4294967296.0 / kTwoPi)));
}

const MapObjectDefinition *ReplacedThing(const char *name, int type, const char *name_text,
                                         const char *type_text)
{
    // Here the number wins over the name, the reverse of ThingFilter, and 0 counts as a number. A
    // record that means a name must therefore carry a negative type.
    const MapObjectDefinition *definition =
        type >= 0 ? mapobject_definitions.FindByNumber(type)
                  : mapobject_definitions.FindByName(name, true);
    if (definition == nullptr)
    {
        if (type >= 0)
            ExitWithError(type_text, type);
        ExitWithError(name_text, name != nullptr ? name : "");
    }
    return definition;
}

// Callers use the result without a null check, relying on the error exit for an unknown name.
const WeaponDefinition *WeaponOrFail(const char *name, const char *message)
{
    const WeaponDefinition *weapon = ddf_weapons.FindByName(name);
    if (weapon == nullptr)
        ExitWithError(message, name);
    return weapon;
}
}  // namespace

void RtsActionSpawnThing(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const SpawnThingParameters &spawn = *static_cast<SpawnThingParameters *>(parameters);
    const MapObjectDefinition *definition =
        spawn.thing_name != nullptr ? mapobject_definitions.FindByName(spawn.thing_name)
                                    : mapobject_definitions.FindByNumber(spawn.thing_type);
    // An unknown type costs only this one spawn: the warning is printed and the script goes on,
    // unlike the fatal lookups of REPLACE_THING.
    if (definition == nullptr)
    {
        if (spawn.thing_name != nullptr)
            PrintWarning("Unknown thing type: %s in RTS trigger.\n", spawn.thing_name);
        else
            PrintWarning("Unknown thing type: %d in RTS trigger.\n", spawn.thing_type);
        return;
    }
    // The three tests that follow drop the spawn without a message, since the thing is merely not
    // wanted under the current game settings. They come before anything is created, so nothing has
    // to be undone.
    if (!CheckWhenAppear(static_cast<int32_t>(spawn.appear)))
        return;
    if (level_game_flags.no_monsters_ && (definition->extended_flags_ & kExtendedFlagMonster))
        return;
    if (!level_game_flags.extras_ && (definition->extended_flags_ & kExtendedFlagExtra))
        return;
    if (spawn.spawn_effect && definition->respawn_effect_ != nullptr)
        SpawnMapObject(spawn.x, spawn.y, spawn.z, definition->respawn_effect_, 0);

    MapObject *mo = SpawnMapObject(spawn.x, spawn.y, spawn.z, definition, spawn.tag);
    if (mo == nullptr)
        return;
    // The fit is tested on the spawned object itself, because the test needs its size and
    // position. One that does not fit is taken away again before it gets a heading, a spawn point
    // or a path.
    if (!ThingFitsAt(mo, mo->x, mo->y, mo->z))
    {
        DespawnMapObject(mo);
        return;
    }
    SetHeadingAndSpeed(mo, spawn.angle, spawn.slope, 0);
    // The spawn point is filled from the script's values, not from a map thing, so that later code
    // that reads it finds this place, angle and type. The tag and tid are read back from the
    // object.
    mo->spawnpoint.x = spawn.x;
    mo->spawnpoint.y = spawn.y;
    mo->spawnpoint.z = spawn.z;
    mo->spawnpoint.angle = spawn.angle;
    mo->spawnpoint.vertical_angle = SlopeToAngle(spawn.slope);
    mo->spawnpoint.info = definition;
    mo->spawnpoint.flags = spawn.ambush ? kMapObjectFlagAmbush : 0;
    mo->spawnpoint.tag = mo->tag;
    mo->spawnpoint.tid = mo->tid;
    if (spawn.ambush)
        mo->flags |= kMapObjectFlagAmbush;
    // Only a script with next path scripts makes the new thing a path follower; for others
    // path_trigger is left as it was.
    if (trigger->info->path_count > 0)
        mo->path_trigger = trigger->info;
}

void RtsActionDamagePlayer(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const float amount = static_cast<DamagePlayerParameters *>(parameters)->damage;
    ForEachPlayerInArea(trigger, [amount](Player *player)
                        { DamageMapObject(player->map_object_, nullptr, nullptr, amount, nullptr, false); });
}

void RtsActionHealPlayer(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const HealPlayerParameters &heal = *static_cast<HealPlayerParameters *>(parameters);
    ForEachPlayerInArea(trigger,
                        [&heal](Player *player)
                        {
                            // Someone already at or above the limit is left alone, so healing
                            // never lowers health: with limit 100 a player at 150 stays at 150,
                            // and one at 90 healed by 25 gets 100.
                            if (player->health_ >= heal.limit)
                                return;
                            player->health_ = std::min(player->health_ + heal.heal, heal.limit);
                            // Health is held by both the player and the body, and the two must
                            // stay equal.
                            player->map_object_->health = player->health_;
                        });
}

void RtsActionGiveArmour(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const GiveArmourParameters &armour = *static_cast<GiveArmourParameters *>(parameters);
    ForEachPlayerInArea(trigger,
                        [&armour](Player *player)
                        {
                            // The limit applies to the total over all armour types, though only
                            // one type is added to. With limit 100, a total of 80 and 50 to give,
                            // the room is 20 and just 20 is added.
                            const float room = armour.limit - player->total_armour_;
                            if (room <= 0)
                                return;
                            player->armours_[armour.type] += std::min(armour.armour, room);
                            // The total is kept apart from the per-type amounts, so it must be
                            // refreshed before the next limit test reads it.
                            UpdateTotalArmour(player);
                        });
}

void RtsActionBenefit(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const BenefitParameters &benefit = *static_cast<BenefitParameters *>(parameters);
    ForEachPlayerInArea(trigger, [&benefit](Player *player)
                        { ApplyBenefitList(player, nullptr, benefit.benefits, benefit.lose); });
}

void RtsActionDamageMonsters(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const DamageMonstersParameters &damage = *static_cast<DamageMonstersParameters *>(parameters);
    const MapObjectDefinition *filter = ThingFilter(
        damage.thing_name, damage.thing_type, nullptr, "RTS DAMAGE_MONSTERS: Unknown thing type %d.\n");
    // A null filter would otherwise mean any monster, and a misspelt name would then hurt all of
    // them in the area.
    if (damage.thing_name != nullptr && filter == nullptr)
        return;
    MapObject *source = ConsoleBody();
    for (MapObject *mo : Candidates(damage.thing_tag))
    {
        // Tested at each step and not when the list was made, because damage to an earlier entry
        // may have killed or removed this one.
        if (!IsLive(mo) || (filter != nullptr && mo->info_ != filter))
            continue;
        if ((mo->extendedflags & kExtendedFlagMonster) == 0)
            continue;
        if (!RtsThingInTriggerArea(mo, trigger->info))
            continue;
        DamageMapObject(mo, nullptr, source, damage.damage, nullptr, false);
    }
}

void RtsActionThingEvent(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const ThingEventParameters &event = *static_cast<ThingEventParameters *>(parameters);
    const MapObjectDefinition *filter =
        ThingFilter(event.thing_name, event.thing_type, "RTS THING_EVENT: Unknown thing name '%s'.\n",
                    "RTS THING_EVENT: Unknown thing type %d.\n");
    for (MapObject *mo : Candidates(event.thing_tag))
    {
        if (!IsLive(mo) || (filter != nullptr && mo->info_ != filter))
            continue;
        if (!RtsThingInTriggerArea(mo, trigger->info))
            continue;
        // State 0 stands for "no such label"; things without the label are skipped, so one event
        // can be sent to a mixed crowd.
        const int state = LookupStateByLabel(mo, event.label);
        if (state == 0)
            continue;
        // Added in 64 bits so that a huge offset cannot overflow before the range test. The
        // message adds 1 because scripts count from 1: label state 120 with offset 2 aims at state
        // 122 and is reported as label:3.
        const int64_t target = static_cast<int64_t>(state) + event.offset;
        if (target >= ddf_state_count)
        {
            PrintWarning("RTS THING_EVENT: state '%s:%d' of [%s] is past the state table.\n",
                         event.label, event.offset + 1, mo->info_->name_.c_str());
            continue;
        }
        ScheduleState(mo, static_cast<int>(target), 0);
    }
}

void RtsReplaceThingType(MapObject *mo, const MapObjectDefinition *info)
{
    // Taken out of the position links before the radius changes, as the links were made with the
    // old size; SetThingPosition links it again once the new size is in place.
    ClearThingPosition(mo);
    mo->info_ = info;
    SetThingRadius(mo, info->radius_);
    mo->height = info->height_;
    // A negative fast_speed_ means the type has no fast speed, and the normal one is used even in
    // fast monster games.
    mo->speed = (level_game_flags.fast_monsters_ && info->fast_speed_ >= 0)
                    ? static_cast<float>(info->fast_speed_)
                    : info->speed_;
    mo->health = mo->spawnhealth;
    // The ambush bit belongs to the placed object and not to its type, so it alone is carried
    // over; the other flags come from the new definition.
    mo->flags = info->flags_ | (mo->flags & kMapObjectFlagAmbush);
    mo->extendedflags = info->extended_flags_;
    mo->hyperflags = info->hyper_flags_;
    mo->vis_target = info->translucency_;
    mo->painchance = info->pain_chance_;
    mo->scale = info->sprite_scale_;
    mo->aspect = info->sprite_aspect_;
    mo->model_skin = info->model_skin_;
    mo->model_scale = info->model_scale_;
    mo->model_aspect = info->model_aspect_;
    // The attack in hand belonged to the old type.
    mo->currentattack = nullptr;
    if (info->dlight_.type_ != kDynamicLightTypeNone)
    {
        mo->dynamic_light_.dlight_qty = info->dlight_.radius_;
        mo->dynamic_light_.dlight_color = info->dlight_.colour_;
        // The renderer makes a fresh shader for the new light; the old one is ours to free.
        delete mo->dynamic_light_.shader;
        mo->dynamic_light_.shader = nullptr;
    }
    SetThingPosition(mo);
    // Looked up in the new type's own state group. The old type's current state would otherwise go
    // on running on the new thing.
    const int idle = DDFStateIndexForLabel(info->state_grp_, "IDLE", true);
    if (idle == 0)
        ExitWithError("RTS REPLACE_THING: frame '%s' in [%s] not found!\n", "IDLE",
                      info->name_.c_str());
    ScheduleState(mo, idle, 0);
}

void RtsActionReplaceThing(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const ReplaceThingParameters &replace = *static_cast<ReplaceThingParameters *>(parameters);
    // Both types are resolved before the walk, so a bad name is fatal even when no object in the
    // area would be replaced.
    const MapObjectDefinition *old_type =
        ReplacedThing(replace.old_thing_name, replace.old_thing_type,
                      "RTS: No such old thing '%s' for REPLACE_THING.\n",
                      "RTS: No such old thing %d for REPLACE_THING.\n");
    const MapObjectDefinition *new_type =
        ReplacedThing(replace.new_thing_name, replace.new_thing_type,
                      "RTS: No such new thing '%s' for REPLACE_THING.\n",
                      "RTS: No such new thing %d for REPLACE_THING.\n");
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || mo->info_ != old_type)
            continue;
        if (RtsThingInTriggerArea(mo, trigger->info))
            RtsReplaceThingType(mo, new_type);
    }
}

void RtsActionWaitUntilDead(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const WaitUntilDeadParameters &wait = *static_cast<WaitUntilDeadParameters *>(parameters);
    // Starts the count afresh, so running the state again does not add to an earlier total.
    trigger->wud_tag = wait.tag;
    trigger->wud_count = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!IsLive(mo) || mo->info_ == nullptr)
            continue;
        if (!RtsThingInTriggerArea(mo, trigger->info))
            continue;
        bool matches = false;
        // Unused name slots are null and skipped. The break makes an object count once even if two
        // names match it.
        for (const char *name : wait.monster_names)
            if (name != nullptr && DDFLooseCompare(mo->info_->name_.c_str(), name) == 0)
            {
                matches = true;
                break;
            }
        if (!matches)
            continue;
        mo->hyperflags |= kHyperFlagWaitUntilDead;
        // An object can be waited for by several triggers, so tags collect in a comma-separated
        // text: waiting with tag 3 and then with tag 7 leaves "3,7".
        mo->wud_tags = mo->wud_tags.empty() ? std::to_string(wait.tag)
                                            : mo->wud_tags + "," + std::to_string(wait.tag);
        trigger->wud_count++;
    }
    if (trigger->wud_count == 0)
    {
        PrintDebug("RTS: waiting forever, no %s found\n",
                   wait.monster_names[0] != nullptr ? wait.monster_names[0] : "");
        // A count of 0 would read as "all dead" and let the script go on at once. With 1 and no
        // object marked for it, this search leaves nothing whose death could bring the count down.
        trigger->wud_count = 1;
    }
}

void RtsResetMapWaitUntilDead(const char *map_name)
{
    for (RadScript *script = rts_scripts; script != nullptr; script = script->next)
    {
        if (script->map_name == nullptr || strcasecmp(script->map_name, map_name) != 0)
            continue;
        for (RadScriptState *state = script->first_state; state != nullptr; state = state->next)
        {
            // The action pointer is what identifies the record's type, which makes the cast below
            // valid.
            if (state->action != RtsActionWaitUntilDead || state->parameters == nullptr)
                continue;
            WaitUntilDeadParameters *wait = static_cast<WaitUntilDeadParameters *>(state->parameters);
            wait->tag = 0;
            // Taken by reference so that the null is written back into the record; without it a
            // later comparison or clean-up would use freed text. A second reset finds nulls, and
            // free accepts them.
            for (char *&name : wait->monster_names)
            {
                std::free(name);
                name = nullptr;
            }
        }
    }
}

void RtsActionTeleportToStart(rad_trigger_t *, RtsParameters *)
{
    Player *player = ConsolePlayer();
    if (player == nullptr || player->map_object_ == nullptr)
        return;
    const spawnpoint_t *start = FindCoopPlayerStart(1);
    if (start == nullptr)
        return;
    MapObject *body = player->map_object_;
    // Momentum is cleared so that the player does not arrive still sliding from the old place.
    body->mom[0] = body->mom[1] = body->mom[2] = 0;
    player->actual_speed_ = 0;
    body->angle = start->angle;
    body->reactiontime = kTeleportReactionTics;

    const MapObjectDefinition *flash = mapobject_definitions.FindByName("TELEPORT_FLASH");
    if (flash != nullptr)
    {
        // Turns the binary angle, 2^32 to a full turn, into radians. A start at (100, 200) facing
        // a quarter turn puts the flash at (100, 220), 20 units in front of the arriving player.
        const double turn = start->angle * (6.283185307179586 / 4294967296.0);
        MapObject *effect =
            SpawnMapObject(start->x + kTeleportFlashDistance * std::cos(turn),
                           start->y + kTeleportFlashDistance * std::sin(turn), start->z, flash, 0);
        if (effect != nullptr)
        {
            effect->extendedflags |= kExtendedFlagNeverTargeted;
            if (flash->chase_state_ != 0)
                ScheduleState(effect, flash->chase_state_, 0);
        }
    }
    // The early returns above leave the body untouched; a missing flash definition or a failed
    // flash spawn does not stop the move.
    TeleportThingTo(body, start->x, start->y, start->z);
}

void RtsActionSwitchWeapon(rad_trigger_t *, RtsParameters *parameters)
{
    const SwitchWeaponParameters &weapon = *static_cast<SwitchWeaponParameters *>(parameters);
    // An unknown weapon name is ignored here, while the two weapon actions below stop the game for
    // one.
    const WeaponDefinition *definition = ddf_weapons.FindByName(weapon.weapon_name);
    Player *player = ConsolePlayer();
    if (definition != nullptr && player != nullptr)
        SwitchToWeapon(player, definition);
}

void RtsActionReplaceWeapon(rad_trigger_t *, RtsParameters *parameters)
{
    const ReplaceWeaponParameters &replace = *static_cast<ReplaceWeaponParameters *>(parameters);
    const char *kMissing = "RTS: No such weapon `%s' for REPLACE_WEAPON.\n";
    // Both names are checked before the player is, so a bad script fails even with no console
    // player.
    const WeaponDefinition *old_weapon = WeaponOrFail(replace.old_weapon, kMissing);
    const WeaponDefinition *new_weapon = WeaponOrFail(replace.new_weapon, kMissing);
    Player *player = ConsolePlayer();
    if (player == nullptr)
        return;
    // Slots are matched by definition alone, without looking at owned, so a weapon the player has
    // yet to pick up is replaced too.
    for (playerweapon_t &slot : player->weapons_)
        if (slot.info == old_weapon)
            slot.info = new_weapon;
    // ready_weapon_ can be out of range when no weapon is up, so it is tested before it indexes
    // the slots. The sprite is restarted only if the weapon in hand is now the new one, since its
    // old states belong to the replaced definition.
    const int ready = player->ready_weapon_;
    if (ready < 0 || ready >= kMaximumWeapons || player->weapons_[ready].info != new_weapon)
        return;
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, new_weapon->ready_state_);
    ClampWeaponClips(player, ready);
    UpdateAvailableWeapons(player);
}

void RtsActionWeaponEvent(rad_trigger_t *, RtsParameters *parameters)
{
    const WeaponEventParameters &event = *static_cast<WeaponEventParameters *>(parameters);
    const WeaponDefinition *weapon =
        WeaponOrFail(event.weapon_name, "RTS WEAPON_EVENT: Unknown weapon name '%s'.\n");
    Player *player = ConsolePlayer();
    if (player == nullptr)
        return;
    // The first owned slot with the weapon is used; a player who does not own it is left alone,
    // and the label is then not even looked up.
    int slot = -1;
    for (int i = 0; i < kMaximumWeapons; i++)
        if (player->weapons_[i].owned && player->weapons_[i].info == weapon)
        {
            slot = i;
            break;
        }
    if (slot < 0)
        return;
    // The weapon is made the ready one directly, without the usual switch, because the state set
    // below belongs to it and would not fit another weapon's sprite.
    player->ready_weapon_ = slot;
    const int state = DDFStateIndexForLabel(weapon->state_grp_, event.label, true);
    if (state == 0)
        ExitWithError("RTS WEAPON_EVENT: frame '%s' in [%s] not found!\n", event.label,
                      event.weapon_name);
    // The same 64-bit sum and upper bound as in THING_EVENT; a target past the table leaves the
    // sprite's state as it was.
    const int64_t target = static_cast<int64_t>(state) + event.offset;
    if (target >= ddf_state_count)
    {
        PrintWarning("RTS WEAPON_EVENT: state '%s:%d' of [%s] is past the state table.\n",
                     event.label, event.offset + 1, weapon->name_.c_str());
        return;
    }
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, static_cast<int>(target));
}
