// STATES(label) commands of things: states, redirects, labels, frames, lights and jumps.

#include "ddf/states.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/action_tables.h"
#include "ddf/state_arguments.h"
#include "things_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
class StatesTest : public ThingsTest
{
};

// One thing that covers the ways a state list can end: running on without a redirect (SPAWN, IDLE,
// MELEE), a redirect to a label with an offset (PAIN), a last state of -1 tics (DEATH) and #REMOVE
// (OVERKILL).
const char kImp[] =
    "[IMP:3001]\n"
    "STATES(SPAWN) = TROO:A:10:NORMAL:LOOKOUT, TROO:B:10:NORMAL:LOOKOUT;\n"
    "STATES(IDLE) = TROO:C:5:NORMAL:NOTHING;\n"
    "STATES(MELEE) = TROO:E:8:NORMAL:FACETARGET, TROO:F:8:NORMAL:FACETARGET,\n"
    "                TROO:G:6:NORMAL:NOTHING;\n"
    "STATES(PAIN) = TROO:H:2:NORMAL:MAKEPAINSOUND, #MELEE:3;\n"
    "STATES(DEATH) = TROO:I:8:NORMAL:MAKEDEATHSOUND, TROO:J:-1:NORMAL:NOTHING;\n"
    "STATES(OVERKILL) = TROO:K:5:NORMAL:NOTHING, #REMOVE;\n";

TEST_F(StatesTest, StatesFollowEachOtherAndEndAtTheirRedirect)
{
    Read(kImp);
    const MapObjectDefinition *imp = Thing("IMP");
    ASSERT_NE(imp, nullptr);

    // The label fields of a thing hold indices into ddf_states, and the states of one command lie
    // next to each other. So spawn + 1 is the second SPAWN state.
    const int32_t spawn = imp->spawn_state_;
    const State &first = ddf_states[spawn];
    EXPECT_EQ(first.label, "SPAWN");
    EXPECT_EQ(ddf_sprite_names.names[first.sprite], "TROO");
    // Frame letters are stored counted from zero: A is 0 and B is 1.
    EXPECT_EQ(first.frame, 0);
    EXPECT_EQ(first.tics, 10);
    EXPECT_EQ(first.action, kThingActionLookout);
    EXPECT_EQ(first.next, spawn + 1);
    EXPECT_EQ(ddf_states[spawn + 1].frame, 1);
    EXPECT_EQ(ddf_states[spawn + 1].sprite, first.sprite);    // one sprite name, one index
    EXPECT_EQ(ddf_states[spawn + 1].next, imp->idle_state_);  // SPAWN goes on to IDLE
    // IDLE has no redirect and goes on to its own first state, so a single IDLE state loops on
    // itself.
    EXPECT_EQ(ddf_states[imp->idle_state_].next, imp->idle_state_);

    // #MELEE:3 is the third MELEE state; DEATH ends in the null state, #REMOVE too.
    EXPECT_EQ(ddf_states[imp->pain_state_].next, imp->melee_state_ + 2);
    // MELEE has no redirect either, so its last state falls back to IDLE.
    EXPECT_EQ(ddf_states[imp->melee_state_ + 2].next, imp->idle_state_);
    EXPECT_EQ(ddf_states[imp->death_state_ + 1].next, 0);
    EXPECT_EQ(ddf_states[imp->death_state_ + 1].tics, -1);
    EXPECT_EQ(ddf_states[imp->overkill_state_].next, 0);
    // No jump was given anywhere: a state's jump starts as "remove" and ends as 0.
    EXPECT_EQ(ddf_states[imp->death_state_].jump, 0);
    // Once reading is done, no label may be left waiting, since next and jump must hold state
    // numbers by then.
    EXPECT_TRUE(ddf_pending_labels.empty());
    // The group covers the states this thing defined. The null state 0 is shared and belongs to no
    // thing's group.
    EXPECT_TRUE(StateGroupContains(imp->state_grp_, imp->melee_state_ + 1));
    EXPECT_FALSE(StateGroupContains(imp->state_grp_, 0));
}

