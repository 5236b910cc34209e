// Things at level start: the THINGS lump read record by record (checksum, the MAP31 mend,
// the options cut, angles, heights, unknown types), the filters of the game mode, skill and
// options, player starts, the fields a placed object gets, and music changers turned into
// RTS sector triggers.

#include "morv/level/level_things.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "ddf/sector_type.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "kri/checksum.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/data/wad_directory.h"
#include "morv/level/musinfo.h"
#include "morv/level/thing_test_support.h"
#include "morv/level/unknown_things.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/world_test_support.h"

using ::testing::HasSubstr;

namespace
{
// The low three bits are the skill bits and nothing else is set, so no ambush, friend, game-mode
// or extrafloor bit comes with it. Tests add those with an OR.
constexpr int kEveryLevel = 0x0007;  // present at every skill, in every game mode

class LevelThingsTest : public LevelStartTest
{
protected:
    // A copy of a shipped thing with changes of the test's own; lives for the test.
    MapObjectDefinition *Variant(const char *name)
    {
        // Each variant has its own heap allocation, so pointers handed out earlier stay valid when
        // the vector grows. The shipped definition is only read, which keeps changed flags out of
        // later tests.
        variants_.emplace_back(new MapObjectDefinition);
        variants_.back()->CopyDetail(*ShippedThing(name));
        variants_.back()->name_ = name;
        return variants_.back().get();
    }

    // A music changer of that editor number in the definitions (kept for the suite).
    static void DefineMusicChanger(int number)
    {
        // Two tests ask for 14100, and the definitions outlive a test, so without this check the
        // second one would append a duplicate of the same number.
        if (mapobject_definitions.FindByNumber(number) != nullptr)
            return;
        // The raw pointer goes to the definition list and nothing here deletes it, unlike the
        // variants, which die with the test object.
        MapObjectDefinition *const changer = new MapObjectDefinition;
        changer->CopyDetail(*ShippedThing("MUSIC_SOURCE"));
        changer->name_ = "MUSIC_SOURCE_" + std::to_string(number);
        changer->number_ = number;
        mapobject_definitions.Append(changer);
    }

    // Goes straight to PlaceMapThing without a lump, with angle, height and tag 0. The sector is
    // grid cell (0, 0) whatever x and y say, so a caller that needs another sector must call
    // PlaceMapThing itself. The result is null when a filter or a player start keeps the thing
    // from becoming an object.
    MapObject *Place(const MapObjectDefinition *info, int options, float x = 128, float y = 128)
    {
        return PlaceMapThing(info, GridSector(0, 0), 0, x, y, 0, options, 0);
    }

    // Counts the whole list without looking at the map name, so the expected numbers hold only
    // when no other script is in the list at the start of the test.
    static int CountScripts()
    {
        int count = 0;
        for (const RadScript *script = rts_scripts; script != nullptr; script = script->next)
            count++;
        return count;
    }

