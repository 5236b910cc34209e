// Sector types: crush and damage commands, fog from colourmaps, reverb presets, templates,
// specials and the default sector type.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/reverb.h"
#include "ddf/sector_type.h"
#include "ddf/sound.h"
#include "ddf_test_support.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

namespace
{
class SectorTypeTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFSoundInit();
        DDFColmapInit();
        ddf_reverbs.clear();
        DDFSectorInit();
    }
    // Sector types point at colourmaps and reverbs, so they are set up last and reset first,
    // before the things they point at go.
    void TearDown() override
    {
        DDFSectorInit();
        ddf_reverbs.clear();
        DDFColmapInit();
        DDFSoundInit();
        DDFTest::TearDown();
    }
    // Reads a plain entry for number 7, which resets that type in place: a second call starts from
    // the defaults again, and a pointer from an earlier call sees the new values.
    static SectorType *ReadOne(const std::string &commands)
    {
        DDFReadSectors("<SECTORS>[7] " + commands);
        return sector_types.FindByNumber(7);
    }
};

TEST_F(SectorTypeTest, PlainCrushCommandsGiveTheStandardDamage)
{
    // Without a plane prefix the number is not used: 25 still gives 10 on both planes, as CRUSH =
    // TRUE does for the ceiling below.
    SectorType *sector = ReadOne("CRUSH_DAMAGE = 25;");
    EXPECT_EQ(sector->floor_.crush_damage_, 10);
    EXPECT_EQ(sector->ceiling_.crush_damage_, 10);
    sector = ReadOne("CRUSH = TRUE;");
    EXPECT_EQ(sector->ceiling_.crush_damage_, 10);
    // The FLOOR. prefix makes the 25 count, and for the floor alone; the ceiling is back at 0
    // because the entry was reset.
    sector = ReadOne("FLOOR.CRUSH_DAMAGE = 25;");
    EXPECT_EQ(sector->floor_.crush_damage_, 25);
    EXPECT_EQ(sector->ceiling_.crush_damage_, 0);
}

TEST_F(SectorTypeTest, DamagePerTime)
{
    // A time without a unit is in seconds of 35 tics, so 1 becomes 35; the second read below gives
    // no time and keeps the default 31.
    SectorType *sector = ReadOne("DAMAGE = 5; DAMAGETIME = 1;");
    EXPECT_FLOAT_EQ(sector->damage_.value_, 5.0f);
    EXPECT_EQ(sector->damage_.delay_, 35);
    EXPECT_FLOAT_EQ(sector->damage_.max_, -1.0f);
    EXPECT_FLOAT_EQ(sector->damage_.error_, -1.0f);
    EXPECT_FALSE(sector->damage_.instakill_);

    sector = ReadOne("DAMAGE.VAL = 20; DAMAGE.INSTAKILL = TRUE; DAMAGE.ONLY_AFFECTS = P;");
    EXPECT_FLOAT_EQ(sector->damage_.value_, 20.0f);
    EXPECT_EQ(sector->damage_.delay_, 31);
    EXPECT_TRUE(sector->damage_.instakill_);
    // The letters count bits from A as bit 0, which puts P at bit 15.
    EXPECT_EQ(sector->damage_.only_affects_, 1u << 15);
}

TEST_F(SectorTypeTest, FogColourComesFromTheColourmap)
{
    // The maps must be read first, since a sector command looks its colourmap up by name and an
    // unknown name is fatal. PLAIN is the case of a map that gives no GL_COLOUR.
    DDFReadColourmaps("<COLOURMAPS>[FOGGREEN] GL_COLOUR = #20A020; [PLAIN] LUMP = COLORMAP;");
    SectorType *sector = ReadOne("FOG_COLOR = FOGGREEN; FOG_DENSITY = 25%;");
    EXPECT_EQ(sector->fog_colourmap_, colourmaps.FindByName("FOGGREEN"));
    // The six hex digits move up one byte, with FF added as the lowest one.
    EXPECT_EQ(sector->fog_colour_, 0x20A020FFu);
    EXPECT_FLOAT_EQ(sector->fog_density_, 0.25f);

    EXPECT_EQ(ReadOne("FOG_DENSITY = 25%;")->fog_colour_, kPackedColourNone);
    EXPECT_EQ(ReadOne("FOG_COLOR = PLAIN;")->fog_colour_, kPackedColourNone);
    EXPECT_EQ(ReadOne("USE_COLOURMAP = PLAIN;")->use_colourmap_, colourmaps.FindByName("PLAIN"));
    EXPECT_EXIT(ReadOne("FOG_COLOR = NOSUCHMAP;"), ExitedWithCode(1),
                HasSubstr("DDFMainGetColourmap: No such colourmap 'NOSUCHMAP'"));
}

