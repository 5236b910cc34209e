// Live trigger scripts: spawning, the per-tic runner, tags, paths and WAIT_UNTIL_DEAD.

#include "morv/rts/rts_triggers.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "ddf/command_table.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/random.h"
#include "morv/core/tic_command.h"
#include "morv/flow/player_starts.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_tips.h"
#include "morv/rts/rts_trigger_schedule.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"
#include "morv/world/sound_effects.h"

namespace
{
// The sector of the subsector the object stands in, or null.
const sector_t *ObjectSector(const MapObject *mo)
{
    return mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
}

// The middle-height test of an area with a z half size.
bool MiddleHeightIsClose(const MapObject *mo, const RadScript *script)
{
    // A negative half_z means the script sets no height limit, so every object passes.
    if (script->half_z < 0)
        return true;
    // Half the body's height widens the limit, so the test is whether the body and the height band
    // overlap or just touch. For example, z 64 with half_z 16 and a body 56 tall at z 0 gives |64
    // - 28| = 36, within 16 + 28 = 44, and passes.
    const float half_height = mo->height / 2;
    return std::fabs(script->z - (mo->z + half_height)) <= script->half_z + half_height;
}

bool SectorTagMatches(const MapObject *mo, const RadScript *script)
{
    const sector_t *sector = ObjectSector(mo);
    // An object without a subsector has no sector and so matches no tag.
    return sector != nullptr && sector->tag == script->sector_tag;
}

// Shared by the tests of a whole pass, so that one tic counts the living things of a type once. It
// must be forgotten at the start of a pass and after each state action, or later tests would judge
// by an old world.
RtsRunnerFacts runner_facts;
RtsTriggerSchedule trigger_schedule;
int64_t actions_run = 0;  // state actions called, to tell when the world may have changed
bool visits_every_trigger = false;

// The next slot to visit at or after `slot`, or -1.
int FindNextSlot(int slot)
{
    // This walk also returns slots whose trigger was freed, so the caller has to test TriggerAt
    // for null.
    if (visits_every_trigger)
        return slot < trigger_schedule.CountSlots() ? slot : -1;
    return trigger_schedule.FindNextCandidate(slot, runner_facts);
}

// Keeps the bits of the players for whom the test holds.
template <typename Test>
int32_t KeepPlayers(int32_t bits, Test test)
{
    // The loop walks a copy and drops its lowest set bit each time, so clearing bits in the result
    // does not disturb it: 0b0101 visits player 0, then player 2. The copy is unsigned so that
    // subtracting 1 is well defined even when only the top bit is set.
    for (uint32_t left = static_cast<uint32_t>(bits); left != 0; left &= left - 1)
    {
        const int i = __builtin_ctz(left);
        if (!test(players[i]))
            bits &= ~(1 << i);
    }
    return bits;
}

bool PlayerInArea(const Player *player, const RadScript *script)
{
    // A player without a body is in no area.
    return player->map_object_ != nullptr && RtsThingInTriggerArea(player->map_object_, script);
}

// ONHEIGHT and ONCEILINGHEIGHT: every record's plane lies within its heights.
bool HeightChecksHold(RadScript *script)
{
    for (HeightCheck *check = script->height_checks; check != nullptr; check = check->next)
    {
        // The sector is looked up when the record is first tested and kept until
        // RtsDeleteTriggers. Records are tested in order and the first failing one ends the walk,
        // so a bad index in a later record is fatal only once the earlier ones hold.
        if (check->cached_sector == nullptr)
        {
            // A negative index stands for the sector under the script's own x and y.
            if (check->sector_index < 0)
            {
                Subsector *subsector = FindSubsectorAtPoint(script->x, script->y);
                check->cached_sector = subsector->sector;
            }
            else
            {
                if (check->sector_index >= total_level_sectors)
                    ExitWithError("RTS ONHEIGHT: no such sector %d.\n", check->sector_index);
                check->cached_sector = &level_sectors[check->sector_index];
            }
        }
        if (!RtsHeightCheckHolds(*check))
            return false;
    }
    return true;
}

// ONDEATH: every record has at most its threshold of live things of its type.
bool DeathChecksHold(RadScript *script)
{
    for (DeathCheck *check = script->death_checks; check != nullptr; check = check->next)
    {
        // The definition is looked up once and kept until RtsDeleteTriggers clears it.
        if (check->cached_definition == nullptr)
        {
            if (check->thing_name != nullptr)
                check->cached_definition = mapobject_definitions.FindByName(check->thing_name);
            else
            {
                check->cached_definition = mapobject_definitions.FindByNumber(check->thing_type);
                if (check->cached_definition == nullptr)
                    ExitWithError("RTS ONDEATH: Unknown thing type %d.\n", check->thing_type);
            }
        }
        if (!RtsDeathCheckHolds(*check, runner_facts))
            return false;
    }
    return true;
}

// Steps 4 to 11 of a tic: whether the trigger fires now (its players then in acti_players).
bool TriggerFires(rad_trigger_t *trigger)
{
    RadScript *script = trigger->info;
    // Once activated, such a trigger runs on without any test, and acti_players keeps the players
    // who first fired it.
    if (script->tagged_independent && trigger->activated)
        return true;
    // Each step below narrows this set, and a step with a player test that leaves nobody ends the
    // trigger's tic. A TAGGED_IMMEDIATE trigger without TAGGED_USE or conditions has no such step,
    // so it can fire with an empty set.
    int32_t bits = runner_facts.LivingPlayerBits();
    if (!script->tagged_immediate)
    {
        bits = KeepPlayers(bits, [script](const Player *p) { return PlayerInArea(p, script); });
        if (bits == 0)
            return false;
    }
    if (script->tagged_use)
    {
        bits = KeepPlayers(
            bits, [](const Player *p) { return (p->tic_command_.buttons & kButtonUse) != 0; });
        if (bits == 0)
            return false;
    }
    // These tests concern the level and not a player, so they hold or fail for the whole set at
    // once.
    if (!HeightChecksHold(script) || !DeathChecksHold(script))
        return false;
    if (script->condition_checks != nullptr)
    {
        bits = KeepPlayers(bits, [script](const Player *p)
                           { return CheckConditions(p->map_object_, script->condition_checks); });
        if (bits == 0)
            return false;
    }
    // Both fields are written only after all tests passed, so a failing tic leaves the players of
    // the last firing in place.
    trigger->activated = true;
    trigger->acti_players = bits;
    return true;
}

// Step 15: the states have run out. Returns false when the trigger was deleted.
bool FinishTriggerRun(rad_trigger_t *trigger)
{
    const RadScript *script = trigger->info;
    // With a repeat_count of 0 the count is left alone and stays at the 1 set at spawning, so the
    // trigger repeats without end. With 3 it goes 3, 2, 1, 0 and the trigger is freed after its
    // third run.
    if (script->repeat_count != 0)
        trigger->repeats_left--;
    if (trigger->repeats_left <= 0)
    {
        // The sounds started from the trigger's sound_origin play out where they are.
        RtsFreeTrigger(trigger);
        // The trigger's memory is gone here, so a caller must not touch it after this result.
        return false;
    }
    // The trigger is rewound to its first state. RunTrigger counts the delay down before it tests
    // anything: a repeat_delay of 2 takes two tics to reach 0, and the conditions are tested again
    // in the third.
    trigger->state = script->first_state;
    trigger->wait_tics = script->first_state->tics;
    trigger->repeat_delay = script->repeat_delay;
    return true;
}

// Step 14: runs the states due now.
void RunDueStates(rad_trigger_t *trigger)
{
    for (;;)
    {
        RadScriptState *state = trigger->state;
        if (state == nullptr)
        {
            // A trigger with no state left and no wait (a game saved at its end) has run its
            // last state.
            FinishTriggerRun(trigger);
            return;
        }
        // The state moves on before the action runs, so an action that sets trigger->state itself,
        // such as a jump, is not overwritten afterwards.
        trigger->state = state->next;
        state->action(trigger, state->parameters);
        // RtsRunTriggers compares this counter before and after a visit to learn whether an action
        // ran.
        actions_run++;
        runner_facts.Forget();
        if (trigger->state == nullptr)
        {
            FinishTriggerRun(trigger);
            return;
        }
        // A state's tics are waited out before its action. They are added and not assigned, so a
        // wait that the action just put into wait_tics still counts.
        trigger->wait_tics += trigger->state->tics;
        // The next state is already set, so the run resumes there once the trigger is enabled or
        // the menu is closed.
        if (trigger->disabled || rts_menu_active)
            return;
        // States without tics run in the same tic. With tics of 0, 0 and 2, the first two actions
        // run now, the next two visits count the wait down, and the third action runs in the visit
        // after those.
        if (trigger->wait_tics != 0 || trigger->wud_count > 0)
            return;
    }
}

void RunTrigger(rad_trigger_t *trigger)
{
    // A disabled trigger is frozen: its delay and wait keep their values until it is enabled
    // again.
    if (trigger->disabled)
        return;
    if (trigger->repeat_delay > 0)
    {
        trigger->repeat_delay--;
        return;
    }
    // The tests are made again in each tic, also in the middle of a run. A trigger that is not
    // TAGGED_INDEPENDENT therefore stops counting its wait while its players are outside the area
    // and goes on when they return.
    if (!TriggerFires(trigger))
        return;
    if (trigger->wait_tics > 0)
    {
        trigger->wait_tics--;
        return;
    }
    // A negative wait is not counted down here, so it holds the trigger until something else
    // changes wait_tics. With no state left there is nothing to wait for, and the run is finished
    // at once.
    if (trigger->wait_tics < 0 || trigger->wud_count > 0)
    {
        if (trigger->state == nullptr)
            FinishTriggerRun(trigger);
        return;
    }
    RunDueStates(trigger);
}

// The script a TAGGED_PATH entry names: the first of the same map with that NAME.
RadScript *PathNodeScript(PathNode *node, const RadScript *from)
{
    if (node->cached_script != nullptr)
        return node->cached_script;
    for (RadScript *script = rts_scripts; script != nullptr; script = script->next)
    {
        // Map names are compared exactly and script names loosely; a script without a map name is
        // never matched.
        if (script->map_name == nullptr || from->map_name == nullptr ||
            std::string(script->map_name) != from->map_name)
            continue;
        if (script->script_name != nullptr &&
            DDFLooseCompare(script->script_name, node->script_name) == 0)
        {
            node->cached_script = script;
            return script;
        }
    }
    ExitWithError("RTS: No such script `%s' on map %s.\n", node->script_name,
                  from->map_name ? from->map_name : "");
    return nullptr;
}
}  // namespace