TEST_F(StatesTest, WithoutIdleSpawnLoopsAndIdleIsTheSpawnState)
{
    Read("[BARREL] STATES(SPAWN) = BAR1:A:6:NORMAL:NOTHING, BAR1:B:6:NORMAL:NOTHING;");
    const MapObjectDefinition *barrel = Thing("BARREL");
    // SPAWN normally goes on to IDLE. Without an IDLE label the last SPAWN state returns to the
    // first, and idle_state_ is filled with the spawn state so that it never stays at the null
    // state.
    EXPECT_EQ(ddf_states[barrel->spawn_state_ + 1].next, barrel->spawn_state_);
    EXPECT_EQ(barrel->idle_state_, barrel->spawn_state_);
}

TEST_F(StatesTest, FramesLightsAndFlags)
{
    // Four forms of a state: a numbered model frame (@3), a named model frame (@fire), the NULL
    // sprite with a flag after the action, and the highest frame character tried here, with an
    // empty action.
    Read(
        "[LAMP] STATES(SPAWN) = LAMP:@3:4:LIT50:NOTHING, LAMP:@fire:4:LIT200:NOTHING,\n"
        "  NULL:A:4:BRIGHT:NOTHING:FAST, TLMP:]:4:NORMAL:;");
    const int32_t spawn = Thing("LAMP")->spawn_state_;
    const State &model = ddf_states[spawn];
    EXPECT_EQ(model.flags, kStateFlagModel);
    // Model frames are written counted from 1 and stored from 0, so @3 becomes 2.
    EXPECT_EQ(model.frame, 2);
    // For a model state the sprite field indexes ddf_model_names instead of ddf_sprite_names. Code
    // that reads it must look at kStateFlagModel first.
    EXPECT_EQ(ddf_model_names.names[model.sprite], "LAMP");
    EXPECT_EQ(model.bright, 128);  // 50 x 255 / 99

    const State &named = ddf_states[spawn + 1];
    EXPECT_EQ(named.flags, kStateFlagModel | kStateFlagModelName);
    // A named frame has no number yet, so frame stays 0 and the name is kept in model_frame_name.
    EXPECT_EQ(named.frame, 0);
    EXPECT_EQ(named.model_frame_name, "FIRE");  // the reader upper-cases data
    EXPECT_EQ(named.sprite, model.sprite);
    // LIT200 would give 200 x 255 / 99 = 515, which is limited to 255.
    EXPECT_EQ(named.bright, 255);

    // The sprite name NULL maps to index 0, the reserved entry, and adds no name of its own.
    EXPECT_EQ(ddf_states[spawn + 2].sprite, 0);
    EXPECT_EQ(ddf_states[spawn + 2].bright, 255);
    EXPECT_EQ(ddf_states[spawn + 2].flags, kStateFlagFast);
    // Frames run on past Z in character order: ']' is 93 and 'A' is 65, so the frame is 28.
    EXPECT_EQ(ddf_states[spawn + 3].frame, ']' - 'A');
    EXPECT_EQ(ddf_states[spawn + 3].action, kActionRoutineNone);  // an empty action part
}

TEST_F(StatesTest, ZeroTicLoopsGetOneTic)
{
    // A loop that takes no time and does nothing would never let a tic pass. A has such a loop,
    // while B, C and D each miss one of the conditions for the correction.
    Read(
        "[A] STATES(IDLE) = TROO:A:0:NORMAL:NOTHING;\n"
        "[B] STATES(IDLE) = TROO:A:0:NORMAL:CHASE, TROO:B:0:NORMAL:NOTHING;\n"
        "[C] STATES(IDLE) = TROO:A:0:NORMAL:NOTHING, TROO:B:3:NORMAL:NOTHING;\n"
        "[D] STATES(SPAWN) = TROO:A:0:NORMAL:NOTHING, #SPAWN;\n");
    EXPECT_EQ(ddf_states[Thing("A")->idle_state_].tics, 1);
    // A state of the command acts, so it is no empty loop.
    EXPECT_EQ(ddf_states[Thing("B")->idle_state_ + 1].tics, 0);
    // The second state waits 3 tics, so time passes in the loop and the 0 is kept.
    EXPECT_EQ(ddf_states[Thing("C")->idle_state_].tics, 0);
    // The redirect of SPAWN's last field is IDLE, not SPAWN: no change.
    EXPECT_EQ(ddf_states[Thing("D")->spawn_state_].tics, 0);
}