    // Owns the definitions that Variant makes. A test that gives one to the definition list must
    // release it from here first, which leaves an empty pointer in the slot.
    std::vector<std::unique_ptr<MapObjectDefinition>> variants_;
};

TEST_F(LevelThingsTest, TheLumpMustBeNamedThingsAndHoldOneRecord)
{
    // LINEDEFS is a full ten bytes, so only its name can make it fail. THINGS has the right name
    // but nine bytes, one short of a record, and 9 / 10 gives a count of 0.
    ProcessWad({{"MAP01", ""}, {"LINEDEFS", std::string(10, '\0')}, {"THINGS", "123456789"}});
    const int linedefs = CheckLumpNumberForName("LINEDEFS");
    const int things = CheckLumpNumberForName("THINGS");
    // A fatal error ends the process, so each bad lump is tried in a child process of its own and
    // the test goes on with its state unchanged.
    EXPECT_EXIT(LoadThingsLump(linedefs), ::testing::ExitedWithCode(1),
                "Bad WAD: level MAP01 missing THINGS.");
    // THINGS closes the WAD, so this number lies just past its last lump. It has to end in the
    // same message as a wrongly named lump.
    EXPECT_EXIT(LoadThingsLump(things + 1), ::testing::ExitedWithCode(1),
                "Bad WAD: level MAP01 missing THINGS.");
    EXPECT_EXIT(LoadThingsLump(things), ::testing::ExitedWithCode(1),
                "Bad WAD: level MAP01 contains 0 things.");
}

TEST_F(LevelThingsTest, TheRawLumpFeedsTheChecksumAndARestIsIgnored)
{
    // Two records make 20 bytes and the tail makes 23. The count is 23 / 10 = 2, so the tail adds
    // no thing, yet its three bytes still go into the checksum.
    const std::string lump =
        ThingsLumpBytes({{64, 64, 0, 2014, 7}, {300, 64, 45, 3001, 7}}) + "xyz";
    ProcessWad({{"MAP01", ""}, {"THINGS", lump}});
    LoadThingsLump(CheckLumpNumberForName("THINGS"));
    // Adler-32 of the lump as it is stored, remainder included.
    uint32_t a = 1, b = 0;
    for (const char c : lump)
    {
        // The cast matters where char is signed: type 2014 is stored with the byte 0xDE, which
        // would otherwise be added as a negative number.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(level_thing_checksum, (b << 16) | a);
    EXPECT_EQ(total_map_things, 2);
    EXPECT_EQ(LiveMapObjects().size(), 2u);
}

TEST_F(LevelThingsTest, UnknownTypesAreReportedAndSkipped)
{
    // The record at (50, 60) has no skill bit and could never be placed, yet it is the third one
    // counted and brings the closing "More unknown things" line. The type is therefore looked up
    // before the options are tested. The fourth record is counted without any message.
    const int lump = ProcessThingsWad({{10, 20, 0, 1234, 7},
                                       {30, 40, 0, 1234, 7},
                                       {64, 64, 0, 2014, 7},
                                       {50, 60, 0, 1234, 0},
                                       {70, 80, 0, 1234, 7}});
    // Capturing starts only after the WAD is processed, because the text is compared whole and a
    // message from the processing would spoil it.
    MessageCapture messages;
    LoadThingsLump(lump);
    EXPECT_EQ(messages.Text(),
              "WARNING: Unknown thing type 1234 at (10, 20)\n"
              "WARNING: Unknown thing type 1234 at (30, 40)\n"
              "WARNING: More unknown things of type 1234 found...\n");
    EXPECT_EQ(UnknownThingCounts().at(1234), 4);
    EXPECT_EQ(LiveMapObjects().size(), 1u);
}

TEST_F(LevelThingsTest, RecordAnglesBecomeBamAngles)
{
    struct Case
    {
        int degrees;
        BAMAngle angle;
    };
    // A negative angle must be brought into 0 to 359 before the multiplication. Multiplying -90
    // directly and letting it wrap gives 3221225446, which is 104 less than the value for 270, and
    // a full turn of 360 x 11930465 wraps to 104 instead of 0.
    const Case cases[] = {
        {0, 0},
        {90, 1073741850u},  // 90 x 11930465
        {-90, ThingsRecordAngle(270)},
        {270, 3221225550u},
        {45, 536870925u},
        {-360, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ThingsRecordAngle(c.degrees), c.angle) << c.degrees;

    // The same conversion through the lump, where -90 sits in a 16-bit field and has to be read as
    // signed. Read as unsigned it would be 65446, which comes round to 286 degrees.
    LoadThings({{64, 64, 90, 2014, 7}, {300, 64, -90, 2014, 7}});
    const std::vector<MapObject *> objects = LiveMapObjects();  // newest first
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->angle, 1073741850u);
    EXPECT_EQ(objects[0]->angle, ThingsRecordAngle(270));
    EXPECT_EQ(objects[0]->spawnpoint.angle, ThingsRecordAngle(270));
}

TEST_F(LevelThingsTest, ThingsStandOnTheFloorOfTheirSectorOrHangFromItsCeiling)
{
    // The two things at x 300 stand in this sector and the one at x 64 in the unchanged first
    // sector, so floors of 40 and 0 tell whether each thing's own sector was looked up.
    SetSectorHeights(GridSector(1, 0), 40, 200);
    MapObjectDefinition *const hanging = Variant("HEALTH_POTION");
    // The lump names things by number, so the variant needs a number of its own to be found by the
    // third record.
    hanging->number_ = 20001;
    hanging->flags_ |= 0x100;  // SPAWNCEILING
    // The list keeps the pointer, so the variant is released from variants_. Otherwise the
    // definition would be deleted at the end of the test while the list still pointed to it.
    mapobject_definitions.Append(variants_.back().release());
    LoadThings({{64, 64, 0, 2014, 7}, {300, 64, 0, 2014, 7}, {300, 100, 0, 20001, 7}});
    const std::vector<MapObject *> objects = LiveMapObjects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[2]->z, 0);
    EXPECT_EQ(objects[2]->spawnpoint.z, 0);
    EXPECT_EQ(objects[1]->z, 40);
    // The third record is the newest object and so comes first. It starts 16 below the ceiling, at
    // 184, and not at the floor's 40.
    EXPECT_EQ(objects[0]->spawnpoint.z, 200 - 16);
}

TEST_F(LevelThingsTest, ExtrafloorBitsLiftAThingOntoThatExtrafloor)
{
    // Two solid extrafloors in sector 0, topped at 32 and 96.
    FreeTestLevel();
    // The level has to be built anew because the extrafloor slots are asked for when the grid is
    // made.
    GridLevelOptions options;
    options.columns = 2;
    options.ceiling = 256;
    options.extrafloor_slots = 2;
    BuildGridLevel(options);
    sector_t *const sector = GridSector(0, 0);
    extrafloor_t *const lower = &sector->extrafloor_first[0];
    extrafloor_t *const upper = &sector->extrafloor_first[1];
    lower->top_h = 32;
    upper->top_h = 96;
    // The extrafloors form a list linked both ways, from bottom_ef up to top_ef. The slots alone
    // are not enough: a thing finds its floor through these links.
    lower->higher = upper;
    upper->lower = lower;
    sector->bottom_ef = lower;
    sector->top_ef = upper;

    struct Case
    {
        int extrafloor;
        float z;
    };
    // The number counts extrafloors from the bottom, with 0 for the sector's own floor. Numbers
    // beyond the two that exist, up to 15 as the largest that four bits hold, stop at the topmost
    // one.
    const Case cases[] = {{0, 0}, {1, 32}, {2, 96}, {3, 96}, {15, 96}};
    std::vector<ThingRecord> records;
    // The number starts at bit 10, so extrafloor 2 gives 0x0800 | 0x0007 = 0x0807. None of these
    // values sets 0x0100, which would cut the number away again.
    for (const Case &c : cases)
        records.push_back({64, 64, 0, 2014, kEveryLevel | (c.extrafloor << 10)});
    LoadThings(records);
    const std::vector<MapObject *> objects = LiveMapObjects();
    ASSERT_EQ(objects.size(), std::size(cases));
    // Records run oldest first and live objects newest first, so record i is found by counting
    // from the end.
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(objects[std::size(cases) - 1 - i]->spawnpoint.z, cases[i].z)
            << cases[i].extrafloor;
}

// A single record with 0x0100 set changes how the whole lump is read. Here it is the second
// record, yet the first one is cut too, so every record must be looked at before any thing is
// placed. 0x040F & 0x1F leaves 0x0F, which keeps the ambush bit and loses the extrafloor; 0x0187 &
// 0x1F leaves 0x07, which loses the friend bit.
TEST_F(LevelThingsTest, OneRecordWithBit0100CutsEveryRecordToItsLowFiveBits)
{
    // 0x0408: ambush on extrafloor 1, absent at every skill; 0x0187: everywhere, friend.
    FreeTestLevel();
    GridLevelOptions options;
    options.columns = 2;
    options.extrafloor_slots = 1;
    BuildGridLevel(options);
    sector_t *const sector = GridSector(0, 0);
    sector->extrafloor_first[0].top_h = 32;
    sector->bottom_ef = sector->top_ef = &sector->extrafloor_first[0];

    LoadThings({{64, 64, 0, 2014, 0x0408 | kEveryLevel}, {100, 64, 0, 2014, 0x0187}});
    const std::vector<MapObject *> objects = LiveMapObjects();
    ASSERT_EQ(objects.size(), 2u);
    const MapObject *const ambusher = objects[1], *const befriended = objects[0];
    EXPECT_EQ(ambusher->spawnpoint.z, 0);  // the extrafloor number was cut away
    EXPECT_TRUE(ambusher->flags & kMapObjectFlagAmbush);
    EXPECT_FALSE(befriended->hyperflags & kHyperFlagUltraLoyal);

    // Without the bit the same record stands on the extrafloor.
    FreeTestLevel();
    // The sector and its extrafloors went with the freed level, so the height and the link are set
    // again through GridSector. The pointer taken above must not be used any more.
    BuildGridLevel(options);
    GridSector(0, 0)->extrafloor_first[0].top_h = 32;
    GridSector(0, 0)->bottom_ef = &GridSector(0, 0)->extrafloor_first[0];
    LoadThings({{64, 64, 0, 2014, 0x0408 | kEveryLevel}});
    ASSERT_EQ(LiveMapObjects().size(), 1u);
    EXPECT_EQ(LiveMapObjects()[0]->spawnpoint.z, 32);
}

// The TNT MAP31 record: x -2727, y -1976, angle 0, type 6 (the yellow key), options 23, as
// record 470 of the lump.
std::vector<ThingRecord> Map31Records(int options)
{
    // The fillers put the key at index 470, counted from 0. Their type is unknown, so they place
    // nothing and any live object must be the key.
    std::vector<ThingRecord> records(470, ThingRecord{0, 0, 0, 1234, 0});
    records.push_back({-2727, -1976, 0, 6, options});
    return records;
}

TEST_F(LevelThingsTest, TheKnownMap31RecordIsMadePresentInSinglePlayer)
{
    MessageCapture messages;
    // 23 is 0x17, whose 0x10 bit keeps a thing out of a game with one player. The key is placed
    // only because the record is mended on the way in.
    LoadThings(Map31Records(23));
    EXPECT_THAT(messages.Text(), HasSubstr("Detected TNT MAP31 bug, adding fix.\n"));
    ASSERT_EQ(LiveMapObjects().size(), 1u);
    EXPECT_EQ(LiveMapObjects()[0]->info_->number_, 6);
    // The checksum is that of the lump as stored.
    const std::string lump = ThingsLumpBytes(Map31Records(23));
    // The sum is taken over a lump that still holds options 23, so mending the record before
    // feeding the checksum would make this fail.
    Adler32Sum sum;
    sum.FeedBlock(reinterpret_cast<const uint8_t *>(lump.data()), static_cast<int>(lump.size()));
    EXPECT_EQ(level_thing_checksum, sum.value);
}

TEST_F(LevelThingsTest, AnyOtherRecordThereIsLeftAsItIs)
{
    // Each value is one bit away from 0x17: 22 lacks the lowest bit and the other adds 0x20. Both
    // still have 0x10, so in single player an empty object list shows that no mend took place.
    for (const int options : {22, 0x0017 | 0x0020})
    {
        SCOPED_TRACE(options);
        MessageCapture messages;
        LoadThings(Map31Records(options));
        EXPECT_THAT(messages.Text(), ::testing::Not(HasSubstr("MAP31")));
        EXPECT_TRUE(LiveMapObjects().empty());
    }
    // One record short: the lump ends before the fixed one.
    std::vector<ThingRecord> records = Map31Records(23);
    // This leaves 470 records with the key at index 469. Index 470 does not exist, so the count
    // has to be checked before that record is looked at.
    records.erase(records.begin());
    MessageCapture messages;
    LoadThings(records);
    EXPECT_THAT(messages.Text(), ::testing::Not(HasSubstr("MAP31")));
}

TEST_F(LevelThingsTest, GameModeSkillAndOptionsDecideWhatIsPlaced)
{
    // Flags are added to copies, so that the shipped imp and potion stay as they are for the other
    // cases and tests.
    MapObjectDefinition *const monster = Variant("IMP");
    monster->extended_flags_ |= kExtendedFlagMonster;
    MapObjectDefinition *const extra = Variant("HEALTH_POTION");
    extra->extended_flags_ |= kExtendedFlagExtra;
    const MapObjectDefinition *const key = ShippedThing("YELLOW_KEY");  // NODEATHMATCH
    const MapObjectDefinition *const potion = ShippedThing("HEALTH_POTION");

    struct Case
    {
        const char *what;
        const MapObjectDefinition *info;
        int options;
        int players, deathmatch_mode, skill;
        bool no_monsters, extras;
        bool placed;
    };
    // Bit 0x01 covers skills 0 and 1, 0x02 covers skill 2, and 0x04 covers skills 3 and 4. The
    // bits 0x10, 0x20 and 0x40 keep a thing out of single player, deathmatch and coop. Single
    // player means one player and no deathmatch mode: 0x17 is placed with one player in mode 2,
    // and 0x47 is left out only when there are several players and no deathmatch.
    const Case cases[] = {
        {"easy at skill 0", potion, 0x0001, 1, 0, 0, false, true, true},
        {"easy at skill 1", potion, 0x0001, 1, 0, 1, false, true, true},
        {"easy at skill 2", potion, 0x0001, 1, 0, 2, false, true, false},
        {"medium at skill 2", potion, 0x0002, 1, 0, 2, false, true, true},
        {"medium at skill 3", potion, 0x0002, 1, 0, 3, false, true, false},
        {"hard at skill 3", potion, 0x0004, 1, 0, 3, false, true, true},
        {"hard at skill 4", potion, 0x0004, 1, 0, 4, false, true, true},
        {"hard at skill 1", potion, 0x0004, 1, 0, 1, false, true, false},
        {"no skill bit", potion, 0x0000, 1, 0, 2, false, true, false},
        {"0x17 alone", potion, 0x0017, 1, 0, 2, false, true, false},
        {"0x17 in coop", potion, 0x0017, 2, 0, 0, false, true, true},
        {"0x17 in deathmatch", potion, 0x0017, 2, 1, 4, false, true, true},
        {"0x17 in altdeath", potion, 0x0017, 1, 2, 3, false, true, true},
        {"not in coop, alone", potion, 0x0047, 1, 0, 2, false, true, true},
        {"not in coop, in coop", potion, 0x0047, 3, 0, 2, false, true, false},
        {"not in deathmatch, in coop", potion, 0x0027, 2, 0, 2, false, true, true},
        {"not in deathmatch, in deathmatch", potion, 0x0027, 2, 1, 2, false, true, false},
        {"NODEATHMATCH alone", key, 0x0007, 1, 0, 2, false, true, true},
        {"NODEATHMATCH in deathmatch", key, 0x0007, 2, 1, 2, false, true, false},
        {"monster", monster, 0x0007, 1, 0, 2, false, true, true},
        {"monster, no monsters", monster, 0x0007, 1, 0, 2, true, true, false},
        {"item, no monsters", potion, 0x0007, 1, 0, 2, true, true, true},
        {"extra", extra, 0x0007, 1, 0, 2, false, true, true},
        {"extra, extras off", extra, 0x0007, 1, 0, 2, false, false, false},
        {"plain, extras off", potion, 0x0007, 1, 0, 2, false, false, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case sets every one of these globals, so none depends on what the case before it
        // left behind.
        total_players = c.players;
        deathmatch = c.deathmatch_mode;
        game_skill = c.skill;
        level_game_flags.no_monsters_ = c.no_monsters;
        level_game_flags.extras_ = c.extras;
        // The placed objects pile up on the same spot, as placing does not refuse a position that
        // is already taken.
        EXPECT_EQ(Place(c.info, c.options) != nullptr, c.placed);
    }
}

TEST_F(LevelThingsTest, APlacedObjectKeepsItsStartAndItsOptions)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    // Adds the ambush bit 0x0008 and the friend bit 0x0080 to the skill bits. The height of 12 is
    // not the sector's floor, which shows that the caller's z is used as it is.
    MapObject *const mo = PlaceMapThing(imp, GridSector(1, 0), 0x20000000, 300, 100, 12,
                                        kEveryLevel | 0x0008 | 0x0080, 7);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->angle, 0x20000000u);
    EXPECT_EQ(mo->old_angle, 0x20000000u);
    EXPECT_EQ(mo->tag, 7);
    EXPECT_EQ(mo->spawnpoint.x, 300);
    EXPECT_EQ(mo->spawnpoint.y, 100);
    EXPECT_EQ(mo->spawnpoint.z, 12);
    EXPECT_EQ(mo->spawnpoint.angle, 0x20000000u);
    EXPECT_EQ(mo->spawnpoint.vertical_angle, 0u);
    EXPECT_EQ(mo->spawnpoint.info, imp);
    EXPECT_EQ(mo->spawnpoint.tag, 7);
    EXPECT_EQ(mo->spawnpoint.tid, mo->tid);
    // Only the ambush flag is kept in the start's flags. The friend bit shows up elsewhere, as the
    // ultra-loyal hyperflag and as side 1 in place of the definition's own side.
    EXPECT_EQ(mo->spawnpoint.flags, static_cast<int>(kMapObjectFlagAmbush));
    EXPECT_TRUE(mo->flags & kMapObjectFlagAmbush);
    EXPECT_TRUE(mo->hyperflags & kHyperFlagUltraLoyal);
    EXPECT_EQ(mo->side, 1);
    EXPECT_FALSE(mo->interpolate);
    EXPECT_EQ(mo->old_x, 300);
    EXPECT_EQ(mo->old_y, 100);
    EXPECT_EQ(mo->old_z, 12);

