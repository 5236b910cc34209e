// Weapon definitions: ammunition and clip checks, specials, zoom and priority, states,
// upgrade chains, redefinition and #CLEARALL, and the pickup-ammunition replacement that the
// things' link pass applies.

#include "ddf/weapon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "weapon_attack_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Reads weapon entries from text and checks the definitions they leave in the global ddf_weapons
// list. Read puts the section tag before the entries and Weapon fetches a result by name, so a
// test usually alternates the two. Recoverable problems are checked through the captured console
// text, fatal ones through EXPECT_EXIT, whose child process keeps the exit and any list changes
// away from the running test. Entries refer to attacks, sounds and other weapons by name, so those
// must be read first.
class WeaponTest : public WeaponAttackTest
{
protected:
    static WeaponDefinition *Weapon(const char *name)
    {
        WeaponDefinition *weapon = ddf_weapons.FindByName(name);
        // A missing name is recorded as a failure but null is still returned, because the ASSERT
        // macros work only in functions returning void. The name is streamed so that the report
        // says which lookup failed.
        EXPECT_NE(weapon, nullptr) << name;
        return weapon;
    }
    static void Read(const std::string &entries) { DDFReadWeapons("<WEAPONS>" + entries); }
};

TEST_F(WeaponTest, DefaultsAndCommands)
{
    // Sounds and attacks come before the weapons because the entry below names them, and the
    // checks compare the resolved references with fresh lookups.
    DDFReadSounds("<SOUNDS>[PISTOL] LUMP_NAME = DSPISTOL; [SAWIDL] LUMP_NAME = DSSAWIDL;");
    DDFReadAttacks("<ATTACKS>[PISTOL_SHOT] ATTACKTYPE = SHOT; [CASING] ATTACKTYPE = SPRAY;");
    // PLAIN has no commands and so shows the defaults, while PISTOL sets its fields explicitly,
    // including ammunition for all four slots.
    Read(
        "[PLAIN]"
        "[PISTOL] AMMOTYPE = BULLETS; AMMOPERSHOT = 1; ATTACK = PISTOL_SHOT; AUTOMATIC = TRUE;"
        "SEC_AMMOTYPE = SHELLS; SEC_AMMOPERSHOT = 2; 2ND_ATTACK = PISTOL_SHOT;"
        "3RD_AMMOTYPE = AMMO9; 3RD_AMMOPERSHOT = 1; 4TH_AMMOTYPE = CELLS; 4TH_AMMOPERSHOT = 3;"
        "EJECT_ATTACK = CASING; FREE = TRUE; BINDKEY = 2; PRIORITY = 4; KICK = 1.5;"
        "IDLE_SOUND = SAWIDL; ENGAGED_SOUND = PISTOL; SOUND3 = PISTOL; BOBBING = 150%;"
        "SWAYING = 50%; IDLE_WAIT = 2; IDLE_CHANCE = 25%; MODEL_SKIN = 3; MODEL_ROTATE = 90;"
        "MODEL_ASPECT = 2; Y_ADJUST = -4; RENDER_INVERT = TRUE; SHOW_CLIP = TRUE;"
        "IGNORE_CROSSHAIR_SCALING = TRUE; REFIRE_INACCURATE = TRUE; FEEDBACK = TRUE;");
    const WeaponDefinition *plain = Weapon("PLAIN");
    for (int slot = 0; slot < kTotalWeaponKeys; slot++)
    {
        EXPECT_EQ(plain->ammo_[slot], kAmmoTypeNone);
        EXPECT_EQ(plain->attack_[slot], nullptr);
    }
    // Slot 0 starts with one more bit, 0x10, than the fourth slot. NO_SWITCH clears that bit in
    // SpecialsZoomAndPriority.
    EXPECT_EQ(plain->specials_[0], 0x0D10u);
    EXPECT_EQ(plain->specials_[3], 0x0D00u);
    EXPECT_EQ(plain->bind_key_, -1);
    EXPECT_EQ(plain->zoom_fov_, -1);
    // Idle waits are written in seconds and stored in tics at 35 a second: the default 525 is 15
    // seconds, and IDLE_WAIT = 2 below gives 70.
    EXPECT_EQ(plain->idle_wait_, 525);
    EXPECT_FLOAT_EQ(plain->idle_chance_, 0.12f);
    EXPECT_EQ(plain->model_skin_, 1);

    // The lower-case name finds [PISTOL], so the lookup must ignore case.
    const WeaponDefinition *pistol = Weapon("pistol");
    // Ammunition types count from zero: BULLETS is 0, SHELLS 1 and CELLS 3, while the numbered
    // name AMMO9 becomes 8.
    EXPECT_EQ(pistol->ammo_[0], 0);
    EXPECT_EQ(pistol->ammo_[1], 1);
    EXPECT_EQ(pistol->ammo_[2], 8);
    EXPECT_EQ(pistol->ammo_[3], 3);
    EXPECT_EQ(pistol->ammopershot_[3], 3);
    EXPECT_EQ(pistol->attack_[0], ddf_attacks.FindByName("PISTOL_SHOT"));
    EXPECT_EQ(pistol->attack_[1], ddf_attacks.FindByName("PISTOL_SHOT"));
    EXPECT_EQ(pistol->eject_attack_, ddf_attacks.FindByName("CASING"));
    EXPECT_TRUE(pistol->autofire_[0]);
    EXPECT_TRUE(pistol->autogive_);
    EXPECT_EQ(pistol->bind_key_, 2);
    EXPECT_EQ(pistol->priority_, 4);
    EXPECT_FLOAT_EQ(pistol->kick_, 1.5f);
    EXPECT_EQ(pistol->idle_sound_, ddf_sounds.FindSound("SAWIDL", true));
    EXPECT_EQ(pistol->engaged_sound_, ddf_sounds.FindSound("PISTOL", true));
    EXPECT_EQ(pistol->sound3_, ddf_sounds.FindSound("PISTOL", true));
    // Percentages are stored as fractions, and values above 100% are kept: 150% becomes 1.5.
    EXPECT_FLOAT_EQ(pistol->bobbing_, 1.5f);
    EXPECT_FLOAT_EQ(pistol->swaying_, 0.5f);
    EXPECT_EQ(pistol->idle_wait_, 70);
    EXPECT_FLOAT_EQ(pistol->idle_chance_, 0.25f);
    EXPECT_EQ(pistol->model_skin_, 3);
    // Angles are 32-bit fractions of a turn, with one degree rounded to 11930465 units. The
    // expected value is therefore 1073741850, which is 26 more than an exact quarter turn of
    // 0x40000000, and comparing with that constant would fail.
    EXPECT_EQ(pistol->model_rotate_, 90u * 11930465u);
    EXPECT_FLOAT_EQ(pistol->model_aspect_, 2);
    EXPECT_FLOAT_EQ(pistol->y_adjust_, -4);
    EXPECT_TRUE(pistol->render_invert_ && pistol->show_clip_ && pistol->ignore_crosshair_scaling_);
    EXPECT_TRUE(pistol->refire_inaccurate_ && pistol->feedback_);

    ConsoleCapture console;
    // An unknown ammunition type and an unknown command both produce a message, and the read still
    // returns to the test.
    Read("[ODD] AMMOTYPE = PIZZA; WOBBLE = 3;");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown Ammo type 'PIZZA'"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown weapons.ddf command: WOBBLE"));
}

