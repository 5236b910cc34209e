// The weapon state machine on the shipped weapons and a few fixture weapons: the starting
// equipment, raising and lowering, choosing weapons, firing buttons, zero-tic chains, shared
// clips, reloads and the bob.

#include "morv/rules/weapon_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/weapon_test_support.h"
#include "morv/world/map_object.h"

namespace
{
// Drives the weapons through whole tics and button presses, or enters a chosen state with
// SetPlayerSprite, and then reads the player's slots, ammunition and weapon sprite. Tests that
// alter a shared weapon definition get it through Changeable, which must be called before the
// first change, because it copies the definition as it is at that moment.
class WeaponStatesTest : public PlayerWeaponsFixture
{
protected:
    // Restores every SPECIAL word and flag a test changed on a definition.
    void TearDown() override
    {
        for (const Saved &saved : saved_)
            *saved.weapon = saved.copy;
        saved_.clear();
        level_game_flags = default_game_flags;
        view_bobbing.SetInt(0);
        PlayerWeaponsFixture::TearDown();
    }

    // A definition the test may change; put back afterwards.
    WeaponDefinition *Changeable(const char *name)
    {
        WeaponDefinition *const weapon = Weapon(name);
        saved_.push_back({weapon, *weapon});
        return weapon;
    }

    // Attacks count from 0 here, so the default is attack one and 1 is attack two.
    int ClipOf(const char *name, int attack = 0)
    {
        return ClipOfAttack(player_->weapons_[Slot(name)], attack);
    }

