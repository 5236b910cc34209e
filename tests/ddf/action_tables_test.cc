// The action tables (every keyword in order with its parser and routine slot), the routine
// slots, and the action argument parsers.

#include "ddf/action_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ddf/state_arguments.h"
#include "things_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Compares the two DDF action tables with rows written out by hand, then checks how keywords share
// routine slots, how a slot is bound to a function, and what the argument parsers leave in a
// State. ExpectTable walks a table beside its ExpectedRow list, and RoutineOf turns a keyword into
// its slot so that the sharing test can compare slots. The StateArgumentTest cases call the
// parsers directly on a State and read the result back through the type the parser stored. Bad
// input is tried in a child process, because the parsers end the program on it.
struct ExpectedRow
{
    const char *keyword;
    DDFStateArgumentParser parser;
};

// Checks rows by position, so a swapped or missing keyword shows as a mismatch from that row on.
// The table must hold one row more than count, because the terminator is read at table[count].
void ExpectTable(const DDFActionCode *table, const ExpectedRow *expected, int count)
{
    for (int i = 0; i < count; i++)
    {
        // A null keyword here means the table ended early. ASSERT returns from this function at
        // once, so neither the text comparison nor the later rows run past the terminator.
        ASSERT_NE(table[i].keyword, nullptr) << "row " << i;
        EXPECT_STREQ(table[i].keyword, expected[i].keyword) << "row " << i;
        // Parsers are compared by address: a row must name the very function the table uses, and
        // nullptr where the table has no parser.
        EXPECT_EQ(table[i].parser, expected[i].parser) << expected[i].keyword;
        // Only NOTHING names no routine.
        EXPECT_EQ(table[i].routine == kActionRoutineNone, i == 0) << expected[i].keyword;
    }
    // An action appended to the table without a row in the expected list would turn up at this
    // index instead of the terminator.
    EXPECT_EQ(table[count].keyword, nullptr);
}

// Scans from the first row to the null keyword and gives the slot of the first match. A keyword
// the table lacks gives kTotalActionRoutines, so two absent keywords would compare equal; pass
// only keywords the table has.
DDFActionRoutineId RoutineOf(const DDFActionCode *table, const char *keyword)
{
    for (; table->keyword != nullptr; table++)
    {
        // Wrapping one side in std::string makes this a comparison of text; two char pointers
        // would be compared by address.
        if (std::string(table->keyword) == keyword)
            return table->routine;
    }
    return kTotalActionRoutines;
}

