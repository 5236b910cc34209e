// The services every thing action shares: facing the target with and without aim errors,
// the damage roll with scripted game draws, and the category of an attacker's sounds; on a
// one-sector test level with the shipped things.

#include "morv/rules/thing_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "ddf/action_tables.h"
#include "ddf/sub_records.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_action_test_support.h"
#include "morv/sound/sound_category.h"
#include "morv/test_support.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/world_test_support.h"

namespace
{
// A draw depends on the generator's index, so returning to this one replays the same bytes. Tests
// first work out the expected value from it, then rewind and run the code under test.
constexpr uint64_t kScriptedDrawIndex = 4242;

// The draws FaceTarget and the damage roll will make from kScriptedDrawIndex on.
int ScriptedDifference(int which)
{
    // A difference uses up two draws, so number 1 starts at 4244. The call leaves the index moved,
    // and a test must set it again before running the action.
    SetGameRandomIndex(kScriptedDrawIndex + 2 * which);
    return GameRandomDifference();
}

class ThingActionServicesTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.cell_size = 2048;
        // Leaves headroom for the targets that these tests place high above the actor.
        options.ceiling = 4096;
        BuildGridLevel(options);
    }
    void TearDown() override { FreeTestLevel(); }

    // A former human at (100, 100) aiming at an imp placed relative to it.
    void PlacePair(float dx, float dy, float dz)
    {
        actor_ = Spawn("ZOMBIEMAN", 100, 100);
        target_ = Spawn("IMP", 100 + dx, 100 + dy, actor_->z + dz);
        // The link goes through AssignTarget because targets are reference counted; writing the
        // field directly would leave the count out of step.
        AssignTarget(actor_, target_);
    }

    // Both stay null until PlacePair runs, and a second call replaces them with a new pair.
    MapObject *actor_ = nullptr;
    MapObject *target_ = nullptr;
};

TEST_F(ThingActionServicesTest, FacingAClearTargetAimsAtItsMiddleAndClearsAmbush)
{
    PlacePair(300, 300, 0);
    // Both flags are set and vis_target is zeroed so that the checks below see a real change:
    // ambush is dropped and the stealthy actor is brought back to full visibility.
    actor_->flags |= kMapObjectFlagAmbush | kMapObjectFlagStealth;
    actor_->vis_target = 0;
    const uint64_t before = GetGameRandomIndex();
    FaceTarget(actor_);
    EXPECT_EQ(GetGameRandomIndex(), before);  // a plain target costs no draw
    EXPECT_EQ(actor_->angle, AngleFromPoints(100, 100, 400, 400));
    // Both stand at the same z, so the distance between their middles is half the difference in
    // height: heights of 60 and 56 would give a rise of 2.
    const double rise = (target_->height - actor_->height) / 2.0;
    // The slope is the rise over the horizontal distance. The comparison is exact, so the float
    // cast has to stay in step with the precision FaceTarget uses.
    EXPECT_EQ(actor_->vertangle,
              BAMFromRadians(std::atan(static_cast<float>(rise) /
                                       DistanceBetweenPoints(100, 100, 400, 400))));
    EXPECT_EQ(actor_->flags & kMapObjectFlagAmbush, 0u);
    EXPECT_EQ(actor_->vis_target, 1.0f);
}

TEST_F(ThingActionServicesTest, ATargetStraightAboveKeepsTheVerticalAngle)
{
    // With almost no horizontal distance a slope means nothing, so the old vertical angle is
    // expected to stay.
    PlacePair(0.05f, 0, 200);
    // An arbitrary value that an aim calculation would hardly produce, so an untouched field can
    // be recognised.
    actor_->vertangle = 0x01234567;
    FaceTargetExactly(actor_);
    EXPECT_EQ(actor_->vertangle, 0x01234567u);
    FaceTarget(actor_);
    EXPECT_EQ(actor_->vertangle, 0x01234567u);
}

