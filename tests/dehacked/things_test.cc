// [Thing] sections: the Bits and MBF21 Bits mnemonics, the things a change drags in, the
// names of new things, the monster heuristic and the SPECIAL line of an entry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conversion_fixture.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace
{
const char kBex[] = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
const char kText[] = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 5\n";

class ThingsTest : public ConversionTest
{
protected:
    // Takes the zero-based index, one below the Thing number in a patch: Thing 2 is index 1. The
    // size is tested first because the vector may be shorter than the index; a negative index
    // becomes a huge size_t and fails the same test.
    bool HasWorkingCopy(int mt_num) const
    {
        return static_cast<size_t>(mt_num) < thing_working_copies.size() &&
               thing_working_copies[static_cast<size_t>(mt_num)] != nullptr;
    }
    // The flag lines of an entry.
    std::string FlagLines(const DehackedThing &thing, int mt_num, int player)
    {
        // A new lump for each call keeps the entries apart, so the last output holds only the
        // lines written here.
        WAD_NewLump(17);
        WriteThingFlags(thing, mt_num, player);
        return output_.back().text;
    }
};

// An accepted Bits line marks the thing even when its flags come out as 0, as for JUSTHIT or an
// unknown mnemonic. A value refused as a whole, such as names in format 5, leaves it unmarked.
TEST_F(ThingsTest, BitsAreReadByPatchFormat)
{
    // SOLID is 2 and SHOOTABLE 4, so with 0x400 they make 0x406. In "solid, 0x8 12x" the lower
    // case and the comma are accepted, 2 + 8 gives 0xA, and only 12x is dropped with a warning.
    // 4194310 is 0x400000 + 6.
    const struct
    {
        const char *header;
        const char *bits;
        bool marked;
        int32_t flags;  // of the zombieman when marked
        const char *warning;
    } cases[] = {
        {kBex, "SOLID+SHOOTABLE|0x400", true, 0x406, nullptr},
        {kText, "SOLID+SHOOTABLE|0x400", false, 0,
         "Dehacked: Warning - Line 5: unreadable Thing value: SOLID+SHOOTABLE|0x400"},
        {kBex, "JUSTHIT", true, 0, nullptr},
        {kBex, "NOSUCHFLAG", true, 0,
         "Dehacked: Warning - Line 5: unknown BITS mnemonic: NOSUCHFLAG"},
        {kBex, "solid, 0x8 12x", true, 0xA,
         "Dehacked: Warning - Line 5: unreadable BITS value: 12x"},
        {kBex, "0x40000000", true, 0x40000000, nullptr},
        {kText, "0x40000000", true, 0, nullptr},
        {kText, "4194310", true, 0x400006, nullptr},
    };
    for (const auto &c : cases)
    {
        // The header is told by its address, which works because the cases store a pointer to kBex
        // itself.
        SCOPED_TRACE(std::string(c.header == kBex ? "BEX " : "text ") + c.bits);
        Restart();
        Read(std::string(c.header) + "Thing 2\nBits = " + c.bits + "\n");
        ASSERT_EQ(HasWorkingCopy(1), c.marked);
        if (c.marked)
        {
            EXPECT_EQ(thing_working_copies[1]->flags, c.flags);
        }
        if (c.warning == nullptr)
        {
            EXPECT_THAT(Warnings(), IsEmpty());
        }
        else
        {
            EXPECT_THAT(Warnings(), ElementsAre(c.warning));
        }
    }
}

// Thing 16 is index 15. BOSS is 0x200 and E1M8BOSS 0x1000, which makes 0x1200. A refused value or
// an unknown field costs only its own line: the fields after it are still read.
TEST_F(ThingsTest, Mbf21BitsReplaceTheFieldAndFieldsAreCheckedByKind)
{
    Read(std::string(kBex) +
         "Thing 16\nMBF21 Bits = BOSS+E1M8BOSS\nHit points = 0\n"
         "Speed = 12\nNo such field = 3\nInfighting group = 2\n");
    const DehackedThing &baron = *thing_working_copies[15];
    EXPECT_EQ(baron.mbf21_flags, 0x1200);
    EXPECT_EQ(baron.spawnhealth, 1000);  // hit points must be positive
    EXPECT_EQ(baron.speed, 12);
    EXPECT_EQ(baron.infight_group, 2);
    // The getter serves marked and unmarked things alike: index 15 gives the changed value, and
    // index 19, which the patch does not name, gives 0x4000 + 0x10000 from the table.
    EXPECT_EQ(GetThingMbf21Flags(15), 0x1200);
    EXPECT_EQ(GetThingMbf21Flags(19), 0x14000);  // the spider's row: E3M8BOSS, E4M8BOSS
    EXPECT_THAT(Warnings(), ElementsAre("Dehacked: Warning - Line 6: bad value '0' for Hit points",
                                        "Dehacked: Warning - UNKNOWN THING FIELD: No such field"));
}

// A height the engine cannot take (one that the writer's one decimal makes 0.0) is refused as
// any other refused value is: the warning, and the old value kept. A width of 0 is taken.
TEST_F(ThingsTest, HeightsTheEngineCannotTakeAreRefused)
{
    // Heights are 16.16 fixed point: 3276 / 65536 is 0.04999 and rounds to 0.0, while 3277 / 65536
    // is just over 0.05 and rounds to 0.1. A field name in lower case is accepted, and the warning
    // still spells it Height.
    const struct
    {
        const char *line;
        int32_t radius;  // of the player afterwards
        int32_t height;
        const char *warning;
    } cases[] = {
        {"Height = 0", 16 * kFracUnit, 56 * kFracUnit,
         "Dehacked: Warning - Line 5: bad value '0' for Height [patch DeHackEd patch]"},
        {"height = 3276", 16 * kFracUnit, 56 * kFracUnit,
         "Dehacked: Warning - Line 5: bad value '3276' for Height [patch DeHackEd patch]"},
        {"Height = -1", 16 * kFracUnit, 56 * kFracUnit,
         "Dehacked: Warning - Line 5: bad value '-1' for Height [patch DeHackEd patch]"},
        {"Height = 3277", 16 * kFracUnit, 3277, nullptr},
        {"Width = 0", 0, 56 * kFracUnit, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.line);
        Restart();
        Read(std::string(kText) + "Thing 1\n" + c.line + "\n");
        // A refused value marks the thing all the same, so the old sizes are read from a working
        // copy.
        ASSERT_TRUE(HasWorkingCopy(0));
        EXPECT_EQ(thing_working_copies[0]->radius, c.radius);
        EXPECT_EQ(thing_working_copies[0]->height, c.height);
        if (c.warning == nullptr)
            EXPECT_THAT(Warnings(), IsEmpty());
        else
            EXPECT_THAT(Warnings(), ElementsAre(c.warning));
    }
}

// Thing 40 and Thing 30 are indexes 39 and 29. The count of 4 is these two and one companion each,
// so it also fails when anything more is dragged in.
TEST_F(ThingsTest, FogAndSpawnFireDragTheirCompanionsIn)
{
    Read(std::string(kBex) + "Thing 40\nHit points = 5\nThing 30\nHit points = 5\n");
    EXPECT_TRUE(HasWorkingCopy(41));  // TELEPORT_FLASH with TELEPORT_FOG
    EXPECT_TRUE(HasWorkingCopy(28));  // *BRAIN_CUBE with *SPAWNFIRE
    EXPECT_EQ(CountMarkedThings(), 4);
}

// The working copy holds the name X, while GetThingName builds its text from the number. Index 150
// gives MT_EXTRA00; 146 and 250 get DEHACKED_ with the one-based Thing number, 147 and 251.
TEST_F(ThingsTest, NewThingsStartBlankAndAreNamedByNumber)
{
    Read(std::string(kBex) + "Thing 151\nHit points = 5\n");
    const DehackedThing &extra = *thing_working_copies[150];
    EXPECT_STREQ(extra.name, "X");
    EXPECT_EQ(extra.doomednum, -1);
    EXPECT_EQ(extra.spawnhealth, 5);
    EXPECT_EQ(extra.infight_group, -2);
    EXPECT_EQ(extra.fast_speed, -2);
    EXPECT_EQ(extra.melee_range, -2);
    // A new thing starts with 0 here, unlike the rows of the table, which hold -1.
    EXPECT_EQ(extra.dropped_item, 0);
    EXPECT_EQ(GetThingName(150), "MT_EXTRA00");
    EXPECT_EQ(GetThingName(146), "DEHACKED_147");
    EXPECT_EQ(GetThingName(250), "DEHACKED_251");
    EXPECT_EQ(GetThingName(33), "*CYBERDEMON_MISSILE");
    // Two names formatted for one line stay two texts.
    const std::string first = GetThingName(160);
    EXPECT_NE(first, GetThingName(161));
}

// A row missing or out of place in the table would upset these values. The rocket's speed is in
// fixed point, 20 * 65536, unlike the plain 12 given to Thing 16 above.
TEST_F(ThingsTest, TelltaleRowsOfTheTable)
{
    const DehackedThing &hero = GetThingTableRow(0);
    EXPECT_EQ(hero.doomednum, -1);
    EXPECT_EQ(hero.spawnhealth, 100);
    EXPECT_EQ(hero.mass, 100);
    EXPECT_EQ(GetThingTableRow(1).doomednum, 3004);
    const DehackedThing &rocket = GetThingTableRow(33);
    EXPECT_EQ(rocket.speed, 20 * 65536);
    EXPECT_EQ(rocket.damage, 20);
    EXPECT_EQ(static_cast<uint32_t>(rocket.flags),
              kMF_MISSILE | kMF_DROPOFF | kMF_NOGRAVITY | kMF_NOBLOCKMAP);
    EXPECT_EQ(GetThingTableRow(144).doomednum, 14164);
    for (int mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const DehackedThing &row = GetThingTableRow(mt_num);
        EXPECT_EQ(row.dropped_item, -1) << mt_num;
        EXPECT_EQ(row.splash_group, -2) << mt_num;
    }
}

// 32768 is the largest number kept: its index 32767 stretches the vector to 32768 elements. The
// far larger one must be refused before the vector grows to reach it, and its hit points line then
// draws no warning of its own.
TEST_F(ThingsTest, ThingNumbersBeyondTheKeptRangeAreRefused)
{
    Read(std::string(kBex) + "Thing 2000000000\nHit points = 5\nThing 32768\nHit points = 6\n");
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Line 4: Illegal Thing number: 2000000000.",
                            "Dehacked: Warning - Mobj [DEHACKED_32768:-1] has no states."));
    EXPECT_EQ(thing_working_copies.size(), 32768u);
    EXPECT_EQ(thing_working_copies[32767]->spawnhealth, 6);
}