TEST(ActionTableTest, ThingKeywordsInOrderWithTheirParsers)
{
    // Index i here is compared with index i of ddf_thing_actions, so a new action needs its row at
    // the same place as in the table. The list has 118 rows, NOTHING included.
    const ExpectedRow expected[] = {
        {"NOTHING", nullptr},
        {"CLOSEATTEMPTSND", nullptr},
        {"COMBOATTACK", nullptr},
        {"FACETARGET", nullptr},
        {"PLAYSOUND", DDFStateGetSound},
        {"PLAYSOUND_BOSS", DDFStateGetSound},
        {"KILLSOUND", nullptr},
        {"MAKESOUND", nullptr},
        {"MAKEACTIVESOUND", nullptr},
        {"MAKESOUNDRANDOM", nullptr},
        {"MAKEDEATHSOUND", nullptr},
        {"MAKEDEAD", nullptr},
        {"MAKEOVERKILLSOUND", nullptr},
        {"MAKEPAINSOUND", nullptr},
        {"PLAYER_SCREAM", nullptr},
        {"CLOSE_ATTACK", DDFStateGetAttack},
        {"RANGE_ATTACK", DDFStateGetAttack},
        {"SPARE_ATTACK", DDFStateGetAttack},
        {"RANGEATTEMPTSND", nullptr},
        {"REFIRE_CHECK", nullptr},
        {"RELOAD_CHECK", nullptr},
        {"RELOAD_RESET", nullptr},
        {"LOOKOUT", nullptr},
        {"SUPPORT_LOOKOUT", nullptr},
        {"CHASE", nullptr},
        {"RESCHASE", nullptr},
        {"WALKSOUND_CHASE", nullptr},
        {"MEANDER", nullptr},
        {"SUPPORT_MEANDER", nullptr},
        {"EXPLOSIONDAMAGE", nullptr},
        {"THRUST", nullptr},
        {"TRACER", nullptr},
        {"RANDOM_TRACER", nullptr},
        {"RESET_SPREADER", nullptr},
        {"SMOKING", nullptr},
        {"TRACKERACTIVE", nullptr},
        {"TRACKERFOLLOW", nullptr},
        {"TRACKERSTART", nullptr},
        {"EFFECTTRACKER", nullptr},
        {"CHECKBLOOD", nullptr},
        {"CHECKMOVING", nullptr},
        {"CHECK_ACTIVITY", nullptr},
        {"JUMP", DDFStateGetJump},
        {"JUMP_LIQUID", DDFStateGetJump},
        {"JUMP_SKY", DDFStateGetJump},
        {"BECOME", DDFStateGetBecome},
        {"UNBECOME", nullptr},
        {"MORPH", DDFStateGetMorph},
        {"UNMORPH", nullptr},
        {"EXPLODE", nullptr},
        {"ACTIVATE_LINETYPE", DDFStateGetIntPair},
        {"RTS_ENABLE_TAGGED", DDFStateGetRtsTag},
        {"RTS_DISABLE_TAGGED", DDFStateGetRtsTag},
        {"LUA_RUN_SCRIPT", DDFStateGetLuaName},
        {"TOUCHY_REARM", nullptr},
        {"TOUCHY_DISARM", nullptr},
        {"BOUNCE_REARM", nullptr},
        {"BOUNCE_DISARM", nullptr},
        {"PATH_CHECK", nullptr},
        {"PATH_FOLLOW", nullptr},
        {"SET_INVULNERABLE", nullptr},
        {"CLEAR_INVULNERABLE", nullptr},
        {"SET_PAINCHANCE", DDFStateGetPercent},
        {"GRAVITY", nullptr},
        {"NO_GRAVITY", nullptr},
        {"CLEAR_TARGET", nullptr},
        {"FRIEND_LOOKOUT", nullptr},
        {"SET_SCALE", DDFStateGetFloat},
        {"DROPITEM", DDFStateGetMobj},
        {"SPAWN", DDFStateGetMobj},
        {"TRANS_SET", DDFStateGetPercent},
        {"TRANS_FADE", DDFStateGetPercent},
        {"TRANS_MORE", DDFStateGetPercent},
        {"TRANS_LESS", DDFStateGetPercent},
        {"TRANS_ALTERNATE", DDFStateGetPercent},
        {"DLIGHT_SET", DDFStateGetInteger},
        {"DLIGHT_FADE", DDFStateGetInteger},
        {"DLIGHT_RANDOM", DDFStateGetIntPair},
        {"DLIGHT_COLOUR", DDFStateGetRGB},
        {"SET_SKIN", DDFStateGetInteger},
        {"FACE", DDFStateGetSlope},
        {"TURN", DDFStateGetAngle},
        {"TURN_RANDOM", DDFStateGetAngle},
        {"MLOOK_FACE", DDFStateGetSlope},
        {"MLOOK_TURN", DDFStateGetAngle},
        {"MOVE_FWD", DDFStateGetFloat},
        {"MOVE_RIGHT", DDFStateGetFloat},
        {"MOVE_UP", DDFStateGetFloat},
        {"STOP", nullptr},
        {"DIE", nullptr},
        {"KEEN_DIE", nullptr},
        {"MUSHROOM", DDFStateGetIntPair},
        {"NOISE_ALERT", nullptr},
        {"DEH_RADIUS_DAMAGE", DDFStateGetIntList},
        {"DEH_HEAL_CHASE", DDFStateGetJumpInt},
        {"DEH_SPAWN_OBJECT", DDFMobjGetSpawnObjectArgs},
        {"DEH_MONSTER_PROJECTILE", DDFAtkGetDehMonsterProjectile},
        {"DEH_MONSTER_BULLET", DDFAtkGetDehMonsterBullet},
        {"DEH_MONSTER_MELEE", DDFAtkGetDehMonsterMelee},
        {"CLEAR_TRACER", nullptr},
        {"DEH_HEALTH_JUMP", DDFStateGetJumpInt},
        {"DEH_SEEK_TRACER", DDFStateGetIntPair},
        {"DEH_FIND_TRACER", DDFStateGetIntPair},
        {"DEH_TARGET_SIGHT_JUMP", DDFStateGetJumpInt},
        {"DEH_TARGET_CLOSER_JUMP", DDFStateGetJumpInt},
        {"DEH_TRACER_SIGHT_JUMP", DDFStateGetJumpInt},
        {"DEH_TRACER_CLOSER_JUMP", DDFStateGetJumpInt},
        {"DEH_FLAG_JUMP", DDFStateGetJumpIntPair},
        {"DEH_ADD_FLAGS", DDFStateGetIntPair},
        {"DEH_REMOVE_FLAGS", DDFStateGetIntPair},
        {"BRAINSPIT", nullptr},
        {"CUBESPAWN", nullptr},
        {"CUBETRACER", nullptr},
        {"BRAINSCREAM", nullptr},
        {"BRAINMISSILEEXPLODE", nullptr},
        {"BRAINDIE", nullptr},
        {"VARIEDEXPDAMAGE", nullptr},
        {"VARIED_THRUST", nullptr},
    };
    // The array takes its size from the rows, so a row added or dropped on one side only stops the
    // build. A list shorter than the count would otherwise make ExpectTable read past its end.
    static_assert(sizeof(expected) / sizeof(expected[0]) == kTotalThingActions);
    ExpectTable(ddf_thing_actions, expected, kTotalThingActions);
}

