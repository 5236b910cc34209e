// Benefit lists, pickup effects and conditions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "things_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Weapons stand in as addresses only: the benefit code never looks inside one.
char weapon_storage[2];
// Each pointer gets its own byte of weapon_storage, so the two differ from each other and from
// null, and the tests can tell weapons apart by comparing addresses. Code that dereferenced one
// would read beyond a two-byte array.
WeaponDefinition *const kFist = reinterpret_cast<WeaponDefinition *>(&weapon_storage[0]);
WeaponDefinition *const kShotgun = reinterpret_cast<WeaponDefinition *>(&weapon_storage[1]);

// Stands in for the real weapon lookup and knows two names. Any other name, such as BFG, gives
// null, which is how the tests reach the unknown weapon paths.
WeaponDefinition *FindTestWeapon(const char *name)
{
    // DDFLooseCompare returns zero on a match, like strcmp.
    if (DDFLooseCompare(name, "FIST") == 0)
        return kFist;
    if (DDFLooseCompare(name, "SHOTGUN") == 0)
        return kShotgun;
    return nullptr;
}

// Installs the test weapon finder and owns one benefit list and one effect list. Tests that read
// into list_ or effects_ need no cleanup of their own, while lists held in local variables must be
// freed by the test that made them.
class BenefitTest : public ThingsTest
{
protected:
    // The finder is installed again before each test, so a test may replace it, as the berserk
    // test does with null, without affecting the next one.
    void SetUp() override
    {
        ThingsTest::SetUp();
        DDFSetWeaponFinder(FindTestWeapon);
    }
    // Many tests leave one or both lists null, so both free functions must accept a null head.
    void TearDown() override
    {
        FreeBenefitList(list_);
        FreePickupEffectList(effects_);
        ThingsTest::TearDown();
    }
    // Copies the node addresses in list order so a test can index them. The pointers stay owned by
    // list_ and are valid only until that list is freed.
    std::vector<const Benefit *> Nodes() const
    {
        std::vector<const Benefit *> nodes;
        for (const Benefit *node = list_; node != nullptr; node = node->next)
            nodes.push_back(node);
        return nodes;
    }

    Benefit *list_ = nullptr;
    PickupEffect *effects_ = nullptr;
};

TEST_F(BenefitTest, EachKindOfBenefit)
{
    struct Case
    {
        const char *text;
        BenefitType type;
        // Compared with sub.type. Numbered kinds count from zero, so AMMO9 gives 8 and INVENTORY05
        // gives 4, while keys are bit masks, such as 0x40 for KEY_REDSKULL.
        int32_t sub;
        float amount;
        // Limit expected after defaults are applied. Without an explicit limit, ammo and inventory
        // take the amount itself (BULLETS(10) gives 10), HEALTH(25) gets 100 and powerups get
        // 999999. The .LIMIT kinds carry their number in amount and leave limit at 0.
        float limit;
    };
    const Case cases[] = {
        {"BULLETS(10)", kBenefitTypeAmmo, 0, 10, 10},
        {"SHELLS(4:50)", kBenefitTypeAmmo, 1, 4, 50},
        {"AMMO9(1)", kBenefitTypeAmmo, 8, 1, 1},
        {"BULLETS.LIMIT(400)", kBenefitTypeAmmoLimit, 0, 400, 0},
        {"BLUECARD", kBenefitTypeKey, 0x1, 1, 1},
        {"KEY_REDSKULL(0)", kBenefitTypeKey, 0x40, 0, 1},
        {"HEALTH(25)", kBenefitTypeHealth, 0, 25, 100},
        {"HEALTH(1:200)", kBenefitTypeHealth, 0, 1, 200},
        {"GREEN_ARMOUR(100)", kBenefitTypeArmour, 0, 100, 100},
        {"BLUE_ARMOUR(200)", kBenefitTypeArmour, 1, 200, 200},
        {"POWERUP_INVULNERABLE", kBenefitTypePowerup, 0, 999999, 999999},
        {"POWERUP_TRANSLUCENT(30)", kBenefitTypePowerup, 10, 30, 999999},
        {"INVENTORY05(2)", kBenefitTypeInventory, 4, 2, 2},
        {"INVENTORY05.LIMIT(9)", kBenefitTypeInventoryLimit, 4, 9, 0},
        {"SCORE(100:1000)", kBenefitTypeCounter, 1, 100, 1000},
        {"COUNTER01.LIMIT(3)", kBenefitTypeCounterLimit, 0, 3, 0},
    };
    for (const Case &c : cases)
    {
        // A new list for each row keeps rows from merging, since several of them share a type and
        // sub.
        Benefit *list = nullptr;
        DDFReadBenefitList(c.text, &list);
        // An assertion is needed because the lines below dereference list. It ends the whole test,
        // so later rows do not run after a failure here.
        ASSERT_NE(list, nullptr) << c.text;
        EXPECT_EQ(list->next, nullptr) << c.text;
        EXPECT_EQ(list->type, c.type) << c.text;
        EXPECT_EQ(list->sub.type, c.sub) << c.text;
        EXPECT_FLOAT_EQ(list->amount, c.amount) << c.text;
        EXPECT_FLOAT_EQ(list->limit, c.limit) << c.text;
        FreeBenefitList(list);
    }
}