    MapObject *const plain = Place(imp, kEveryLevel);
    EXPECT_FALSE(plain->flags & kMapObjectFlagAmbush);
    EXPECT_EQ(plain->spawnpoint.flags, 0);
    EXPECT_FALSE(plain->hyperflags & kHyperFlagUltraLoyal);
    EXPECT_EQ(plain->side, static_cast<int>(imp->side_));
}

// The start tic is checked by replaying the draw: the generator is set back one step, the same
// byte is drawn again, and byte % 10 + 1 must give the object's tics. A byte of 23, for example,
// gives 4, and the result lies between 1 and 10.
TEST_F(LevelThingsTest, AStateLongerThanOneTicStartsAtARandomTicOfTheGameGenerator)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");  // spawn state of 10 tics
    for (int i = 0; i < 20; i++)
    {
        MapObject *const mo = Place(imp, kEveryLevel);
        ASSERT_EQ(mo->state_->tics, 10);
        // The last draw of the placement is the start tic.
        const uint64_t after = GetGameRandomIndex();
        SetGameRandomIndex(after - 1);
        EXPECT_EQ(mo->tics, GameRandomByte() % 10 + 1);
        // The replay must end where the placement ended, which shows that one call moves the index
        // by one and that stepping back by one was right.
        EXPECT_EQ(GetGameRandomIndex(), after);
    }

    // A state for ever (-1) or of one tic draws nothing more and keeps its tics.
    const MapObjectDefinition *const still = ShippedThing("MUSIC_SOURCE");  // CAND:A:-1
    uint64_t before = GetGameRandomIndex();
    // Spawning may draw random numbers of its own, so a bare spawn is measured first. Placing the
    // same definition must then use exactly as many, with no extra draw for a start tic.
    SpawnMapObject(128, 128, 0, still, 0);
    const uint64_t spawn_draws = GetGameRandomIndex() - before;
    before = GetGameRandomIndex();
    MapObject *const unmoving = Place(still, kEveryLevel);
    EXPECT_EQ(GetGameRandomIndex() - before, spawn_draws);
    EXPECT_EQ(unmoving->tics, 0);
}