TEST(ActionTableTest, WeaponKeywordsInOrderWithTheirParsers)
{
    // The same keyword can have another parser than in the thing table: TURN_RANDOM reads an
    // integer here but an angle there, and BECOME uses the weapon form. Within this list REFIRE_TO
    // takes a jump with an integer, while its SEC_, 2ND_, 3RD_ and 4TH_ forms take a plain jump.
    // Do not even these rows out.
    const ExpectedRow expected[] = {
        {"NOTHING", nullptr},
        {"RAISE", nullptr},
        {"LOWER", nullptr},
        {"READY", nullptr},
        {"EMPTY", nullptr},
        {"SHOOT", DDFStateGetAttack},
        {"EJECT", DDFStateGetAttack},
        {"REFIRE", nullptr},
        {"REFIRE_TO", DDFStateGetJumpInt},
        {"NOFIRE", nullptr},
        {"NOFIRE_RETURN", nullptr},
        {"KICK", DDFStateGetFloat},
        {"CHECKRELOAD", nullptr},
        {"PLAYSOUND", DDFStateGetSound},
        {"KILLSOUND", nullptr},
        {"SET_SKIN", DDFStateGetInteger},
        {"JUMP", DDFStateGetJump},
        {"UNZOOM", nullptr},
        {"DJNE", DDFStateGetJump},
        {"ZOOM", nullptr},
        {"SET_INVULNERABLE", nullptr},
        {"CLEAR_INVULNERABLE", nullptr},
        {"GRAVITY", nullptr},
        {"NO_GRAVITY", nullptr},
        {"MOVE_FWD", DDFStateGetFloat},
        {"MOVE_RIGHT", DDFStateGetFloat},
        {"MOVE_UP", DDFStateGetFloat},
        {"STOP", nullptr},
        {"TURN", DDFStateGetAngle},
        {"TURN_RANDOM", DDFStateGetInteger},
        {"FACE", DDFStateGetSlope},
        {"RTS_ENABLE_TAGGED", DDFStateGetRtsTag},
        {"RTS_DISABLE_TAGGED", DDFStateGetRtsTag},
        {"LUA_RUN_SCRIPT", DDFStateGetLuaName},
        {"SEC_SHOOT", DDFStateGetAttack},
        {"SEC_REFIRE", nullptr},
        {"SEC_REFIRE_TO", DDFStateGetJump},
        {"SEC_NOFIRE", nullptr},
        {"SEC_NOFIRE_RETURN", nullptr},
        {"SEC_CHECKRELOAD", nullptr},
        {"2ND_SHOOT", DDFStateGetAttack},
        {"2ND_REFIRE", nullptr},
        {"2ND_REFIRE_TO", DDFStateGetJump},
        {"2ND_NOFIRE", nullptr},
        {"2ND_NOFIRE_RETURN", nullptr},
        {"2ND_CHECKRELOAD", nullptr},
        {"3RD_SHOOT", DDFStateGetAttack},
        {"3RD_REFIRE", nullptr},
        {"3RD_REFIRE_TO", DDFStateGetJump},
        {"3RD_NOFIRE", nullptr},
        {"3RD_NOFIRE_RETURN", nullptr},
        {"3RD_CHECKRELOAD", nullptr},
        {"4TH_SHOOT", DDFStateGetAttack},
        {"4TH_REFIRE", nullptr},
        {"4TH_REFIRE_TO", DDFStateGetJump},
        {"4TH_NOFIRE", nullptr},
        {"4TH_NOFIRE_RETURN", nullptr},
        {"4TH_CHECKRELOAD", nullptr},
        {"FLASH", nullptr},
        {"SEC_FLASH", nullptr},
        {"2ND_FLASH", nullptr},
        {"3RD_FLASH", nullptr},
        {"4TH_FLASH", nullptr},
        {"LIGHT0", nullptr},
        {"LIGHT1", nullptr},
        {"LIGHT2", nullptr},
        {"TRANS_SET", DDFStateGetPercent},
        {"TRANS_FADE", DDFStateGetPercent},
        {"SETCROSS", DDFStateGetLabel},
        {"TARGET_JUMP", DDFStateGetLabel},
        {"FRIEND_JUMP", DDFStateGetLabel},
        {"SOUND1", nullptr},
        {"SOUND2", nullptr},
        {"SOUND3", nullptr},
        {"BECOME", DDFStateGetBecomeWeapon},
        {"DEH_CLOSE_SHOTGUN2", nullptr},
        {"DEH_FIRE_CHAINGUN", DDFStateGetJump},
        {"DEH_WEAPON_MELEE", DDFAtkGetDehWeaponMelee},
        {"DEH_WEAPON_BULLET", DDFAtkGetDehWeaponBullet},
        {"DEH_WEAPON_PROJECTILE", DDFAtkGetDehWeaponProjectile},
        {"DEH_WEAPON_SOUND", DDFStateGetIntList},
        {"DEH_WEAPON_CONSUMEAMMO", DDFStateGetIntList},
        {"DEH_WEAPON_CHECKAMMO", DDFStateGetJumpInt},
        {"DEH_WEAPON_GUNFLASH_TO", DDFStateGetJumpInt},
        {"DEH_WEAPON_NOISE_ALERT", nullptr},
    };
    static_assert(sizeof(expected) / sizeof(expected[0]) == kTotalWeaponActions);
    ExpectTable(ddf_weapon_actions, expected, kTotalWeaponActions);
}

