// The thing container: lookups by name, number, cast order, player and key, and the link pass.

#include "ddf/thing_container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "things_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Fills the global thing container from short things.ddf texts and checks what its lookups return,
// including what happens when nothing matches. Reading stores references between things as names;
// DDFMobjCleanUp later turns those names into pointers, so it has to run after the reading. The
// ammunition test also installs two weapon callbacks, which the base fixture removes again.
class ThingContainerTest : public ThingsTest
{
};

// BLOOD, ITEM_RESPAWN and RESPAWN_FLASH are the names the link pass falls back on when an entry
// gives none, so a text that is to be linked must define them. TFOG and CLIP are there for entries
// that name them.
const char kLinkedThings[] =
    "[BLOOD]\n[ITEM_RESPAWN]\n[RESPAWN_FLASH]\n[TFOG]\n[CLIP:2007] SPECIAL = SPECIAL;\n";

TEST_F(ThingContainerTest, NumbersGoThroughTheCache)
{
    // The cache has 211 slots: 3001 and 3212 both leave 47. Asking for them in turn shows that a
    // slot's number is checked before its entry is returned.
    Read("[A:3001]\n[B:3212]\n[C]\n[D:3001]");
    // C has no number and so holds 0, yet 0 gives the default thing and not C.
    EXPECT_EQ(mapobject_definitions.FindByNumber(0), ddf_default_mobj);
    EXPECT_EQ(mapobject_definitions.FindByNumber(3001), Thing("D"));  // the newest
    EXPECT_EQ(mapobject_definitions.FindByNumber(3212), Thing("B"));  // same slot, 47
    EXPECT_EQ(mapobject_definitions.FindByNumber(3001), Thing("D"));
    EXPECT_EQ(mapobject_definitions.FindByNumber(9999), nullptr);

    // Negative numbers take slots by a true modulo: -5 lies in slot 206, like 206 itself.
    MapObjectDefinition *negative = new MapObjectDefinition();
    negative->name_ = "NEGATIVE";
    // In C++ -5 % 211 is -5, which would index before the first slot; a true modulo gives -5 + 211
    // = 206. The record is built by hand because the reader turns negative numbers into 0.
    negative->number_ = -5;
    mapobject_definitions.Append(negative);
    Read("[SLOT206:206]");
    EXPECT_EQ(mapobject_definitions.FindByNumber(-5), negative);
    EXPECT_EQ(mapobject_definitions.FindByNumber(206), Thing("SLOT206"));
    EXPECT_EQ(mapobject_definitions.FindByNumber(-5), negative);
}