TEST_F(WeaponTest, AmmunitionPerShotAndClipSizes)
{
    struct Case
    {
        const char *entry;
        // The three numbers are the values left after the reader's corrections, which may differ
        // from those written in the entry.
        int32_t ammo;
        int32_t per_shot;
        int32_t clip;
        const char *problem;  // null: none
    };
    // The clip must be a multiple of the ammunition per shot, otherwise the per-shot value falls
    // to 1 and the clip is kept: 5 % 2 leaves 1 and 2 % 4 leaves 2, but 6 % 2 leaves 0 and passes.
    // A per-shot value of -3 becomes 0, which then also removes the ammunition type. A clip of -1
    // becomes 0 and leaves the per-shot value at 2.
    const Case cases[] = {
        // No ammunition per shot: the attack uses none, unless it really uses ammunition.
        {"AMMOTYPE = BULLETS;", kAmmoTypeNone, 0, 0, nullptr},
        {"AMMOTYPE = BULLETS; SPECIAL = REALLY_USES_AMMO;", 0, 0, 0, nullptr},
        {"AMMOTYPE = SHELLS; AMMOPERSHOT = -3;", kAmmoTypeNone, 0, 0,
         "Bad AMMOPERSHOT value for weapon: -3"},
        {"AMMOTYPE = SHELLS; AMMOPERSHOT = 2; CLIPSIZE = 5;", 1, 1, 5,
         "AMMOPERSHOT=2 incompatible with CLIPSIZE=5"},
        {"AMMOTYPE = SHELLS; AMMOPERSHOT = 4; CLIPSIZE = 2;", 1, 1, 2,
         "AMMOPERSHOT=4 incompatible with CLIPSIZE=2"},
        {"AMMOTYPE = SHELLS; AMMOPERSHOT = 2; CLIPSIZE = 6;", 1, 2, 6, nullptr},
        {"AMMOTYPE = SHELLS; AMMOPERSHOT = 2; CLIPSIZE = -1;", 1, 2, 0,
         "Bad CLIPSIZE value for weapon: -1"},
        // A clip on a weapon with no ammunition is not checked.
        {"AMMOPERSHOT = 2; CLIPSIZE = 5; AMMOTYPE = NOAMMO;", kAmmoTypeNone, 2, 5, nullptr},
        // A free shot of a weapon that really uses ammunition fits any clip (no division).
        {"AMMOTYPE = CELLS; CLIPSIZE = 7; SPECIAL = REALLY_USES_AMMO;", 3, 0, 7, nullptr},
    };
    for (const Case &c : cases)
    {
        // A new capture for each case keeps an earlier warning from satisfying or failing a later
        // check.
        ConsoleCapture console;
        // GUN is read again each time without the ++ prefix, so it restarts from the defaults and
        // no setting carries over from the previous case.
        Read(std::string("[GUN] ") + c.entry);
        const WeaponDefinition *gun = Weapon("GUN");
        EXPECT_EQ(gun->ammo_[0], c.ammo) << c.entry;
        EXPECT_EQ(gun->ammopershot_[0], c.per_shot) << c.entry;
        EXPECT_EQ(gun->clip_size_[0], c.clip) << c.entry;
        if (c.problem != nullptr)
            EXPECT_THAT(console.Text(), HasSubstr(c.problem)) << c.entry;
        else
            EXPECT_THAT(console.Text(), Not(HasSubstr("WARNING"))) << c.entry;
    }

    ConsoleCapture console;
    // The other slots follow the same rules but report with the XXX_ wording. Here 10 % 3 leaves
    // 1, so the fourth slot drops to one per shot, and the second slot's clip of -1 becomes 0.
    Read(
        "[GUN] SEC_AMMOTYPE = SHELLS; SEC_AMMOPERSHOT = 1; SEC_CLIPSIZE = -1;"
        "4TH_AMMOTYPE = CELLS; 4TH_AMMOPERSHOT = 3; 4TH_CLIPSIZE = 10;");
    EXPECT_THAT(console.Text(), HasSubstr("Bad XXX_CLIPSIZE value for weapon: -1"));
    EXPECT_THAT(console.Text(), HasSubstr("XXX_AMMOPERSHOT=3 incompatible with XXX_CLIPSIZE=10"));
    EXPECT_EQ(Weapon("GUN")->clip_size_[1], 0);
    EXPECT_EQ(Weapon("GUN")->ammopershot_[3], 1);

    // With this flag set, the clip mismatch that merely warned in the table above ends the program
    // with code 1. It must be set before the child process starts.
    strict_errors = true;
    EXPECT_EXIT(Read("[GUN] AMMOTYPE = SHELLS; AMMOPERSHOT = 2; CLIPSIZE = 5;"),
                ::testing::ExitedWithCode(1), HasSubstr("AMMOPERSHOT=2 incompatible"));
}

