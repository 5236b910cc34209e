// Giving and taking weapons on the shipped weapons.ddf: upgrades, refusals, full slots,
// weapons without sprites, the debug lines and the weapon-key totals.

#include "morv/rules/player_weapons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddf/weapon.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/world_test_support.h"

namespace
{
// Drives AddWeapon, RemoveWeapon and the recount of weapon keys on a zeroed local record, which is
// new for each test. Give adds a shipped weapon by name, returns its slot and compares the stored
// key totals with a recount made from the slots. A replaced or removed weapon takes one of two
// paths: in hand, it is marked as removing and holds its slot until lowered; stowed, its slot is
// emptied at once and can be used again. The other tests cover refusals, full slots, starting
// clips, messages and a broken slot.
class PlayerWeaponsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LoadShippedThingDefinitions();
        GiveEverySpriteAFrame();
    }
    static void TearDownTestSuite() { ResetDefinitions(); }

    // An unknown name fails the test but still returns null, because ASSERT cannot be used in a
    // function that returns a value.
    static const WeaponDefinition *Weapon(const char *name)
    {
        const WeaponDefinition *const weapon = ddf_weapons.FindByName(name);
        EXPECT_NE(weapon, nullptr) << name;
        return weapon;
    }

    int Give(const char *name)
    {
        // Stays -1 when the weapon is refused, since a refusal does not write the slot.
        int slot = -1;
        EXPECT_TRUE(AddWeapon(&player_, Weapon(name), &slot)) << name;
        ExpectAvailableIsARecount();
        return slot;
    }

    // available_weapons_ as the test works it out from the slots.
    void ExpectAvailableIsARecount() const
    {
        int expected[kTotalWeaponBindKeys] = {};
        for (const playerweapon_t &slot : player_.weapons_)
        {
            // Keys outside 0 to 9 belong to no total and must not be used as an index. Reading
            // info relies on the rule that an owned slot has a weapon.
            if (slot.owned && slot.info->bind_key_ >= 0 && slot.info->bind_key_ <= 9)
                expected[slot.info->bind_key_] = 1;
        }
        for (int key = 0; key < kTotalWeaponBindKeys; key++)
            EXPECT_EQ(player_.available_weapons_[key], expected[key]) << "key " << key;
    }

    // Zeroed, so ready_weapon_ starts as slot 0 and not as "none"; tests that depend on the weapon
    // in hand set it themselves.
    Player player_{};
};

TEST_F(PlayerWeaponsTest, UpgradeOfTheWeaponInHandReplacesItOnceLowered)
{
    const WeaponDefinition *const chainsaw = Weapon("CHAINSAW");
    // The whole test rests on this link in the shipped data, so it stops here if the link is gone.
    ASSERT_EQ(chainsaw->upgrade_weap_, Weapon("FIST"));
    const int fist = Give("FIST");
    Give("PISTOL");
    player_.ready_weapon_ = fist;
    player_.pending_weapon_ = KWeaponSelectionNoChange;
    player_.key_choices_[1] = fist;

    // The fist holds slot 0 and the pistol slot 1. The fist is in hand and keeps its slot while
    // being lowered, so the chainsaw goes to slot 2. The pending weapon and the key choice move to
    // the new slot at once, while the ready weapon stays until the lowering is done.
    const int saw = Give("CHAINSAW");
    EXPECT_EQ(saw, 2);
    EXPECT_FALSE(player_.weapons_[fist].owned);
    EXPECT_EQ(player_.weapons_[fist].flags & kPlayerWeaponRemoving, kPlayerWeaponRemoving);
    EXPECT_EQ(player_.weapons_[fist].info, Weapon("FIST"));  // shown until lowered
    EXPECT_EQ(player_.ready_weapon_, fist);
    EXPECT_EQ(player_.pending_weapon_, saw);
    EXPECT_EQ(player_.key_choices_[1], saw);
    EXPECT_TRUE(player_.weapons_[saw].owned);
    EXPECT_EQ(player_.weapons_[saw].model_skin, chainsaw->model_skin_);
}

TEST_F(PlayerWeaponsTest, UpgradeOfAStowedWeaponEmptiesItsSlotAtOnce)
{
    const int fist = Give("FIST");
    const int pistol = Give("PISTOL");
    // Here the fist is only the pending choice. Not being in hand, it needs no lowering: slot 0 is
    // cleared, the pending choice moves to the chainsaw in slot 2, and the shotgun then takes slot
    // 0.
    player_.ready_weapon_ = pistol;
    player_.pending_weapon_ = fist;
    const int saw = Give("CHAINSAW");
    EXPECT_EQ(player_.weapons_[fist].info, nullptr);
    EXPECT_EQ(player_.weapons_[fist].flags, 0);
    EXPECT_EQ(player_.pending_weapon_, saw);
    EXPECT_EQ(player_.ready_weapon_, pistol);
    // The emptied slot is the next free one.
    EXPECT_EQ(Give("SHOTGUN"), fist);
}