TEST_F(SectorTypeTest, ReverbPresetsAreFoundByLooseName)
{
    DDFReadReverbs("<REVERBS>[BIG_HALL] ROOM_SIZE = 80%;");
    // The quotes keep the blank and the small letters, and the lookup then ignores blanks,
    // underscores and case, so this finds BIG_HALL.
    const SectorType *sector = ReadOne("REVERB_PRESET = \"big hall\";");
    ASSERT_NE(sector->reverb_, nullptr);
    EXPECT_FLOAT_EQ(sector->reverb_->room_size_, 0.8f);

    EXPECT_EXIT(ReadOne("REVERB_PRESET = CAVE;"), ExitedWithCode(1),
                HasSubstr("AssignReverb: No such reverb preset 'CAVE'\n"));
    EXPECT_EXIT(ReadOne("REVERB_PRESET = \"__\";"), ExitedWithCode(1),
                HasSubstr("AssignReverb: No such reverb preset '__'\n"));
    EXPECT_EXIT(ReadOne("REVERB_PRESET = \"\";"), ExitedWithCode(1),
                HasSubstr("AssignReverb: No such reverb preset ''\n"));
}

TEST_F(SectorTypeTest, TheDefaultSectorTypeAndTheNumberLookups)
{
    ASSERT_NE(default_sector_type, nullptr);
    EXPECT_EQ(sector_types.FindByNumber(0), default_sector_type);
    EXPECT_FLOAT_EQ(default_sector_type->gravity_, 8.0f);
    EXPECT_FLOAT_EQ(default_sector_type->friction_, 0.90625f);
    EXPECT_FLOAT_EQ(default_sector_type->viscosity_, 0.0f);
    EXPECT_FLOAT_EQ(default_sector_type->drag_, 0.99f);
    EXPECT_EQ(default_sector_type->damage_.delay_, 31);
    EXPECT_EQ(default_sector_type->appear_, 0xFFFFu);
    EXPECT_EQ(default_sector_type->fog_colour_, kPackedColourNone);
    EXPECT_FLOAT_EQ(default_sector_type->floor_.speed_up_, 0.0f);
    EXPECT_EQ(default_sector_type->floor_.other_reference_, 0);
    EXPECT_TRUE(default_sector_type->ceiling_.is_ceiling_);

    ReadOne("SECRET = TRUE;");
    // 218 is 7 + 211. Asking for 7, 218 and 7 again makes them compete for that slot, so a lookup
    // that did not check the number kept there would return the wrong type.
    DDFReadSectors("<SECTORS>[218] HUB = TRUE;");  // the same cache slot as 7
    EXPECT_TRUE(sector_types.FindByNumber(7)->secret_);
    EXPECT_TRUE(sector_types.FindByNumber(218)->hub_);
    EXPECT_TRUE(sector_types.FindByNumber(7)->secret_);
    // In C++ the remainder of a negative number is zero or negative, so -7 % 211 is -7, which is
    // no array index. INT_MIN is a case of its own, as it cannot be negated within an int.
    for (int32_t number : {-7, -211, -218, -5000, INT_MIN})
        EXPECT_EQ(sector_types.FindByNumber(number), nullptr) << number;

    // The clear must also drop 7 from the lookup cache, or it would still be found; the default
    // type stays the same object.
    DDFReadSectors("<SECTORS>\n#CLEARALL\n");
    EXPECT_EQ(sector_types.FindByNumber(7), nullptr);
    EXPECT_EQ(sector_types.FindByNumber(0), default_sector_type);
}