TEST_F(ThingActionServicesTest, TheVerticalAngleIsClampedToFortyFiveDegrees)
{
    struct Case
    {
        float dz;
        BAMAngle expected;
    };
    // 0x20000000 is an eighth of the 2^32 circle, 45 degrees up; 0xE0000000 is the same amount
    // below zero, 45 degrees down. The slope of 3000 over 10 is far steeper than either.
    const Case cases[] = {{3000, 0x20000000u}, {-3000, 0xE0000000u}};
    for (const Case &c : cases)
    {
        PlacePair(10, 0, 0);
        // The height is written after spawning, so the target is created at the actor's level and
        // only then moved far above or below it.
        target_->z = actor_->z + c.dz;
        FaceTarget(actor_);
        EXPECT_EQ(actor_->vertangle, c.expected) << c.dz;
    }
}

TEST_F(ThingActionServicesTest, AFuzzyTargetShiftsTheAimByScriptedDifferences)
{
    PlacePair(500, 0, 0);
    target_->flags |= kMapObjectFlagFuzzy;
    // The order matters: the first difference shifts the horizontal angle and the second the
    // vertical one.
    const int first = ScriptedDifference(0);
    const int second = ScriptedDifference(1);
    SetGameRandomIndex(kScriptedDrawIndex);
    FaceTarget(actor_);
    // Two differences of two draws each.
    EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + 4);
    // One step of the difference is 2^21 units, about 0.18 degrees, so 255 gives nearly 45
    // degrees. A negative product wraps through the cast into a turn the other way.
    EXPECT_EQ(actor_->angle, AngleFromPoints(100, 100, 600, 100) +
                                 static_cast<BAMAngle>(first * (1 << 21)));
    // The unshifted aim is level here, which relies on the two things having the same height.
    const BAMAngle level = BAMFromRadians(std::atan(0.0f));
    // The error is an angle of its own added to the aim, not a change of the slope: a difference
    // of 128 gives atan(0.125), about 7 degrees.
    EXPECT_EQ(actor_->vertangle, level + BAMFromRadians(std::atan(second / 1024.0)));

    // Without the errors the same target is faced exactly, with no draw.
    FaceTargetExactly(actor_);
    // The angle overwrites the shifted one from the call above, so errors do not build up from one
    // facing to the next.
    EXPECT_EQ(actor_->angle, AngleFromPoints(100, 100, 600, 100));
    EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + 4);
}

TEST_F(ThingActionServicesTest, APartlyVisibleTargetShiftsTheAimByItsInvisibility)
{
    PlacePair(500, 0, 0);
    // The size of the error follows what is hidden: 1 - 0.25 = 0.75, the factor in both
    // expectations below.
    target_->visibility = 0.25f;
    const int first = ScriptedDifference(0);
    const int second = ScriptedDifference(1);
    SetGameRandomIndex(kScriptedDrawIndex);
    FaceTarget(actor_);
    // The product is cut to a signed integer before it becomes an angle, since converting a
    // negative float straight to an unsigned type is undefined. A difference of 10 gives 150
    // units, and -10 gives 150 units the other way.
    EXPECT_EQ(actor_->angle,
              AngleFromPoints(100, 100, 600, 100) +
                  static_cast<BAMAngle>(static_cast<int32_t>(first * 20 * 0.75f)));
    // The same factor scales the vertical error: a second difference of 128 gives 0.75 x 128 /
    // 2048, a slope of about 0.047.
    EXPECT_EQ(actor_->vertangle, BAMFromRadians(std::atan(0.75f * second / 2048.0f)));
}

TEST_F(ThingActionServicesTest, NoTargetLeavesTheActorAsItIs)
{
    MapObject *actor = Spawn("ZOMBIEMAN", 100, 100);
    // Any recognisable angle will do; it only has to be found unchanged afterwards.
    actor->angle = 77;
    actor->flags |= kMapObjectFlagAmbush;
    FaceTarget(actor);
    FaceTargetExactly(actor);
    EXPECT_EQ(actor->angle, 77u);
    // Ambush is cleared as part of facing somebody, so without a target it has to survive both
    // calls.
    EXPECT_NE(actor->flags & kMapObjectFlagAmbush, 0u);
}