TEST_F(PlayerWeaponsTest, OwnedWeaponsAndOutclassedOnesAreRefusedWithoutChange)
{
    Give("FIST");
    Give("CHAINSAW");
    const Player before = player_;
    // A marker value: a refused weapon must leave the caller's slot number untouched.
    int slot = 77;
    EXPECT_FALSE(AddWeapon(&player_, Weapon("FIST"), &slot));  // the chainsaw upgrades it
    EXPECT_FALSE(AddWeapon(&player_, Weapon("CHAINSAW"), &slot));
    EXPECT_EQ(slot, 77);
    // A comparison of raw bytes covers flags and clip sizes along with owner and weapon.
    EXPECT_EQ(std::memcmp(&before.weapons_, &player_.weapons_, sizeof(player_.weapons_)), 0);
    EXPECT_EQ(before.pending_weapon_, player_.pending_weapon_);
    ExpectAvailableIsARecount();
}

TEST_F(PlayerWeaponsTest, FullSlotsRefuseAnotherWeapon)
{
    // The slots keep pointers to these definitions, so the vector must be complete before the
    // first one is given and must outlive the checks.
    std::vector<WeaponDefinition> fillers;
    fillers.reserve(kMaximumWeapons);
    for (int index = 0; index < kMaximumWeapons; index++)
    {
        fillers.emplace_back("FILLER" + std::to_string(index));
        // Without states that lead to a sprite with frames, the filler would be refused for that
        // reason and the slots would never fill.
        fillers.back().up_state_ = Weapon("PISTOL")->up_state_;
        fillers.back().state_grp_ = Weapon("PISTOL")->state_grp_;
        // Runs from -1 to 10 and starts over: index 0 gives -1, index 1 gives 0, index 11 gives
        // 10, index 12 gives -1 again. The two end values lie outside the keys that are counted
        // and must leave the totals alone.
        fillers.back().bind_key_ = index % 12 - 1;
    }
    // The last filler is held back so that its slot number can be checked. A null slot pointer is
    // accepted when the caller does not need the number.
    for (int index = 0; index + 1 < kMaximumWeapons; index++)
        ASSERT_TRUE(AddWeapon(&player_, &fillers[index], nullptr)) << index;
    int slot = -1;
    ASSERT_TRUE(AddWeapon(&player_, &fillers.back(), &slot));
    EXPECT_EQ(slot, kMaximumWeapons - 1);
    ExpectAvailableIsARecount();
    EXPECT_FALSE(AddWeapon(&player_, Weapon("SHOTGUN"), &slot));
    EXPECT_EQ(slot, kMaximumWeapons - 1);
}

TEST_F(PlayerWeaponsTest, WeaponWithoutSpritesIsRefusedWithAWarning)
{
    const WeaponDefinition bare("BARE_HANDS");  // no states at all
    EXPECT_FALSE(WeaponHasSprites(&bare));
    EXPECT_TRUE(WeaponHasSprites(Weapon("FIST")));
    MessageCapture messages;
    EXPECT_FALSE(AddWeapon(&player_, &bare, nullptr));
    EXPECT_EQ(messages.Text(),
              "WARNING: WEAPON BARE_HANDS has no sprites and will not be added!\n");
    for (const playerweapon_t &slot : player_.weapons_)
        EXPECT_FALSE(slot.owned);
}

// A weapon with its states is refused all the same when no data file draws its sprite.
TEST_F(PlayerWeaponsTest, WeaponWhoseSpriteHasNoFramesIsRefused)
{
    const WeaponDefinition *const fist = Weapon("FIST");
    const State &up = ddf_states[fist->up_state_];
    // Naming a sprite leaves that one without frames, here the sprite of the weapon's up state.
    GiveEverySpriteAFrame(ddf_sprite_names.names[up.sprite]);
    MessageCapture messages;
    EXPECT_FALSE(AddWeapon(&player_, fist, nullptr));
    // The frames are shared by the whole suite and set up just once, so they are given back before
    // any check; later tests would otherwise see the fist refused.
    GiveEverySpriteAFrame();
    EXPECT_EQ(messages.Text(), "WARNING: WEAPON FIST has no sprites and will not be added!\n");
    EXPECT_TRUE(AddWeapon(&player_, fist, nullptr));
}