void RtsLinkTrigger(rad_trigger_t *trigger)
{
    // The slots follow list order, so a new head shifts them and the index must be made again.
    trigger_schedule.MarkStale();
    trigger->next = active_triggers;
    trigger->prev = nullptr;
    if (active_triggers != nullptr)
        active_triggers->prev = trigger;
    active_triggers = trigger;
}

void RtsFreeTrigger(rad_trigger_t *trigger)
{
    if (trigger->next != nullptr)
        trigger->next->prev = trigger->prev;
    if (trigger->prev != nullptr)
        trigger->prev->next = trigger->next;
    else
        active_triggers = trigger->next;
    // This empties the trigger's slot, so a pass that is under way gets null for it and not a
    // dangling pointer. It has to come before the delete.
    trigger_schedule.ForgetTrigger(trigger);
    std::free(trigger->menu_style_name);
    RtsMenuForgetTrigger(trigger);
    ReleaseSoundOrigin(trigger->sound_origin);
    delete trigger;
}

void RtsSpawnMapTriggers(const char *map_name)
{
    for (RadScript *script = rts_scripts; script != nullptr; script = script->next)
    {
        if (script->map_name == nullptr)
            continue;
        const std::string name = script->map_name;
        if (name != map_name && name != "ALL")
            continue;
        if (!CheckWhenAppear(script->appear))
            continue;
        if (total_players < script->min_players || total_players > script->max_players)
            continue;
        // A script without states has nothing to run, and the lines below read the first state's
        // tics.
        if (script->first_state == nullptr)
            continue;
        rad_trigger_t *trigger = new rad_trigger_t;
        trigger->info = script;
        trigger->disabled = script->tagged_disabled;
        trigger->repeats_left = script->repeat_count >= 1 ? script->repeat_count : 1;
        trigger->state = script->first_state;
        trigger->wait_tics = script->first_state->tics;
        // Each trigger goes to the head, so the live list ends up in the reverse order of
        // rts_scripts.
        RtsLinkTrigger(trigger);
    }
    trigger_schedule.IndexWhenStale();
}