TEST_F(StatesTest, JumpArgumentsGiveLabelOffsetAndChance)
{
    // MISSILE is used before it is defined, so the jump can be turned into a state number only
    // after the whole thing has been read. PAIN leaves out both the offset and the chance to show
    // their defaults.
    Read(
        "[J] STATES(SPAWN) = TROO:A:5:NORMAL:JUMP(MISSILE:2,50%);\n"
        "STATES(MISSILE) = TROO:B:5:NORMAL:NOTHING, TROO:C:5:NORMAL:NOTHING;\n"
        "STATES(PAIN) = TROO:D:5:NORMAL:JUMP(MISSILE);");
    const MapObjectDefinition *thing = Thing("J");
    const State &jump = ddf_states[thing->spawn_state_];
    EXPECT_EQ(jump.action, kThingActionJump);
    // Offsets in labels count from 1, so MISSILE:2 is the state one after the label's first.
    EXPECT_EQ(jump.jump, thing->missile_state_ + 1);
    // Asserted rather than expected, because the next line uses the result of As without checking
    // it.
    ASSERT_FALSE(jump.action_argument.IsEmpty());
    EXPECT_FLOAT_EQ(jump.action_argument.As<StateJumpInfo>()->chance, 0.5f);
    const State &plain = ddf_states[thing->pain_state_];
    EXPECT_EQ(plain.jump, thing->missile_state_);
    // A jump without a chance is taken every time.
    EXPECT_FLOAT_EQ(plain.action_argument.As<StateJumpInfo>()->chance, 1.0f);
}

TEST_F(StatesTest, JumpChancesOutsideZeroToOneAreClampedWhenRead)
{
    ConsoleCapture console;
    // 150% becomes 1.0 and -20% becomes 0.0. The states themselves are kept, so a bad chance costs
    // a message and not the thing.
    Read("[J] STATES(SPAWN) = TROO:A:5:NORMAL:JUMP(SPAWN,150%), TROO:A:5:NORMAL:JUMP(SPAWN,-20%);");
    const int32_t spawn = Thing("J")->spawn_state_;
    EXPECT_FLOAT_EQ(ddf_states[spawn].action_argument.As<StateJumpInfo>()->chance, 1.0f);
    EXPECT_FLOAT_EQ(ddf_states[spawn + 1].action_argument.As<StateJumpInfo>()->chance, 0.0f);
    EXPECT_THAT(console.Text(), HasSubstr("chance 150% is outside 0%..100%, using 100%"));
}