// The numbers beside the changes are scores. Losing the speed of 8 costs 438 - 351 = 87 points;
// from there chase adds 78 and fall 61. With the last argument true, 351 is too low and 412 is
// enough; with false, 351 is enough.
TEST_F(ThingsTest, MonsterScoresDecideWithAndWithoutActionFlags)
{
    DehackedThing thing = GetThingTableRow(30);  // a barrel: ID # above 0
    thing.flags = kMF_SOLID | kMF_SHOOTABLE;
    thing.painstate = 10;
    thing.missilestate = 10;
    thing.deathstate = 10;
    thing.meleestate = 0;
    thing.raisestate = 0;
    thing.speed = 8;  // 438
    // The score also reads this global, so it is cleared before the first call and again at the
    // end.
    action_flags = 0;
    EXPECT_TRUE(IsMonsterLike(thing, 0, true));
    EXPECT_TRUE(IsMonsterLike(thing, 0, false));
    EXPECT_FALSE(IsMonsterLike(thing, 1, false));  // a player entry never
    thing.speed = 0;                               // 351
    EXPECT_FALSE(IsMonsterLike(thing, 0, true));
    EXPECT_TRUE(IsMonsterLike(thing, 0, false));
    action_flags = 0x80;  // chase: 429
    EXPECT_TRUE(IsMonsterLike(thing, 0, true));
    action_flags = 0x100;  // fall: 412
    EXPECT_TRUE(IsMonsterLike(thing, 0, true));
    // COUNTITEM rules out a thing that passed the stricter call just above, while COUNTKILL lets
    // one pass even without pain, missile and death states.
    thing.flags |= kMF_COUNTITEM;
    EXPECT_FALSE(IsMonsterLike(thing, 0, false));
    thing.flags = kMF_COUNTKILL;
    thing.painstate = thing.missilestate = thing.deathstate = 0;
    EXPECT_TRUE(IsMonsterLike(thing, 0, true));
    action_flags = 0;
}