// Visits in list order the triggers the schedule names; the others would do nothing. A
// trigger freed in the pass keeps its slot empty, so the walk goes on behind it.
void RtsRunTriggers()
{
    runner_facts.Forget();
    trigger_schedule.BeginPass(runner_facts);
    for (int slot = FindNextSlot(0); slot >= 0; slot = FindNextSlot(slot + 1))
    {
        rad_trigger_t *trigger = trigger_schedule.TriggerAt(slot);
        if (trigger == nullptr)
            continue;
        // An action earlier in the pass may have opened a menu; the triggers behind it then wait
        // for a later tic.
        if (rts_menu_active)
            return;
        const int64_t actions_before = actions_run;
        RunTrigger(trigger);
        // The slot number is passed and not the pointer, because RunTrigger may have freed the
        // trigger.
        trigger_schedule.NoteVisit(slot, actions_run != actions_before, runner_facts);
    }
}

void RtsSetVisitEveryTrigger(bool every)
{
    visits_every_trigger = every;
}

void RtsDeleteTriggers()
{
    // An open menu goes without a choice: its trigger goes too.
    RtsDropMenu();
    while (active_triggers != nullptr)
        RtsFreeTrigger(active_triggers);
    trigger_schedule.MarkStale();
    // The cached sectors point into the sector array of the level being left, so they must not
    // outlive it.
    for (RadScript *script = rts_scripts; script != nullptr; script = script->next)
    {
        for (DeathCheck *check = script->death_checks; check != nullptr; check = check->next)
            check->cached_definition = nullptr;
        for (HeightCheck *check = script->height_checks; check != nullptr; check = check->next)
            check->cached_sector = nullptr;
    }
    RtsClearTipSlots();
}