TEST_F(LevelThingsTest, PlayerStartsBecomeNoObject)
{
    SectorType hub;
    hub.hub_ = true;
    struct Case
    {
        const char *thing;
        bool hub_sector;
        MapThingStart start;
    };
    // A hub sector changes only the player start: the deathmatch start stays a deathmatch start
    // there, and the imp is no start at all and is still placed.
    const Case cases[] = {
        {"OUR_HERO", false, MapThingStart::kCoop},
        {"PLAYER2", false, MapThingStart::kCoop},
        {"DEATHMATCH_START", false, MapThingStart::kDeathmatch},
        {"DEATHMATCH_START", true, MapThingStart::kDeathmatch},
        {"OUR_HERO", true, MapThingStart::kHub},
        {"IMP", true, MapThingStart::kNone},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.thing);
        sector_t *const sector = GridSector(0, 0);
        sector->props.special = c.hub_sector ? &hub : nullptr;
        // A hub start in a sector without a tag is warned about, so the sector gets one here.
        sector->tag = 3;
        const MapObjectDefinition *const info = ShippedThing(c.thing);
        EXPECT_EQ(FindMapThingStart(info, sector), c.start);
        EXPECT_EQ(Place(info, kEveryLevel) == nullptr, c.start != MapThingStart::kNone);
        // The sector points to a local variable of this test, so the link is removed after use.
        // The start placed after the loop also needs a sector that is no hub.
        sector->props.special = nullptr;
    }
    // Starts are filed whatever the options say.
    EXPECT_EQ(Place(ShippedThing("OUR_HERO"), 0), nullptr);
    // The one live object is the imp from the last case; none of the starts left one behind.
    EXPECT_EQ(LiveMapObjects().size(), 1u);
}