// Five reads leave four nodes: the second BULLETS updates the first node in place, while both
// SHOTGUN entries get their own node.
TEST_F(BenefitTest, WeaponsAreAppendedOthersMerged)
{
    DDFReadBenefitList("BULLETS(10)", &list_);
    DDFReadBenefitList("SHOTGUN", &list_);
    DDFReadBenefitList("BULLETS(20)", &list_);
    DDFReadBenefitList("SHOTGUN(1)", &list_);
    DDFReadBenefitList("SHELLS(4)", &list_);
    const std::vector<const Benefit *> nodes = Nodes();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]->type, kBenefitTypeAmmo);
    // The later entry replaces the earlier one: the result is 20, not 10 + 20 = 30, and the limit
    // follows it from 10 to 20.
    EXPECT_FLOAT_EQ(nodes[0]->amount, 20);
    EXPECT_FLOAT_EQ(nodes[0]->limit, 20);
    EXPECT_EQ(nodes[1]->type, kBenefitTypeWeapon);
    EXPECT_EQ(nodes[1]->sub.weapon, kShotgun);
    EXPECT_FLOAT_EQ(nodes[1]->limit, 1.0f);
    EXPECT_EQ(nodes[2]->sub.weapon, kShotgun);
    // SHELLS has the same type as BULLETS but a different sub, so it does not merge. Both must
    // match for that.
    EXPECT_EQ(nodes[3]->sub.type, 1);
}

TEST_F(BenefitTest, MalformedBenefitsAreReportedAndAddNothing)
{
    struct Case
    {
        const char *text;
        std::vector<const char *> messages;  // in the order given
    };
    // Where two messages are listed, the specific complaint comes first and the general
    // "Unknown/Malformed" one follows for the same text.
    const Case cases[] = {
        {"BULLETS",
         {"Ammo benefit used, but amount is missing.", "Unknown/Malformed benefit type: BULLETS"}},
        {"NOAMMO(5)", {"Illegal ammo benefit: NOAMMO", "Unknown/Malformed benefit type: NOAMMO"}},
        {"BULLETS.LIMIT(400:500)", {"AmmoLimit benefit cannot have a limit value."}},
        {"SHOTGUN(2)",
         {"Weapon benefit used, bad amount value: 2.0", "Unknown/Malformed benefit type: SHOTGUN"}},
        {"SHOTGUN(1:3)", {"Weapon benefit cannot have a limit value."}},
        {"BLUECARD(3)", {"Key benefit used, bad amount value: 3.0"}},
        {"HEALTH", {"Health benefit used, but amount is missing."}},
        {"RED_ARMOUR", {"Armour benefit used, but amount is missing."}},
        {"INVENTORY01", {"Inventory benefit used, but amount is missing."}},
        {"INVENTORY01.LIMIT", {"InventoryLimit benefit used, but amount is missing."}},
        {"LIVES.LIMIT(1:2)", {"CounterLimit benefit cannot have a limit value."}},
        {"MONEY", {"Counter benefit used, but amount is missing."}},
        {"PIZZA(3)", {"Unknown/Malformed benefit type: PIZZA"}},
        {"HEALTH(25", {"Malformed benefit string: HEALTH(25"}},
        {"H()", {"Malformed benefit string: H()"}},
        {"HEALTH( )", {"Bad value in benefit string: HEALTH( )"}},
    };
    for (const Case &c : cases)
    {
        // Created inside the loop so that a message printed for an earlier row cannot satisfy this
        // one.
        ConsoleCapture console;
        Benefit *list = nullptr;
        DDFReadBenefitList(c.text, &list);
        EXPECT_EQ(list, nullptr) << c.text;
        size_t position = 0;
        for (const char *message : c.messages)
        {
            const size_t found = console.Text().find(message, position);
            EXPECT_NE(found, std::string::npos) << c.text << ": " << message;
            // The next search starts where this match began, which enforces the order. After a
            // miss the position stays put, so the remaining messages are still looked for.
            position = (found == std::string::npos) ? position : found;
        }
    }
    // With strict_errors set, the same kind of bad benefit that was only reported above ends the
    // program with exit code 1.
    strict_errors = true;
    Benefit *list = nullptr;
    // EXPECT_EXIT runs the call in a child process and matches the text against its stderr, so the
    // test itself carries on and list stays null here.
    EXPECT_EXIT(DDFReadBenefitList("PIZZA(3)", &list), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown/Malformed benefit type: PIZZA"));
}

TEST_F(BenefitTest, BerserkInAThingSwitchesToTheFist)
{
    Read(
        "[BERSERK] PICKUP_BENEFIT = POWERUP_BERSERK(60), HEALTH(100:100);\n"
        "[BARE] PICKUP_BENEFIT = POWERUP_BARE_BERSERK(60);");
    // POWERUP_BERSERK adds two effects in this order: switch to the fist, then keep the powerup.
    // HEALTH adds none, so the list ends after the second.
    const PickupEffect *effect = Thing("BERSERK")->pickup_effects_;
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->kind, kPickupEffectSwitchWeapon);
    EXPECT_EQ(effect->sub.weapon, kFist);
    ASSERT_NE(effect->next, nullptr);
    EXPECT_EQ(effect->next->kind, kPickupEffectKeepPowerup);
    EXPECT_EQ(effect->next->sub.type, kPowerTypeBerserk);
    EXPECT_EQ(effect->next->next, nullptr);
    EXPECT_EQ(Thing("BARE")->pickup_effects_, nullptr);

    // Outside a thing entry (a sector's damage benefits, say) only the benefit is added.
    EXPECT_EQ(ddf_current_mobj, nullptr);
    DDFReadBenefitList("POWERUP_BERSERK(60)", &list_);
    EXPECT_NE(list_, nullptr);
    // BARE was the last thing read, so an effect wrongly attached to a leftover current entry
    // would show up here.
    EXPECT_EQ(Thing("BARE")->pickup_effects_, nullptr);

    // Without a FIST weapon only the benefit is added.
    DDFSetWeaponFinder(nullptr);
    Read("[NOFIST] PICKUP_BENEFIT = POWERUP_BERSERK(60);");
    EXPECT_EQ(Thing("NOFIST")->pickup_effects_, nullptr);
    EXPECT_NE(Thing("NOFIST")->pickup_benefits_, nullptr);
}