TEST_F(WeaponTest, SpecialsZoomAndPriority)
{
    ConsoleCapture console;
    // Repeated SPECIAL commands add up within their slot. NOTHRUST and DANGEROUS set fields of the
    // whole weapon whichever slot names them, and FLEEMELEE is accepted without a message or a
    // change to the flag bits.
    Read(
        "[A] SPECIAL = NO_SWITCH; SPECIAL = FRESH; SEC_SPECIAL = NOAUTOFIRE;"
        "4TH_SPECIAL = DISABLE_PARTIAL;"
        "SPECIAL = NOTHRUST; SEC_SPECIAL = DANGEROUS; SPECIAL = FLEEMELEE;"
        "ZOOM_FACTOR = 4; PRIORITY = -1;"
        "[B] ZOOM_FOV = 30; ZOOM_FACTOR = 0; SPECIAL = BOUNCY;"
        "[C] ZOOM_FACTOR = 2.5; DANGEROUS = TRUE; NOTHRUST = TRUE;");
    const WeaponDefinition *a = Weapon("A");
    // FRESH adds its bit, while NO_SWITCH takes 0x10 away from the default 0x0D10.
    EXPECT_EQ(a->specials_[0], 0x0D00u | kWeaponFlagFreshReload);
    EXPECT_EQ(a->specials_[1], 0x0D00u | kWeaponFlagNoAutoFire);
    // DISABLE_PARTIAL clears 0x0800 from the default 0x0D00.
    EXPECT_EQ(a->specials_[3], 0x0500u);
    EXPECT_TRUE(a->nothrust_);
    EXPECT_TRUE(a->dangerous_);
    // The factor divides a 90 degree view: 90 / 4 is 22.5, and 90 / 2.5 gives the 36 of weapon C.
    EXPECT_EQ(a->zoom_fov_, 23);  // 22.5 rounded away from zero
    // The obsolete -1 is not stored; the weapon gets priority 10 along with the warning.
    EXPECT_EQ(a->priority_, 10);
    EXPECT_THAT(console.Text(), HasSubstr("Using PRIORITY=-1 in weapons.ddf is obsolete !"));

    const WeaponDefinition *b = Weapon("B");
    // A zoom factor of 0 cannot be divided by, so the 30 from the earlier ZOOM_FOV stays.
    EXPECT_EQ(b->zoom_fov_, 30);
    EXPECT_FALSE(b->nothrust_);
    EXPECT_THAT(console.Text(), HasSubstr("DDFWGetSpecialFlags: Unknown Special: BOUNCY"));
    EXPECT_THAT(console.Text(), Not(HasSubstr("Unknown Special: FLEEMELEE")));
    EXPECT_THAT(console.Text(), Not(HasSubstr("Unknown Special: NOTHRUST")));

    EXPECT_EQ(Weapon("C")->zoom_fov_, 36);
    EXPECT_TRUE(Weapon("C")->dangerous_ && Weapon("C")->nothrust_);
}