TEST_F(StatesTest, LabelReferencesStayInsideTheStateTable)
{
    ConsoleCapture console;
    // SPAWN exists, but this thing defines just three states, so offsets 50 and 99 point past the
    // end of the table. Such a target becomes the null state, for redirects and jumps alike.
    Read(
        "[FAR] STATES(SPAWN) = TROO:A:5:NORMAL:NOTHING, #SPAWN:50;\n"
        "STATES(PAIN) = TROO:B:5:NORMAL:JUMP(SPAWN:99);\n"
        "STATES(DEATH) = TROO:C:5:NORMAL:NOTHING, #NOWHERE:2;");
    const MapObjectDefinition *thing = Thing("FAR");
    EXPECT_EQ(ddf_states[thing->spawn_state_].next, 0);
    EXPECT_EQ(ddf_states[thing->pain_state_].jump, 0);
    // An unknown label gives the null state, whatever its offset.
    EXPECT_EQ(ddf_states[thing->death_state_].next, 0);
    EXPECT_THAT(console.Text(),
                HasSubstr("Label 'SPAWN' with offset 50 lies beyond the state table."));
    EXPECT_THAT(console.Text(), HasSubstr("Label 'SPAWN' with offset 99 lies beyond"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown label 'NOWHERE' (object has no such frames)."));
    // No state may lead past the table, whichever thing it came from. Only the upper bound is
    // tested, because a jump can hold the "remove" value -1, as the null state does after startup.
    for (int32_t number = 0; number < ddf_state_count; number++)
    {
        EXPECT_LT(ddf_states[number].next, ddf_state_count);
        EXPECT_LT(ddf_states[number].jump, ddf_state_count);
    }
}

TEST_F(StatesTest, UnknownCodePointersAndLightsAreProblems)
{
    ConsoleCapture console;
    // With strict errors off, both problems are reported and the states are still created: unknown
    // lighting gives brightness 0 and an unknown action gives none.
    Read("[ODD] STATES(SPAWN) = TROO:A:5:DIM:NOTHING, TROO:B:5:NORMAL:FROBNICATE(3);");
    const int32_t spawn = Thing("ODD")->spawn_state_;
    EXPECT_EQ(ddf_states[spawn].bright, 0);
    EXPECT_EQ(ddf_states[spawn + 1].action, kActionRoutineNone);
    EXPECT_THAT(console.Text(), HasSubstr("DDFMainLoadStates: Lighting is not BRIGHT or NORMAL"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown code pointer: FROBNICATE"));

    // The same unknown action now ends the program. The read happens in the child process, so ODD2
    // never enters this process's tables.
    strict_errors = true;
    EXPECT_EXIT(Read("[ODD2] STATES(SPAWN) = TROO:A:5:NORMAL:FROBNICATE;"),
                ::testing::ExitedWithCode(1), HasSubstr("Unknown code pointer: FROBNICATE"));
}

TEST_F(StatesTest, MalformedStatesAreFatal)
{
    struct Case
    {
        const char *states;
        const char *message;
    };
    // Each text breaks one rule: too few fields, an unclosed bracket, a redirect with no state
    // before it, an empty sprite or frame, a bad frame, or one closing bracket too many. @0 is
    // refused because model frames count from 1.
    const Case cases[] = {
        {"TROO:A:5", "Bad state 'TROO:A:5'"},
        {"TROO:A:5:[X", "DDFMainLoadStates: Bad state 'TROO:A:5:[X', possibly missing ';'"},
        {"#SPAWN", "Redirector used without any states (`#SPAWN')"},
        {":A:5:NORMAL:NOTHING", "Missing sprite in state frames: `:A:5:NORMAL:NOTHING'"},
        {"TROO::5:NORMAL:NOTHING", "Bad state frame, missing fields: TROO::5:NORMAL:NOTHING"},
        {"TROO:@:5:NORMAL:NOTHING", "DDFMainLoadStates: Illegal model frame: @"},
        {"TROO:@0:5:NORMAL:NOTHING", "DDFMainLoadStates: Illegal model frame: @0"},
        {"TROO:1:5:NORMAL:NOTHING", "DDFMainLoadStates: Illegal sprite frame: 1"},
        {"TROO:A:5:NORMAL:JUMP(X))", "Mismatched ) bracket in states"},
    };
    for (const Case &c : cases)
    {
        StateGroup group;
        // A group needs an open range before states are loaded, as the newest range is the one
        // that receives them.
        StateGroupAddRange(group);
        EXPECT_EXIT(DDFMainLoadStates(c.states, "SPAWN", group, nullptr, 0, nullptr,
                                      ddf_thing_actions, false),
                    ::testing::ExitedWithCode(1), HasSubstr(c.message))
            << c.states;
    }
}

// A weapon-like kind with one label, to show the weapon mode of the state reader.
struct FakeWeapon
{
    int32_t ready_state = 0;
};
// Gives the address of the entry's state field, so the reader can store a state number without
// knowing the type. The entry passed in must really be a FakeWeapon, since the cast is not
// checked.
void *LocateReady(void *entry)
{
    return &static_cast<FakeWeapon *>(entry)->ready_state;
}
// The row of null pointers ends the table. FOO is left out on purpose, to show what happens to a
// label with no field to store it in.
const DDFStateLabelInfo kFakeWeaponLabels[] = {
    {"READY", "READY", LocateReady},
    {nullptr, nullptr, nullptr},
};

TEST_F(StatesTest, WeaponLabelsOutsideTheTableGoToReady)
{
    FakeWeapon weapon;
    StateGroup group;
    StateGroupAddRange(group);
    // Passes one field of a command at a time. The index counts the fields from 0 and last marks
    // the final one, so the two states of FOO arrive as (0, false) and (1, true).
    auto field = [&](const char *command, const char *text, int index, bool last)
    {
        EXPECT_TRUE(DDFParseStatesCommand(&weapon, group, command, text, index, last, true,
                                          kFakeWeaponLabels, ddf_weapon_actions));
    };
    field("STATES(READY)", "PISG:A:1:NORMAL:READY", 0, true);
    field("STATES(FOO)", "PISG:B:1:NORMAL:REFIRE_TO(FOO:1,3)", 0, false);
    field("STATES(FOO)", "PISG:C:1:NORMAL:SHOOT(PISTOL)", 1, true);
    // The command must be spelled STATES. For another name the function returns false and leaves
    // the command to its caller.
    EXPECT_FALSE(DDFParseStatesCommand(&weapon, group, "STATE(FOO)", "PISG:A:1:NORMAL", 0, true,
                                       true, kFakeWeaponLabels, ddf_weapon_actions));
    // The fields were fed in by hand, so the labels must be resolved by hand too. Until this call
    // the next and jump values checked below are not final.
    DDFStateResolveLabels(group);

    // No field holds FOO's number, so it is worked out: READY has one state and FOO starts right
    // after it. The lookup by label below must give the same number.
    const int32_t foo = weapon.ready_state + 1;
    EXPECT_EQ(ddf_states[weapon.ready_state].next, weapon.ready_state);
    EXPECT_EQ(ddf_states[weapon.ready_state].flags, kStateFlagWeapon);
    EXPECT_EQ(ddf_states[weapon.ready_state].action, kWeaponActionReady);
    EXPECT_EQ(DDFStateIndexForLabel(group, "FOO", true), foo);
    // In REFIRE_TO(FOO:1,3) the offset 1 means FOO's own first state, and the 3 is kept as the
    // value of the argument.
    EXPECT_EQ(ddf_states[foo].jump, foo);
    EXPECT_EQ(ddf_states[foo].action_argument.As<StateJumpInfo>()->value, 3);
    // A label outside the table has no successor of its own, so its last state goes on to READY.
    EXPECT_EQ(ddf_states[foo + 1].next, weapon.ready_state);
    // No attack is named PISTOL here: the state has no argument.
    EXPECT_TRUE(ddf_states[foo + 1].action_argument.IsEmpty());
}

TEST_F(StatesTest, LaterLabelsWinAndIdleFallsBackToSpawn)
{
    // Two ranges in one group each define SPAWN, as when a thing is extended and gives the label
    // again.
    StateGroup group;
    StateGroupAddRange(group);
    DDFMainLoadStates("TROO:A:1:NORMAL:NOTHING", "SPAWN", group, nullptr, 0, nullptr,
                      ddf_thing_actions, false);
    StateGroupAddRange(group);
    DDFMainLoadStates("TROO:B:1:NORMAL:NOTHING", "SPAWN", group, nullptr, 0, nullptr,
                      ddf_thing_actions, false);
    // Ranges are searched from the newest back. The second SPAWN is the last state added, so its
    // number is the state count minus 1.
    EXPECT_EQ(DDFStateIndexForLabel(group, "SPAWN", true), ddf_state_count - 1);
    // The group has no IDLE label, so the lookup answers with SPAWN, and it ignores case. Other
    // missing labels such as CHASE give the null state.
    EXPECT_EQ(DDFStateIndexForLabel(group, "idle", true), ddf_state_count - 1);
    EXPECT_EQ(DDFStateIndexForLabel(group, "CHASE", true), 0);
    // An empty newest range is dropped by the resolution.
    StateGroupAddRange(group);
    DDFStateResolveLabels(group);
    // The two ranges with states remain and the empty third is gone.
    EXPECT_EQ(group.size(), 2u);
}

TEST_F(StatesTest, StartupMakesTheNullStateAndNameLists)
{
    // Startup drops the states and names read earlier and leaves one state. Number 0 is thereby
    // reserved, which lets next and jump use it for "no state".
    DDFStatesStartup();
    ASSERT_EQ(ddf_state_count, 1);
    EXPECT_EQ(ddf_states[0].tics, -1);
    EXPECT_EQ(ddf_states[0].jump, -1);
    EXPECT_EQ(ddf_states[0].next, 0);
    // The placeholder takes index 0 in both name lists, so real names start at 1.
    EXPECT_EQ(ddf_sprite_names.names[0], "!nullptr!");
    EXPECT_EQ(ddf_model_names.names[0], "!nullptr!");
    EXPECT_EQ(DDFAddSpriteName("POSS"), 1);
    EXPECT_EQ(DDFAddSpriteName("TROO"), 2);
    // The lookup ignores case, so a name already in the list gives its old index and adds no
    // entry.
    EXPECT_EQ(DDFAddSpriteName("poss"), 1);
    EXPECT_EQ(DDFAddSpriteName("!nullptr!"), 3);  // entry 0 never matches
}
}  // namespace
