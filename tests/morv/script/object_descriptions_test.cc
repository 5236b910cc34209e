// The descriptions of map objects, weapons and benefit lists over fixture records: the
// benefit texts and tables, display names, the type order, whole degrees, the weapon texts
// and tables, the game table, and the object table a hooked function receives.

#include "morv/script/object_descriptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <lua.hpp>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/benefit.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/script/compat/lua_descriptions.h"
#include "morv/script/lua_test_support.h"
#include "morv/world/map_object.h"

namespace
{
// Plain values for one list entry, turned into a Benefit by MakeList. Which of sub_type and weapon
// is used depends on type: the weapon pointer for kBenefitTypeWeapon, the number otherwise.
struct BenefitSpec
{
    BenefitType type;
    int32_t sub_type;
    float amount;
    float limit;
    WeaponDefinition *weapon;
};

BenefitSpec Entry(BenefitType type, int32_t sub_type, float amount = 0, float limit = 0)
{
    return {type, sub_type, amount, limit, nullptr};
}
// The amount stays 0 here, so the 1 that the expected texts and tables show for a weapon comes
// from the formatting code, not from the record.
BenefitSpec WeaponEntry(WeaponDefinition *weapon)
{
    return {kBenefitTypeWeapon, 0, 0, 0, weapon};
}

// A list in the given order, owned by the caller (or by the definition it is given to).
Benefit *MakeList(std::initializer_list<BenefitSpec> entries)
{
    Benefit *head = nullptr;
    // Points at the link to fill next, first head and then the last entry's next. That keeps the
    // given order without a special case for the first entry, and an empty list comes back as
    // null.
    Benefit **tail = &head;
    for (const BenefitSpec &spec : entries)
    {
        Benefit *benefit = new Benefit;
        benefit->type = spec.type;
        if (spec.type == kBenefitTypeWeapon)
            benefit->sub.weapon = spec.weapon;
        else
            benefit->sub.type = spec.sub_type;
        benefit->amount = spec.amount;
        benefit->limit = spec.limit;
        *tail = benefit;
        // The link is not written until another entry follows, so the end of the list rests on a
        // new Benefit starting with a null next.
        tail = &benefit->next;
    }
    return head;
}

// The table on top of the stack as a global of that name, for the scripts to read.
void StoreTable(const char *name)
{
    // lua_setglobal pops the table, which leaves the shared stack level after a push. A table
    // stored earlier under the same name is replaced.
    lua_setglobal(SharedLuaState(), name);
}

TEST(BenefitText, EntriesInListOrder)
{
    WeaponDefinition shotgun("SHOTGUN");
    struct Case
    {
        const char *name;
        std::vector<BenefitSpec> list;
        const char *expected;
    };
    // Numbers in the texts start at one while sub types start at zero, so ammo 1 reads AMMO02.
    // Keys are bits: 8 is 1 << 3 and reads KEY4. A weapon entry drops the text gathered before it,
    // but what follows is appended, hence the two results for the same pair in a different order.
    // Amounts are cut to whole numbers, and 1e20 stops at the largest 32-bit integer.
    const Case cases[] = {
        {"ammo, then a weapon",
         {Entry(kBenefitTypeAmmo, 1, 8), WeaponEntry(&shotgun)},
         "WEAPON=1"},
        {"a weapon, then 8 shells",
         {WeaponEntry(&shotgun), Entry(kBenefitTypeAmmo, 1, 8)},
         "WEAPON=1AMMO02=8"},
        {"10 bullets", {Entry(kBenefitTypeAmmo, 0, 10)}, "AMMO01=10"},
        {"a fraction truncated", {Entry(kBenefitTypeAmmo, 0, 10.9f)}, "AMMO01=10"},
        {"inventory kind 10", {Entry(kBenefitTypeInventory, 9, 2)}, "INVENTORY10=2"},
        {"inventory kind 9", {Entry(kBenefitTypeInventory, 8, 1)}, "INVENTORY09=1"},
        {"the first key bit", {Entry(kBenefitTypeKey, 1)}, "KEY1"},
        {"the fourth key bit", {Entry(kBenefitTypeKey, 8)}, "KEY4"},
        {"armour", {Entry(kBenefitTypeArmour, 0, 100)}, "ARMOUR1=100"},
        {"a power without its amount", {Entry(kBenefitTypePowerup, 2, 60)}, "POWERUP3"},
        {"health", {Entry(kBenefitTypeHealth, 0, 25, 200)}, "HEALTH01=25"},
        {"a counter", {Entry(kBenefitTypeCounter, 1, 5)}, "COUNTER02=5"},
        {"limits show nothing",
         {Entry(kBenefitTypeAmmoLimit, 0, 50), Entry(kBenefitTypeInventoryLimit, 0, 5),
          Entry(kBenefitTypeCounterLimit, 0, 5)},
         ""},
        {"several in a row",
         {Entry(kBenefitTypeHealth, 0, 10), Entry(kBenefitTypeArmour, 1, 50),
          Entry(kBenefitTypeKey, 2)},
         "HEALTH01=10ARMOUR2=50KEY2"},
        {"a huge amount saturates", {Entry(kBenefitTypeAmmo, 0, 1e20f)}, "AMMO01=2147483647"},
        {"no entries", {}, ""},
    };
    for (const Case &c : cases)
    {
        // MakeList wants an initializer_list, which can't be made from a vector, so the row is
        // joined from lists of one entry.
        Benefit *head = nullptr;
        Benefit **tail = &head;
        for (const BenefitSpec &spec : c.list)
        {
            *tail = MakeList({spec});
            tail = &(*tail)->next;
        }
        EXPECT_EQ(FormatBenefitText(head), c.expected) << c.name;
        // No definition owns this list, so the test frees it. The shotgun it may point to is a
        // local and must outlive the list's use, not be deleted with it.
        FreeBenefitList(head);
    }
}

TEST(ScriptDegrees, ThroughTheSinglePrecisionFactor)
{
    struct Case
    {
        uint32_t angle;
        int degrees, pitch;
    };
    // The factor falls slightly short of the exact one, so a quarter turn comes to just under 90
    // and is cut to 89. Pitch takes off 360 before cutting: 269.99998 becomes -90.00002 and reads
    // -90, where cutting first would give 269 - 360 = -91. In the same way 0xFFFFFFFF gives 0 and
    // not -1.
    const Case cases[] = {
        {0, 0, 0},
        {0x40000000u, 89, 89},     // a quarter turn reads one degree less
        {0x80000000u, 179, 179},   // not above 180
        {0xC0000000u, 269, -90},   // 269.99998 - 360
        {0xFFFFFFFFu, 359, 0},     // just below a full turn
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ScriptAngleDegrees(c.angle), c.degrees) << std::hex << c.angle;
        EXPECT_EQ(ScriptPitchDegrees(c.angle), c.pitch) << std::hex << c.angle;
    }
}