TEST_F(PlayerWeaponsTest, GivingAndTakingReachTheDebugFile)
{
    DebugCapture debug;
    Give("FIST");
    Give("SHOTGUN");
    EXPECT_TRUE(RemoveWeapon(&player_, Weapon("SHOTGUN")));
    // The whole text is compared, so order, slot numbers and the absence of further lines count
    // too.
    EXPECT_EQ(debug.Text(),
              "AddWeapon: [FIST] @ 0\nAddWeapon: [SHOTGUN] @ 1\nRemoveWeapon: [SHOTGUN] @ 1\n");
}

TEST_F(PlayerWeaponsTest, RemovingAWeaponNotOwnedChangesNothing)
{
    Give("FIST");
    DebugCapture debug;
    EXPECT_FALSE(RemoveWeapon(&player_, Weapon("BFG_9000")));
    EXPECT_EQ(debug.Text(), "");
    EXPECT_TRUE(player_.weapons_[0].owned);
}

// Takes both paths of a removal. The pistol in slot 1 is in hand and stays there, marked as
// removing; the shotgun in slot 2 is stowed and its slot is cleared. In both cases the key choice
// becomes -1 at once. The chaingun therefore lands in slot 2, not in slot 1.
TEST_F(PlayerWeaponsTest, RemovingClearsKeysAndLowersTheWeaponInHand)
{
    const int fist = Give("FIST");
    const int pistol = Give("PISTOL");
    const int shotgun = Give("SHOTGUN");
    player_.ready_weapon_ = pistol;
    player_.pending_weapon_ = KWeaponSelectionNoChange;
    player_.key_choices_[2] = pistol;
    player_.key_choices_[3] = shotgun;

    ASSERT_TRUE(RemoveWeapon(&player_, Weapon("PISTOL")));
    ExpectAvailableIsARecount();
    EXPECT_EQ(player_.available_weapons_[2], 0);
    EXPECT_EQ(player_.key_choices_[2], -1);
    EXPECT_FALSE(player_.weapons_[pistol].owned);
    EXPECT_EQ(player_.weapons_[pistol].flags & kPlayerWeaponRemoving, kPlayerWeaponRemoving);
    EXPECT_EQ(player_.weapons_[pistol].info, Weapon("PISTOL"));

    ASSERT_TRUE(RemoveWeapon(&player_, Weapon("SHOTGUN")));
    ExpectAvailableIsARecount();
    EXPECT_EQ(player_.key_choices_[3], -1);
    EXPECT_EQ(player_.weapons_[shotgun].info, nullptr);
    EXPECT_EQ(player_.weapons_[shotgun].flags, 0);
    EXPECT_TRUE(player_.weapons_[fist].owned);
    // The slot being lowered is not free yet; the emptied one is.
    EXPECT_EQ(Give("CHAINGUN"), shotgun);
}

TEST_F(PlayerWeaponsTest, ClipsWithoutAmmunitionStartFull)
{
    WeaponDefinition clipped("CLIPPED");
    // Brings the pistol's states along, without which the weapon would have no sprites and be
    // refused.
    clipped.CopyDetail(*Weapon("PISTOL"));
    clipped.clip_size_[0] = 8;
    // An ammo_ of -1 means that no ammunition is used, so nothing could be loaded from stock and
    // the clip starts at its full 8. Index 3 follows the same rule with 3, while index 1 has a
    // clip of 5 but starts at 0.
    clipped.ammo_[0] = -1;
    clipped.clip_size_[1] = 5;  // uses ammunition: starts empty
    clipped.ammo_[1] = 0;
    clipped.clip_size_[3] = 3;
    clipped.ammo_[3] = -1;
    int slot = -1;
    ASSERT_TRUE(AddWeapon(&player_, &clipped, &slot));
    const playerweapon_t &given = player_.weapons_[slot];
    EXPECT_EQ(given.clip_size, 8);
    EXPECT_EQ(given.sa_clip_size, 0);
    EXPECT_EQ(given.ta_clip_size, 0);
    EXPECT_EQ(given.fa_clip_size, 3);
}

// An owned slot must have a weapon, because the recount reads the key from it. The zeroed record
// breaks that rule in slot 5 alone, and the exit happens in a child process.
TEST(PlayerWeaponsRecountTest, OwnedSlotWithoutWeaponIsFatal)
{
    Player player{};
    player.weapons_[5].owned = true;
    EXPECT_EXIT(UpdateAvailableWeapons(&player), ::testing::ExitedWithCode(1),
                "Assertion 'p->weapons_\\[i\\]\\.info' failed");
}
}  // namespace