    struct Saved
    {
        WeaponDefinition *weapon;
        WeaponDefinition copy;
    };
    std::vector<Saved> saved_;
};

TEST_F(WeaponStatesTest, StartingEquipmentFollowsTheInitialBenefitList)
{
    // What the shipped OUR_HERO list names, read from the definition itself.
    const MapObjectDefinition *const hero = ShippedThing("OUR_HERO");
    std::vector<const WeaponDefinition *> listed;
    // Walks the linked list and reads the member of sub that the type selects. Amounts are rounded
    // to whole numbers before they are compared with the player's counts.
    for (const Benefit *b = hero->initial_benefits_; b != nullptr; b = b->next)
    {
        if (b->type == kBenefitTypeWeapon)
        {
            listed.push_back(b->sub.weapon);
        }
        else if (b->type == kBenefitTypeAmmo)
        {
            EXPECT_EQ(player_->ammo_[b->sub.type].num, std::lround(b->amount));
        }
        else if (b->type == kBenefitTypeAmmoLimit)
        {
            EXPECT_EQ(player_->ammo_[b->sub.type].max, std::lround(b->amount));
        }
    }
    // Stops the test if the list does not name two weapons, since the slot order checked below is
    // built from it.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(player_->ammo_[AmmoKind("BULLETS")].num, 50);

    // The listed weapons in list order, then the FREE ones not yet owned.
    std::vector<const WeaponDefinition *> expected = listed;
    for (int index = 0; index < ddf_weapons.Count(); index++)
    {
        const WeaponDefinition *const weapon = ddf_weapons.At(index);
        // A weapon that is both listed and free must take one slot only. The search runs over the
        // growing list, so it also sees the free weapons already added.
        bool owned = false;
        for (const WeaponDefinition *had : expected)
            owned = owned || had == weapon;
        if (weapon->autogive_ && !owned)
            expected.push_back(weapon);
    }
    for (size_t slot = 0; slot < expected.size(); slot++)
        EXPECT_EQ(player_->weapons_[slot].info, expected[slot]) << slot;
    // The first slot after the expected ones must be empty, which shows that no further weapon was
    // handed out.
    EXPECT_FALSE(player_->weapons_[expected.size()].owned);

    // The pistol comes up on spawn.
    SetupPlayerSprites(player_);
    EXPECT_EQ(player_->weapons_[player_->ready_weapon_].info, Weapon("PISTOL"));
    // Raising takes 16 tics at most, so 20 are enough to reach the ready state with the sprite at
    // height 0.
    Tic(20);
    EXPECT_EQ(ReadyState(), Weapon("PISTOL")->ready_state_);
    EXPECT_EQ(player_->psprites_[kPlayerSpriteWeapon].sy, 0);
}

TEST_F(WeaponStatesTest, LoweringAndRaisingTakeSixteenTicsEach)
{
    SetAmmo("SHELLS", 10);
    const int shotgun = Slot("SHOTGUN");
    Hold("PISTOL");
    Tic();
    SelectWeaponByKey(player_, Weapon("SHOTGUN")->bind_key_);
    // The loop below waits for this change, so there is no point in going on without it.
    ASSERT_EQ(player_->pending_weapon_, shotgun);

    // -1 means not seen yet. The loop ends at the first ready tic, and the bound of 40 keeps it
    // finite if the shotgun never gets there.
    int lowered_at = -1, ready_at = -1;
    std::vector<float> offsets;
    for (int tic = 0; tic < 40 && ready_at < 0; tic++)
    {
        Tic();
        offsets.push_back(player_->psprites_[kPlayerSpriteWeapon].sy);
        // The ready weapon changes only once the old one is fully down, so this marks the end of
        // the lowering.
        if (lowered_at < 0 && player_->ready_weapon_ == shotgun)
            lowered_at = tic;
        if (ReadyState() == Weapon("SHOTGUN")->ready_state_)
            ready_at = tic;
    }
    // LOWER runs on tics 0..15 (sy 6 .. 96); the tic it reaches 96 brings the shotgun up,
    // whose first RAISE runs at once; 15 more RAISEs reach 0 and READY.
    EXPECT_EQ(lowered_at, 15);
    // Each step is 6. Index 14 holds the 15th lowering step, 15 * 6 = 90. Index 15 holds 96 - 6 =
    // 90 again, as the first raise runs in the same tic. Index 30 comes 15 raises later, at 90 -
    // 90 = 0.
    EXPECT_FLOAT_EQ(offsets[0], 6);
    EXPECT_FLOAT_EQ(offsets[14], 90);
    EXPECT_EQ(ready_at, 30);
    EXPECT_FLOAT_EQ(offsets[30], 0);
}

TEST_F(WeaponStatesTest, AnAnimatedWeaponJumpsUpAndDownAtOnce)
{
    SetAmmo("SHELLS", 10);
    // Both definitions get the flag because the change has two halves: the pistol goes down and
    // the shotgun comes up. One tic must then cover both.
    Changeable("PISTOL")->specials_[0] |= kWeaponFlagAnimated;
    Changeable("SHOTGUN")->specials_[0] |= kWeaponFlagAnimated;
    const int shotgun = Slot("SHOTGUN");
    Hold("PISTOL");
    Tic();
    SelectWeaponByKey(player_, Weapon("SHOTGUN")->bind_key_);
    Tic();
    EXPECT_EQ(player_->ready_weapon_, shotgun);
    EXPECT_EQ(ReadyState(), Weapon("SHOTGUN")->ready_state_);
    EXPECT_EQ(player_->psprites_[kPlayerSpriteWeapon].sy, 0);
}

TEST_F(WeaponStatesTest, OrderKeyWeighsKeyThenPriorityThenSlot)
{
    WeaponDefinition *const gun = Changeable("CLIP_GUN");
    const int slot = Slot("CLIP_GUN");
    struct Case
    {
        int bind_key, priority, expected;
    };
    // The key counts from -1 to 10, plus 1, so 12 gives 11 and -3 gives 0. The priority counts
    // from -1 to 900, plus 1, times 20, so 1000 gives 20 * 901 and -5 gives 0. Key 8 with priority
    // 1 makes 100 * (9 + 40) = 4900, plus the slot. One step of priority, worth 20, outweighs the
    // whole range of keys, and the slot only breaks ties.
    const Case cases[] = {
        {8, 1, 100 * (9 + 40) + slot},          {-1, 1, 100 * (0 + 40) + slot},
        {8, -1, 100 * 9 + slot},                {12, 0, 100 * (11 + 20) + slot},
        {0, 1000, 100 * (1 + 20 * 901) + slot}, {-3, -5, slot},
    };
    for (const Case &c : cases)
    {
        gun->bind_key_ = c.bind_key;
        gun->priority_ = c.priority;
        EXPECT_EQ(WeaponOrderKey(player_, slot), c.expected) << c.bind_key << " " << c.priority;
    }
}

TEST_F(WeaponStatesTest, WeaponKeysPickTheRememberedThenTheBestThenWrap)
{
    SetAmmo("SHELLS", 20);
    const int shotgun = Slot("SHOTGUN");
    const int super = Slot("SUPER_SHOTGUN");
    const int key = Weapon("SHOTGUN")->bind_key_;
    // The test needs two weapons on one key; with different keys there would be nothing to
    // remember or to wrap around.
    ASSERT_EQ(Weapon("SUPER_SHOTGUN")->bind_key_, key);
    Hold("PISTOL");

    // From another key: the best candidate, unless the key remembers one.
    SelectWeaponByKey(player_, key);
    EXPECT_EQ(player_->pending_weapon_, super);
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    // The key's memory holds a slot number and goes before the order key: the shotgun is chosen
    // although the super shotgun ranks higher.
    player_->key_choices_[key] = shotgun;
    SelectWeaponByKey(player_, key);
    EXPECT_EQ(player_->pending_weapon_, shotgun);

    // A pending weapon already on the key stays.
    SelectWeaponByKey(player_, key);
    EXPECT_EQ(player_->pending_weapon_, shotgun);

    // The same key again: the next order key up, wrapping to the lowest.
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    // The ready weapon is set directly, which skips lowering and raising, as only the choice is
    // under test. From the shotgun the next order key up is the super shotgun; from there the
    // search wraps back.
    player_->ready_weapon_ = shotgun;
    SelectWeaponByKey(player_, key);
    EXPECT_EQ(player_->pending_weapon_, super);
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    player_->ready_weapon_ = super;
    SelectWeaponByKey(player_, key);
    EXPECT_EQ(player_->pending_weapon_, shotgun);

    // A key without candidates changes nothing; ammunition plays no part.
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    SetAmmo("SHELLS", 0);
    player_->ready_weapon_ = Slot("PISTOL");
    SelectWeaponByKey(player_, 7);
    EXPECT_EQ(player_->pending_weapon_, KWeaponSelectionNoChange);
    // -1 clears the key's memory, so the best candidate is chosen again, here with no shells at
    // all.
    player_->key_choices_[key] = -1;
    SelectWeaponByKey(player_, key);
    EXPECT_EQ(player_->pending_weapon_, super);
}

TEST_F(WeaponStatesTest, CyclingStepsThroughUsableWeaponsBothWaysAndWraps)
{
    SetAmmo("SHELLS", 10);
    const int fist = Slot("FIST");
    const int pistol = Slot("PISTOL");
    const int shotgun = Slot("SHOTGUN");
    Slot("CHAINGUN");  // needs bullets: usable
    // Without bullets only the fist and the shotgun are usable, so a step either way from one of
    // them must land on the other.
    SetAmmo("BULLETS", 0);
    Hold("PISTOL");

    struct Case
    {
        int ready, direction, expected;
    };
    const Case cases[] = {
        {fist, +1, shotgun},  // the pistol without bullets is skipped, and so is the chaingun
        {fist, -1, shotgun},  // wrap to the highest
        {shotgun, +1, fist},  // wrap to the lowest
        {shotgun, -1, fist},
    };
    for (const Case &c : cases)
    {
        player_->ready_weapon_ = c.ready;
        // Cleared for each row, because cycling does nothing while a change is pending and the
        // choice of the row before would block this one.
        player_->pending_weapon_ = KWeaponSelectionNoChange;
        CycleWeapon(player_, c.direction);
        EXPECT_EQ(player_->pending_weapon_, c.expected) << c.ready << " " << c.direction;
    }
    // Only while nothing is pending.
    player_->pending_weapon_ = pistol;
    CycleWeapon(player_, +1);
    EXPECT_EQ(player_->pending_weapon_, pistol);
}

TEST_F(WeaponStatesTest, NegativePriorityIsNeverChosenAutomatically)
{
    // The definitions turn a negative PRIORITY into DANGEROUS; the rule holds for any.
    WeaponDefinition *const gun = Changeable("COUNTER_GUN");
    gun->priority_ = -1;
    // Cleared so that the negative priority is the only thing that can rule the gun out.
    gun->dangerous_ = false;
    const int counter = Slot("COUNTER_GUN");
    // Removes every other owned weapon, so the gun under test is the only candidate and a wrong
    // rule would have to choose it. Its slot is looked up before the loop so that it can be
    // spared.
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        if (slot != counter && player_->weapons_[slot].owned)
            RemoveWeapon(player_, player_->weapons_[slot].info);
    }
    player_->ready_weapon_ = KWeaponSelectionNone;
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    SelectBestWeapon(player_, true);
    EXPECT_EQ(player_->pending_weapon_, KWeaponSelectionNone);  // holster
    player_->pending_weapon_ = KWeaponSelectionNoChange;
    // Unlike SelectBestWeapon, which falls back to no weapon at all, this call leaves the pending
    // weapon untouched when it finds no candidate.
    ChooseBestWeapon(player_, -100, AmmoKind("BULLETS"), true);
    EXPECT_EQ(player_->pending_weapon_, KWeaponSelectionNoChange);
}