TEST_F(LevelThingsTest, AHubStartInASectorWithoutTagIsWarnedAbout)
{
    SectorType hub;
    hub.hub_ = true;
    GridSector(0, 0)->props.special = &hub;
    GridSector(1, 0)->props.special = &hub;
    GridSector(1, 0)->tag = 4;
    // The first start falls in the sector that has no tag and the second in the one tagged 4.
    // Comparing the whole text shows that only the first is reported, while both are still taken
    // as starts.
    const int lump = ProcessThingsWad({{100, 60, 0, 1, 7}, {300, 60, 0, 1, 7}});
    MessageCapture messages;
    LoadThingsLump(lump);
    EXPECT_EQ(messages.Text(), "WARNING: HUB_START in sector without tag @ (100 60)\n");
    EXPECT_TRUE(LiveMapObjects().empty());
}

TEST_F(LevelThingsTest, ADefinitionWithoutAStateIsNotPlaced)
{
    // Type 0 is the built-in default thing, which has no state to begin in.
    MessageCapture messages;
    // Type 0 is found among the definitions, so it gets this warning and not the one for unknown
    // types. The second record shows that loading goes on after the skipped one.
    LoadThings({{64, 64, 0, 0, 7}, {100, 64, 0, 2014, 7}});
    EXPECT_THAT(messages.Text(),
                HasSubstr("WARNING: Thing type 0 at (64, 64) has no state to start in; not "
                          "placed.\n"));
    ASSERT_EQ(LiveMapObjects().size(), 1u);
    EXPECT_EQ(LiveMapObjects()[0]->info_->number_, 2014);
}