void RtsSetTaggedDisabled(int64_t value, bool disable, RtsTagKind kind)
{
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
    {
        const int64_t tag =
            kind == kRtsTagNumber ? trigger->info->tag_number : trigger->info->tag_hash;
        if (tag == value)
            trigger->disabled = disable;
    }
}

int64_t RtsSetTaggedDisabledByName(const char *name, bool disable)
{
    // Tags are matched by hash alone, so the name itself is not compared with the scripts.
    const int64_t hash = RtsTagNameHash(name);
    RtsSetTaggedDisabled(hash, disable, kRtsTagNameHash);
    return hash;
}

bool RtsIsNamedTagActive(const char *name)
{
    const int64_t hash = RtsTagNameHash(name);
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
        if (!trigger->disabled && trigger->info->tag_hash == hash)
            return true;
    return false;
}

rad_trigger_t *RtsFindTriggerByName(const char *name)
{
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
    {
        const char *script_name = trigger->info->script_name;
        if (script_name != nullptr && DDFLooseCompare(script_name, name) == 0)
            return trigger;
    }
    PrintWarning("RTS: No such trigger `%s'.\n", name);
    return nullptr;
}

RadScriptState *RtsFindStateByLabel(RadScript *script, const char *label)
{
    for (RadScriptState *state = script->first_state; state != nullptr; state = state->next)
        if (state->label != nullptr && DDFLooseCompare(state->label, label) == 0)
            return state;
    return nullptr;
}