TEST_F(WeaponTest, StatesAndTheirChecks)
{
    Read(
        "[SHOTGUN]"
        "STATES(UP) = SHTG:A:1:NORMAL:RAISE;"
        "STATES(DOWN) = SHTG:A:1:NORMAL:LOWER;"
        "STATES(READY) = SHTG:A:1:NORMAL:READY;"
        "STATES(ATTACK) = SHTG:A:3:NORMAL:NOTHING, SHTG:B:7:NORMAL:SHOOT;"
        "STATES(FLASH) = SHTF:A:4:BRIGHT:LIGHT1;"
        "STATES(2NDATTACK) = SHTG:C:3:NORMAL:NOTHING;"
        "STATES(4THWARMUP) = SHTG:D:3:NORMAL:NOTHING;"
        "STATES(DISCARD) = SHTG:E:3:NORMAL:NOTHING;");
    const WeaponDefinition *shotgun = Weapon("SHOTGUN");
    // State number 0 means no state. This is an ASSERT because the number is used as an index
    // right after it.
    ASSERT_NE(shotgun->attack_state_[0], 0);
    // States written in one list take consecutive numbers, so the first ATTACK state leads to the
    // one after it.
    EXPECT_EQ(ddf_states[shotgun->attack_state_[0]].next, shotgun->attack_state_[0] + 1);
    // ATTACK goes back to READY, FLASH ends, WARMUP goes to its attack.
    EXPECT_EQ(ddf_states[shotgun->attack_state_[0] + 1].next, shotgun->ready_state_);
    EXPECT_EQ(ddf_states[shotgun->flash_state_[0]].next, 0);
    // The ordinal in a label picks the slot: 2NDATTACK fills index 1 and 4THWARMUP index 3.
    EXPECT_NE(shotgun->attack_state_[1], 0);
    EXPECT_NE(shotgun->warmup_state_[3], 0);
    EXPECT_EQ(ddf_states[shotgun->warmup_state_[3]].next, 0);  // no 4THATTACK states
    EXPECT_NE(shotgun->discard_state_[0], 0);
    EXPECT_TRUE(ddf_states[shotgun->up_state_].flags & kStateFlagWeapon);

    EXPECT_EXIT(Read("[BAD] SPECIAL = NO_PARTIAL; STATES(READY) = SHTG:A:1:NORMAL:READY;"
                     "STATES(DISCARD) = SHTG:E:3:NORMAL:NOTHING;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Cannot use DISCARD states with NO_PARTIAL special."));
    // Specials belong to a slot, so the clash needs SEC_SPECIAL together with SECDISCARD, and its
    // message differs from the first slot's.
    EXPECT_EXIT(Read("[BAD] SEC_SPECIAL = NO_PARTIAL; STATES(READY) = SHTG:A:1:NORMAL:READY;"
                     "STATES(SECDISCARD) = SHTG:E:3:NORMAL:NOTHING;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Cannot use XXX_DISCARD states with NO_PARTIAL special."));
    EXPECT_EXIT(Read("[BAD] MODEL_SKIN = 10;"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad MODEL_SKIN value 10 in DDF (must be 0-9)."));
}

TEST_F(WeaponTest, SharedClipRules)
{
    // This entry meets every condition of a shared clip: a clip size, states for a further attack,
    // and no ammunition settings outside the first slot.
    Read(
        "[OK] AMMOTYPE = BULLETS; AMMOPERSHOT = 1; CLIPSIZE = 20; SHARED_CLIP = TRUE;"
        "STATES(READY) = PISG:A:1:NORMAL:READY; STATES(SECATTACK) = PISG:B:4:NORMAL:NOTHING;");
    EXPECT_TRUE(Weapon("OK")->shared_clip_);

    struct Case
    {
        const char *entry;
        const char *message;
    };
    // Each entry satisfies the conditions tested by the entries before it, so that the intended
    // message is the one reached. The last needs REALLY_USES_AMMO, because an ammunition type
    // without ammunition per shot would otherwise be dropped, as the clip table shows for the
    // first slot, and nothing would clash.
    const Case cases[] = {
        {"SHARED_CLIP = TRUE;", "SHARED_CLIP requires a clip weapon (missing CLIPSIZE)"},
        {"CLIPSIZE = 4; SHARED_CLIP = TRUE;",
         "SHARED_CLIP used without 2nd 3rd or 4th attack states."},
        {"CLIPSIZE = 4; SHARED_CLIP = TRUE; STATES(3RDATTACK) = PISG:B:4:NORMAL:NOTHING;"
         "SEC_CLIPSIZE = 4;",
         "SHARED_CLIP cannot be used with SEC_AMMO or SEC_AMMOPERSHOT or SEC_CLIPSIZE commands."},
        {"CLIPSIZE = 4; SHARED_CLIP = TRUE; STATES(3RDATTACK) = PISG:B:4:NORMAL:NOTHING;"
         "3RD_AMMOPERSHOT = 1;",
         "SHARED_CLIP cannot be used with 3RD_AMMO or 3RD_AMMOPERSHOT or 3RD_CLIPSIZE commands."},
        {"CLIPSIZE = 4; SHARED_CLIP = TRUE; STATES(3RDATTACK) = PISG:B:4:NORMAL:NOTHING;"
         "4TH_AMMOTYPE = CELLS; 4TH_SPECIAL = REALLY_USES_AMMO;",
         "SHARED_CLIP cannot be used with 4TH_AMMO or 4TH_AMMOPERSHOT or 4TH_CLIPSIZE commands."},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(Read(std::string("[BAD] ") + c.entry), ::testing::ExitedWithCode(1),
                    HasSubstr(c.message))
            << c.entry;
}

TEST_F(WeaponTest, UpgradeChains)
{
    std::string text;
    // Builds twelve weapons in which each upgrades the one before, so the distance between two of
    // them is the difference of their numbers. Ascending order matters because UPGRADES is
    // resolved while reading.
    for (int index = 0; index <= 11; index++)
    {
        text += "[W" + std::to_string(index) + "]";
        if (index > 0)
            text += " UPGRADES = W" + std::to_string(index - 1) + ";";
    }
    Read(text);
    const WeaponDefinition *w11 = Weapon("W11");
    EXPECT_EQ(w11->upgrade_weap_, Weapon("W10"));
    EXPECT_TRUE(IsWeaponUpgradeOf(Weapon("W1"), Weapon("W0")));
    // The search follows at most ten upgrade links. W10 reaches W0 on the tenth, while W11 would
    // need one more and counts as unrelated.
    EXPECT_TRUE(IsWeaponUpgradeOf(Weapon("W10"), Weapon("W0")));   // ten steps
    EXPECT_FALSE(IsWeaponUpgradeOf(Weapon("W11"), Weapon("W0")));  // eleven
    EXPECT_FALSE(IsWeaponUpgradeOf(Weapon("W0"), Weapon("W1")));   // the chain ends first
    // A weapon is not an upgrade of itself, and a null on either side gives false.
    EXPECT_FALSE(IsWeaponUpgradeOf(Weapon("W3"), Weapon("W3")));
    EXPECT_FALSE(IsWeaponUpgradeOf(nullptr, Weapon("W3")));
    EXPECT_FALSE(IsWeaponUpgradeOf(Weapon("W3"), nullptr));

    // Only weapons defined earlier can be named.
    ConsoleCapture console;
    Read("[EARLY] UPGRADES = LATER; [LATER]");
    EXPECT_EQ(Weapon("EARLY")->upgrade_weap_, nullptr);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown weapon: LATER"));
}

TEST_F(WeaponTest, RedefinitionTemplatesAndClearAll)
{
    // TEMPLATE copies the fields of PISTOL but not its name, and the commands after it change the
    // copy. The state numbers are copied too, so both weapons share the same states.
    Read(
        "[FIST] PRIORITY = 1; [PISTOL] AMMOTYPE = BULLETS; AMMOPERSHOT = 1; PRIORITY = 2;"
        "STATES(READY) = PISG:A:1:NORMAL:READY;"
        "[PISTOL2] TEMPLATE = PISTOL; KICK = 2;");
    WeaponDefinition *pistol = Weapon("PISTOL");
    const WeaponDefinition *copy = Weapon("PISTOL2");
    EXPECT_EQ(copy->name_, "PISTOL2");
    EXPECT_EQ(copy->ammo_[0], 0);
    EXPECT_EQ(copy->priority_, 2);
    EXPECT_EQ(copy->ready_state_, pistol->ready_state_);
    EXPECT_FLOAT_EQ(copy->kick_, 2);

    // A later [PISTOL] keeps its place and starts from the defaults.
    Read("[PISTOL] PRIORITY = 7;");
    // The definition is refilled in place, so both its index and its address survive, and pointers
    // taken before the second read remain usable.
    EXPECT_EQ(ddf_weapons.At(1), pistol);
    EXPECT_EQ(Weapon("PISTOL"), pistol);
    EXPECT_EQ(pistol->ammo_[0], kAmmoTypeNone);
    EXPECT_EQ(pistol->ready_state_, 0);
    EXPECT_EQ(pistol->priority_, 7);
    // The ++ prefix extends the existing entry without resetting it, so priority 7 remains.
    Read("[++PISTOL] KICK = 3;");
    EXPECT_EQ(pistol->priority_, 7);
    // The second argument is the index where the search starts. PISTOL sits at 1, so a search from
    // 2 finds nothing, since PISTOL2 is no match.
    EXPECT_EQ(ddf_weapons.FindFirst("PISTOL", 0), 1);
    EXPECT_EQ(ddf_weapons.FindFirst("PISTOL", 2), -1);
    // Underscores and spaces are ignored when names are compared, so this spelling finds PISTOL2.
    EXPECT_EQ(ddf_weapons.FindFirst("P_I_S_T_O_L 2", 0), 2);

    // Clearing keeps the definitions in the list and marks them with no_cheat_, so the count stays
    // at three.
    DDFReadWeapons("<WEAPONS>\n#CLEARALL\n");
    ASSERT_EQ(ddf_weapons.Count(), 3);
    for (int index = 0; index < ddf_weapons.Count(); index++)
        EXPECT_TRUE(ddf_weapons.At(index)->no_cheat_);

    ConsoleCapture console;
    // A nameless entry is still stored, under a substitute name.
    Read("[] PRIORITY = 1;");
    EXPECT_THAT(console.Text(), HasSubstr("New weapon entry is missing a name!"));
    EXPECT_NE(ddf_weapons.FindByName("WEAPON_WITH_NO_NAME"), nullptr);

    EXPECT_EXIT(Read("[X] TEMPLATE = NOPE;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown weapon template: 'NOPE'"));
    // FIST is already in the list, yet an entry cannot be its own template and the name is
    // reported as unknown.
    EXPECT_EXIT(Read("[FIST] TEMPLATE = FIST;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown weapon template: 'FIST'"));
    EXPECT_EXIT(Read("[++NOPE] KICK = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown weapon to extend: NOPE"));
}

// Things needed by the things' link pass for the entries below.
const char kLinkThings[] =
    "<THINGS>"
    "[BLOOD] STATES(SPAWN) = BLUD:A:8:NORMAL:NOTHING;"
    "[RESPAWN_FLASH] STATES(SPAWN) = TFOG:A:6:BRIGHT:NOTHING;"
    "[ITEM_RESPAWN] STATES(SPAWN) = IFOG:A:6:BRIGHT:NOTHING;";

TEST_F(WeaponTest, ReplacePickupAmmoThroughTheThingLinkPass)
{
    ConsoleCapture console;
    // Two usable replacements, then four malformed ones: no real ammunition type, no amount, an
    // unknown type, and text after the closing bracket. None of the four is stored, so BAD has no
    // entry in the map.
    Read(
        "[SHOTGUN] AMMOTYPE = SHELLS; AMMOPERSHOT = 1; DEH_REPLACE_PICKUP_AMMO = SHELLS(20);"
        "[CHAINGUN] AMMOTYPE = BULLETS; AMMOPERSHOT = 1; DEH_REPLACE_PICKUP_AMMO = SHELLS(5);"
        "[BAD] DEH_REPLACE_PICKUP_AMMO = NOAMMO(3); DEH_REPLACE_PICKUP_AMMO = CELLS;"
        "DEH_REPLACE_PICKUP_AMMO = PIZZA(3); DEH_REPLACE_PICKUP_AMMO = CELLS(3)X;");
    EXPECT_THAT(console.Text(), HasSubstr("Illegal ammo benefit: NOAMMO"));
    EXPECT_THAT(console.Text(), HasSubstr("Ammo benefit used, but amount is missing."));
    EXPECT_THAT(console.Text(), HasSubstr("Malformed benefit string: CELLS(3)X"));
    const auto &replacements = ddf_weapons.ReplacePickupAmmo();
    ASSERT_EQ(replacements.size(), 2u);
    // The map is keyed by the weapon's address. Without a separate limit in the text, the limit
    // equals the amount, here 20.
    const Benefit *stored = replacements.at(Weapon("SHOTGUN"));
    EXPECT_EQ(stored->type, kBenefitTypeAmmo);
    EXPECT_EQ(stored->sub.type, 1);
    EXPECT_FLOAT_EQ(stored->amount, 20);
    EXPECT_FLOAT_EQ(stored->limit, 20);

    DDFReadThings(kLinkThings);
    // In each entry the weapon comes first, so any ammunition is the next benefit in the chain.
    DDFReadThings(
        "<THINGS>"
        "[FEW:2001] PICKUP_BENEFIT = SHOTGUN, SHELLS(10);"
        "[MANY:2002] PICKUP_BENEFIT = SHOTGUN, SHELLS(40);"
        "[NONE:2003] PICKUP_BENEFIT = SHOTGUN;"
        "[MISMATCH:2004] PICKUP_BENEFIT = CHAINGUN, BULLETS(10);");
    // The replacements are applied during this pass, so the weapons and the things must both have
    // been read by now.
    DDFMobjCleanUp();

    const Benefit *few = mapobject_definitions.FindByName("FEW")->pickup_benefits_->next;
    EXPECT_EQ(few->sub.type, 1);
    // The pickup's 10 shells are raised to the shotgun's 20.
    EXPECT_FLOAT_EQ(few->amount, 20);
    EXPECT_FLOAT_EQ(few->limit, 10);  // the limit stays
    // An amount already above the replacement is not lowered: 40 stays 40.
    EXPECT_FLOAT_EQ(mapobject_definitions.FindByName("MANY")->pickup_benefits_->next->amount, 40);
    // With no ammunition benefit to raise, the pass adds one after the weapon. The null check must
    // stop the test, because the next lines read through the pointer.
    const Benefit *gained = mapobject_definitions.FindByName("NONE")->pickup_benefits_->next;
    ASSERT_NE(gained, nullptr);
    EXPECT_EQ(gained->type, kBenefitTypeAmmo);
    EXPECT_FLOAT_EQ(gained->amount, 20);
    // The chaingun's replacement names another ammunition than the chaingun's own: unused.
    const Benefit *bullets = mapobject_definitions.FindByName("MISMATCH")->pickup_benefits_->next;
    EXPECT_EQ(bullets->sub.type, 0);
    EXPECT_FLOAT_EQ(bullets->amount, 10);
}
}  // namespace