// The texts compared with EXPECT_EQ must match as a whole, so a word too many fails like a missing
// one. DEHACKED_COMPAT is written even for a thing without flags.
TEST_F(ThingsTest, TheSpecialLineAndWhatTheFlagsImply)
{
    Read(kBex);
    DehackedThing plain = GetThingTableRow(99);  // BLACK_CANDLE: no flags
    EXPECT_EQ(FlagLines(plain, 99, 0), "SPECIAL = DEHACKED_COMPAT;\n");

    // The last argument is the player number. For player 2 there is no SIDE line; for 0 the same
    // flags give one with 16777215, which is 0xFFFFFF, all 24 bits set.
    DehackedThing friendly = plain;
    friendly.flags = static_cast<int32_t>(kMF_FRIEND | kMF_TRANSLUCENT | 0x08000000u);
    EXPECT_EQ(FlagLines(friendly, 99, 2),
              "SPECIAL = SLIDER,DEHACKED_COMPAT;\n"
              "PALETTE_REMAP = PLAYER_BROWN;\n"
              "TRANSLUCENCY = 50%;\n");
    EXPECT_THAT(FlagLines(friendly, 99, 0), HasSubstr("SIDE = 16777215;\n"));

    DehackedThing pickup = plain;
    pickup.flags = kMF_PICKUP | kMF_BOUNCES | kMF_NOSECTOR;
    pickup.mass = -1;
    EXPECT_EQ(FlagLines(pickup, 41, 0),
              "SPECIAL = SPAWNCEILING,NOGRAVITY,BOUNCE,SHOOTABLE,DEHACKED_COMPAT;\n");

    // A missile's words go under PROJECTILE_SPECIAL instead of SPECIAL.
    const DehackedThing &imp_ball = GetThingTableRow(31);
    EXPECT_EQ(FlagLines(imp_ball, 31, 0),
              "PROJECTILE_SPECIAL = NOBLOCKMAP,NOGRAVITY,DROPOFF,MISSILE,DEHACKED_COMPAT;\n");

    monsters_infight = 221;
    EXPECT_EQ(FlagLines(GetThingTableRow(11), 11, 0),
              "SPECIAL = SOLID,SHOOTABLE,COUNT_AS_KILL,DISLOYAL,ATTACK_HURTS,MONSTER,"
              "DEHACKED_COMPAT;\n");
    monsters_infight = 0;

    // Each MBF21 flag is set alone, so its word stands directly before DEHACKED_COMPAT; a row with
    // a null ddf_special must leave the line as it is for no flags. The expected text comes from
    // the row itself, so a new row is covered too.
    for (int index = 0; index < kTotalMbf21FlagMnemonics; index++)
    {
        const FlagMnemonic &row = mbf21_flag_mnemonics[index];
        DehackedThing flagged = plain;
        flagged.mbf21_flags = static_cast<int32_t>(row.mask);
        const std::string special =
            row.ddf_special == nullptr ? "" : std::string(row.ddf_special) + ",";
        EXPECT_EQ(FlagLines(flagged, 99, 0), "SPECIAL = " + special + "DEHACKED_COMPAT;\n")
            << row.mnemonic;
    }
}
// Reading only a header sets things up with no changes, so the working copies found afterwards
// come from the calls made here.
TEST_F(ThingsTest, MarkingForInfightingSpawningAndThePlayersHealth)
{
    Read(kBex);
    MarkMonstersForInfighting();
    // Counted kills, and the lost soul by its score; not the barrel, the brain or the player.
    for (int mt_num : {1, 11, 18, 21, 24, 139})
        EXPECT_TRUE(HasWorkingCopy(mt_num)) << GetThingName(mt_num);
    for (int mt_num : {0, 25, 30, 31, 41})
        EXPECT_FALSE(HasWorkingCopy(mt_num)) << GetThingName(mt_num);

    Restart();
    Read(kBex);
    SetPlayerHealth(50);
    EXPECT_EQ(thing_working_copies[0]->spawnhealth, 50);
    EXPECT_TRUE(IsUsableSpawnType(1));
    EXPECT_FALSE(IsUsableSpawnType(0));   // the player has no editor number
    EXPECT_FALSE(IsUsableSpawnType(31));  // an attack's projectile
    EXPECT_FALSE(IsUsableSpawnType(-1));
    EXPECT_FALSE(IsUsableSpawnType(150));
    // Marking 138 makes no working copy, while 150, refused just above, becomes usable once it is
    // marked.
    MarkSpawnableThing(138);
    EXPECT_FALSE(HasWorkingCopy(138));
    MarkSpawnableThing(150);
    EXPECT_TRUE(IsUsableSpawnType(150));
}

// The patch names a sprite and no thing, so the marks come from the states that show POSS. The
// written state carries the new name and keeps its frame L and its duration of -1.
TEST_F(ThingsTest, ARenamedSpriteMarksTheThingsShowingIt)
{
    Read("[SPRITES]\nPOSS = ABCD\n");
    EXPECT_TRUE(HasWorkingCopy(1));    // ZOMBIEMAN
    EXPECT_TRUE(HasWorkingCopy(113));  // DEAD_FORMER_HUMAN, state 193
    EXPECT_FALSE(HasWorkingCopy(2));
    EXPECT_THAT(WriteThingGroups(113), HasSubstr("ABCD:L:-1:NORMAL:NOTHING;"));
}
}  // namespace