TEST_F(ThingContainerTest, NamesFindTheNewestEntry)
{
    Read("[SPAWN_SHOT]\n[OTHER]");
    EXPECT_EQ(mapobject_definitions.FindByName("spawn shot"), Thing("SPAWN_SHOT"));
    // With true as second argument an unknown name quietly gives nullptr; without it the same
    // lookup is fatal.
    EXPECT_EQ(mapobject_definitions.FindByName("NOBODY", true), nullptr);
    EXPECT_EQ(mapobject_definitions.FindByName(nullptr, true), nullptr);
    EXPECT_EXIT(mapobject_definitions.FindByName("NOBODY"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown thing type: NOBODY"));
    // Set only after the exit check, because lax mode turns the fatal error into the default
    // thing.
    lax_errors = true;
    EXPECT_EQ(mapobject_definitions.FindByName("NOBODY"), ddf_default_mobj);
}

TEST_F(ThingContainerTest, CastMembersInOrderAndWrappingAround)
{
    EXPECT_EQ(mapobject_definitions.FindCastMember(1), nullptr);
    // An entry with a cast order must have CHASE and DEATH states, or finishing it is fatal.
    const char *cast =
        "STATES(CHASE) = A:A:1:NORMAL:NOTHING; STATES(DEATH) = A:B:1:NORMAL:NOTHING;";
    Read(std::string("[FIVE] CASTORDER = 5; ") + cast + "\n[ONE] CASTORDER = 1; " + cast +
         "\n[NONE]\n[TWO] CASTORDER = 2; " + cast + "\n[ALSO_TWO] CASTORDER = 2; " + cast);
    struct Case
    {
        int32_t order;
        const char *expected;
    };
    // The orders present are 1, 2, 2 and 5. A gap goes up to the next order, so 3 gives 5; past
    // the last, 6 wraps to 1. Of the two entries with order 2 the later one wins.
    const Case cases[] = {
        {1, "ONE"}, {2, "ALSO_TWO"}, {3, "FIVE"}, {5, "FIVE"}, {6, "ONE"}, {0, "ONE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mapobject_definitions.FindCastMember(c.order), Thing(c.expected)) << c.order;
}

TEST_F(ThingContainerTest, PlayersAndKeys)
{
    Read(
        "[MARINE] PLAYER = 1;\n[BLUE_CARD:5] PICKUP_BENEFIT = BLUECARD;\n"
        "[BOTH] PICKUP_BENEFIT = REDCARD, BLUESKULL;");
    EXPECT_EQ(mapobject_definitions.FindPlayer(1), Thing("MARINE"));
    // A missing player ends the program, while a missing key below only warns and gives nullptr.
    EXPECT_EXIT(mapobject_definitions.FindPlayer(2), ::testing::ExitedWithCode(1),
                HasSubstr("Missing DDF entry for player number 2"));
    EXPECT_EQ(mapobject_definitions.FindKey(0x1), Thing("BLUE_CARD"));
    // BOTH is found although it has two key benefits, so the search goes on past a benefit that
    // does not match.
    EXPECT_EQ(mapobject_definitions.FindKey(0x10), Thing("BOTH"));
    ConsoleCapture console;
    // BLUE_CARD shares bit 0x1 with 0x5 but is not accepted.
    EXPECT_EQ(mapobject_definitions.FindKey(0x5), nullptr);  // exact bits only
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Missing DDF entry for key 5"));
}

TEST_F(ThingContainerTest, MoveToEnd)
{
    Read("[A]\n[B]\n[C]");
    MapObjectDefinition *a = Thing("A");
    EXPECT_FALSE(mapobject_definitions.MoveToEnd(-1));
    EXPECT_FALSE(mapobject_definitions.MoveToEnd(3));
    // Index 2 is already last and still counts as success. Moving index 0 then gives B, C, A, with
    // the same record for A.
    EXPECT_TRUE(mapobject_definitions.MoveToEnd(2));
    EXPECT_TRUE(mapobject_definitions.MoveToEnd(0));
    EXPECT_EQ(mapobject_definitions.At(0), Thing("B"));
    EXPECT_EQ(mapobject_definitions.At(2), a);
}

TEST_F(ThingContainerTest, LinkPassResolvesThingNames)
{
    Read(std::string(kLinkedThings) +
         "[IMP] DROPITEM = CLIP; RESPAWN_EFFECT = TFOG; SPIT_SPOT = TFOG;\n"
         "[RED_IMP] BLOOD = IMP;\n"
         "[MEDIKIT] SPECIAL = SPECIAL;");
    // Linking waits until the whole text is read, so an entry may name a thing defined after it.
    DDFMobjCleanUp();
    const MapObjectDefinition *imp = Thing("IMP");
    EXPECT_EQ(imp->drop_item_, Thing("CLIP"));
    EXPECT_EQ(imp->blood_, Thing("BLOOD"));
    EXPECT_EQ(imp->respawn_effect_, Thing("TFOG"));
    EXPECT_EQ(imp->spit_spot_, Thing("TFOG"));
    // A name that is given replaces the BLOOD fallback. A drop item or spit spot has no fallback
    // and stays null when unnamed.
    EXPECT_EQ(Thing("RED_IMP")->blood_, imp);
    EXPECT_EQ(Thing("RED_IMP")->drop_item_, nullptr);
    EXPECT_EQ(Thing("RED_IMP")->spit_spot_, nullptr);
    EXPECT_EQ(Thing("RED_IMP")->respawn_effect_, Thing("RESPAWN_FLASH"));  // a monster
    EXPECT_EQ(Thing("MEDIKIT")->respawn_effect_, Thing("ITEM_RESPAWN"));   // an item
    // The name used in error messages is cleared, so a later error is not blamed on the last
    // linked entry.
    EXPECT_TRUE(ddf_entry_name.empty());
}

TEST_F(ThingContainerTest, LinkPassStopsOnUnknownNamesUnlessLax)
{
    Read("[ITEM_RESPAWN]\n[RESPAWN_FLASH]\n[IMP]");
    // BLOOD is missing and ITEM_RESPAWN is the first entry linked, so the error names that entry
    // and not IMP. Each exit check runs in its own child process, which leaves the parent's
    // entries unlinked for the lax run.
    EXPECT_EXIT(DDFMobjCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown thing type: BLOOD"));
    EXPECT_EXIT(DDFMobjCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("Error occurred in entry: [ITEM_RESPAWN]  (things.ddf)"));
    lax_errors = true;
    DDFMobjCleanUp();
    EXPECT_EQ(Thing("IMP")->blood_, ddf_default_mobj);
}

// The weapons kind tells the link pass which weapons replace their pickup ammunition.
char weapon_storage[2];
// Two distinct addresses stand for two weapons; the callbacks below only hand them out and compare
// them.
WeaponDefinition *const kReplacing = reinterpret_cast<WeaponDefinition *>(&weapon_storage[0]);
WeaponDefinition *const kPlain = reinterpret_cast<WeaponDefinition *>(&weapon_storage[1]);
Benefit stored_ammo;

WeaponDefinition *FindTestWeapon(const char *name)
{
    if (DDFLooseCompare(name, "SHOTGUN") == 0)
        return kReplacing;
    return (DDFLooseCompare(name, "PISTOL") == 0) ? kPlain : nullptr;
}

// The ammunition type is written even when the result is nullptr, so the caller has it for both
// kinds of weapon.
const Benefit *TestReplacement(const WeaponDefinition *weapon, int32_t *first_ammo)
{
    *first_ammo = 1;  // shells
    return (weapon == kReplacing) ? &stored_ammo : nullptr;
}

TEST_F(ThingContainerTest, PickupAmmoReplacementOfConvertedPatches)
{
    stored_ammo = Benefit();
    stored_ammo.type = kBenefitTypeAmmo;
    stored_ammo.sub.type = 1;
    stored_ammo.amount = 20;
    stored_ammo.limit = 20;
    // The finder must be in place before Read, which needs it to tell weapon names from other
    // benefits.
    DDFSetWeaponFinder(FindTestWeapon);
    DDFSetPickupAmmoReplacement(TestReplacement);
    // The stored amount of 20 acts as a minimum for a replacing weapon: 10 rises to 20, and 40
    // stays. BARE lists no shells and gains an entry. OTHER has only the plain PISTOL, so its 5 is
    // left alone.
    Read(std::string(kLinkedThings) +
         "[LOW] PICKUP_BENEFIT = PISTOL, SHOTGUN, SHELLS(10:50);\n"
         "[HIGH] PICKUP_BENEFIT = SHOTGUN, SHELLS(40);\n"
         "[BARE] PICKUP_BENEFIT = SHOTGUN;\n"
         "[OTHER] PICKUP_BENEFIT = PISTOL, SHELLS(5);");
    DDFMobjCleanUp();
    // The list keeps the order of the text: PISTOL, SHOTGUN, then SHELLS.
    const Benefit *low = Thing("LOW")->pickup_benefits_->next->next;
    EXPECT_EQ(low->sub.type, 1);
    EXPECT_FLOAT_EQ(low->amount, 20);
    EXPECT_FLOAT_EQ(low->limit, 50);  // the limit stays
    EXPECT_FLOAT_EQ(Thing("HIGH")->pickup_benefits_->next->amount, 40);
    const Benefit *gained = Thing("BARE")->pickup_benefits_->next;
    ASSERT_NE(gained, nullptr);
    EXPECT_EQ(gained->type, kBenefitTypeAmmo);
    EXPECT_FLOAT_EQ(gained->amount, 20);
    EXPECT_FLOAT_EQ(Thing("OTHER")->pickup_benefits_->next->amount, 5);
}

TEST_F(ThingContainerTest, StateDirectorsOfAThing)
{
    Read(
        "[IMP] STATES(SPAWN) = TROO:A:1:NORMAL:NOTHING, TROO:B:1:NORMAL:NOTHING,"
        " TROO:C:1:NORMAL:NOTHING;");
    const MapObjectDefinition *imp = Thing("IMP");
    // The number after the colon counts from 1, so SPAWN:3 lies two states after the first; 0 is
    // treated like 1.
    EXPECT_EQ(DDFStateNumberForDirector(imp, "SPAWN:3"), imp->spawn_state_ + 2);
    EXPECT_EQ(DDFStateNumberForDirector(imp, "SPAWN:1"), imp->spawn_state_);
    EXPECT_EQ(DDFStateNumberForDirector(imp, "SPAWN:0"), imp->spawn_state_);
    // An unknown label gives state 0, while a missing label is fatal.
    EXPECT_EQ(DDFStateNumberForDirector(imp, "MISSING:2"), 0);
    EXPECT_EXIT(DDFStateNumberForDirector(imp, ":2"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad Director `:2' : Nothing after divide"));
}
}  // namespace