// Names the keywords that may share a slot, then counts distinct slots so that any further
// sharing, or any lost sharing, changes a total.
TEST(ActionTableTest, SharedRoutinesAndNoOthers)
{
    const DDFActionCode *things = ddf_thing_actions;
    const DDFActionCode *weapons = ddf_weapon_actions;
    EXPECT_EQ(RoutineOf(things, "TRACER"), RoutineOf(things, "RANDOM_TRACER"));
    EXPECT_EQ(RoutineOf(things, "EXPLOSIONDAMAGE"), RoutineOf(things, "VARIEDEXPDAMAGE"));
    EXPECT_EQ(RoutineOf(things, "THRUST"), RoutineOf(things, "VARIED_THRUST"));
    EXPECT_EQ(RoutineOf(things, "DEH_FLAG_JUMP"), kThingActionJumpIfFlagsSet);
    // DEH_TRACER_CLOSER_JUMP is the row just before DEH_FLAG_JUMP in the thing table, so this
    // catches a slot repeated from the neighbouring row.
    EXPECT_NE(RoutineOf(things, "DEH_FLAG_JUMP"), RoutineOf(things, "DEH_TRACER_CLOSER_JUMP"));
    for (const char *twin :
         {"SHOOT", "REFIRE", "REFIRE_TO", "NOFIRE", "NOFIRE_RETURN", "CHECKRELOAD", "FLASH"})
    {
        // SEC_ and 2ND_ are two spellings of one action, so both must lead to the same slot. The
        // temporary strings live until the end of the full expression, which keeps the c_str
        // pointers valid during the lookup.
        EXPECT_EQ(RoutineOf(weapons, (std::string("SEC_") + twin).c_str()),
                  RoutineOf(weapons, (std::string("2ND_") + twin).c_str()))
            << twin;
    }
    for (const char *shared :
         {"SET_INVULNERABLE", "CLEAR_INVULNERABLE", "GRAVITY", "NO_GRAVITY", "STOP"})
        EXPECT_EQ(RoutineOf(weapons, shared), RoutineOf(things, shared)) << shared;

    // Every other keyword has a routine of its own: 114 thing and 72 weapon routines.
    std::set<DDFActionRoutineId> thing_routines, weapon_routines;
    // Starts at 1 because row 0 is NOTHING, whose slot is kActionRoutineNone. It is added back as
    // the 1 in the last sum.
    for (int i = 1; i < kTotalThingActions; i++)
        thing_routines.insert(things[i].routine);
    for (int i = 1; i < kTotalWeaponActions; i++)
    {
        // A weapon keyword that uses a thing routine is left out, so weapon_routines holds only
        // slots that no thing keyword has.
        if (thing_routines.count(weapons[i].routine) == 0)
            weapon_routines.insert(weapons[i].routine);
    }
    // 118 thing rows less NOTHING are 117, and the three shared pairs above (TRACER,
    // EXPLOSIONDAMAGE, THRUST) bring that down to 114.
    EXPECT_EQ(thing_routines.size(), 114u);
    // 85 weapon rows less NOTHING are 84. Seven SEC_ keywords repeat their 2ND_ twins and five
    // keywords use thing routines, which leaves 84 - 7 - 5 = 72.
    EXPECT_EQ(weapon_routines.size(), 72u);
    // 114 + 72 + 1 = 187 must equal the enum's total, so a slot that no keyword uses makes this
    // fail as well.
    EXPECT_EQ(thing_routines.size() + weapon_routines.size() + 1,
              static_cast<size_t>(kTotalActionRoutines));
}

