// Benefit lists and pickups on a grid level with the shipped things: amounts by skill,
// deathmatch and dropped items, limits, armour upgrades, powers, co-operative items that
// stay, touching rules, counted items, messages and bad sub-values.

#include "morv/rules/benefits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ddf/benefits_and_conditions.h"
#include "ddf/language.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/rules/pickups.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/weapon_states.h"
#include "morv/rules/weapon_test_support.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"

namespace
{
// Gives benefits to a player along three paths and checks what the player then holds.
// PickUpItemByTouch starts from a map item and adds the touching rules, GiveBenefitList works on a
// filled BenefitContext and reports in it, and ApplyBenefitList takes a bare list and returns
// whether anything changed. Amounts depend on the globals game_skill and deathmatch and on what
// the player already has, so the looping tests reset the ammunition for each case. The heads of
// lists built here go into lists_, which owns them until TearDown.
class BenefitsTest : public PlayerWeaponsFixture
{
protected:
    void SetUp() override
    {
        PlayerWeaponsFixture::SetUp();
        BindScreens();      // the pickup messages
        body_->mom[0] = 1;  // moving: it may pick up
        hud_messages.clear();
        // Leaves room for more messages than the tests produce, so a missing message cannot be put
        // down to this limit.
        maximum_pickup_messages.SetInt(3);
    }
    void TearDown() override
    {
        // Only list heads belong in lists_. An entry linked behind a head goes with its list, and
        // adding it as well would free it twice.
        for (Benefit *list : lists_)
            FreeBenefitList(list);
        lists_.clear();
        // Both are globals that the tests change, so they are put back here for whichever test
        // runs next.
        deathmatch = 0;
        game_skill = 2;
        PlayerWeaponsFixture::TearDown();
    }

    // A list of one entry, freed at the end of the test.
    const Benefit *One(BenefitType type, int32_t sub, float amount, float limit = 0)
    {
        Benefit *const benefit = new Benefit;
        benefit->type = type;
        benefit->sub.type = sub;
        benefit->amount = amount;
        benefit->limit = limit;
        // The fixture keeps ownership: callers get a const pointer that stays valid until TearDown
        // and must not free it.
        lists_.push_back(benefit);
        return benefit;
    }

    // The amount of the first ammunition entry of a thing's pickup list.
    static int ListedAmmo(const char *thing, int *kind)
    {
        for (const Benefit *b = ShippedThing(thing)->pickup_benefits_; b != nullptr; b = b->next)
        {
            if (b->type == kBenefitTypeAmmo)
            {
                *kind = b->sub.type;
                // Amounts are floats, while the ammunition counts are compared as whole numbers.
                return static_cast<int>(std::lround(b->amount));
            }
        }
        // ASSERT macros cannot be used in a function that returns a value, so this records the
        // failure and goes on; `kind` is then left as the caller set it.
        ADD_FAILURE() << thing << " gives no ammunition";
        return 0;
    }

    MapObject *Item(const char *name, bool dropped = false)
    {
        // Every item goes on the same spot, which has to be within reach of the player's body.
        MapObject *const item = Spawn(name, 128, 128);
        if (dropped)
            item->flags |= kMapObjectFlagDropped;
        return item;
    }