bool RtsThingInTriggerBox(const MapObject *mo, const RadScript *script)
{
    if (script->sector_index >= 0 && script->sector_index <= total_level_sectors)
    {
        // With a sector index of the level, the x and y box is ignored; an object without a
        // subsector is outside.
        const sector_t *sector = ObjectSector(mo);
        if (script->sector_index == total_level_sectors || sector == nullptr ||
            sector != &level_sectors[script->sector_index])
            return false;
        return MiddleHeightIsClose(mo, script);
    }
    // A negative half size leaves its axis unbounded. The body's radius widens the box: with x 100
    // and half_x 32, a body of radius 20 at x 150 is 50 away, within 52, and counts as inside.
    if (script->half_x >= 0 && std::fabs(script->x - mo->x) > script->half_x + mo->radius)
        return false;
    if (script->half_y >= 0 && std::fabs(script->y - mo->y) > script->half_y + mo->radius)
        return false;
    return MiddleHeightIsClose(mo, script);
}

bool RtsThingInTriggerArea(const MapObject *mo, const RadScript *script)
{
    if (script->sector_tag > 0)
        return SectorTagMatches(mo, script) && MiddleHeightIsClose(mo, script);
    return RtsThingInTriggerBox(mo, script);
}

bool RtsFollowPath(MapObject *mo)
{
    // The path node is a script and not a live trigger, so the walk works even when that script's
    // trigger has already been freed.
    RadScript *node = mo->path_trigger;
    KRI_ASSERT(node != nullptr);
    if (!RtsThingInTriggerArea(mo, node))
        return false;
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
    {
        if (trigger->info == node)
        {
            trigger->disabled = false;
            break;
        }
    }
    if (node->path_event_label != nullptr)
    {
        const int state = LookupStateByLabel(mo, node->path_event_label);
        // State 0 means the label was not found, so the offset is added only to a real state.
        if (state != 0)
            ScheduleState(mo, state + node->path_event_offset, 0);
    }
    PathNode *choice = node->path_nodes;
    // A single successor draws no random number. With three, a random byte of 200 gives pick 2,
    // which steps twice to the third entry.
    if (node->path_count > 1)
    {
        const int pick = GameRandomByte() % node->path_count;
        for (int i = 0; i < pick && choice != nullptr; i++)
            choice = choice->next;
    }
    // A node without successors clears path_trigger, which ends the path.
    mo->path_trigger = choice != nullptr ? PathNodeScript(choice, node) : nullptr;
    return true;
}

void RtsNoteMonsterDeath(MapObject *mo)
{
    if ((mo->hyperflags & kHyperFlagWaitUntilDead) == 0)
        return;
    // Clearing the flag first makes a second call for the same object release nothing.
    mo->hyperflags &= ~kHyperFlagWaitUntilDead;
    size_t start = 0;
    const std::string &tags = mo->wud_tags;
    while (start <= tags.size())
    {
        size_t comma = tags.find(',', start);
        if (comma == std::string::npos)
            comma = tags.size();
        const std::string piece = tags.substr(start, comma - start);
        start = comma + 1;
        // For "12,,7" the pieces are 12, an empty one and 7. The empty one is skipped because
        // strtol would turn it into tag 0 and release triggers with that tag.
        if (piece.empty())
            continue;
        const long tag = std::strtol(piece.c_str(), nullptr, 10);
        for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
            if (trigger->wud_tag == tag)
                trigger->wud_count--;
    }
}