TEST_F(LevelThingsTest, TheMusicChangerScriptIsTheTenLinesOfItsTrigger)
{
    // The text depends only on the map name, the sector index and the music number, so no level or
    // table is needed. It is compared in full, so any change to the wording, indentation or blank
    // lines shows up here.
    EXPECT_EQ(MusicChangerScriptText("MAP07", 12, 33),
              "// MUSINFO SCRIPTS\n\n"
              "START_MAP MAP07\n"
              "  SECTOR_TRIGGER_INDEX 12\n"
              "    TAGGED_INDEPENDENT\n"
              "    TAGGED_REPEATABLE\n"
              "    WAIT 30T\n"
              "    CHANGE_MUSIC 33\n"
              "    RETRIGGER\n"
              "  END_SECTOR_TRIGGER\n"
              "END_MAP\n\n");
}

TEST_F(LevelThingsTest, MusicChangersWithATrackBecomeSectorTriggersOnce)
{
    // The number less 14100 is the track, and 0 stands for the level's own music. 14164 is not
    // added here, since it is already among the definitions.
    DefineMusicChanger(14100);
    DefineMusicChanger(14101);
    DefineMusicChanger(14103);
    level_->music_ = 6;
    ProcessWad({{"MUSINFO", "MAP01\n1 D_RUNNIN\n2 D_STALKS\n"}});
    // The table has to be read before the things are loaded, because the tracks are looked up
    // while the music changers are being placed.
    ReadMusinfoForLevel();
    // 14103 has no track 3: only the thing; 14101 plays track 1 in sector 1; 14100 the
    // level's own music in sector 0; 14164 (no track 64) only the thing.
    LoadThings({{64, 64, 0, 14103, 7},
                {300, 64, 0, 14101, 7},
                {64, 100, 0, 14100, 7},
                {100, 100, 0, 14164, 7}});
    EXPECT_EQ(LiveMapObjects().size(), 4u);
    ASSERT_EQ(CountScripts(), 2);
    struct Expected
    {
        int sector;
        int music;
    };
    const int track_one = ddf_playlists.FindNumberByInfo("D_RUNNIN");
    // The record for 14101 comes before that for 14100, so the script for sector 0 is made last
    // and heads the list.
    const Expected expected[] = {{0, 6}, {1, track_one}};  // newest script first
    const RadScript *script = rts_scripts;
    for (const Expected &e : expected)
    {
        ASSERT_NE(script, nullptr);
        EXPECT_STREQ(script->map_name, "MAP01");
        EXPECT_EQ(script->sector_index, e.sector);
        EXPECT_TRUE(script->tagged_independent);
        // A repeat count of 0 is what TAGGED_REPEATABLE without a number turns into, and the 30
        // tics below come from WAIT 30T.
        EXPECT_EQ(script->repeat_count, 0);
        ASSERT_NE(script->first_state, nullptr);
        EXPECT_EQ(script->first_state->tics, 30);
        script = script->next;
    }

    // The level is processed: a second set-up makes no new trigger.
    FreeTestLevel();
    GridLevelOptions options;
    options.columns = 2;
    BuildGridLevel(options);
    // The same level definition gives the same key into the MUSINFO table, so the processed mark
    // from the first set-up is found again.
    current_map = level_;
    ReadMusinfoForLevel();
    // Track 1 still exists, so only the processed mark holds back a third script. The thing itself
    // is placed at every set-up.
    LoadThings({{300, 64, 0, 14101, 7}});
    EXPECT_EQ(CountScripts(), 2);
    EXPECT_EQ(LiveMapObjects().size(), 1u);
}

TEST_F(LevelThingsTest, AMusicChangerForNoMusicMakesNoTrigger)
{
    DefineMusicChanger(14100);
    // With -1 as the level's music, 14100 resolves to nothing that could be played, so the thing
    // is placed but gets no script.
    level_->music_ = -1;
    LoadThings({{64, 64, 0, 14100, 7}});
    EXPECT_EQ(CountScripts(), 0);
    EXPECT_EQ(LiveMapObjects().size(), 1u);
    // The level counts as processed even though no trigger came of it. The lookup throws when
    // there is no entry, so this also checks that one exists although the test supplies no MUSINFO
    // lump.
    EXPECT_TRUE(musinfo_levels.at(MusinfoLevelKey(*level_)).processed);
}
}  // namespace