// Only its address matters: the test binds it and reads it back without running it.
void FakeRoutine(MapObject *) {}

// Follows one slot from unbound to bound and back.
TEST(ActionTableTest, RoutinesAreNullUntilTheGameBindsThem)
{
    EXPECT_EQ(DDFGetActionRoutine(kActionRoutineNone), nullptr);
    EXPECT_EQ(DDFGetActionRoutine(kThingActionChase), nullptr);
    DDFRegisterActionRoutine(kThingActionChase, FakeRoutine);
    EXPECT_EQ(DDFGetActionRoutine(kThingActionChase), &FakeRoutine);
    // kTotalActionRoutines is one past the last slot and also what RoutineOf gives for an unknown
    // keyword. Asking for it must give null.
    EXPECT_EQ(DDFGetActionRoutine(kTotalActionRoutines), nullptr);
    // The binding is not part of the test object, so it would last into later tests of the same
    // process. Binding null puts the slot back as it was found.
    DDFRegisterActionRoutine(kThingActionChase, nullptr);
    EXPECT_EQ(DDFGetActionRoutine(kThingActionChase), nullptr);
}

// Adds a State to parse into. GoogleTest builds a new fixture object for each test, so state_
// starts fresh every time, but within one test each parser call writes over the argument of the
// call before.
class StateArgumentTest : public ThingsTest
{
protected:
    State state_;
};