// Checks the order of precedence as well as the amounts: a positive error decides first, then a
// positive maximum, and otherwise the fixed value stands.
TEST(DamageRollTest, ErrorThenRangeThenTheFixedValue)
{
    struct Case
    {
        float value, max, error;
        int draws;  // game bytes drawn
    };
    // The second row sets both error and range to show which one wins. The fourth uses -1 for
    // both, which has to count as absent just like 0.
    const Case cases[] = {
        {10, 0, 4, 2},     // VAL + ERROR x difference / 255
        {10, 30, 4, 2},    // the error wins over the range
        {3, 24, 0, 1},     // VAL + byte x (MAX - VAL) / 255
        {5, -1, -1, 0},    // neither: VAL, no draw
        {7, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        DamageDefinition damage;
        damage.value_ = c.value;
        damage.max_ = c.max;
        damage.error_ = c.error;
        SetGameRandomIndex(kScriptedDrawIndex);
        float expected = c.value;
        // The range runs from the value to the maximum: for 3 and 24, byte 0 gives 3, byte 85
        // gives 10 and byte 255 gives 24.
        if (c.error > 0)
            expected = c.value + c.error * GameRandomDifference() / 255.0f;
        else if (c.max > 0)
            expected = c.value + GameRandomByte() * (c.max - c.value) / 255.0f;
        // Rewound so that RollDamage sees the very draws the expectation was made from.
        SetGameRandomIndex(kScriptedDrawIndex);
        EXPECT_FLOAT_EQ(RollDamage(damage), expected) << c.value << " " << c.max;
        // The index shows how many bytes were used. An extra draw would shift every later result
        // of the game generator, even if this roll came out right.
        EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + c.draws);
    }
}

TEST_F(ThingActionServicesTest, AnAttackersSoundsUseTheWeaponCategoryForTheConsolePlayer)
{
    MapObject *monster = Spawn("IMP", 100, 100);
    MapObject *barrel = Spawn("BARREL", 300, 100);
    EXPECT_EQ(AttackSoundCategory(monster), kCategoryMonster);
    EXPECT_EQ(AttackSoundCategory(barrel), kCategoryThing);

    Player local, other;
    // The player table and the console player are globals, and the test is about to point them at
    // objects on its own stack, so the old values are kept for the end.
    Player *saved[2] = {players[0], players[1]};
    const int saved_console = console_player;
    players[0] = &local;
    players[1] = &other;
    // Makes the first of the two the console player; the body changes category below merely by
    // changing owner.
    console_player = 0;
    MapObject *body = Spawn("OUR_HERO", 500, 100);
    body->player_ = &local;
    EXPECT_EQ(AttackSoundCategory(body), kCategoryLocalWeapon);
    body->player_ = &other;
    EXPECT_EQ(AttackSoundCategory(body), kCategoryOtherPlayer);
    // The body outlives this function until TearDown, so its link to a stack object is cut before
    // that object goes away.
    body->player_ = nullptr;
    players[0] = saved[0];
    players[1] = saved[1];
    console_player = saved_console;
}
}  // namespace

// ---- The action slots and the simple actions ------------------------------------------