TEST_F(BenefitTest, PickupEffects)
{
    DDFReadPickupEffect("POWERUP_TRANSLUCENT(3)", &effects_);
    DDFReadPickupEffect("POWERUP_BERSERK(1)", &effects_);
    DDFReadPickupEffect("SCREEN_EFFECT(2:1.5)", &effects_);
    DDFReadPickupEffect("SWITCH_WEAPON(FIST)", &effects_);
    // An unknown weapon name still adds a node, with a null weapon, so six reads give six nodes in
    // call order.
    DDFReadPickupEffect("SWITCH_WEAPON(BFG)", &effects_);
    DDFReadPickupEffect("KEEP_POWERUP(BERSERK)", &effects_);
    const PickupEffect *e = effects_;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kPickupEffectPowerup);
    EXPECT_EQ(e->sub.type, 10);
    // For POWERUP_ effects the number in parentheses is the slot. SCREEN_EFFECT(2:1.5) takes slot
    // and time, in that order.
    EXPECT_EQ(e->slot, 3);
    e = e->next;
    EXPECT_EQ(e->sub.type, 1);
    EXPECT_EQ(e->slot, 1);
    e = e->next;
    EXPECT_EQ(e->kind, kPickupEffectScreen);
    EXPECT_EQ(e->slot, 2);
    EXPECT_FLOAT_EQ(e->time, 1.5f);
    e = e->next;
    EXPECT_EQ(e->kind, kPickupEffectSwitchWeapon);
    EXPECT_EQ(e->sub.weapon, kFist);
    e = e->next;
    EXPECT_EQ(e->sub.weapon, nullptr);  // no weapon of that name: no message
    e = e->next;
    EXPECT_EQ(e->kind, kPickupEffectKeepPowerup);
    EXPECT_EQ(e->sub.type, kPowerTypeBerserk);
    EXPECT_EQ(e->next, nullptr);
}