TEST_F(StateArgumentTest, NumbersAnglesAndColours)
{
    // The 0x prefix is honoured, so the text 0x10 is 16 and not 0 or 10.
    DDFStateGetInteger("0x10", &state_);
    EXPECT_EQ(*state_.action_argument.As<int32_t>(), 16);
    // Blanks around the numbers and the comma are accepted.
    DDFStateGetIntPair(" 3 , -4 ", &state_);
    EXPECT_EQ(state_.action_argument.As<StateIntegerPair>()->first, 3);
    EXPECT_EQ(state_.action_argument.As<StateIntegerPair>()->second, -4);
    // Nine parts go in. The unreadable x becomes 0 without shifting the parts after it, and the
    // ninth part is dropped because the list holds eight. Compare DDFStateGetIntPair, where a
    // missing part is fatal.
    DDFStateGetIntList("1,x,3,4,5,6,7,8,9", &state_);
    const int32_t *values = state_.action_argument.As<StateIntegerList>()->values;
    const int32_t expected[] = {1, 0, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < kStateIntegerListSize; i++)
        EXPECT_EQ(values[i], expected[i]) << i;
    DDFStateGetFloat("2.5", &state_);
    EXPECT_FLOAT_EQ(*state_.action_argument.As<float>(), 2.5f);
    DDFStateGetPercent("50%", &state_);
    EXPECT_FLOAT_EQ(*state_.action_argument.As<float>(), 0.5f);
    DDFStateGetPercent("25", &state_);  // the '%' may be missing
    EXPECT_FLOAT_EQ(*state_.action_argument.As<float>(), 0.25f);
    DDFStateGetAngle("90", &state_);
    // An angle is whole degrees times 11930465, so 90 gives 1073741850, slightly more than the
    // exact quarter turn of 1073741824. The test expects the rounded factor.
    EXPECT_EQ(*state_.action_argument.As<BAMAngle>(), 1073741850u);
    DDFStateGetAngle("-90", &state_);
    // Negative angles wrap round the circle: -90 is taken as 270, and 270 * 11930465 = 3221225550.
    EXPECT_EQ(*state_.action_argument.As<BAMAngle>(), 3221225550u);
    DDFStateGetSlope("45", &state_);
    // A slope is stored as the tangent of the angle, and tan(45 degrees) is 1. The tolerance
    // allows for rounding in the tangent.
    EXPECT_NEAR(*state_.action_argument.As<float>(), 1.0f, 1e-5);
    DDFStateGetRGB("#FF8000", &state_);
    // The three colour bytes move up by eight bits and the low byte is filled with FF, so FF8000
    // becomes FF8000FF.
    EXPECT_EQ(*state_.action_argument.As<uint32_t>(), 0xFF8000FFu);

    // An empty argument changes nothing.
    DDFStateGetInteger("", &state_);
    // Still the colour from the call above, which shows that neither the value nor its stored type
    // was touched.
    EXPECT_EQ(*state_.action_argument.As<uint32_t>(), 0xFF8000FFu);
}