namespace
{
// The thing keywords whose routines other parts of the game rules bind (attacks, homing
// and trackers, the boss brain and special deaths).
const char *const kKeywordsBoundElsewhere[] = {
    "CLOSE_ATTACK",  "RANGE_ATTACK",  "SPARE_ATTACK",    "COMBOATTACK",
    "REFIRE_CHECK",  "DEH_MONSTER_PROJECTILE", "DEH_MONSTER_BULLET", "DEH_MONSTER_MELEE",
    "TRACER",        "RANDOM_TRACER", "SMOKING",         "TRACKERSTART",
    "TRACKERFOLLOW", "TRACKERACTIVE", "EFFECTTRACKER",   "EXPLOSIONDAMAGE",
    "VARIEDEXPDAMAGE", "THRUST",      "VARIED_THRUST",   "MUSHROOM",
    "DEH_RADIUS_DAMAGE", "DEH_FIND_TRACER", "DEH_SEEK_TRACER", "BRAINSPIT",
    "CUBESPAWN",     "CUBETRACER",    "BRAINSCREAM",     "BRAINMISSILEEXPLODE",
    "BRAINDIE",      "KEEN_DIE",      "MAKEDEAD",        "PLAYER_SCREAM",
};

bool IsBoundElsewhere(const char *keyword)
{
    // The comparison goes through std::string because == on two plain character pointers would
    // compare addresses, not text.
    for (const char *other : kKeywordsBoundElsewhere)
    {
        if (std::string(other) == keyword)
            return true;
    }
    return false;
}

TEST(ThingActionSlotsTest, EverySlotOfTheseFamiliesIsBoundAndNoOther)
{
    BindThingActionRoutines();
    int bound = 0;
    // The table ends with a row whose keyword is null.
    for (const DDFActionCode *row = ddf_thing_actions; row->keyword != nullptr; row++)
    {
        // The row without a routine has nothing to bind. It must be NOTHING, so another keyword
        // left without a slot fails here.
        if (row->routine == kActionRoutineNone)
        {
            EXPECT_STREQ(row->keyword, "NOTHING");
            continue;
        }
        // Checked in both directions: a listed keyword must be unbound and an unlisted one must be
        // bound.
        const bool expected = !IsBoundElsewhere(row->keyword);
        EXPECT_EQ(DDFGetActionRoutine(row->routine) != nullptr, expected) << row->keyword;
        bound += expected ? 1 : 0;
    }
    // 118 rows less NOTHING and the 32 listed keywords leaves 85. The total also catches a listed
    // keyword that the table does not have. A row added to the table means changing the 118 here.
    EXPECT_EQ(bound, 118 - 1 - static_cast<int>(std::size(kKeywordsBoundElsewhere)));
    // FACETARGET is FaceTarget itself.
    EXPECT_EQ(DDFGetActionRoutine(kThingActionFaceTarget), &FaceTarget);
    // The bindings are global, so they are removed again rather than left for later tests; the
    // Chase slot then shows that the removal took effect.
    UnbindThingActionRoutines();
    EXPECT_EQ(DDFGetActionRoutine(kThingActionChase), nullptr);
}

class SimpleThingActionTest : public ThingActionTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it builds the level that the actor is spawned into and binds
        // the routines that RunAction looks up.
        ThingActionTest::SetUp();
        actor_ = Spawn("ZOMBIEMAN", 128, 128);
    }
    MapObject *actor_ = nullptr;
};

void StandStillFacingNorth(MapObject *mo)
{
    mo->angle = kBAMAngle90;
    // With no momentum beforehand, what is measured afterwards is the action's push alone.
    mo->mom[0] = mo->mom[1] = mo->mom[2] = 0;
}

template <typename Record>
Record *Make(Record value)
{
    // AddState hands the pointer to the state, which owns it from then on, so callers must not
    // delete it. The type has to match what the action reads, which is why some calls name it: a
    // bare integer literal would make an int record.
    return new Record(value);
}