// These errors exit with code 1 although this test does not set strict_errors, unlike malformed
// benefits, which are only reported by default.
TEST_F(BenefitTest, BadPickupEffectsAreFatal)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"SCREEN_EFFECT(30:5)", "SCREEN_EFFECT: bad FX slot #30"},
        {"SCREEN_EFFECT(3:0)", "SCREEN_EFFECT: bad time value: 0.00"},
        {"SWITCH_WEAPON(3)", "SWITCH_WEAPON: missing weapon name !"},
        {"KEEP_POWERUP(2)", "KEEP_POWERUP: missing powerup name !"},
        {"KEEP_POWERUP(SCUBA)", "KEEP_POWERUP: SCUBA is not supported"},
        {"POWERUP_SCUBA(-1)", "POWERUP_EFFECT: bad FX slot #-1"},
        {"SPARKLES(1)", "Unknown/Malformed benefit effect: SPARKLES"},
    };
    for (const Case &c : cases)
    {
        PickupEffect *list = nullptr;
        EXPECT_EXIT(DDFReadPickupEffect(c.text, &list), ::testing::ExitedWithCode(1),
                    HasSubstr(c.message))
            << c.text;
    }
}

TEST_F(BenefitTest, Conditions)
{
    struct Case
    {
        const char *text;
        ConditionType type;
        int32_t sub;
        float amount;
        bool negate;
        bool exact;
    };
    // A powerup amount is scaled by 35, so 2 is stored as 70, but a bare POWERUP_SCUBA keeps the
    // default of 1 unscaled. WALKING ignores its number: 5 still gives 1. The NOT_ and EXACT_
    // prefixes become flags, and lower case is accepted.
    const Case cases[] = {
        {"NOT_HEALTH(50)", kConditionHealth, 0, 50, true, false},
        {"EXACT_BLUECARD", kConditionKey, 0x1, 1, false, true},
        {"POWERUP_SCUBA(2)", kConditionPowerup, 8, 70, false, false},
        {"POWERUP_SCUBA", kConditionPowerup, 8, 1, false, false},
        {"JUMPING", kConditionJumping, 0, 1, false, false},
        {"WALKING(5)", kConditionWalking, 0, 1, false, false},
        {"SHELLS(20)", kConditionAmmo, 1, 20, false, false},
        {"INVENTORY02(3)", kConditionInventory, 1, 3, false, false},
        {"SCORE(500)", kConditionCounter, 1, 500, false, false},
        {"ARMOUR(10)", kConditionArmour, kConditionAnyArmour, 10, false, false},
        {"not_red_armour(5)", kConditionArmour, 4, 5, true, false},
    };
    for (const Case &c : cases)
    {
        ConditionCheck condition;
        EXPECT_TRUE(DDFReadCondition(c.text, &condition)) << c.text;
        EXPECT_EQ(condition.type, c.type) << c.text;
        EXPECT_EQ(condition.sub.type, c.sub) << c.text;
        EXPECT_FLOAT_EQ(condition.amount, c.amount) << c.text;
        EXPECT_EQ(condition.negate, c.negate) << c.text;
        EXPECT_EQ(condition.exact, c.exact) << c.text;
    }
    // Weapons are checked apart from the table because their sub holds a pointer rather than an
    // integer type.
    ConditionCheck weapon;
    EXPECT_TRUE(DDFReadCondition("SHOTGUN", &weapon));
    EXPECT_EQ(weapon.type, kConditionWeapon);
    EXPECT_EQ(weapon.sub.weapon, kShotgun);
}

TEST_F(BenefitTest, BadConditionsAreReportedAndLeaveTheNodeReset)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    // Only one prefix is understood: NOT_EXACT_HEALTH is rejected and reported under its full
    // name. A parenthesis without its partner, or with no name before it, makes the whole string
    // malformed.
    const Case cases[] = {
        {"(5)", "Malformed condition string: (5)"},
        {"H(1", "Malformed condition string: H(1"},
        {"HEALTH5)", "Malformed condition string: HEALTH5)"},
        {"NOT_EXACT_HEALTH(5)", "Unknown/Malformed condition type: NOT_EXACT_HEALTH"},
        {"NOAMMO", "Illegal ammo in condition: NOAMMO"},
        {"PIZZA", "Unknown/Malformed condition type: PIZZA"},
    };
    for (const Case &c : cases)
    {
        ConsoleCapture console;
        ConditionCheck condition;
        condition.amount = 7;
        // A failed read shows itself in three ways, all checked here: a false result, a type of
        // kConditionNone and a console message.
        EXPECT_FALSE(DDFReadCondition(c.text, &condition)) << c.text;
        EXPECT_EQ(condition.type, kConditionNone) << c.text;
        EXPECT_THAT(console.Text(), HasSubstr(c.message)) << c.text;
    }
}
}  // namespace