TEST_F(WeaponStatesTest, OutOfBulletsThePistolSwitchesToTheBestByPriority)
{
    SetAmmo("BULLETS", 1);
    Hold("PISTOL");
    Press(kButtonAttack);
    // 40 tics leave room for the single shot, the lowering of the pistol and the raising of the
    // fist. The shot uses the last bullet, and the pistol must give way without a weapon key.
    Tic(40);
    EXPECT_EQ(Ammo("BULLETS"), 0);
    EXPECT_EQ(player_->weapons_[player_->ready_weapon_].info, Weapon("FIST"));
}

TEST_F(WeaponStatesTest, PickupSwitchTable)
{
    struct Case
    {
        const char *label;
        bool auto_switch;
        int bullets;
        bool weapon_pickup;  // else ammunition (shells)
        const char *expected;  // null: no change
    };
    // The bullets decide whether the ready pistol can fire. With auto-switch off, 50 bullets keep
    // the pistol, while 0 bullets let the new shotgun take over all the same.
    const Case cases[] = {
        {"new weapon, auto-switch", true, 50, true, "SHOTGUN"},
        {"new weapon, no auto-switch, ready can fire", false, 50, true, nullptr},
        {"new weapon, no auto-switch, ready cannot fire", false, 0, true, "SHOTGUN"},
        {"ammo, no auto-switch, ready can fire", false, 50, false, nullptr},
        {"ammo, auto-switch, ready has SWITCH", true, 50, false, "SHOTGUN"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        level_game_flags.weapon_auto_switch_ = c.auto_switch;
        SetAmmo("SHELLS", 8);
        Hold("PISTOL");
        SetAmmo("BULLETS", c.bullets);
        const int shotgun = Slot("SHOTGUN");
        player_->pending_weapon_ = KWeaponSelectionNoChange;
        player_->grin_count_ = 0;
        // One of the two arguments names what was picked up and the other is -1, so each row
        // reports either a weapon or ammunition.
        CheckWeaponSwitch(player_, c.weapon_pickup ? shotgun : -1,
                          c.weapon_pickup ? -1 : AmmoKind("SHELLS"));
        if (c.expected == nullptr)
            EXPECT_EQ(player_->pending_weapon_, KWeaponSelectionNoChange);
        else
            EXPECT_EQ(player_->pending_weapon_, Slot(c.expected));
        // The grin follows the weapon pickup, not the switch: the second row keeps the pistol and
        // still expects it.
        EXPECT_EQ(player_->grin_count_, c.weapon_pickup ? kPickupGrinTics : 0);
        // Taken away again so that the shotgun is new to the player in the next row as well.
        RemoveWeapon(player_, Weapon("SHOTGUN"));
    }
}

TEST_F(WeaponStatesTest, AttacksOneAndTwoTogetherFireAttackOne)
{
    SetAmmo("BULLETS", 10);
    const WeaponDefinition *const twin = Weapon("TWIN_GUN");
    Hold("TWIN_GUN");
    FillWeaponClips(player_, Slot("TWIN_GUN"));
    // The second attack's button travels in the extended set, apart from the first one, so both
    // can be down in the same tic.
    Press(kButtonAttack, kExtendedButtonSecondAttack);
    Tic();
    EXPECT_EQ(ReadyState(), twin->attack_state_[0]);
}

TEST_F(WeaponStatesTest, SharedClipFeedsEveryAttackFromAttackOne)
{
    SetAmmo("BULLETS", 10);
    Hold("TWIN_GUN");
    FillWeaponClips(player_, Slot("TWIN_GUN"));
    // Read after the filling and compared by difference, so the test does not depend on the clip
    // size of the definition.
    const int clip = ClipOf("TWIN_GUN");
    Press(0, kExtendedButtonSecondAttack);
    Tic();
    EXPECT_EQ(ReadyState(), Weapon("TWIN_GUN")->attack_state_[1]);
    EXPECT_EQ(ClipOf("TWIN_GUN"), clip - 1);
    // Attack two fires, yet its own clip stays at 0 and the shot comes off the clip of attack one.
    // The reserve is still 10, so neither the filling nor the shot drew on it.
    EXPECT_EQ(ClipOf("TWIN_GUN", 1), 0);
    EXPECT_EQ(Ammo("BULLETS"), 10);
}

TEST_F(WeaponStatesTest, NonAutomaticFiresOncePerPressAndNoAutoFireSparesRefire)
{
    // A non-automatic attack: one shot for a held button, another after a release.
    SetAmmo("BULLETS", 50);
    Changeable("PISTOL")->autofire_[0] = false;
    Hold("PISTOL");
    Press(kButtonAttack);
    Tic(40);
    EXPECT_EQ(Ammo("BULLETS"), 49);
    // The button has to be seen as released before the next press counts as new; otherwise the
    // second shot would not come.
    Press(0);
    Tic(2);
    Press(kButtonAttack);
    Tic(6);
    EXPECT_EQ(Ammo("BULLETS"), 48);

    // NOAUTOFIRE: READY does not fire a held button, REFIRE keeps firing it.
    WeaponDefinition *const pistol = Changeable("PISTOL");
    pistol->autofire_[0] = true;
    pistol->specials_[0] |= kWeaponFlagNoAutoFire;
    Hold("PISTOL");
    // Marks the button as already held before the tics run, so READY sees no fresh press and must
    // not fire.
    player_->attack_down_[0] = true;
    Press(kButtonAttack);
    Tic(3);
    EXPECT_EQ(ReadyState(), pistol->ready_state_);
    EXPECT_EQ(Ammo("BULLETS"), 48);
    // Now READY takes the press as new and fires once. Going from 48 to 46 or less needs a second
    // shot, and with the button still held that one can only come from REFIRE.
    player_->attack_down_[0] = false;
    Tic(40);
    EXPECT_LE(Ammo("BULLETS"), 46);  // refired while held
}

TEST_F(WeaponStatesTest, AtMostSixtyFourZeroTicStatesInOneTic)
{
    const WeaponDefinition *const gun = Weapon("COUNTER_GUN");
    Hold("COUNTER_GUN");
    SetPlayerSprite(player_, kPlayerSpriteWeapon, StateOf(gun, "LOOP"), gun);
    // Read after the sprite was set, so what that call did is not counted. Each state of the loop
    // lowers the view by 1, which makes the drop a counter of the states run in one tic.
    const float before = player_->delta_view_height_;
    Tic();
    // The looping states take no time, so without the limit the tic would never end.
    EXPECT_FLOAT_EQ(before - player_->delta_view_height_, kMaximumWeaponStateChanges);
}

TEST_F(WeaponStatesTest, ReloadTable)
{
    struct Case
    {
        const char *label;
        uint32_t special;
        int clip, shells;
        int buttons, extended;
        int expected_clip, expected_shells;
        const char *expected_state;  // label of the weapon sprite's state after the tic
    };
    // A full clip holds 4, and each round loaded takes one shell: 0 and 10 become 4 and 6. With 3
    // shells a full refill is impossible, so the clip stays empty unless PARTIAL is set, which
    // gives 3 and 0. DISCARD drops the 2 rounds left in the clip without returning them to the
    // shells, so those stay at 10.
    const Case cases[] = {
        {"TRIGGER reloads on a pull", kWeaponFlagReloadWhileTrigger, 0, 10, kButtonAttack, 0, 4,
         6, "RELOAD"},
        {"without TRIGGER a pull on an empty clip stays ready", 0, 0, 10, kButtonAttack, 0, 0, 10,
         "READY"},
        {"FRESH reloads by itself", kWeaponFlagFreshReload, 0, 10, 0, 0, 4, 6, "RELOAD"},
        {"MANUAL reloads on the reload button", kWeaponFlagManualReload, 0, 10, 0,
         kExtendedButtonReload, 4, 6, "RELOAD"},
        {"MANUAL with a shot left and DISCARD empties the clip", kWeaponFlagManualReload | kWeaponFlagPartialReload,
         2, 10, 0, kExtendedButtonReload, 0, 10, "DISCARD"},
        {"MANUAL with a shot left and no PARTIAL does nothing", kWeaponFlagManualReload, 2, 10, 0,
         kExtendedButtonReload, 2, 10, "READY"},
        {"not enough for a full refill without PARTIAL", kWeaponFlagFreshReload, 0, 3, 0, 0, 0, 3,
         "READY"},
        {"PARTIAL allows a part refill", kWeaponFlagFreshReload | kWeaponFlagPartialReload, 0, 3, 0,
         0, 3, 0, "RELOAD"},
    };
    const WeaponDefinition *const gun = Weapon("CLIP_GUN");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        Changeable("CLIP_GUN")->specials_[0] = c.special;
        Hold("CLIP_GUN");
        // The call yields a reference into the player's slot, so the assignment changes the real
        // clip.
        ClipOfAttack(player_->weapons_[Slot("CLIP_GUN")], 0) = c.clip;
        SetAmmo("SHELLS", c.shells);
        Press(c.buttons, c.extended);
        // A single tic, because each row is about the first decision taken in READY. After a
        // discard, for example, the refill has not happened yet.
        Tic();
        EXPECT_EQ(ClipOf("CLIP_GUN"), c.expected_clip);
        EXPECT_EQ(Ammo("SHELLS"), c.expected_shells);
        EXPECT_EQ(ReadyState(), StateOf(gun, c.expected_state));
    }
}