TEST_F(SimpleThingActionTest, FieldChangesOfTheSimpleActions)
{
    // The two functions are plain pointers, so the lambdas in the table cannot capture anything
    // and reach the actor only through their parameter.
    struct Case
    {
        const char *name;
        int state;
        void (*prepare)(MapObject *mo);
        void (*check)(const MapObject *mo);
    };
    // All the states are appended while this table is built, before the first case runs. TURN
    // shows the angle arithmetic: 0x10000000 plus half a circle, 0x80000000, is 0x90000000.
    const Case cases[] = {
        {"TURN without argument turns around", AddState(kThingActionTurn),
         [](MapObject *mo) { mo->angle = 0x10000000; },
         [](const MapObject *mo) { EXPECT_EQ(mo->angle, 0x90000000u); }},
        {"TURN (45)", AddState(kThingActionTurn, Make<BAMAngle>(0x20000000)),
         [](MapObject *mo) { mo->angle = 0x10000000; },
         [](const MapObject *mo) { EXPECT_EQ(mo->angle, 0x30000000u); }},
        {"MLOOK_TURN without argument faces east", AddState(kThingActionMlookTurn),
         [](MapObject *mo) { mo->angle = 0x12345678; },
         [](const MapObject *mo) { EXPECT_EQ(mo->angle, 0u); }},
        {"MLOOK_FACE without argument looks level", AddState(kThingActionMlookFace),
         [](MapObject *mo) { mo->vertangle = 0x1000; },
         [](const MapObject *mo) { EXPECT_EQ(mo->vertangle, 0u); }},
        {"FACE (1) adds 45 degrees", AddState(kThingActionFace, Make(1.0f)),
         [](MapObject *mo) { mo->vertangle = 0; },
         [](const MapObject *mo) { EXPECT_EQ(mo->vertangle, BAMFromRadians(std::atan(1.0f))); }},
        {"TRANS_SET without argument", AddState(kThingActionTransSet),
         [](MapObject *mo) { mo->visibility = mo->vis_target = 0.2f; },
         [](const MapObject *mo)
         {
             // Both values matter: if only the aim were set, the object would still be at its old
             // visibility.
             EXPECT_EQ(mo->visibility, 1.0f);
             EXPECT_EQ(mo->vis_target, 1.0f);
         }},
        {"TRANS_FADE (150%) clamps", AddState(kThingActionTransFade, Make(1.5f)),
         [](MapObject *mo) { mo->vis_target = 0.2f; },
         [](const MapObject *mo) { EXPECT_EQ(mo->vis_target, 1.0f); }},
        {"TRANS_LESS stops at 0", AddState(kThingActionTransLess),
         [](MapObject *mo) { mo->vis_target = 0.03f; },
         [](const MapObject *mo) { EXPECT_EQ(mo->vis_target, 0.0f); }},
        {"TRANS_MORE stops at 1", AddState(kThingActionTransMore),
         [](MapObject *mo) { mo->vis_target = 0.98f; },
         [](const MapObject *mo) { EXPECT_EQ(mo->vis_target, 1.0f); }},
        {"DLIGHT_SET (100) on a quadratic light", AddState(kThingActionDLightSet, Make<int32_t>(100)),
         [](MapObject *mo) { mo->hyperflags |= kHyperFlagQuadraticLight; },
         [](const MapObject *mo)
         {
             EXPECT_FLOAT_EQ(mo->dynamic_light_.dlight_qty, 100.0f);
             EXPECT_FLOAT_EQ(mo->dynamic_light_.dlight_target, 100.0f);
         }},
        {"DLIGHT_SET (0) turns the light off", AddState(kThingActionDLightSet, Make<int32_t>(0)),
         [](MapObject *mo) { mo->dynamic_light_.dlight_qty = mo->dynamic_light_.dlight_target = 50; },
         [](const MapObject *mo)
         {
             EXPECT_EQ(mo->dynamic_light_.dlight_qty, 0.0f);
             EXPECT_EQ(mo->dynamic_light_.dlight_target, 0.0f);
         }},
        {"DLIGHT_FADE (64) sets only the aim", AddState(kThingActionDLightFade, Make<int32_t>(64)),
         [](MapObject *mo)
         {
             // The quadratic light case above set this flag on the same actor, so it is cleared
             // for a linear light.
             mo->hyperflags &= ~kHyperFlagQuadraticLight;
             mo->dynamic_light_.dlight_qty = 5;
         },
         [](const MapObject *mo)
         {
             // The current strength stays at 5 and only the aim moves, which is what separates a
             // fade from DLIGHT_SET.
             EXPECT_EQ(mo->dynamic_light_.dlight_qty, 5.0f);
             EXPECT_EQ(mo->dynamic_light_.dlight_target, 64.0f);
         }},
        {"DLIGHT_COLOUR", AddState(kThingActionDLightColour, Make<uint32_t>(0xFF0000FF)),
         [](MapObject *) {},
         [](const MapObject *mo) { EXPECT_EQ(mo->dynamic_light_.dlight_color, 0xFF0000FFu); }},
        {"SET_SKIN (9) is taken", AddState(kThingActionSetSkin, Make<int32_t>(9)),
         [](MapObject *) {}, [](const MapObject *mo) { EXPECT_EQ(mo->model_skin, 9); }},
        {"SET_SCALE without argument returns to the definition's",
         AddState(kThingActionSetScale),
         [](MapObject *mo) { mo->scale = mo->model_scale = 3; },
         [](const MapObject *mo)
         {
             EXPECT_EQ(mo->scale, mo->info_->sprite_scale_);
             EXPECT_EQ(mo->model_scale, mo->info_->model_scale_);
         }},
        {"SET_PAINCHANCE without argument", AddState(kThingActionSetPainChance),
         [](MapObject *mo) { mo->painchance = 0.5f; },
         [](const MapObject *mo) { EXPECT_EQ(mo->painchance, 0.0f); }},
        {"MOVE_FWD (10) facing north", AddState(kThingActionMoveForward, Make(10.0f)),
         [](MapObject *mo) { StandStillFacingNorth(mo); },
         [](const MapObject *mo)
         {
             // The cosine of 90 degrees does not come out as exactly zero in floating point, hence
             // the tolerance on this axis.
             EXPECT_NEAR(mo->mom[0], 0.0f, 1e-5f);
             EXPECT_FLOAT_EQ(mo->mom[1], 10.0f);
         }},
        {"MOVE_RIGHT (10) facing north goes east", AddState(kThingActionMoveRight, Make(10.0f)),
         [](MapObject *mo) { StandStillFacingNorth(mo); },
         [](const MapObject *mo)
         {
             // Right is a quarter turn less than the facing angle: 90 - 90 = 0, which is east.
             EXPECT_FLOAT_EQ(mo->mom[0], 10.0f);
             EXPECT_NEAR(mo->mom[1], 0.0f, 1e-5f);
         }},
        {"STOP", AddState(kThingActionStop),
         [](MapObject *mo) { mo->mom[0] = mo->mom[1] = mo->mom[2] = 4; },
         [](const MapObject *mo) { EXPECT_EQ(mo->mom[0] + mo->mom[1] + mo->mom[2], 0.0f); }},
        {"NO_GRAVITY", AddState(kThingActionNoGravity), [](MapObject *) {},
         [](const MapObject *mo) { EXPECT_NE(mo->flags & kMapObjectFlagNoGravity, 0u); }},
        {"SET_INVULNERABLE", AddState(kThingActionSetInvulnerable), [](MapObject *) {},
         [](const MapObject *mo) { EXPECT_NE(mo->hyperflags & kHyperFlagInvulnerable, 0u); }},
        {"BOUNCE_DISARM", AddState(kThingActionBounceDisarm), [](MapObject *) {},
         [](const MapObject *mo) { EXPECT_NE(mo->extendedflags & kExtendedFlagJustBounced, 0u); }},
        {"TOUCHY_DISARM", AddState(kThingActionTouchyDisarm),
         [](MapObject *mo) { mo->flags |= kMapObjectFlagTouchy; },
         [](const MapObject *mo) { EXPECT_EQ(mo->flags & kMapObjectFlagTouchy, 0u); }},
        {"RESET_SPREADER", AddState(kThingActionResetSpreader),
         [](MapObject *mo) { mo->spreadcount = 7; },
         [](const MapObject *mo) { EXPECT_EQ(mo->spreadcount, 0); }},
        {"CHECKMOVING stops a slow object", AddState(kThingActionCheckMoving),
         [](MapObject *mo) { mo->mom[0] = 0.05f, mo->mom[1] = -0.05f; },
         [](const MapObject *mo)
         {
             EXPECT_EQ(mo->mom[0], 0.0f);
             // Besides stopping, the object is sent to its idle state, and its tics drop from the
             // 10 that RunAction set to 0, so the rest of the current state is not waited out.
             EXPECT_EQ(StateNumber(mo->next_state), mo->info_->idle_state_);
             EXPECT_EQ(mo->tics, 0);
         }},
    };
    // One actor goes through all the cases in order and keeps what earlier ones did to it, so each
    // prepare has to set the fields its own check depends on.
    for (const Case &c : cases)
    {
        // Failures inside the check functions do not say which case they belong to; the trace adds
        // the name.
        SCOPED_TRACE(c.name);
        c.prepare(actor_);
        RunAction(actor_, c.state);
        c.check(actor_);
    }
}