// ---- Objects over fixture definitions ----------------------------------------------

class DescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts the state before the test body, since CallLuaGlobalHook takes no state argument
        // and needs one that is already running.
        SharedLuaState();
        saved_skill_ = game_skill;
        definition_.name_ = "ZOMBIE_MAN";
        object_.info_ = &definition_;
        // Slot 0 alone is filled; the tests of a missing second attack rely on the other slots
        // staying null.
        pistol_.attack_[0] = &bullet_;
        pistol_.ammo_[0] = 0;
        pistol_.ammopershot_[0] = 1;
        pistol_.clip_size_[0] = 0;
        pistol_.autofire_[0] = true;
        // The two zoom values disagree on purpose of the checks: the weapon text derives 2.000000
        // from the field of view of 45, while the weapon table carries the factor 1.5.
        pistol_.zoom_fov_ = 45;
        pistol_.zoom_factor_ = 1.5f;
        // Fractions in damage and range make it visible that they are cut, not rounded: 5.7 reads
        // 5 and 2048.9 reads 2048.
        bullet_.damage_.value_ = 5.7f;
        bullet_.damage_.max_ = 15;
        bullet_.range_ = 2048.9f;
    }
    // game_skill belongs to the whole program, so a value set by one test would otherwise carry
    // over into the next.
    void TearDown() override { game_skill = saved_skill_; }

    // Evaluates a Lua expression in the shared state. Tables are reached through globals, so
    // StoreTable has to come first.
    std::string Field(const char *expression)
    {
        return RunLua(std::string("return ") + expression);
    }

    // Declared before object_, which points to it, and so destroyed after it.
    MapObjectDefinition definition_;
    MapObject object_;
    WeaponDefinition pistol_{"FAST_PISTOL"};
    AttackDefinition bullet_{"PLAYER_BULLET"};
    AttackDefinition grenade_{"GRENADE_TOSS"};
    int saved_skill_ = 0;
};