TEST_F(WeaponStatesTest, PartialReloadThatWouldTakeNothingIsSkipped)
{
    WeaponDefinition *const gun = Changeable("CLIP_GUN");
    gun->specials_[0] = kWeaponFlagPartialReload;
    gun->ammopershot_[0] = 0;
    Hold("CLIP_GUN");
    SetAmmo("SHELLS", 0);
    // The clip lacks 3 of its 4 rounds but there are 0 shells, so a partial refill would move
    // nothing. Neither the clip nor the state may change.
    ClipOfAttack(player_->weapons_[Slot("CLIP_GUN")], 0) = 1;
    EXPECT_FALSE(WeaponCanReload(player_, Slot("CLIP_GUN"), 0, true));
    ReloadWeapon(player_, 0);  // no fatal "qty > 0"
    EXPECT_EQ(ClipOf("CLIP_GUN"), 1);
    EXPECT_EQ(ReadyState(), gun->ready_state_);
}

TEST_F(WeaponStatesTest, CheckReloadCases)
{
    struct Case
    {
        const char *label;
        uint32_t special;
        int clip, shells;
        int expected_clip;
        const char *deferred_to;  // null: the state runs on
    };
    const Case cases[] = {
        {"a clip holding a shot: nothing", 0, 2, 10, 2, nullptr},
        {"a full clip: nothing", 0, 4, 10, 4, nullptr},
        {"an empty clip with a full refill: reload", 0, 0, 10, 4, "RELOAD"},
        {"an empty clip, too little without PARTIAL: out of ammo", 0, 0, 3, 0, "READY"},
        {"an empty clip, some with PARTIAL: reload", kWeaponFlagPartialReload, 0, 3, 3, "RELOAD"},
    };
    const WeaponDefinition *const gun = Weapon("CLIP_GUN");
    // The state under test is the one right after the first RELOAD state, so this relies on the
    // order of states in the gun's definition.
    const int check_state = StateOf(gun, "RELOAD") + 1;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        Changeable("CLIP_GUN")->specials_[0] = c.special;
        Hold("CLIP_GUN");
        ClipOfAttack(player_->weapons_[Slot("CLIP_GUN")], 0) = c.clip;
        SetAmmo("SHELLS", c.shells);
        Press(0);
        // Setting the sprite runs the state's action at once, with no tic in between. The
        // expectations below therefore see what the check itself did.
        SetPlayerSprite(player_, kPlayerSpriteWeapon, check_state, gun);
        const pspdef_t &sprite = player_->psprites_[kPlayerSpriteWeapon];
        EXPECT_EQ(ClipOf("CLIP_GUN"), c.expected_clip);
        if (c.deferred_to == nullptr)
        {
            // With nothing to reload the state keeps its own duration and plays on as usual.
            EXPECT_EQ(sprite.tics, ddf_states[check_state].tics);
            continue;
        }
        // A jump is not taken inside the action. It is left as 0 tics and a next state, for the
        // state machine to follow later. The clip, however, is already filled by now: 0 with 10
        // shells reads 4 here.
        EXPECT_EQ(sprite.tics, 0);
        EXPECT_EQ(sprite.next_state, &ddf_states[StateOf(gun, c.deferred_to)]);
    }
}