TEST_F(SimpleThingActionTest, TransAlternateClampsAtOpaqueThenFadesOut)
{
    const int state = AddState(kThingActionTransAlternate);
    // Starts opaque while still fading in, so the first step runs into the upper limit. That call
    // only turns the direction, and the drop of 0.05 begins with the next one.
    actor_->vis_target = 1.0f;
    actor_->extendedflags &= ~kExtendedFlagFadingOut;
    RunAction(actor_, state);
    EXPECT_EQ(actor_->vis_target, 1.0f);
    EXPECT_NE(actor_->extendedflags & kExtendedFlagFadingOut, 0u);
    RunAction(actor_, state);
    EXPECT_FLOAT_EQ(actor_->vis_target, 0.95f);
    RunAction(actor_, state);
    EXPECT_FLOAT_EQ(actor_->vis_target, 0.90f);
    // At the bottom the direction turns again.
    actor_->vis_target = 0.02f;
    RunAction(actor_, state);
    // 0.02 less a step of 0.05 would be negative, so it stops at 0, and reaching the limit clears
    // the fading-out flag.
    EXPECT_EQ(actor_->vis_target, 0.0f);
    EXPECT_EQ(actor_->extendedflags & kExtendedFlagFadingOut, 0u);
}

TEST_F(SimpleThingActionTest, TurnRandomUsesTheGameGeneratorWithEightyNineFor90Degrees)
{
    const int state = AddState(kThingActionTurnRandom, Make<BAMAngle>(90 * kBAMAnglePerDegree));
    const int without = AddState(kThingActionTurnRandom);  // g is 359 itself
    // Here g is the whole number of degrees used in the formula, paired with the state that leads
    // to it.
    for (const auto &[n, g] : {std::pair{state, 89}, std::pair{without, 359}})
    {
        SetGameRandomIndex(kScriptedDrawIndex);
        const int byte = GameRandomByte();
        SetGameRandomIndex(kScriptedDrawIndex);
        // The second generator must not move: an angle that affects play has to come from the
        // game's own sequence.
        const uint64_t cosmetic = nongame_random_state;
        actor_->angle = 0;
        RunAction(actor_, n);
        // The division is whole-numbered, and a shift by 22 makes one unit 1/1024 of a circle.
        // With g = 89 and byte 255, 22695 / 90 gives 252, or about 88.6 degrees; with g = 359 it
        // gives 1017, about 357.5.
        EXPECT_EQ(actor_->angle, static_cast<BAMAngle>((g * byte) / 90) << 22) << g;
        EXPECT_EQ(GetGameRandomIndex(), kScriptedDrawIndex + 1);
        EXPECT_EQ(nongame_random_state, cosmetic);
    }
}