TEST_F(DescriptionTest, DisplayNameWithoutATitleShowsTheNameWithBlanks)
{
    EXPECT_EQ(ObjectDisplayName(&definition_), "ZOMBIE MAN");
    EXPECT_EQ(FormatObjectInfo(&object_, 1), "ZOMBIE MAN");
    // A title without a language entry is its own text.
    definition_.cast_title_ = "NoSuchTitleText";
    EXPECT_EQ(ObjectDisplayName(&definition_), "NoSuchTitleText");
}

TEST_F(DescriptionTest, TypeOrderLastThatAppliesWins)
{
    struct Case
    {
        const char *name;
        bool monster, special;
        bool first_is_weapon, second_is_weapon;
        const char *type;
    };
    // The tests run from scenery through monster and pickup to weapon, a later match replacing an
    // earlier one: a monster with the special flag is a PICKUP. The weapon test looks at the first
    // benefit alone and does not need the flag, so ammo followed by a weapon stays a PICKUP.
    const Case cases[] = {
        {"nothing", false, false, false, false, "SCENERY"},
        {"a monster", true, false, false, false, "MONSTER"},
        {"a monster that is special", true, true, false, false, "PICKUP"},
        {"a pickup", false, true, false, false, "PICKUP"},
        {"a weapon pickup", false, true, true, false, "WEAPON"},
        {"ammo first, a weapon second", false, true, false, true, "PICKUP"},
        {"a weapon list without SPECIAL", false, false, true, false, "WEAPON"},
    };
    for (const Case &c : cases)
    {
        // The list of the previous row goes first, and the pointer is cleared because a row
        // without a list would otherwise keep the freed one.
        FreeBenefitList(definition_.pickup_benefits_);
        definition_.pickup_benefits_ = nullptr;
        if (c.first_is_weapon)
            definition_.pickup_benefits_ = MakeList({WeaponEntry(&pistol_)});
        // No row sets both weapon columns; a row that did would lose the list made just above.
        if (c.second_is_weapon)
            definition_.pickup_benefits_ =
                MakeList({Entry(kBenefitTypeAmmo, 0, 10), WeaponEntry(&pistol_)});
        // Both flag words are assigned whole, which also clears the bits of the previous row.
        object_.extendedflags = c.monster ? uint32_t{kExtendedFlagMonster} : 0u;
        object_.flags = c.special ? uint32_t{kMapObjectFlagSpecial} : 0u;
        EXPECT_STREQ(ObjectTypeName(&object_), c.type) << c.name;
        EXPECT_EQ(WeaponOfDefinition(&definition_) != nullptr, c.first_is_weapon) << c.name;
        if (c.second_is_weapon)
        {
            // The pistol is in the list, but behind the ammo, so no weapon is found and even its
            // name comes out empty.
            EXPECT_EQ(FormatWeaponInfo(&definition_, 1, false), "") << c.name;
        }
    }
}

TEST_F(DescriptionTest, ObjectTextsByWhatInfo)
{
    object_.health = 19.9f;
    object_.spawnhealth = 20;
    object_.tag = -3;
    object_.tid = 12;
    // Both lists now belong to definition_, so the test does not free them.
    definition_.pickup_benefits_ = MakeList({Entry(kBenefitTypeAmmo, 0, 10)});
    definition_.kill_benefits_ = MakeList({Entry(kBenefitTypeKey, 4)});
    // The index is the number passed as what: name, health, spawn health, pickup benefits, kill
    // benefits, tag and tid for 1 to 7. Numbers on either side, 0 and 8, give an empty text.
    // Health 19.9 is cut to 19, and key bit 4 is the third key.
    const char *const expected[] = {"", "ZOMBIE MAN", "19", "20", "AMMO01=10", "KEY3", "-3", "12",
                                    ""};
    for (int what = 0; what <= 8; what++)
        EXPECT_EQ(FormatObjectInfo(&object_, what), expected[what]) << what;
    EXPECT_EQ(FormatObjectInfo(nullptr, 1), "");
}