TEST_F(WeaponStatesTest, NoFireReturnResumesAfterItsStateOnTheNextPress)
{
    const WeaponDefinition *const gun = Weapon("RETURN_GUN");
    Hold("RETURN_GUN");
    Press(kButtonAttack);
    Tic();  // READY fires; the NOFIRE_RETURN state sees the press already taken
    // The first attack state returns to READY and remembers the state after itself, so the attack
    // can go on from there.
    EXPECT_EQ(player_->remember_attack_[0], gun->attack_state_[0] + 1);
    EXPECT_EQ(ReadyState(), gun->ready_state_);
    Press(0);
    // A tic with the button up is needed, or the next press would count as the one already taken.
    Tic();
    Press(kButtonAttack);
    Tic();
    // The new press resumes at the remembered state instead of starting the attack again, and uses
    // up the memory: -1 means none.
    EXPECT_EQ(ReadyState(), gun->attack_state_[0] + 1);
    EXPECT_EQ(player_->remember_attack_[0], -1);
}

TEST_F(WeaponStatesTest, DjneWithoutAChanceCountsAttackTwosReloads)
{
    const WeaponDefinition *const gun = Weapon("COUNTER_GUN");
    Hold("COUNTER_GUN");
    playerweapon_t &slot = player_->weapons_[Slot("COUNTER_GUN")];
    // The two counts differ so that the loop shows which one is used: counting attack one would
    // jump back far more often, and its 10 must come out unchanged.
    slot.reload_count[0] = 10;
    slot.reload_count[1] = 3;
    SetPlayerSprite(player_, kPlayerSpriteWeapon, gun->attack_state_[0], gun);
    // Starts at 1 because setting the sprite has already entered the attack state once. The loop
    // adds one for each tic that ends in that state again.
    int loops = 1;
    for (int tic = 0; tic < 20 && ReadyState() != gun->ready_state_; tic++)
    {
        Tic();
        if (ReadyState() == gun->attack_state_[0])
            loops++;
    }
    EXPECT_EQ(loops, 3);  // 3 -> 2 and 2 -> 1 jump back, 1 -> 0 goes on
    EXPECT_EQ(slot.reload_count[1], 0);
    EXPECT_EQ(slot.reload_count[0], 10);
}