TEST_F(SimpleThingActionTest, CheckBloodOnlyWithMoreBlood)
{
    const int state = AddState(kThingActionCheckBlood, 10);
    // The flags are global, so a copy is kept and put back at the end.
    const GameFlags saved = level_game_flags;
    level_game_flags.more_blood_ = false;
    RunAction(actor_, state);
    // RunAction itself loads the state's 10 tics, so finding 10 means the action changed nothing.
    EXPECT_EQ(actor_->tics, 10);

    level_game_flags.more_blood_ = true;
    SetGameRandomIndex(kScriptedDrawIndex);
    const int b = GameRandomByte();
    SetGameRandomIndex(kScriptedDrawIndex);
    RunAction(actor_, state);
    // The cube favours short times: bytes up to 63 shift down to 0 and give 35 tics, 64 gives 70,
    // and 255 gives 63 x 35 + 35 = 2240.
    EXPECT_EQ(actor_->tics, ((b * b * b) >> 18) * 35 + 35);
    level_game_flags = saved;
}

TEST_F(SimpleThingActionTest, ReloadCheckSchedulesReloadOnReachingTheShotCount)
{
    // A copy is edited, so the shipped definition keeps its own reload settings.
    MapObjectDefinition &definition = *CopyOfThing("ZOMBIEMAN");
    definition.reload_shots_ = 3;
    // This state has no action and only needs a number that differs from the checking state's.
    const int reload = AddState(kActionRoutineNone);
    definition.reload_state_ = reload;
    MapObject *shooter = Spawn(&definition, 600, 600);
    const int check = AddState(kThingActionReloadCheck);
    RunAction(shooter, check);
    RunAction(shooter, check);
    EXPECT_EQ(shooter->shot_count, 2);
    // RunAction resets next_state to the looping state each time, so below the limit the action
    // must leave it alone.
    EXPECT_EQ(StateNumber(shooter->next_state), check);
    RunAction(shooter, check);
    // The third shot reaches the limit, which clears the count and schedules the reload in the
    // same call.
    EXPECT_EQ(shooter->shot_count, 0);
    EXPECT_EQ(StateNumber(shooter->next_state), reload);
    RunAction(shooter, AddState(kThingActionReloadReset));
    EXPECT_EQ(shooter->shot_count, 0);
}