TEST_F(DescriptionTest, WeaponTextsForEachSlot)
{
    definition_.pickup_benefits_ = MakeList({WeaponEntry(&pistol_)});
    struct Case
    {
        int what;
        bool secondary;
        const char *expected;
    };
    // Numbers 1 and 2 read the weapon itself; 3 to 9 read the chosen attack slot: ammo type, ammo
    // per shot, clip size, damage, highest damage, range and automatic fire. Ammo type 0 shows as
    // 1. Anything outside 1 to 9 is empty.
    const Case cases[] = {
        {1, false, "FAST PISTOL"}, {2, false, "2.000000"}, {3, false, "1"}, {4, false, "1"},
        {5, false, "0"},           {6, false, "5"},        {7, false, "15"}, {8, false, "2048"},
        {9, false, "1"},           {10, false, ""},        {0, false, ""},
        // No second attack: the name and the zoom still, nothing of the attack.
        {1, true, "FAST PISTOL"},  {2, true, "2.000000"},  {3, true, ""},  {6, true, ""},
        {9, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatWeaponInfo(&definition_, c.what, c.secondary), c.expected)
            << c.what << (c.secondary ? " secondary" : "");
    // The field of view is a divisor in floating point, so zero yields infinity rather than a
    // stop.
    pistol_.zoom_fov_ = 0;
    EXPECT_EQ(FormatWeaponInfo(&definition_, 2, false), "inf");
    pistol_.attack_[1] = &grenade_;
    pistol_.ammo_[1] = 3;
    pistol_.autofire_[1] = false;
    EXPECT_EQ(FormatWeaponInfo(&definition_, 3, true), "4");
    // An existing attack without automatic fire answers "0", which a script can tell from the ""
    // of a missing attack.
    EXPECT_EQ(FormatWeaponInfo(&definition_, 9, true), "0");
    EXPECT_EQ(FormatWeaponInfo(nullptr, 1, false), "");
}

TEST_F(DescriptionTest, WeaponTableListsUpToThreeAttacksFromKeyZero)
{
    definition_.pickup_benefits_ = MakeList({WeaponEntry(&pistol_)});
    PushWeaponInfoTable(SharedLuaState(), &definition_);
    StoreTable("w");
    EXPECT_EQ(Field("w.name .. ' ' .. w.zoom_factor .. ' ' .. tostring(w.shared_clip)"),
              "FAST PISTOL 1.5 false");
    // Lua's length operator counts from key 1, so a lone attack at key 0 gives length 0. Scripts
    // have to start at zero themselves.
    EXPECT_EQ(Field("#w.attacks .. ' ' .. tostring(w.attacks[1])"), "0 nil");
    const char *first =
        "string.format('%s %s %s %s %s %s %s %s', w.attacks[0].name, w.attacks[0].ammo_type, "
        "w.attacks[0].ammo_per_shot, w.attacks[0].clip_size, w.attacks[0].damage, "
        "w.attacks[0].damage_max, w.attacks[0].range, tostring(w.attacks[0].is_automatic))";
    // Damage is cut to a whole number but pushed as a float, so 5.7 prints as 5.0; range is pushed
    // as an integer and prints as 2048.
    EXPECT_EQ(Field(first), "PLAYER BULLET 1 1 0 5.0 15.0 2048 true");
    EXPECT_EQ(Field("math.type(w.attacks[0].range) .. math.type(w.attacks[0].damage)"),
              "integerfloat");

    // Two attacks: keys 0 and 1; a fourth is never listed, nor a third after a missing second.
    pistol_.attack_[1] = &grenade_;
    // Slot 2 is still empty here, so the listing ends after key 1 and does not reach slot 3.
    pistol_.attack_[3] = &grenade_;
    PushWeaponInfoTable(SharedLuaState(), &definition_);
    StoreTable("w");
    EXPECT_EQ(Field("w.attacks[1].name .. ' ' .. tostring(w.attacks[2])"), "GRENADE TOSS nil");
    pistol_.attack_[2] = &grenade_;
    PushWeaponInfoTable(SharedLuaState(), &definition_);
    StoreTable("w");
    // With four slots filled, the listing stops after key 2.
    EXPECT_EQ(Field("tostring(w.attacks[2] ~= nil) .. tostring(w.attacks[3])"), "truenil");

    // A missing first attack leaves out the whole attacks table, even with the later slots filled,
    // while the weapon's own fields remain.
    pistol_.attack_[0] = nullptr;
    PushWeaponInfoTable(SharedLuaState(), &definition_);
    StoreTable("w");
    EXPECT_EQ(Field("tostring(w.attacks) .. w.name"), "nilFAST PISTOL");
}

TEST_F(DescriptionTest, ObjectTableFieldsAndTheBenefitsItCarries)
{
    object_.x = 100.7f;
    // Cut towards zero: -20.7 becomes -20, where rounding down would give -21.
    object_.y = -20.7f;
    object_.z = 8;
    object_.health = 20;
    object_.spawnhealth = 20;
    object_.radius = 20.5f;
    object_.angle = 0xC0000000u;
    // 0xF0000000 is 337.5 degrees; less 360 that is -22.5, cut to -22 for mlook.
    object_.vertangle = 0xF0000000u;
    object_.tag = 7;
    PushObjectInfoTable(SharedLuaState(), &object_);
    StoreTable("o");
    // Lua's %d refuses a number with a fraction, so the format itself also checks that radius 20.5
    // and the coordinates were cut.
    EXPECT_EQ(Field("string.format('%s %d %d %s %d %d %d %d %d %d %d %d', o.name, o.tag, o.tid, "
                    "o.type, o.current_health, o.spawn_health, o.x, o.y, o.z, o.angle, o.mlook, "
                    "o.radius)"),
              "ZOMBIE MAN 7 0 SCENERY 20 20 100 -20 8 269 -22 20");
    // An object without a list has no benefits field at all, not an empty table.
    EXPECT_EQ(Field("tostring(o.benefits) .. math.type(o.x)"), "nilinteger");

    // A monster lists its kill benefits; its pickup text is still the pickup list's.
    definition_.pickup_benefits_ = MakeList({Entry(kBenefitTypeHealth, 0, 10, 100)});
    // The four entries cover special handling: the key and the weapon show amount 1 though their
    // records hold 0, the counter limit's sub type 3 shows as 4, and the entry of type none keeps
    // its place with an empty name and zeros in spite of its amount and limit of 5.
    definition_.kill_benefits_ = MakeList({Entry(kBenefitTypeKey, 2), WeaponEntry(&pistol_),
                                           Entry(kBenefitTypeCounterLimit, 3, 9, 9),
                                           Entry(kBenefitTypeNone, 0, 5, 5)});
    object_.extendedflags = kExtendedFlagMonster;
    PushObjectInfoTable(SharedLuaState(), &object_);
    StoreTable("o");
    const char *listing =
        "(function() local s = '' for i, b in ipairs(o.benefits) do s = s .. i .. ':' .. b.name .. "
        "',' .. b.type .. ',' .. b.amount .. ',' .. b.limit .. ' ' end return s end)()";
    EXPECT_EQ(Field(listing), "1:KEY,2,1,0 2:FAST PISTOL,0,1,0 3:COUNTERLIMIT,4,9,9 4:,0,0,0 ");
    EXPECT_EQ(FormatObjectInfo(&object_, 4), "HEALTH01=10");
    // Without the monster flag the same definition lists its pickup benefits instead.
    object_.extendedflags = 0;
    PushObjectInfoTable(SharedLuaState(), &object_);
    StoreTable("o");
    EXPECT_EQ(Field(listing), "1:HEALTH,1,10,100 ");
}

TEST_F(DescriptionTest, AmmunitionInTheTableFollowsSkillAndDroppedItems)
{
    struct Case
    {
        int skill;
        bool dropped;
        float amount;
        const char *shown;
    };
    // Skills 0 and 4 double ammunition, a dropped item halves it, and the result is cut but kept
    // at 1 or more: 5 dropped on skill 2 is 2.5 and shows 2, while 1 dropped shows 1. On skill 0 a
    // dropped 1 gives 1 and not 2, so the minimum is not applied before the doubling.
    const Case cases[] = {
        {0, false, 10, "20"}, {4, false, 10, "20"}, {2, false, 10, "10"}, {1, false, 10, "10"},
        {0, true, 10, "10"},  {4, true, 10, "10"},  {2, true, 5, "2"},    {2, true, 1, "1"},
        {0, true, 1, "1"},    {3, true, 10, "5"},
    };
    definition_.pickup_benefits_ = MakeList({Entry(kBenefitTypeAmmo, 0, 10, 200)});
    for (const Case &c : cases)
    {
        // Changes the record in place; the table has to be pushed again to pick up the new amount,
        // skill and flags.
        definition_.pickup_benefits_->amount = c.amount;
        game_skill = c.skill;
        object_.flags = c.dropped ? uint32_t{kMapObjectFlagDropped} : 0u;
        PushObjectInfoTable(SharedLuaState(), &object_);
        StoreTable("o");
        EXPECT_EQ(Field("o.benefits[1].amount .. ' ' .. o.benefits[1].name .. o.benefits[1].type"),
                  std::string(c.shown) + " AMMO1")
            << "skill " << c.skill << (c.dropped ? " dropped " : " ") << c.amount;
        // The text keeps the definition's amount on every skill.
        EXPECT_EQ(FormatBenefitList(&object_, false),
                  "AMMO01=" + std::to_string(static_cast<int>(c.amount)));
    }
}

TEST_F(DescriptionTest, HookedFunctionsReceiveTheObjectsTable)
{
    object_.x = 64;
    object_.y = -32;
    RunLua("function on_state(o) seen = o.name .. '@' .. o.x .. ',' .. o.y end");
    // The function is found by its global name and gets the object as one table argument. Its
    // coordinates arrive as integers, so they join as 64 and not 64.0.
    CallLuaGlobalHook("on_state", &object_);
    EXPECT_EQ(RunLua("return seen"), "ZOMBIE MAN@64,-32");
    // select('#') counts a nil argument too, so the 0 below means that a hook without an object is
    // called with no argument at all.
    RunLua("function on_state(...) seen = select('#', ...) end");
    CallLuaGlobalHook("on_state");
    EXPECT_EQ(RunLua("return seen"), "0");
}

TEST_F(DescriptionTest, GameTableNamesTheGameOrNothing)
{
    // current_map is about to point at a local, so it must be put back before the test returns.
    // The checks are EXPECT ones, which carry on after a failure and let the restoring lines run.
    const LevelDefinition *saved_map = current_map;
    const int saved_deathmatch = deathmatch;
    game_skill = 2;
    deathmatch = 0;
    // A level that names no game gives an empty name, not a stop.
    LevelDefinition level;
    // The level has no episode_ yet, which is the case that must give the empty name between the
    // brackets.
    current_map = &level;
    PushGameInfoTable(SharedLuaState());
    StoreTable("g");
    EXPECT_EQ(Field("'[' .. g.name .. '] ' .. g.mode .. ' ' .. g.skill .. math.type(g.skill)"),
              "[] sp 2integer");
    GameDefinition game;
    game.name_ = "MY_OWN_GAME";
    level.episode_ = &game;
    EXPECT_EQ(CurrentGameName(), "MY OWN GAME");
    // A description takes precedence over the name, and one without a language entry is shown as
    // it stands.
    game.description_ = "NoSuchGameText";
    EXPECT_EQ(CurrentGameName(), "NoSuchGameText");
    deathmatch = 1;
    // Goes through the API script's own function this time, which reads the mode at the moment of
    // the call: sp for 0 above, dm for 1 here.
    EXPECT_EQ(RunLua("return _game.info().mode"), "dm");
    deathmatch = saved_deathmatch;
    current_map = saved_map;
}
}  // namespace