TEST_F(WeaponStatesTest, BobTurnsFivePointSixTwoFiveDegreesATicAndStaysBelowTheTop)
{
    const WeaponDefinition *const pistol = Weapon("PISTOL");
    Hold("PISTOL");
    player_->bob_ = 8;
    // Settings 0 and 2 move the weapon; 1 and 3 must leave the sprite alone.
    for (int bobbing = 0; bobbing <= 3; bobbing++)
    {
        view_bobbing.SetInt(bobbing);
        // At 5.625 degrees a tic a full turn takes 64 tics, so 70 also cover the wrap back to 0
        // degrees.
        for (int tic = 0; tic < 70; tic++)
        {
            // The bob takes its angle from the level time, so setting the clock is enough and no
            // tic has to run.
            level_time = tic;
            pspdef_t &sprite = player_->psprites_[kPlayerSpriteWeapon];
            // The height of a bobbing weapon is never negative, so a -1 still there afterwards
            // proves that the offsets were not written.
            sprite.sx = sprite.sy = -1;
            player_->action_sprite_ = kPlayerSpriteWeapon;
            WeaponBob(player_, pistol);
            if (bobbing == 1 || bobbing == 3)
            {
                EXPECT_EQ(sprite.sx, -1);
                EXPECT_EQ(sprite.sy, -1);
                continue;
            }
            const double degrees = std::fmod(tic * 5.625, 360.0);
            const double radians = degrees * M_PI / 180.0;
            EXPECT_NEAR(sprite.sx, std::cos(radians) * 8 * pistol->swaying_, 1e-3) << tic;
            // The absolute value makes the weapon dip twice per turn: at tic 16 (90 degrees) and
            // at tic 48 (270 degrees) the height is 8 times the weapon's bobbing factor, and it
            // never rises above the rest position.
            EXPECT_NEAR(sprite.sy, std::fabs(std::sin(radians)) * 8 * pistol->bobbing_, 1e-3)
                << tic;
            EXPECT_GE(sprite.sy, 0);
        }
    }
}
}  // namespace