TEST_F(StateArgumentTest, BecomeMorphAndReferences)
{
    // States are numbered from 1 in the text and from 0 in the reference, so PAIN:3 is stored as
    // PAIN with offset 2.
    DDFStateGetBecome("IMP,PAIN:3", &state_);
    const StateBecomeInfo *become = state_.action_argument.As<StateBecomeInfo>();
    EXPECT_EQ(become->type_name, "IMP");
    EXPECT_EQ(become->target.label_, "PAIN");
    EXPECT_EQ(become->target.offset_, 2);
    // The parser keeps just the name; the thing need not exist while the state is being read.
    EXPECT_EQ(become->definition, nullptr);
    // Without a label each form has its own default: IDLE for a morph, READY for a weapon.
    DDFStateGetMorph("DEMON", &state_);
    EXPECT_EQ(state_.action_argument.As<StateBecomeInfo>()->target.label_, "IDLE");
    DDFStateGetBecomeWeapon("FIST", &state_);
    EXPECT_EQ(state_.action_argument.As<StateBecomeInfo>()->target.label_, "READY");
    EXPECT_EQ(state_.action_argument.As<StateBecomeInfo>()->target.offset_, 0);

    DDFStateGetMobj("BLOOD", &state_);
    MapObjectReference *reference = state_.action_argument.As<MapObjectReference>();
    EXPECT_EQ(reference->name_, "BLOOD");
    EXPECT_EQ(reference->definition_, nullptr);
    // The thing is defined only after the reference to it was parsed. Resolve then finds it by
    // name, so the order of definitions does not matter here.
    Read("[BLOOD]");
    EXPECT_EQ(reference->Resolve(), Thing("BLOOD"));

    // The script name keeps its lower case, unlike an RTS tag, which is hashed in upper case
    // below.
    DDFStateGetLuaName("my_hook", &state_);
    EXPECT_EQ(*state_.action_argument.As<std::string>(), "my_hook");
}

TEST_F(StateArgumentTest, RtsTagsAreNumbersOrNameHashes)
{
    DDFStateGetRtsTag("12", &state_);
    EXPECT_EQ(*state_.action_argument.As<int64_t>(), 12);
    EXPECT_EQ(state_.rts_tag_type, 0);
    // A number too large for 32 bits is held at 2147483647, although the argument itself is stored
    // in 64 bits.
    DDFStateGetRtsTag("99999999999", &state_);
    EXPECT_EQ(*state_.action_argument.As<int64_t>(), 2147483647);
    DDFStateGetRtsTag("door_a", &state_);
    EXPECT_EQ(state_.rts_tag_type, 1);
    // FNV-1 of DOOR_A, the '_' counting.
    uint32_t hash = 0x811C9DC5;
    // FNV-1 multiplies first and then mixes in the character; the other order is FNV-1a and gives
    // other values. The unsigned 32-bit product wraps, and the cast to unsigned char keeps a
    // character above 127 from being sign-extended.
    for (const char c : std::string("DOOR_A"))
        hash = (hash * 16777619u) ^ static_cast<unsigned char>(c);
    // Widened from unsigned, so a hash with its top bit set stays positive in 64 bits.
    EXPECT_EQ(*state_.action_argument.As<int64_t>(), static_cast<int64_t>(hash));
}

TEST_F(StateArgumentTest, SpawnObjectArgumentsAreFixedPoint)
{
    // Every number is scaled by 65536: 5898240 / 65536 = 90, -131072 / 65536 = -2 and 32768 /
    // 65536 = 0.5. The empty part takes no place, so the -131072 behind it becomes the third
    // number and fills y_offset.
    DDFMobjGetSpawnObjectArgs("IMP,5898240,65536,,-131072,0,0,32768,65536,131072", &state_);
    const StateSpawnObjectInfo *info = state_.action_argument.As<StateSpawnObjectInfo>();
    EXPECT_EQ(info->thing_name, "IMP");
    EXPECT_EQ(info->angle, 1073741850u);  // 90 degrees
    EXPECT_FLOAT_EQ(info->x_offset, 1.0f);
    EXPECT_FLOAT_EQ(info->y_offset, -2.0f);  // empty parts are left out
    EXPECT_FLOAT_EQ(info->y_velocity, 0.5f);
    EXPECT_FLOAT_EQ(info->z_velocity, 1.0f);  // the eighth part; a ninth is ignored
    State empty;
    DDFMobjGetSpawnObjectArgs(",,", &empty);
    // Two commas hold no parts at all, so no argument is stored and a State that was empty stays
    // empty.
    EXPECT_TRUE(empty.action_argument.IsEmpty());
}

