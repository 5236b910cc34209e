// The things lump written by hand from the rules: the fixed entry every conversion has, the
// eight player entries, the numeric lines, drops, cast numbers, pickups and height mends, and
// the lump read back by the definitions reader with strict errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/kinds.h"
#include "dehacked/deh_driver.h"
#include "kri/message.h"
#include "shipped_definitions_fixture.h"

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace
{
// Narrows the shared lump reader to the things lump, so that each test can pick single entries out
// of it by their "NAME:number" heading.
class ThingsOutputTest : public ShippedDefinitionsTest
{
protected:
    std::string ThingsLump(const std::string &patch) { return ReadLump(patch, kDDFKindThings); }
};

TEST_F(ThingsOutputTest, AnEmptyPatchWritesOnlyTheBrainDeathMissile)
{
    // The fixed lump is there even without a patch. ConvertChanges leaves it out, so an empty
    // result there means that the patch itself changed nothing.
    EXPECT_THAT(Convert(""), Contains(QueuedText{kDDFKindThings, kFixedThingsLump}));
    EXPECT_THAT(ConvertChanges(""), IsEmpty());
}

TEST_F(ThingsOutputTest, ThePlayerIsWrittenAsEightPlayers)
{
    // One changed field is enough to have the player written in full. The 99.6% is 255 of 256.
    const std::string lump = ThingsLump("Thing 1\nHit points = 150\n");
    EXPECT_THAT(EntryOf(lump, "OUR_HERO:1"),
                HasSubstr("[OUR_HERO:1]\nDEH_THING_ID = 1;\nRADIUS = 16.0;\nHEIGHT = 56.0;\n"
                          "SPAWNHEALTH = 150;\nSPEED = 1;\nPAINCHANCE = 99.6%;\n"
                          "CASTORDER = 1;\nCAST_TITLE = OurHeroName;\nPLAYER = 1;\nSIDE = 1;\n"
                          "PALETTE_REMAP = PLAYER_GREEN;\nINITIAL_BENEFIT = \n"
                          "    BULLETS.LIMIT(200), SHELLS.LIMIT(50), ROCKETS.LIMIT(50), "
                          "CELLS.LIMIT(300),\n"
                          "    PELLETS.LIMIT(200), NAILS.LIMIT(100), GRENADES.LIMIT(50), "
                          "GAS.LIMIT(300),\n"
                          "    AMMO9.LIMIT(100), AMMO10.LIMIT(200), AMMO11.LIMIT(50), "
                          "AMMO12.LIMIT(300),\n"
                          "    AMMO13.LIMIT(100), AMMO14.LIMIT(200), AMMO15.LIMIT(50), "
                          "AMMO16.LIMIT(300),\n    BULLETS(50);\n"));
    // SIDE is a single bit that doubles with each player, from 1 up to 128 for the eighth. The
    // thing numbers run from 1 to 4 and go on at 4001 for the fifth.
    const struct
    {
        const char *header;
        const char *settings;
    } players[] = {
        {"PLAYER2:2", "PLAYER = 2;\nSIDE = 2;\nPALETTE_REMAP = PLAYER_DK_GREY;\n"},
        {"PLAYER3:3", "PLAYER = 3;\nSIDE = 4;\nPALETTE_REMAP = PLAYER_BROWN;\n"},
        {"PLAYER4:4", "PLAYER = 4;\nSIDE = 8;\nPALETTE_REMAP = PLAYER_DULL_RED;\n"},
        {"PLAYER5:4001", "PLAYER = 5;\nSIDE = 16;\nPALETTE_REMAP = PLAYER_ORANGE;\n"},
        {"PLAYER6:4002", "PLAYER = 6;\nSIDE = 32;\nPALETTE_REMAP = PLAYER_LT_GREY;\n"},
        {"PLAYER7:4003", "PLAYER = 7;\nSIDE = 64;\nPALETTE_REMAP = PLAYER_LT_RED;\n"},
        {"PLAYER8:4004", "PLAYER = 8;\nSIDE = 128;\nPALETTE_REMAP = PLAYER_PINK;\n"},
    };
    for (const auto &player : players)
    {
        const std::string entry = EntryOf(lump, player.header);
        EXPECT_THAT(entry, HasSubstr("SPEED = 1;\n")) << player.header;
        EXPECT_THAT(entry, HasSubstr(player.settings)) << player.header;
        // Only the first entry may stand in the cast; the other seven would repeat its number.
        EXPECT_THAT(entry, Not(HasSubstr("CASTORDER"))) << player.header;
    }
}

TEST_F(ThingsOutputTest, NumericLinesDropsAndColours)
{
    // Large speeds and gib health are fixed-point numbers: 655360 / 65536 = 10. Pain chance is a
    // part of 256, so 200 gives 78.1%. An infighting group moves up by one, 0 becoming 1, and a
    // missile damage of 3 has a maximum of 3 * 8 = 24. Some values write no line, such as mass 100
    // or 1000 hit points. Without a drop field the zombieman keeps his clip, and an item of 0
    // takes it away.
    const struct
    {
        const char *fields;  // of the zombieman
        // Null here or in the next field means that there is nothing to look for; the loop tests
        // for it before building a matcher from the pointer.
        const char *present;
        const char *absent;
    } cases[] = {
        {"Speed = 8\n", "SPEED = 8;\n", nullptr},
        {"Speed = 655360\n", "SPEED = 10.00;\n", nullptr},
        {"Fast speed = 1310720\n", "FAST_SPEED = 20.00;\n", nullptr},
        {"Pain chance = 200\n", "PAINCHANCE = 78.1%;\n", nullptr},
        {"Pain chance = 256\n", "PAINCHANCE = 100%;\n", nullptr},
        {"Projectile group = -1\n", "PROJECTILE_GROUP = -1;\n", nullptr},
        {"Projectile group = -2\n", nullptr, "PROJECTILE_GROUP"},
        {"Infighting group = 0\n", "INFIGHTING_GROUP = 1;\n", nullptr},
        {"Mass = 100\n", nullptr, "MASS ="},
        {"Mass = 250\n", "MASS = 250;\n", nullptr},
        {"Hit points = 1000\n", nullptr, "SPAWNHEALTH"},
        {"Gib health = 655360\n", "GIB_HEALTH = 10.0;\n", nullptr},
        {"Hit points = 20\n", "DROPITEM = \"CLIP\";\n", nullptr},
        {"Dropped item = 0\n", nullptr, "DROPITEM"},
        {"Dropped item = 64\n", "DROPITEM = \"CLIP\";\n", nullptr},
        {"Dropped item = 72\n", "DROPITEM = \"BACKPACK\";\n", nullptr},
        {"Blood color = 2\n", "BLOOD = \"DEHEXTRA_BLOOD_GREEN\";\n", nullptr},
        {"Blood color = 9\n", nullptr, "BLOOD ="},
        {"Missile damage = 3\n", "PROJECTILE_DAMAGE.VAL = 3;\nPROJECTILE_DAMAGE.MAX = 24;",
         "EXPLODE_DAMAGE"},
    };
    for (const auto &entry : cases)
    {
        Restart();
        const std::string text =
            EntryOf(ThingsLump(std::string("Thing 2\n") + entry.fields), "ZOMBIEMAN:3004");
        // Needed for the rows that only name an absent line: an empty entry would pass them
        // without proving anything.
        ASSERT_FALSE(text.empty()) << entry.fields;
        if (entry.present != nullptr)
        {
            EXPECT_THAT(text, HasSubstr(entry.present)) << entry.fields;
        }
        if (entry.absent != nullptr)
        {
            EXPECT_THAT(text, Not(HasSubstr(entry.absent))) << entry.fields;
        }
    }
}

TEST_F(ThingsOutputTest, CastNumbersCloseUpOverMissingMembers)
{
    // The speed change only serves to get the hell knight written; his usual cast number is 9.
    EXPECT_THAT(EntryOf(ThingsLump("Thing 18\nSpeed = 9\n"), "HELL_KNIGHT:69"),
                HasSubstr("CASTORDER = 9;\nCAST_TITLE = HellKnightName;\n"));
    // Thing 19 is the lost soul. Without a death frame it leaves the cast, and the hell knight
    // behind it moves from 9 to 8 so that the numbers have no gap.
    const std::string lump = ThingsLump("Thing 19\nDeath frame = 0\nThing 18\nSpeed = 9\n");
    EXPECT_THAT(EntryOf(lump, "HELL_KNIGHT:69"),
                HasSubstr("CASTORDER = 8;\nCAST_TITLE = HellKnightName;\n"));
    EXPECT_THAT(EntryOf(lump, "LOST_SOUL:3006"), Not(HasSubstr("CASTORDER")));
}

TEST_F(ThingsOutputTest, PickupsFollowTheMiscValues)
{
    // Each row holds a patch, the entry to look at, a text it must have and one it must not have.
    // An armour class is worth 100 points, so class 2 gives 200 unless Max Armor is lower. A box
    // of bullets holds five times the per-ammo value, 5 * 7 = 35. The backpack doubles each limit,
    // 100 to 200, but gives one load. The lamp's height is mended to 78 unless the patch sets one:
    // 1114112 / 65536 = 17.
    ExpectEntries(
        {
            {"Misc 0\nGreen Armor Class = 2\n", "GREEN_ARMOUR:2018",
             "PICKUP_BENEFIT = GREEN_ARMOUR(200:200);\nPICKUP_MESSAGE = GotArmour;\n"
             "PICKUP_SOUND = ITEMUP;\n",
             nullptr},
            {"Misc 0\nGreen Armor Class = 2\nMax Armor = 150\n", "GREEN_ARMOUR:2018",
             "PICKUP_BENEFIT = GREEN_ARMOUR(150:150);\n", nullptr},
            {"Misc 0\nMax Soulsphere = 300\n", "SOULSPHERE:2013",
             "PICKUP_BENEFIT = HEALTH(100:300);\nPICKUP_MESSAGE = GotSoul;\n"
             "PICKUP_SOUND = GETPOW;\n",
             nullptr},
            {"Misc 0\nMegasphere Health = 250\n", "MEGASPHERE:83",
             "PICKUP_BENEFIT = HEALTH(250:250),BLUE_ARMOUR(200:200);\nPICKUP_MESSAGE = GotMega;\n",
             nullptr},
            {"Ammo 0\nPer ammo = 7\n", "BOX_OF_BULLETS:2048", "PICKUP_BENEFIT = BULLETS(35);\n",
             nullptr},
            {"Ammo 0\nMax ammo = 100\n", "BACKPACK:8",
             "PICKUP_BENEFIT = \n    BULLETS.LIMIT(200),     SHELLS.LIMIT(100),\n"
             "    ROCKETS.LIMIT(100),     CELLS.LIMIT(600),\n"
             "    BULLETS(10), SHELLS(4), ROCKETS(1), CELLS(20);\n",
             nullptr},
            {"Thing 54\nAction sound = 32\n", "STIMPACK:2011", "ACTIVE_SOUND = \"ITEMUP\";\n",
             "PICKUP_SOUND"},
            {"Thing 80\nMass = 50\n", "TALL_TECH_LAMP:85", "HEIGHT = 78.0;\n", nullptr},
            {"Thing 80\nHeight = 1114112\n", "TALL_TECH_LAMP:85", "HEIGHT = 17.0;\n", nullptr},
        },
        kDDFKindThings);
}

TEST_F(ThingsOutputTest, WrittenThingsAreReadStrictly)
{
    const std::string lump = ThingsLump(
        "Thing 1\nHit points = 150\nThing 2\nSpeed = 655360\nPain chance = 200\n"
        "Dropped item = 64\nThing 19\nDeath frame = 0\nThing 18\nSpeed = 9\n"
        "Thing 80\nMass = 50\nThing 54\nAction sound = 32\n"
        "Misc 0\nGreen Armor Class = 2\nMax Soulsphere = 300\nAmmo 0\nMax ammo = 100\n");
    // Switched on only after the conversion, so that it is the reading of the finished lump that
    // is held to the strict rules.
    strict_errors = true;
    // Remembers where the console text ends now, so that only messages from reading the lump are
    // searched for warnings.
    const size_t before = ConsoleText().size();
    DDFReadThings(lump);
    // Runs after the whole lump has been read and before the messages are checked, so that its own
    // warnings count as well.
    DDFMobjCleanUp();
    EXPECT_THAT(ConsoleText().substr(before), Not(HasSubstr("WARNING")));
    const MapObjectDefinition *zombie = mapobject_definitions.FindByName("ZOMBIEMAN", true);
    ASSERT_NE(zombie, nullptr);
    // Follows one value all the way: 655360 in the patch, 10.00 in the lump, 10 in the definition.
    EXPECT_FLOAT_EQ(zombie->speed_, 10.0f);
    const MapObjectDefinition *player = mapobject_definitions.FindByName("OUR_HERO", true);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->spawn_health_, 150);
    // BRAIN_DEATH_MISSILE is not named in the patch; it comes from the fixed entry.
    for (const char *name : {"PLAYER8", "BRAIN_DEATH_MISSILE", "TALL_TECH_LAMP", "GREEN_ARMOUR"})
        EXPECT_NE(mapobject_definitions.FindByName(name, true), nullptr) << name;
}
// A drop or a blood colour of a patch names a thing the definitions hold once the lump is read
// over the package: the rows the package lacks and the new things dropped get entries of their
// own, a drop of an attack row or of a number past the last thing drops nothing.
TEST_F(ThingsOutputTest, DropsAndBloodNameThingsTheDefinitionsHold)
{
    // The drop rows mark the borders: 32768 is the last number that gives a thing and 32769 drops
    // nothing. Number 32 is an attack and drops nothing either. The blood rows set no drop, so the
    // zombieman's own CLIP must remain.
    const struct
    {
        const char *fields;  // of the zombieman
        const char *drop;    // the definition it drops, or null for none
        const char *blood;   // its blood, or null for the package's
    } cases[] = {
        {"Dropped item = 140\n", "DOG", nullptr},
        {"Dropped item = 144\n", "BETA_BIBLE", nullptr},
        {"Dropped item = 151\n", "MT_EXTRA00", nullptr},
        {"Dropped item = 147\n", "DEHACKED_147", nullptr},
        {"Dropped item = 32768\n", "DEHACKED_32768", nullptr},
        {"Dropped item = 32\n", nullptr, nullptr},
        {"Dropped item = 32769\n", nullptr, nullptr},
        {"Blood color = 1\n", "CLIP", "DEHEXTRA_BLOOD_GREY"},
        {"Blood color = 5\n", "CLIP", "DEHEXTRA_BLOOD_BLACK"},
        {"Blood color = 8\n", "CLIP", "DEHEXTRA_BLOOD_ORANGE"},
    };
    for (const auto &entry : cases)
    {
        Restart();
        // Entries read for one row would otherwise still be there for the next and hide a name
        // that its own lump fails to define.
        ResetDefinitions();
        const std::string lump = ThingsLump(std::string("Thing 2\n") + entry.fields);
        // The package's things are read first and the lump over them, as its entries may refer to
        // things that only the package defines.
        ReadShippedThingDefinitions();
        strict_errors = true;
        const size_t before = ConsoleText().size();
        DDFReadThings(lump);
        DDFMobjCleanUp();
        EXPECT_THAT(ConsoleText().substr(before), Not(HasSubstr("WARNING"))) << entry.fields;
        const MapObjectDefinition *zombie = mapobject_definitions.FindByName("ZOMBIEMAN", true);
        ASSERT_NE(zombie, nullptr) << entry.fields;
        if (entry.drop == nullptr)
        {
            // The patch must take away the clip that the zombieman normally drops, not leave it in
            // place.
            EXPECT_EQ(zombie->drop_item_, nullptr) << entry.fields;
        }
        else
        {
            ASSERT_NE(zombie->drop_item_, nullptr) << entry.fields;
            EXPECT_EQ(zombie->drop_item_->name_, entry.drop) << entry.fields;
        }
        // Holds for every row: where the patch sets no blood colour, the package's BLOOD must
        // still be linked.
        ASSERT_NE(zombie->blood_, nullptr) << entry.fields;
        EXPECT_EQ(zombie->blood_->name_, entry.blood != nullptr ? entry.blood : "BLOOD") << entry.fields;
        if (entry.blood != nullptr)
        {
            // The coloured bloods must bring a palette remap, as the right name alone would not
            // show that the colour was read.
            EXPECT_NE(zombie->blood_->palette_remap_, nullptr) << entry.fields;
        }
    }
}
}  // namespace
