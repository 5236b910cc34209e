// Weapons, ammunition and misc values: the weapons lump written by hand from the rules (its
// lines before the states), read back by the definitions reader with strict errors, the
// ammunition limits and the things the ammunition and misc fields mark, and the weapon table
// living from one patch of a run to the next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dehacked/deh_driver.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"
#include "kri/message.h"
#include "shipped_definitions_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const char kBexHeader[] = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n";

class WeaponsTest : public ShippedDefinitionsTest
{
protected:
    // Lump 18 is the weapons lump. The text is empty when the patch marks no weapon, and some
    // tests below count on that.
    std::string WeaponsLump(const std::string &patch) { return ReadLump(patch, 18); }

    // The lump up to the first state list of its first entry.
    static std::string BeforeStates(const std::string &lump)
    {
        // The newline searched for belongs to the blank line before the states, so the result
        // still ends with the newline of the last field. Without a state list, find returns npos
        // and the whole lump comes back.
        return lump.substr(0, lump.find("\nSTATES("));
    }

    // Finds the index by name, then looks for a working copy there; the size is tested first
    // because the vector may be shorter than the table. An unknown name gives false just as an
    // unmarked thing does, so a name must be spelled as GetThingName returns it.
    bool IsThingMarked(const char *name)
    {
        for (int32_t mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
            if (GetThingName(mt_num) == name)
                return mt_num < static_cast<int32_t>(thing_working_copies.size()) &&
                       thing_working_copies[mt_num] != nullptr;
        return false;
    }
};

// Weapon numbers in a patch count from 0, unlike Thing numbers: Weapon 0 is the fist and Weapon 1
// the pistol. Most patches here have no header and are read all the same.
TEST_F(WeaponsTest, EntryLinesBeforeTheStates)
{
    // DEH_REPLACE_PICKUP_AMMO gives twice the clip: Per ammo = 7 makes 2 * 7 = 14 rockets. For the
    // BFG the Doom version decides: at 21 its own 10 wins over the misc value of 30, at 19 its own
    // 10 is ignored and 40 stays. Bits 0x31 are 0x01, 0x10 and 0x20, written as NOTHRUST, SWITCH
    // and DANGEROUS.
    const struct
    {
        const char *name;
        std::string patch;
        const char *text;
    } cases[] = {
        {"ammo per shot 0 really uses ammo", "Weapon 1\nAmmo per shot = 0\n",
         "<WEAPONS>\n\n[PISTOL]\nAMMOTYPE = BULLETS;\nAMMOPERSHOT = 0;\nAUTOMATIC = TRUE;\n"
         "BINDKEY = 2;\nPRIORITY = 2;\nFREE = TRUE;\nREFIRE_INACCURATE = TRUE;\n"
         "SPECIAL = REALLY_USES_AMMO;\n"},
        {"the BFG takes the misc cells per shot", "Misc 0\nBFG Cells/Shot = 30\n",
         "<WEAPONS>\n\n[BFG_9000]\nAMMOTYPE = CELLS;\nAMMOPERSHOT = 30;\nAUTOMATIC = TRUE;\n"
         "BINDKEY = 7;\nPRIORITY = 8;\nDANGEROUS = TRUE;\n"},
        {"release 21 gives the BFG its own ammo per shot",
         "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n"
         "Misc 0\nBFG Cells/Shot = 30\nWeapon 6\nAmmo per shot = 10\n",
         "<WEAPONS>\n\n[BFG_9000]\nAMMOTYPE = CELLS;\nAMMOPERSHOT = 10;\nAUTOMATIC = TRUE;\n"
         "BINDKEY = 7;\nPRIORITY = 8;\nDANGEROUS = TRUE;\n"},
        {"before release 21 the BFG's own ammo per shot is not used",
         std::string(kBexHeader) + "Weapon 6\nAmmo per shot = 10\n",
         "<WEAPONS>\n\n[BFG_9000]\nAMMOTYPE = CELLS;\nAMMOPERSHOT = 40;\nAUTOMATIC = TRUE;\n"
         "BINDKEY = 7;\nPRIORITY = 8;\nDANGEROUS = TRUE;\n"},
        {"other ammunition replaces the pickups' ammunition", "Weapon 2\nAmmo type = 0\n",
         "<WEAPONS>\n\n[SHOTGUN]\nAMMOTYPE = BULLETS;\nAMMOPERSHOT = 1;\n"
         "DEH_REPLACE_PICKUP_AMMO = BULLETS(20);\nAUTOMATIC = TRUE;\nBINDKEY = 3;\n"
         "PRIORITY = 3;\n"},
        {"the replaced amount is twice the changed clip",
         "Ammo 3\nPer ammo = 7\nWeapon 5\nAmmo type = 3\n",
         "<WEAPONS>\n\n[PLASMA_RIFLE]\nAMMOTYPE = ROCKETS;\nAMMOPERSHOT = 1;\n"
         "DEH_REPLACE_PICKUP_AMMO = ROCKETS(14);\nAUTOMATIC = TRUE;\nBINDKEY = 6;\n"
         "PRIORITY = 7;\n"},
        {"ammo type 4 is no ammunition", "Weapon 8\nAmmo type = 4\n",
         "<WEAPONS>\n\n[SUPER_SHOTGUN]\nAMMOTYPE = NOAMMO;\nAMMOPERSHOT = 0;\n"
         "AUTOMATIC = TRUE;\nBINDKEY = 3;\nPRIORITY = 4;\n"},
        {"the super shotgun takes two by default", "Weapon 8\nMBF21 Bits = 0x31\n",
         "<WEAPONS>\n\n[SUPER_SHOTGUN]\nAMMOTYPE = SHELLS;\nAMMOPERSHOT = 2;\n"
         "AUTOMATIC = TRUE;\nBINDKEY = 3;\nPRIORITY = 4;\nSPECIAL = NOTHRUST,SWITCH,DANGEROUS;\n"},
        {"the fist never replaces pickups", "Weapon 0\nAmmo type = 1\n",
         "<WEAPONS>\n\n[FIST]\nAMMOTYPE = SHELLS;\nAMMOPERSHOT = 1;\nAUTOMATIC = TRUE;\n"
         "BINDKEY = 1;\nPRIORITY = 0;\nFREE = TRUE;\n"},
    };
    for (const auto &entry : cases)
    {
        Restart();
        // Changes to the weapon table outlast a patch, so each case starts from the served one.
        // Otherwise the NOAMMO given to Weapon 8 in one case could reach the next, which expects
        // SHELLS.
        dehacked_weapon_table = kServedWeaponTable;
        EXPECT_EQ(BeforeStates(WeaponsLump(entry.patch)), entry.text) << entry.name;
    }
}

// A round trip: the lump written from a patch goes through the definitions reader, and the values
// are then looked up in the weapons it defined. This shows that the written lines are valid DDF
// and carry the right meaning, which comparing text cannot.
TEST_F(WeaponsTest, WrittenEntriesAreReadStrictlyWithTheirValues)
{
    const std::string lump = WeaponsLump(
        "Weapon 1\nAmmo per shot = 0\nWeapon 2\nAmmo type = 0\nWeapon 7\nMBF21 Bits = 2\n"
        "Misc 0\nBFG Cells/Shot = 30\n");
    // Turned on only after the patch has been converted, so that strictness applies to the
    // definitions reader alone.
    strict_errors = true;
    // The console text keeps growing, so its length is noted here and only what the reader adds is
    // searched for warnings.
    const size_t before = ConsoleText().size();
    DDFReadWeapons(lump);
    EXPECT_THAT(ConsoleText().substr(before), Not(HasSubstr("WARNING")));
    const WeaponDefinition *pistol = ddf_weapons.FindByName("PISTOL");
    const WeaponDefinition *shotgun = ddf_weapons.FindByName("SHOTGUN");
    const WeaponDefinition *bfg = ddf_weapons.FindByName("BFG_9000");
    const WeaponDefinition *saw = ddf_weapons.FindByName("CHAINSAW");
    // The pointers are used below, so a weapon that was not found must end the test here.
    ASSERT_TRUE(pistol != nullptr && shotgun != nullptr && bfg != nullptr && saw != nullptr);
    EXPECT_EQ(pistol->ammopershot_[0], 0);
    EXPECT_EQ(shotgun->ammo_[0], 0);  // bullets
    EXPECT_EQ(bfg->ammopershot_[0], 30);
    EXPECT_NE(saw->engaged_sound_, nullptr);
    // Every weapon keeps its states.
    for (const WeaponDefinition *weapon : {pistol, shotgun, bfg, saw})
        EXPECT_FALSE(weapon->state_grp_.empty()) << weapon->name_;
}

// Bits 3 are 1 and 2, written as NOTHRUST and SILENT_TO_MONSTERS. The line NOTHRUST = TRUE is a
// separate field of the saw and stands beside the special of the same name.
TEST_F(WeaponsTest, TheChainsawKeepsItsSoundsAndItsAttack)
{
    const std::string lump = WeaponsLump("Weapon 7\nMBF21 Bits = 3\n");
    EXPECT_THAT(lump, HasSubstr("[CHAINSAW]\nAMMOTYPE = NOAMMO;\nAMMOPERSHOT = 0;\n"
                                "AUTOMATIC = TRUE;\nBINDKEY = 1;\nPRIORITY = 1;\n"
                                "NOTHRUST = TRUE;\nFEEDBACK = TRUE;\n"
                                "SPECIAL = NOTHRUST,SILENT_TO_MONSTERS;\n"
                                "START_SOUND = \"SAWUP\";\nIDLE_SOUND = \"SAWIDL\";\n"));
    // The served shooting state is 71, so the saw attack brings the engaged sound.
    EXPECT_THAT(lump, HasSubstr("\n\nATTACK = PLAYER_SAW;\nENGAGED_SOUND = \"SAWFUL\";\n\n"));
    // The lump closes with a blank line after the last entry. The subtraction needs a lump of at
    // least two characters.
    EXPECT_EQ(lump.substr(lump.size() - 2), "\n\n");
}

// Words may be joined by +, | or a space, in either letter case, and mixed with numbers: 0x08 is
// FLEEMELEE and 4 is NOAUTOFIRE. The specials come out in a fixed order, so NOAUTOFIRE+SILENT is
// written with the silent word first. An unknown word is dropped with a warning and the others
// stay.
TEST_F(WeaponsTest, Mbf21BitsTakeTheWeaponFlagWords)
{
    const struct
    {
        const char *bits;
        const char *special;  // null: the weapon is not written
        std::vector<std::string> warnings;
    } cases[] = {
        {"NOAUTOFIRE+SILENT", "SPECIAL = SILENT_TO_MONSTERS,NOAUTOFIRE;\n", {}},
        {"nothrust | fleemelee", "SPECIAL = NOTHRUST,FLEEMELEE;\n", {}},
        {"AUTOSWITCHFROM NOAUTOSWITCHTO", "SPECIAL = SWITCH,DANGEROUS;\n", {}},
        {"SILENT+0x08", "SPECIAL = SILENT_TO_MONSTERS,FLEEMELEE;\n", {}},
        {"4", "SPECIAL = NOAUTOFIRE;\n", {}},
        {"SILENT+BOUNCES",
         "SPECIAL = SILENT_TO_MONSTERS;\n",
         {"Dehacked: Warning - Line 2: unknown BITS mnemonic: BOUNCES"}},
    };
    for (const auto &entry : cases)
    {
        SCOPED_TRACE(entry.bits);
        Restart();
        const std::string lump =
            WeaponsLump("Weapon 1\nMBF21 Bits = " + std::string(entry.bits) + "\n");
        EXPECT_THAT(lump, HasSubstr("[PISTOL]\n"));
        EXPECT_THAT(lump, HasSubstr(entry.special));
        // The whole list is compared, so a case with an empty list also proves that nothing was
        // warned about.
        EXPECT_EQ(Warnings(), entry.warnings);
    }
    // The words reach the weapon's specials as the definitions reader reads the lump.
    Restart();
    strict_errors = true;
    DDFReadWeapons(WeaponsLump("Weapon 1\nMBF21 Bits = NOAUTOFIRE+SILENT\n"));
    const WeaponDefinition *pistol = ddf_weapons.FindByName("PISTOL");
    ASSERT_NE(pistol, nullptr);
    // The specials are a bit set, so each flag is masked out on its own and other specials of the
    // pistol do not disturb the result.
    EXPECT_NE(pistol->specials_[0] & kWeaponFlagNoAutoFire, 0u);
    EXPECT_NE(pistol->specials_[0] & kWeaponFlagSilentToMonsters, 0u);
    // This is a global, so it is switched off again before the patch that is meant to draw a
    // warning.
    strict_errors = false;
    // A DeHackEd patch of format 5 takes numbers only, as for things.
    Restart();
    // The refused value was the only change to the pistol, so no weapon is marked and the lump is
    // empty.
    EXPECT_EQ(WeaponsLump("Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 5\n"
                          "Weapon 1\nMBF21 Bits = SILENT\n"),
              "");
    EXPECT_THAT(Warnings(),
                ElementsAre("Dehacked: Warning - Line 5: unreadable Weapon value: SILENT"));
}

// Each patch has one problem and must draw exactly one warning. The two fields under Ammo 4 share
// a single one, given for the section's own line, and 0x80 is a readable number that has no
// matching special.
TEST_F(WeaponsTest, FieldProblemsWarn)
{
    const struct
    {
        const char *name;
        const char *patch;
        std::vector<std::string> warnings;
    } cases[] = {
        {"unknown weapon field",
         "Weapon 3\nRate = 2\n",
         {"Dehacked: Warning - UNKNOWN WEAPON FIELD: Rate"}},
        {"unconverted bits",
         "Weapon 8\nMBF21 Bits = 0x80\n",
         {"Dehacked: Warning - Unconverted flags 0x00000080 in weapontype 8"}},
        {"a weapon without states",
         "Weapon 3\nDeselect frame = 0\nSelect frame = 0\nBobbing frame = 0\n"
         "Shooting frame = 0\nFiring frame = 0\n",
         {"Dehacked: Warning - Weapon [CHAINGUN] has no states."}},
        {"unknown ammo field",
         "Ammo 1\nMaximum = 3\n",
         {"Dehacked: Warning - UNKNOWN AMMO FIELD: Maximum"}},
        {"negative ammo",
         "Ammo 1\nPer ammo = -1\n",
         {"Dehacked: Warning - Bad value '-1' for AMMO field: Per ammo"}},
        {"ammo without values, once a section",
         "Ammo 4\nMax ammo = 5\nPer ammo = 5\n",
         {"Dehacked: Warning - Line 1: Ammo 4 carries no values, its fields are ignored."}},
        {"unknown misc field",
         "Misc 0\nMax Gold = 3\n",
         {"Dehacked: Warning - UNKNOWN MISC FIELD: Max Gold"}},
        {"ignored misc field",
         "Misc 0\nIDFA Armor = 3\n",
         {"Dehacked: Warning - Ignoring MISC field: IDFA Armor"}},
        {"misc value below its minimum",
         "Misc 0\nMax Armor = 0\n",
         {"Dehacked: Warning - Bad value '0' for MISC field: Max Armor"}},
        {"infighting takes 202 or 221 only",
         "Misc 0\nMonsters Infight = 1\n",
         {"Dehacked: Warning - Bad value '1' for MISC field: Monsters Infight"}},
        {"the player's health must be positive",
         "Misc 0\nInitial Health = 0\n",
         {"Dehacked: Warning - Bad value '0' for MISC field: Initial Health"}},
        {"cells per shot must be positive",
         "Misc 0\nBFG Cells/Shot = -2\n",
         {"Dehacked: Warning - Bad value '-2' for MISC field: BFG Cells/Shot"}},
    };
    for (const auto &entry : cases)
    {
        Restart();
        // Without this, the chaingun whose frames one case sets to 0 could stay without states in
        // the cases after it.
        dehacked_weapon_table = kServedWeaponTable;
        const std::string lump = WeaponsLump(entry.patch);
        EXPECT_EQ(Warnings(), entry.warnings) << entry.name;
        // This case is picked out by its label, so the words "without states" have to stay in it
        // or the two checks below no longer run.
        if (std::strstr(entry.name, "without states") != nullptr)
        {
            EXPECT_THAT(lump, Not(HasSubstr("STATES")));
            // The entry is still written when it has no states: two blank lines follow its last
            // field.
            EXPECT_THAT(lump, HasSubstr("REFIRE_INACCURATE = TRUE;\n\n\n"));
        }
    }
}

// Values are limited or refused by field: a maximum of 20000 is cut to 10000, a clip of -1 is
// refused and leaves 4, and a Max Armor of 0 ends up as 1. Only stored values mark things, and
// those marks cover the things the value concerns, such as both bullet pickups for Ammo 0.
TEST_F(WeaponsTest, AmmoAndMiscValuesAndTheThingsTheyMark)
{
    Read(
        "Ammo 0\nMax ammo = 20000\nAmmo 1\nPer ammo = -1\nAmmo 5\nMax ammo = 9\n"
        "Misc 0\nMax Armor = 0\nMonsters Infight = 221\n");
    EXPECT_EQ(ammo_maximum[0], 10000);
    EXPECT_EQ(ammo_clip[1], 4);  // unchanged
    EXPECT_EQ(ammo_maximum[1], 50);
    // The 0 is raised to 1 rather than dropped, so the armour things below are marked even though
    // the field drew a warning.
    EXPECT_EQ(misc_values.max_armour, 1);
    EXPECT_EQ(misc_values.soulsphere_health, 100);
    EXPECT_EQ(monsters_infight, 221);
    for (const char *name : {"OUR_HERO", "BACKPACK", "CLIP", "BOX_OF_BULLETS", "GREEN_ARMOUR",
                             "BLUE_ARMOUR", "ARMOUR_HELMET", "MEGASPHERE", "ZOMBIEMAN"})
        EXPECT_TRUE(IsThingMarked(name)) << name;
    // The shells were not stored, so their pickups stay unmarked.
    for (const char *name : {"SHELLS", "BOX_OF_SHELLS", "SOULSPHERE"})
        EXPECT_FALSE(IsThingMarked(name)) << name;

    // The next patch of the start-up keeps those values; only the marks start afresh.
    Read("Misc 0\nMax Soulsphere = 300\n");
    EXPECT_EQ(ammo_maximum[0], 10000);
    EXPECT_EQ(misc_values.max_armour, 1);
    EXPECT_EQ(monsters_infight, 221);
    EXPECT_TRUE(IsThingMarked("SOULSPHERE"));
    EXPECT_FALSE(IsThingMarked("OUR_HERO"));

    // Only this call brings the starting values back; reading another patch does not.
    DehackedResetTables();
    EXPECT_EQ(ammo_maximum[0], 200);
    EXPECT_EQ(misc_values.max_armour, 200);
    EXPECT_EQ(monsters_infight, 202);
}

// The second patch sets only the bits, which marks the pistol and so gets it written, and the 3
// shots in its entry can only come from the table the first patch changed.
TEST_F(WeaponsTest, TheWeaponTableLastsForTheRun)
{
    Read("Weapon 1\nAmmo per shot = 3\n");
    const std::string later = WeaponsLump("Weapon 1\nMBF21 Bits = 0\n");
    EXPECT_THAT(later, HasSubstr("[PISTOL]\nAMMOTYPE = BULLETS;\nAMMOPERSHOT = 3;\n"));
    // Marks do not last: a patch of other fields writes no weapon.
    EXPECT_EQ(WeaponsLump("Misc 0\nMax Health = 300\n"), "");
}

// The patch names a frame and no weapon: state 13 belongs to the pistol, so the pistol is written
// with the new duration of 9 in its state line, and the shotgun, which does not use that state, is
// left out.
TEST_F(WeaponsTest, ChangedStatesMarkTheirWeapon)
{
    const std::string lump = WeaponsLump("Frame 13\nDuration = 9\n");
    EXPECT_THAT(lump, HasSubstr("[PISTOL]\n"));
    EXPECT_THAT(lump, Not(HasSubstr("[SHOTGUN]")));
    EXPECT_THAT(lump, HasSubstr("PISG:A:9:NORMAL:"));
}
}  // namespace