TEST_F(StateArgumentTest, JumpLabelsBecomePendingReferences)
{
    DDFStateGetJumpIntPair("SEE:4,0x400,16", &state_);
    ASSERT_EQ(ddf_pending_labels.size(), 1u);
    // A jump to a label is kept as the label's number, counted from 1, times kStateLabelReference,
    // plus the offset. SEE is the first pending label and :4 means offset 3.
    EXPECT_EQ(state_.jump, 1 * kStateLabelReference + 3);
    EXPECT_EQ(state_.action_argument.As<StateJumpInfo>()->value, 0x400);
    EXPECT_EQ(state_.action_argument.As<StateJumpInfo>()->second_value, 16);
    DDFStateGetJumpInt("PAIN,7", &state_);
    // PAIN is new and becomes label 2; with no number after it the offset is 0, so nothing is
    // added.
    EXPECT_EQ(state_.jump, 2 * kStateLabelReference);
    EXPECT_EQ(state_.action_argument.As<StateJumpInfo>()->value, 7);
    DDFStateGetLabel("see", &state_);  // the same label again
    // Labels are matched without regard to case, so see finds entry 1 and the list stays at two.
    EXPECT_EQ(state_.jump, 1 * kStateLabelReference);
    EXPECT_EQ(ddf_pending_labels.size(), 2u);
}

TEST_F(StateArgumentTest, BadArgumentsAreFatal)
{
    struct Case
    {
        DDFStateArgumentParser parser;
        const char *argument;
        const char *message;
    };
    // One character string serves as both an overlong type name and an overlong label. The cases
    // keep a pointer into it, so it must outlive them.
    const std::string long_name(76, 'A');
    // The label checks of DDFStateGetJumpInt report under the name DDFStateGetJump, so the
    // expected text differs from the parser in that row.
    const Case cases[] = {
        {DDFStateGetInteger, "x", "DDFStateGetInteger: bad value: x"},
        {DDFStateGetIntPair, "1", "DDFStateGetIntPair: bad values: 1"},
        {DDFStateGetFloat, "x", "DDFStateGetFloat: bad value: x"},
        {DDFStateGetPercent, "-5%", "DDFStateGetPercent: Bad percentage: -5%"},
        {DDFStateGetAngle, "x", "DDFStateGetAngle: bad value: x"},
        {DDFStateGetSlope, "x", "DDFStateGetSlope: bad value: x"},
        {DDFStateGetMorph, ",IDLE", "DDFStateGetMorph: missing type name!"},
        {DDFStateGetBecome, long_name.c_str(), "DDFStateGetBecome: type name too long!"},
        {DDFStateGetBecomeWeapon, "FIST,", "DDFStateGetBecomeWeapon: missing label!"},
        {DDFStateGetJump, ":2", "DDFStateGetJump: missing label!"},
        {DDFStateGetJumpInt, long_name.c_str(), "DDFStateGetJump: label name too long!"},
        {DDFStateGetJumpIntPair, "SEE,1,x", "DDFStateGetJumpIntPair: bad values: SEE,1,x"},
    };
    for (const Case &c : cases)
    {
        State state;
        // EXPECT_EXIT runs the parser in a child process and matches the message against its
        // stderr. The test process goes on to the next case, and nothing the child changed reaches
        // it.
        EXPECT_EXIT(c.parser(c.argument, &state), ::testing::ExitedWithCode(1),
                    HasSubstr(c.message))
            << c.argument;
    }
}
}  // namespace