    std::vector<Benefit *> lists_;
};

TEST_F(BenefitsTest, AmmoItemAmountsBySkillAndDropping)
{
    int kind = 0;
    const int listed = ListedAmmo("CLIP", &kind);
    struct Case
    {
        int skill;
        bool dropped;
        int expected;
    };
    // Skills 0 and 4 double the amount and dropping halves it, so a dropped clip on skill 4 is
    // back at the listed amount. A listed 10 would give 10, 5, 20, 10, 10 and 5 in this order.
    const Case cases[] = {
        {2, false, listed},     {2, true, listed / 2},     {0, false, listed * 2},
        {4, true, listed},      {1, false, listed},        {3, true, listed / 2},
    };
    for (const Case &c : cases)
    {
        game_skill = c.skill;
        // Starting from zero makes the count equal to this one pickup and keeps the maximum out of
        // play.
        player_->ammo_[kind].num = 0;
        PickUpItemByTouch(Item("CLIP", c.dropped), body_);
        EXPECT_EQ(player_->ammo_[kind].num, c.expected) << c.skill << " " << c.dropped;
    }
}

TEST_F(BenefitsTest, WeaponAmmoInDeathmatchAndWhenDropped)
{
    // A weapon item whose list gives 20 bullets: x2.5 in deathmatch 1, doubled on skill 0,
    // halved when dropped (no x2.5 for a dropped one).
    Benefit *const list = new Benefit;
    list->type = kBenefitTypeWeapon;
    list->sub.weapon = Weapon("CHAINGUN");
    list->amount = 1;
    list->next = new Benefit;
    list->next->type = kBenefitTypeAmmo;
    list->next->sub.type = AmmoKind("BULLETS");
    list->next->amount = 20;
    lists_.push_back(list);
    struct Case
    {
        int deathmatch, skill;
        bool dropped;
        int expected;
    };
    // 20 x 2.5 = 50 in deathmatch 1, doubled to 100 on skill 0; the dropped one gives 20 / 2 = 10,
    // and outside deathmatch the 20 stay as listed.
    const Case cases[] = {{1, 2, false, 50}, {1, 0, false, 100}, {1, 2, true, 10}, {0, 2, false, 20}};
    for (const Case &c : cases)
    {
        deathmatch = c.deathmatch;
        game_skill = c.skill;
        // Taken away so that each case gives the gun as a new weapon, which the new_weapon_ check
        // below relies on.
        RemoveWeapon(player_, Weapon("CHAINGUN"));
        player_->weapons_[Slot("PISTOL")].flags = 0;
        SetAmmo("BULLETS", 0);
        BenefitContext context;
        context.list_ = list;
        context.player_ = player_;
        context.item_ = Item("CLIP", c.dropped);
        // The context carries its own dropped mark besides the item's flag, so the two are set to
        // agree.
        context.dropped_ = c.dropped;
        GiveBenefitList(&context);
        EXPECT_TRUE(context.got_benefit_);
        // This is a slot index, so 0 is a valid weapon as well.
        EXPECT_GE(context.new_weapon_, 0);
        EXPECT_EQ(Ammo("BULLETS"), c.expected) << c.deathmatch << " " << c.skill;
    }
}

TEST_F(BenefitsTest, FullAmmoIsTakenOnlyWhenANewClipTookSome)
{
    const int shells = AmmoKind("SHELLS");
    // With the reserve full there is no room for the 4 shells, and the first call must report
    // nothing taken.
    player_->ammo_[shells].num = player_->ammo_[shells].max;
    BenefitContext context;
    context.list_ = One(kBenefitTypeAmmo, shells, 4);
    context.player_ = player_;
    GiveBenefitList(&context);
    EXPECT_FALSE(context.got_benefit_);

    // Set by hand, as if a weapon entry had just given this gun. The shells then go into its clip
    // although the reserve is still full.
    context.new_weapon_ = Slot("CLIP_GUN");
    GiveBenefitList(&context);
    EXPECT_TRUE(context.got_benefit_);
    EXPECT_EQ(ClipOfAttack(player_->weapons_[Slot("CLIP_GUN")], 0), 4);
}

TEST_F(BenefitsTest, HealthBonusStopsAtItsLimit)
{
    const Benefit *const bonus = One(kBenefitTypeHealth, 0, 1, 200);
    // 199.5 + 1 would be 200.5, so the bonus is cut to the 0.5 that fits. It still counts as
    // taken, whereas at exactly 200 it is refused.
    player_->health_ = 199.5f;
    EXPECT_TRUE(ApplyBenefitList(player_, nullptr, bonus, false));
    EXPECT_EQ(player_->health_, 200);
    // Player and body each hold a health value, and the two have to stay equal.
    EXPECT_EQ(body_->health, 200);
    EXPECT_FALSE(ApplyBenefitList(player_, nullptr, bonus, false));
    EXPECT_EQ(player_->health_, 200);
}

TEST_F(BenefitsTest, UpgradingArmourTakesPointsFromLowerClasses)
{
    player_->armours_[0] = 50;
    player_->armours_[1] = 30;
    // The class amounts were written directly, so the total has to be worked out again before it
    // is used.
    UpdateTotalArmour(player_);
    ASSERT_EQ(player_->total_armour_, 80);
    MapObject *const item = Item("BLUE_ARMOUR");
    // Cleared on this one object, which leaves the shared definition as it is.
    item->extendedflags &= ~0x80u;  // not SIMPLE_ARMOUR
    BenefitContext context;
    context.list_ = One(kBenefitTypeArmour, 2, 100, 200);
    context.player_ = player_;
    context.item_ = item;
    GiveBenefitList(&context);
    EXPECT_TRUE(context.got_benefit_);
    // The 100 points replace the 30 of class 1 and the 50 of class 0. The total therefore rises
    // only from 80 to 100, not to 180, though the limit of 200 would allow that.
    EXPECT_EQ(player_->armours_[2], 100);
    EXPECT_EQ(player_->armours_[1], 0);
    EXPECT_EQ(player_->armours_[0], 0);
    EXPECT_EQ(player_->total_armour_, 100);
}

TEST_F(BenefitsTest, PowerTimersAreCappedAtTheirLimit)
{
    const Benefit *const power = One(kBenefitTypePowerup, kPowerTypeInvulnerable, 60, 60);
    EXPECT_TRUE(ApplyBenefitList(player_, nullptr, power, false));
    // 60 seconds at 35 tics each are 2100.
    EXPECT_EQ(player_->powers_[kPowerTypeInvulnerable], 2100);
    player_->powers_[kPowerTypeInvulnerable] = 100;
    // 100 + 2100 would pass the limit, so the timer stops at 2100; the next call finds it full and
    // is refused.
    EXPECT_TRUE(ApplyBenefitList(player_, nullptr, power, false));
    EXPECT_EQ(player_->powers_[kPowerTypeInvulnerable], 2100);
    EXPECT_FALSE(ApplyBenefitList(player_, nullptr, power, false));
    // The last argument turns the list into a loss, which takes the 2100 tics away again.
    EXPECT_TRUE(ApplyBenefitList(player_, nullptr, power, true));
    EXPECT_EQ(player_->powers_[kPowerTypeInvulnerable], 0);
}

TEST_F(BenefitsTest, OnlyAMovingPlayerWithinReachPicksUp)
{
    int kind = 0;
    ListedAmmo("CLIP", &kind);
    const int before = player_->ammo_[kind].num;
    body_->mom[0] = body_->mom[1] = body_->mom[2] = 0;
    PickUpItemByTouch(Item("CLIP"), body_);
    EXPECT_EQ(player_->ammo_[kind].num, before);

    MapObject *const high = Item("CLIP");
    // One unit above the top of the body, so the item is out of reach by height alone.
    high->z = body_->z + body_->height + 1;
    // Even this small vertical movement counts as moving, so the refusal that follows is due to
    // the height.
    body_->mom[2] = 0.01f;
    PickUpItemByTouch(high, body_);
    EXPECT_EQ(player_->ammo_[kind].num, before);

    PickUpItemByTouch(Item("CLIP"), body_);
    EXPECT_GT(player_->ammo_[kind].num, before);
    // The 6 come from the one successful pickup; the two refused touches added nothing.
    EXPECT_EQ(player_->bonus_count_, 6);
}

TEST_F(BenefitsTest, CountedItemsAreTakenEvenWithNothingToGive)
{
    MapObject *const item = Item("CLIP");
    // A local copy is emptied, so that the shared CLIP definition keeps its list and message for
    // other items.
    MapObjectDefinition empty_list;
    empty_list.CopyDetail(*item->info_);
    FreeBenefitList(empty_list.pickup_benefits_);
    empty_list.pickup_benefits_ = nullptr;
    empty_list.pickup_message_.clear();
    item->info_ = &empty_list;
    item->flags |= kMapObjectFlagCountAsItem;
    PickUpItemByTouch(item, body_);
    EXPECT_EQ(player_->item_count_, 1);
    // Zero health marks an item as taken; items that stay behind keep theirs.
    EXPECT_EQ(item->health, 0);
    EXPECT_EQ(player_->bonus_count_, 6);
    // The item outlives the local definition, so it must point at the shipped one again before
    // empty_list goes out of scope.
    item->info_ = ShippedThing("CLIP");
}

TEST_F(BenefitsTest, CooperativeWeaponsAndKeysStayForTheOthers)
{
    // A second player with deathmatch at 0 makes this a cooperative game, in which weapons and
    // keys stay.
    CreatePlayer(1, false);
    ASSERT_EQ(total_players, 2);
    MapObject *const shotgun = Item("SHOTGUN");
    const int shells_before = Ammo("SHELLS");
    PickUpItemByTouch(shotgun, body_);
    EXPECT_GE(Slot("SHOTGUN"), 0);
    EXPECT_NE(shotgun->health, 0);  // kept
    const int shells_after = Ammo("SHELLS");
    EXPECT_GT(shells_after, shells_before);
    // The item is still there to be touched, so without this rule its owner could draw shells from
    // it endlessly.
    PickUpItemByTouch(shotgun, body_);
    EXPECT_EQ(Ammo("SHELLS"), shells_after);  // the owner gets no more ammunition

    MapObject *const key = Item("BLUE_KEY");
    PickUpItemByTouch(key, body_);
    EXPECT_NE(player_->cards_, 0);
    EXPECT_NE(key->health, 0);
}

TEST_F(BenefitsTest, PickupMessageOnlyForTheDisplayPlayer)
{
    const MapObjectDefinition *const clip = ShippedThing("CLIP");
    // The thing holds a language key, while the message shows the text looked up under it.
    ASSERT_TRUE(ddf_languages.HasEntry(clip->pickup_message_.c_str()));
    PickUpItemByTouch(Item("CLIP"), body_);
    ASSERT_EQ(hud_messages.size(), 1u);
    EXPECT_EQ(hud_messages.front().text, ddf_languages.GetText(clip->pickup_message_.c_str()));

    // No player has this number, so the item is picked up by someone who is not on display.
    display_player = -1;
    PickUpItemByTouch(Item("CLIP"), body_);
    EXPECT_EQ(hud_messages.size(), 1u);
    // TearDown in this class does not put this global back.
    display_player = 0;
}

TEST_F(BenefitsTest, HasAnyBenefitTable)
{
    player_->health_ = 50;
    player_->cards_ = 0x2;
    player_->armours_[1] = 10;
    player_->powers_[kPowerTypeAcidSuit] = -1;  // permanent counts
    SetAmmo("SHELLS", 5);
    struct Case
    {
        BenefitType type;
        int32_t sub;
        float amount;
        bool holds;
    };
    // Amounts must be exceeded, not just met: health 50 passes 49 but fails 50. Keys need one
    // shared bit, so 0x3 matches the card 0x2 and 0x4 does not. An unknown type or a sub-value of
    // -1 gives false instead of an error.
    const Case cases[] = {
        {kBenefitTypeHealth, 0, 49, true},        {kBenefitTypeHealth, 0, 50, false},
        {kBenefitTypeKey, 0x3, 0, true},          {kBenefitTypeKey, 0x4, 0, false},
        {kBenefitTypeArmour, 1, 9, true},         {kBenefitTypeArmour, 2, 0, false},
        {kBenefitTypePowerup, 3, 0, true},        {kBenefitTypePowerup, 0, 0, false},
        {kBenefitTypeAmmo, AmmoKind("SHELLS"), 4, true},
        {kBenefitTypeAmmo, AmmoKind("SHELLS"), 5, false},
        {kBenefitTypeNone, 0, 0, false},          {static_cast<BenefitType>(12), 0, 0, false},
        {kBenefitTypeAmmo, -1, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HasAnyBenefit(player_, One(c.type, c.sub, c.amount)), c.holds)
            << c.type << " " << c.sub;
}

TEST_F(BenefitsTest, BadSubValuesStopWithTheStoreText)
{
    struct Case
    {
        BenefitType type;
        const char *text;
    };
    const Case cases[] = {
        {kBenefitTypeAmmo, "GiveAmmo: bad type"},
        {kBenefitTypeAmmoLimit, "GiveAmmoLimit: bad type"},
        {kBenefitTypeInventory, "GiveInventory: bad type"},
        {kBenefitTypeInventoryLimit, "GiveInventoryLimit: bad type"},
        {kBenefitTypeCounter, "GiveCounter: bad type"},
        {kBenefitTypeCounterLimit, "GiveCounterLimit: bad type"},
    };
    for (const Case &c : cases)
    {
        // One value past the kinds and one below -1, so both ends of the range check are tried.
        for (const int32_t sub : {99, -2})
        {
            const Benefit *const bad = One(c.type, sub, 1, 10);
            // Each case ends a child process, so the loop goes on. The text must name the
            // offending number, as in "GiveAmmo: bad type 99".
            EXPECT_EXIT(ApplyBenefitList(player_, nullptr, bad, false),
                        ::testing::ExitedWithCode(1), std::string(c.text) + " " + std::to_string(sub))
                << sub;
        }
    }
    // -1 is "no ammunition kind" for the ammunition kinds: skipped, not an error.
    EXPECT_FALSE(ApplyBenefitList(player_, nullptr, One(kBenefitTypeAmmo, -1, 5), false));
}
}  // namespace