TEST_F(SectorTypeTest, RedefinitionTemplatesAndErrors)
{
    SectorType *sector = ReadOne(
        "GRAVITY = 2; LIGHT_TYPE = GLOW; LIGHT_DARKTIME = 1; DAMAGE.DAMAGE_UNLESS_BENEFIT ="
        " POWERUP_ACIDSUIT; FLOOR.TYPE = CONTINUOUS;");
    ASSERT_NE(sector->damage_.unless_benefit_, nullptr);
    // Type 8 starts as a copy of 7 and then takes its own commands, so SECRET changes 8 only. The
    // benefit list is duplicated, not shared: resetting 7 later must not take it from 8.
    DDFReadSectors("<SECTORS>[8] TEMPLATE = 7; SECRET = TRUE;");
    const SectorType *copy = sector_types.FindByNumber(8);
    EXPECT_EQ(copy->number_, 8);
    EXPECT_FLOAT_EQ(copy->gravity_, 2.0f);
    EXPECT_EQ(copy->light_.type_, kLightTypeGlow);
    EXPECT_EQ(copy->light_.dark_time_, 35);
    EXPECT_EQ(copy->floor_.type_, kPlaneMoverContinuous);
    ASSERT_NE(copy->damage_.unless_benefit_, nullptr);
    EXPECT_NE(copy->damage_.unless_benefit_, sector->damage_.unless_benefit_);
    EXPECT_FALSE(sector->secret_);

    // A plain entry of the same number resets in place; ++ keeps.
    DDFReadSectors("<SECTORS>[7] HUB = TRUE;");
    EXPECT_EQ(sector_types.FindByNumber(7), sector);
    EXPECT_FLOAT_EQ(sector->gravity_, 8.0f);
    EXPECT_EQ(sector->damage_.unless_benefit_, nullptr);
    EXPECT_NE(copy->damage_.unless_benefit_, nullptr);
    DDFReadSectors("<SECTORS>[++7] SECRET = TRUE;");
    EXPECT_TRUE(sector->hub_);
    EXPECT_TRUE(sector->secret_);

    EXPECT_EXIT(DDFReadSectors("<SECTORS>[++9] SECRET = TRUE;"), ExitedWithCode(1),
                HasSubstr("Unknown sectortype to extend: 9\n"));
    EXPECT_EXIT(DDFReadSectors("<SECTORS>[NINE] SECRET = TRUE;"), ExitedWithCode(1),
                HasSubstr("Bad sectortype number in sectors.ddf: NINE\n"));
    // An entry cannot be its own template, even though a type 7 exists when this runs; 0, the
    // number of the default type, is refused as well.
    EXPECT_EXIT(ReadOne("TEMPLATE = 7;"), ExitedWithCode(1),
                HasSubstr("Unknown sector template: '7'\n"));
    EXPECT_EXIT(ReadOne("TEMPLATE = 0;"), ExitedWithCode(1),
                HasSubstr("Bad sectortype number for template: 0\n"));
}

TEST_F(SectorTypeTest, CommandsAndSpecials)
{
    DDFReadSounds("<SOUNDS>[SPLASH] LUMP_NAME = A; [WIND] LUMP_NAME = B;");
    const SectorType *sector = ReadOne(
        "SPECIAL = WHOLE_REGION, SWIM, VACUUM_SFX, PUSH_ALL, NO_PUSH_ALL; EXIT = SECRET;"
        "VISCOSITY = 0.5; DRAG = 0.5; FRICTION = 0.5; AMBIENT_SOUND = WIND;"
        "SPLASH_SOUND = SPLASH; WHEN_APPEAR = !DM; PUSH_ANGLE = 180; PUSH_SPEED = 3;"
        "PUSH_ZSPEED = 1; FLOOR_BOB = 4; CEILING_BOB = 5; LIGHT_LEVEL = 200; LIGHT_STEP = 2;"
        "LIGHT_BRIGHTTIME = 4T; LIGHT_CHANCE = 10%; LIGHT_SYNC = 2T;");
    // Three bits for three names: NO_PUSH_ALL takes back the flag PUSH_ALL has just set.
    EXPECT_EQ(sector->special_flags_, 0x141);
    EXPECT_EQ(sector->exit_, kExitTypeSecret);
    EXPECT_FLOAT_EQ(sector->viscosity_, 0.5f);
    EXPECT_FLOAT_EQ(sector->drag_, 0.5f);
    EXPECT_FLOAT_EQ(sector->friction_, 0.5f);
    EXPECT_EQ(sector->ambient_sfx_, ddf_sounds.FindSound("WIND", false));
    EXPECT_EQ(sector->splash_sfx_, ddf_sounds.FindSound("SPLASH", false));
    EXPECT_EQ(sector->appear_, 0x31Fu);
    // The value is 180 times 11930465, which is 2^32 / 360 rounded to a whole number, and so lies
    // 52 above an exact half turn of 2^31.
    EXPECT_EQ(sector->push_angle_, 2147483700u);
    EXPECT_FLOAT_EQ(sector->push_speed_, 3.0f);
    EXPECT_FLOAT_EQ(sector->push_z_speed_, 1.0f);
    EXPECT_FLOAT_EQ(sector->floor_bob_, 4.0f);
    EXPECT_FLOAT_EQ(sector->ceiling_bob_, 5.0f);
    EXPECT_EQ(sector->light_.level_, 200);
    EXPECT_EQ(sector->light_.step_, 2);
    // The T suffix gives tics directly, so 4T is stored as 4 and not multiplied by 35.
    EXPECT_EQ(sector->light_.bright_time_, 4);
    EXPECT_FLOAT_EQ(sector->light_.chance_, 0.1f);
    EXPECT_EQ(sector->light_.sync_, 2);

    ConsoleCapture console;
    // Unknown specials and commands only warn here, whereas an unknown reverb command is fatal,
    // and reading goes on: AIRLESS is still set. The exact compare also shows that the flags of
    // the earlier entry are gone.
    sector = ReadOne("SPECIAL = NONE; SPECIAL = FLOAT; BOUNCE = 2; SPECIAL = AIRLESS;");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown sector special: NONE"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown sector special: FLOAT"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown sectors.ddf command: BOUNCE\n"));
    EXPECT_EQ(sector->special_flags_, kSectorSpecialAirless);
}
}  // namespace