TEST_F(SimpleThingActionTest, LinksAreClearedThroughTheCountedAssignments)
{
    MapObject *other = Spawn("IMP", 600, 600);
    AssignTarget(actor_, other);
    AssignSupport(actor_, other);
    AssignTracer(actor_, other);
    // One reference for each of the three links, although they all come from the same actor.
    EXPECT_EQ(other->reference_count_, 3);
    RunAction(actor_, AddState(kThingActionClearTarget));
    EXPECT_EQ(actor_->target, nullptr);
    // Clearing the target drops the support link as well but leaves the tracer, which has its own
    // action.
    EXPECT_EQ(actor_->supportobj, nullptr);
    EXPECT_EQ(actor_->tracer, other);
    RunAction(actor_, AddState(kThingActionClearTracer));
    EXPECT_EQ(actor_->tracer, nullptr);
    // All three references are given back. Had a link been cleared by writing null to the field,
    // the count would stay above 0.
    EXPECT_EQ(other->reference_count_, 0);
}

// The seam is a plain function pointer that cannot carry state, so the recorder leaves its
// findings in these two globals.
float die_amount = 0;
MapObject *die_target = nullptr;
void RecordDamage(MapObject *target, MapObject *inflictor, MapObject *source, float amount,
                  const DamageDefinition *damage, bool weak_spot)
{
    // The action names no inflictor, no source and no damage definition: the object dies of its
    // own accord.
    EXPECT_EQ(inflictor, nullptr);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(damage, nullptr);
    EXPECT_FALSE(weak_spot);
    die_target = target;
    die_amount = amount;
}

TEST_F(SimpleThingActionTest, DieDealsTheActorsOwnHealth)
{
    game_rules_seams.damage_map_object = RecordDamage;
    actor_->health = 37;
    RunAction(actor_, AddState(kThingActionDie));
    // Reset straight after the action, so later tests do not reach the recorder.
    game_rules_seams.damage_map_object = nullptr;
    EXPECT_EQ(die_target, actor_);
    // The amount is the current health, 37, and not the definition's starting value.
    EXPECT_EQ(die_amount, 37.0f);
}

TEST_F(SimpleThingActionTest, MissingArgumentsAndSlotsAreReportedInTheirTexts)
{
    {
        // Each capture lives in its own block, so the first has ended before the second begins.
        MessageCapture messages;
        // The state has no argument record, which is the missing name being reported; the text
        // names the thing's definition.
        RunAction(actor_, AddState(kThingActionPlaySound));
        RunAction(actor_, AddState(kThingActionPlaySoundBoss));
        EXPECT_NE(messages.Text().find("A_PlaySound: missing sound name in ZOMBIEMAN."),
                  std::string::npos);
        EXPECT_NE(messages.Text().find("A_PlaySoundBoss: missing sound name in ZOMBIEMAN."),
                  std::string::npos);
    }
    {
        DebugCapture debug;
        // The barrel stands in for a thing without pain or ambient sounds; the actor is used for
        // the missing attack sound.
        MapObject *barrel = Spawn("BARREL", 600, 600);
        RunAction(barrel, AddState(kThingActionMakePainSound));
        RunAction(barrel, AddState(kThingActionMakeActiveSound));
        RunAction(actor_, AddState(kThingActionRangeAttemptSound));
        EXPECT_NE(debug.Text().find("BARREL has no pain sound\n"), std::string::npos);
        EXPECT_NE(debug.Text().find("BARREL has no ambient sound\n"), std::string::npos);
        EXPECT_NE(debug.Text().find("ZOMBIEMAN has no range attack attempt sound\n"),
                  std::string::npos);
    }
}

TEST_F(SimpleThingActionTest, UnusableDefinitionsStopTheProgram)
{
    // 10 is the first number past the 9 accepted in the table of simple actions.
    const int bad_skin = AddState(kThingActionSetSkin, Make<int32_t>(10));
    // The statement runs in a child process, so the exit does not end the test program and the
    // actor here stays untouched. The brackets are escaped because the text is matched as a
    // regular expression.
    EXPECT_EXIT(RunAction(actor_, bad_skin), ::testing::ExitedWithCode(1),
                "Thing \\[ZOMBIEMAN\\]: Bad skin number 10 in SET_SKIN action\\.");
    const int attempt = AddState(kThingActionCloseAttemptSound);
    EXPECT_EXIT(RunAction(actor_, attempt), ::testing::ExitedWithCode(1),
                "Object \\[ZOMBIEMAN\\] used CLOSEATTEMPTSND action, but has no CLOSE_ATTACK");
}
}  // namespace
