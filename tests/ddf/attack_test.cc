// Attack definitions: inline projectile things, classes, damage, the finish rules, the link
// pass and the DeHackEd-style attacks that state actions make.

#include "ddf/attack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "weapon_attack_fixture.h"

using ::testing::HasSubstr;

namespace
{
// Reads small DDF texts and looks at the attack records they leave behind. Attack finds a record
// by name, and StateAttack follows a thing's or weapon's state number to the attack its action
// made. The order of reads matters: attack names used by things, states and dual attacks resolve
// while they are read, so those attacks must come first. Thing names used by attacks wait for
// DDFAtkCleanUp, which must run after the things have been read.
class AttackTest : public WeaponAttackTest
{
protected:
    // A missing name is reported here with its text, but the null is still returned, since an
    // EXPECT does not stop the test.
    static AttackDefinition *Attack(const char *name)
    {
        AttackDefinition *attack = ddf_attacks.FindByName(name);
        EXPECT_NE(attack, nullptr) << name;
        return attack;
    }
    // The attack a state's action argument holds.
    static const AttackDefinition *StateAttack(int32_t state)
    {
        // Gives null when the state's action stored no attack, which the test with an empty
        // DEH_WEAPON_MELEE relies on.
        return ddf_states[state].action_argument.As<AttackDefinition>();
    }
};

// SPEED, RADIUS and STATES are thing commands inside an attack entry; they go to a thing created
// for the attack, while ATTACK_HEIGHT stays on the attack.
TEST_F(AttackTest, ProjectileMakesItsInlineThing)
{
    DDFReadAttacks(
        "<ATTACKS>[IMP_FIREBALL] ATTACKTYPE = PROJECTILE; DAMAGE.VAL = 3; DAMAGE.MAX = 24;"
        "ATTACK_HEIGHT = 32; SPEED = 10; RADIUS = 6;"
        "STATES(SPAWN) = BAL1:A:4:BRIGHT:NOTHING, BAL1:B:4:BRIGHT:NOTHING;");
    const AttackDefinition *attack = Attack("IMP_FIREBALL");
    ASSERT_NE(attack->atk_mobj_, nullptr);
    const MapObjectDefinition *thing = attack->atk_mobj_;
    EXPECT_EQ(thing->name_, "atk:IMP_FIREBALL");
    EXPECT_EQ(thing->number_, kAttackThingNumber);
    EXPECT_FLOAT_EQ(thing->speed_, 10);
    EXPECT_FLOAT_EQ(thing->radius_, 6);
    EXPECT_FLOAT_EQ(attack->height_, 32);
    ASSERT_NE(thing->spawn_state_, 0);
    // States of one list are stored next to each other and each leads to the one after it, so
    // other tests can reach the second state by adding 1.
    EXPECT_EQ(ddf_states[thing->spawn_state_].next, thing->spawn_state_ + 1);
    EXPECT_EQ(attack->attack_class_, kAttackClassMissile);
    // The attack's damage became the projectile's.
    EXPECT_FLOAT_EQ(thing->proj_damage_.value_, 3);
    EXPECT_FLOAT_EQ(thing->proj_damage_.max_, 24);

    // The inline thing lives in the attack-thing list only.
    EXPECT_EQ(mapobject_definitions.FindByName("atk:IMP_FIREBALL", true), nullptr);
    // Looking up the shared number must find nothing, or an inline projectile could be taken for a
    // numbered thing of the map.
    EXPECT_EQ(mapobject_definitions.FindByNumber(kAttackThingNumber), nullptr);
    ASSERT_FALSE(mapobject_definitions.attack_things_.empty());
    EXPECT_EQ(mapobject_definitions.attack_things_.back(), thing);
    // While an inline thing is being read this points at it. Left set, it could lead a later
    // entry's states to the wrong thing.
    EXPECT_EQ(ddf_current_mobj, nullptr);
}

TEST_F(AttackTest, AttackClassesAtFinish)
{
    struct Case
    {
        const char *entry;
        uint32_t attack_class;
    };
    // The first five rows get a class from the attack style. The last two name it, which overrides
    // the style: a letter stands for one bit counted from A, so D is 1 << 3 = 8, and a number such
    // as 0x30 is taken as the bits themselves.
    const Case cases[] = {
        {"[A] ATTACKTYPE = CLOSECOMBAT;", kAttackClassClose},
        {"[A] ATTACKTYPE = SKULLFLY;", kAttackClassClose},
        {"[A] ATTACKTYPE = SHOT;", kAttackClassBullet},
        {"[A] ATTACKTYPE = SPRAY;", kAttackClassBullet},
        {"[A] ATTACKTYPE = SPAWNER; SPEED = 1;", kAttackClassMissile},
        {"[A] ATTACKTYPE = CLOSECOMBAT; ATTACK_CLASS = D;", 1u << 3},
        {"[A] ATTACKTYPE = SHOT; ATTACK_CLASS = 0x30;", 0x30},
    };
    for (const Case &c : cases)
    {
        // Each row defines A anew, and a redefinition starts from defaults, so no class carries
        // over from the row before.
        DDFReadAttacks(std::string("<ATTACKS>") + c.entry);
        EXPECT_EQ(Attack("A")->attack_class_, c.attack_class) << c.entry;
    }

    // A psychic attack always gets a tiny inline thing.
    DDFReadAttacks("<ATTACKS>[MIND] ATTACKTYPE = PSYCHIC;");
    const AttackDefinition *mind = Attack("MIND");
    // No thing command was given, yet the thing exists with radius 1.
    ASSERT_NE(mind->atk_mobj_, nullptr);
    EXPECT_EQ(mind->atk_mobj_->name_, "atk:MIND");
    EXPECT_FLOAT_EQ(mind->atk_mobj_->radius_, 1);
    EXPECT_EQ(mind->attack_class_, kAttackClassMissile);
}

TEST_F(AttackTest, DamageRangesMultipliersAndBerserk)
{
    DDFReadAttacks(
        "<ATTACKS>"
        "[RANGED] ATTACKTYPE = SHOT; DAMAGE_RANGE = 5; DAMAGE_MULTI = 3;"
        "[MULTI_ONLY] ATTACKTYPE = SHOT; DAMAGE.VAL = 4; DAMAGE_MULTI = 3;"
        "[PLAIN] ATTACKTYPE = SHOT; DAMAGE = 7;"
        "[RANGE_ONLY] ATTACKTYPE = SHOT; DAMAGE.MAX = 9; DAMAGE_RANGE = 2;"
        "[PLAYER_PUNCH] ATTACKTYPE = CLOSECOMBAT;"
        "[PLAYERPUNCH2] ATTACKTYPE = CLOSECOMBAT;");
    EXPECT_FLOAT_EQ(Attack("RANGED")->damage_.value_, 5);
    // DAMAGE_MULTI works on DAMAGE_RANGE: 5 * 3 = 15.
    EXPECT_FLOAT_EQ(Attack("RANGED")->damage_.max_, 15);
    EXPECT_FLOAT_EQ(Attack("MULTI_ONLY")->damage_.value_, 4);
    // With no DAMAGE_RANGE the multiplier has no effect, and the maximum keeps its unset value of
    // -1 instead of becoming 12.
    EXPECT_FLOAT_EQ(Attack("MULTI_ONLY")->damage_.max_, -1);
    EXPECT_FLOAT_EQ(Attack("PLAIN")->damage_.value_, 7);
    // DAMAGE_RANGE replaces the base value only; without a multiplier the maximum of 9 given
    // earlier is kept.
    EXPECT_FLOAT_EQ(Attack("RANGE_ONLY")->damage_.value_, 2);
    EXPECT_FLOAT_EQ(Attack("RANGE_ONLY")->damage_.max_, 9);
    // The default of 10 depends on the exact name PLAYER_PUNCH; PLAYERPUNCH2 stays at 1. A
    // BERSERK_MULTIPLY in the entry wins over it, as the next read shows.
    EXPECT_FLOAT_EQ(Attack("PLAYER_PUNCH")->berserk_multiply_, 10);
    EXPECT_FLOAT_EQ(Attack("PLAYERPUNCH2")->berserk_multiply_, 1);

    DDFReadAttacks("<ATTACKS>[PLAYER_PUNCH] ATTACKTYPE = CLOSECOMBAT; BERSERK_MULTIPLY = 2;");
    EXPECT_FLOAT_EQ(Attack("PLAYER_PUNCH")->berserk_multiply_, 2);

    // The inline thing took its projectile damage before DAMAGE_RANGE applied.
    DDFReadAttacks(
        "<ATTACKS>[BALL] ATTACKTYPE = PROJECTILE; DAMAGE.VAL = 1; DAMAGE_RANGE = 8; SPEED = 5;");
    EXPECT_FLOAT_EQ(Attack("BALL")->damage_.value_, 8);
    EXPECT_FLOAT_EQ(Attack("BALL")->atk_mobj_->proj_damage_.value_, 1);

    ConsoleCapture console;
    DDFReadAttacks("<ATTACKS>[NEG] ATTACKTYPE = SHOT; DAMAGE.VAL = -2;");
    EXPECT_THAT(console.Text(), HasSubstr("Bad DAMAGE.VAL value -2.000000 in DDF."));
}

TEST_F(AttackTest, PainStateTargets)
{
    struct Case
    {
        const char *text;
        const char *label;
        int32_t offset;
    };
    // The number after the colon counts from 1 and is stored from 0, so PAIN:3 gives offset 2.
    // PAIN:0 is held at offset 0 and does not go negative, the same as having no number.
    const Case cases[] = {
        {"PAIN:3", "PAIN", 2},
        {"PAIN:1", "PAIN", 0},
        {"PAIN:0", "PAIN", 0},
        {"PAIN", "PAIN", 0},
    };
    for (const Case &c : cases)
    {
        DDFReadAttacks(std::string("<ATTACKS>[HIT] ATTACKTYPE = SHOT; DAMAGE.PAIN_STATE = ") +
                       c.text + "; DAMAGE.DEATH_STATE = " + c.text + ";");
        EXPECT_EQ(Attack("HIT")->damage_.pain_state_.label_, c.label) << c.text;
        EXPECT_EQ(Attack("HIT")->damage_.pain_state_.offset_, c.offset) << c.text;
        EXPECT_EQ(Attack("HIT")->damage_.death_state_.offset_, c.offset) << c.text;
    }
    // A number with no label in front of it cannot be resolved to any state and ends the program.
    EXPECT_EXIT(DDFReadAttacks("<ATTACKS>[HIT] DAMAGE.OVERKILL_STATE = :3;"),
                ::testing::ExitedWithCode(1), HasSubstr("Bad State `:3'."));
}

// Specials are applied in the order written, and a later one can clear an earlier one:
// REMOVE_FAILED_SPAWN takes back KILL_FAILED_SPAWN, and NO_PLAYER_ATTACK takes back PLAYER_ATTACK.
// NOAMMO leaves no flag, so three remain.
TEST_F(AttackTest, StylesAndSpecials)
{
    DDFReadAttacks(
        "<ATTACKS>[S] ATTACKTYPE = smart_projectile; ATTACK_SPECIAL = KILL_FAILED_SPAWN;"
        "ATTACK_SPECIAL = FACE_TARGET; ATTACK_SPECIAL = REMOVE_FAILED_SPAWN;"
        "ATTACK_SPECIAL = NO_TRIGGER_LINES; ATTACK_SPECIAL = NO_TARGET; ATTACK_SPECIAL = NOAMMO;"
        "ATTACK_SPECIAL = PLAYER_ATTACK; ATTACK_SPECIAL = NO_PLAYER_ATTACK;");
    EXPECT_EQ(Attack("S")->attack_style_, kAttackStyleSmartProjectile);
    EXPECT_EQ(Attack("S")->attack_specials_,
              kAttackFlagFaceTarget | kAttackFlagNoTriggerLines | kAttackFlagNoTarget);

    ConsoleCapture console;
    DDFReadAttacks("<ATTACKS>[T] ATTACKTYPE = LASERBEAM; ATTACK_SPECIAL = GLOWING;");
    // An unknown style falls back to a shot, and an unknown special only warns.
    EXPECT_EQ(Attack("T")->attack_style_, kAttackStyleShot);
    EXPECT_THAT(console.Text(), HasSubstr("DDFAtkGetType: No such attack type 'LASERBEAM'"));
    EXPECT_THAT(console.Text(), HasSubstr("DDFAtkGetSpecials: Unknown Attack Special: GLOWING"));
}

TEST_F(AttackTest, TemplatesRedefinitionAndExtension)
{
    DDFReadSounds("<SOUNDS>[FIRSHT] LUMP_NAME = DSFIRSHT;");
    DDFReadAttacks(
        "<ATTACKS>[BASE] ATTACKTYPE = PROJECTILE; ENGAGED_SOUND = FIRSHT; SPEED = 12;"
        "DAMAGE.VAL = 5;"
        "[COPY] TEMPLATE = BASE; RADIUS = 3;"
        "[SHOTS] ATTACKTYPE = SHOT; SHOTCOUNT = 7;");
    const AttackDefinition *base = Attack("BASE");
    const AttackDefinition *copy = Attack("COPY");
    EXPECT_EQ(copy->name_, "COPY");
    EXPECT_EQ(copy->attack_style_, kAttackStyleProjectile);
    EXPECT_EQ(copy->sound_, base->sound_);
    ASSERT_NE(copy->atk_mobj_, nullptr);
    // A template's inline thing is copied, not shared. The copy keeps speed 12 from BASE and takes
    // radius 3 without changing the thing of BASE, and it is renamed after its new owner.
    EXPECT_NE(copy->atk_mobj_, base->atk_mobj_);
    EXPECT_EQ(copy->atk_mobj_->name_, "atk:COPY");
    EXPECT_FLOAT_EQ(copy->atk_mobj_->speed_, 12);
    EXPECT_FLOAT_EQ(copy->atk_mobj_->radius_, 3);
    EXPECT_FLOAT_EQ(base->atk_mobj_->radius_, 0);

    // Redefined: same record and place, defaults again. Extended: values kept.
    AttackDefinition *shots = Attack("SHOTS");
    // SHOTS was the third entry, so it must stay at index 2. Its count falls back from 7 to 0
    // because the new text does not give one.
    DDFReadAttacks("<ATTACKS>[SHOTS] ATTACKTYPE = SPRAY;");
    EXPECT_EQ(Attack("SHOTS"), shots);
    EXPECT_EQ(ddf_attacks.At(2), shots);
    EXPECT_EQ(shots->count_, 0);
    DDFReadAttacks("<ATTACKS>[++SHOTS] SHOTCOUNT = 2;");
    EXPECT_EQ(shots->attack_style_, kAttackStyleSpray);
    EXPECT_EQ(shots->count_, 2);
    // Extending an attack with an inline thing adds states to that same thing.
    DDFReadAttacks("<ATTACKS>[++BASE] STATES(DEATH) = BAL1:C:4:BRIGHT:NOTHING;");
    EXPECT_NE(base->atk_mobj_->death_state_, 0);
    // Redefining and extending added no records: BASE, COPY and SHOTS are still the only ones.
    EXPECT_EQ(ddf_attacks.Count(), 3);

    ConsoleCapture console;
    // Attacks keep their records even when the text asks for a clear, since things and states hold
    // pointers to them. The entry without a name is stored under a placeholder so that its fields
    // have somewhere to go.
    DDFReadAttacks("<ATTACKS>\n#CLEARALL\n[] ATTACKTYPE = SHOT;");
    EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in attacks.ddf"));
    EXPECT_THAT(console.Text(), HasSubstr("New attack entry is missing a name!"));
    EXPECT_NE(ddf_attacks.FindByName("ATTACK_WITH_NO_NAME"), nullptr);
    console.Clear();
    DDFReadAttacks("<ATTACKS>[X] WOBBLE = 1;");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown thing/attack command: WOBBLE"));
    // An empty or null name must find nothing and give no crash, whatever entries exist.
    EXPECT_EQ(ddf_attacks.FindByName(""), nullptr);
    EXPECT_EQ(ddf_attacks.FindByName(nullptr), nullptr);

    EXPECT_EXIT(DDFReadAttacks("<ATTACKS>[X] TEMPLATE = NOPE;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown attack template: 'NOPE'"));
    // SHOTS already exists, yet an entry cannot be its own template: it has been reset by then,
    // and there would be nothing left to copy.
    EXPECT_EXIT(DDFReadAttacks("<ATTACKS>[SHOTS] TEMPLATE = SHOTS;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown attack template: 'SHOTS'"));
    EXPECT_EXIT(DDFReadAttacks("<ATTACKS>[++NOPE] SHOTCOUNT = 1;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown attack to extend: NOPE"));
}

// Bad values in the inline thing part are checked like those of an ordinary thing. Damage, radius
// and light problems only warn, while a MODEL_SKIN outside 0 to 9 is fatal.
TEST_F(AttackTest, InlineThingChecks)
{
    ConsoleCapture console;
    DDFReadAttacks(
        "<ATTACKS>[BOOM] ATTACKTYPE = PROJECTILE; EXPLODE_DAMAGE.VAL = -1;"
        "EXPLODE_RADIUS = -4; DLIGHT.RADIUS = 600;");
    EXPECT_THAT(console.Text(), HasSubstr("Bad EXPLODE_DAMAGE.VAL value -1.000000 in DDF."));
    EXPECT_THAT(console.Text(), HasSubstr("Bad EXPLODE_RADIUS value -4.000000 in DDF."));
    EXPECT_THAT(console.Text(), HasSubstr("DLIGHT RADIUS value 600.0 too large (over 512)."));
    EXPECT_EXIT(DDFReadAttacks("<ATTACKS>[SKIN] ATTACKTYPE = PROJECTILE; MODEL_SKIN = 10;"),
                ::testing::ExitedWithCode(1),
                HasSubstr("Bad MODEL_SKIN value 10 in DDF (must be 0-9)."));
}

TEST_F(AttackTest, DualAttacks)
{
    DDFReadAttacks(
        "<ATTACKS>[ONE] ATTACKTYPE = SHOT; [TWO] ATTACKTYPE = CLOSECOMBAT;"
        "[BOTH] ATTACKTYPE = DUALATTACK; DUALATTACK1 = ONE; DUALATTACK2 = TWO;");
    EXPECT_EQ(Attack("BOTH")->dual_attack1_, Attack("ONE"));
    EXPECT_EQ(Attack("BOTH")->dual_attack2_, Attack("TWO"));
    // ONE is a bullet attack and TWO a close one; the pair counts as a bullet attack.
    EXPECT_EQ(Attack("BOTH")->attack_class_, kAttackClassBullet);

    // Attack names resolve while the field is read: a later attack is not there yet.
    EXPECT_EXIT(
        {
            ConsoleCapture console;
            DDFReadAttacks(
                "<ATTACKS>[EARLY] ATTACKTYPE = DUALATTACK; DUALATTACK1 = ONE;"
                "DUALATTACK2 = LATER; [LATER] ATTACKTYPE = SHOT;");
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("DUALATTACK EARLY missing one or both dual attack definitions!"));
    {
        ConsoleCapture console;
        // Starts as a real attack so that the null afterwards proves the failed lookup overwrote
        // it.
        const AttackDefinition *member = Attack("ONE");
        DDFMainGetAttack("LATER", &member);
        EXPECT_EQ(member, nullptr);
        EXPECT_THAT(console.Text(), HasSubstr("Unknown Attack: LATER"));
    }
    // The entry is already in the list while its own fields are read, so SELF is found. That is
    // why it needs a check apart from the one for missing members.
    EXPECT_EXIT(DDFReadAttacks("<ATTACKS>[SELF] ATTACKTYPE = DUALATTACK; DUALATTACK1 = SELF;"
                               "DUALATTACK2 = ONE;"),
                ::testing::ExitedWithCode(1), HasSubstr("DUALATTACK SELF is referencing itself!"));
}

// Targets for the link test. SKULL has two chase states so that CHASE:2 has something to point to,
// and PLASMA has a radius and a damage range to be passed on.
const char kLinkThings[] =
    "<THINGS>"
    "[PUFF] STATES(SPAWN) = PUFF:A:4:NORMAL:NOTHING;"
    "[BLOOD] STATES(SPAWN) = BLUD:A:8:NORMAL:NOTHING;"
    "[SKULL:3006] RADIUS = 16; STATES(SPAWN) = SKUL:A:10:NORMAL:NOTHING;"
    "STATES(CHASE) = SKUL:A:6:NORMAL:NOTHING, SKUL:B:6:NORMAL:NOTHING;"
    "[PLASMA] RADIUS = 13; PROJECTILE_DAMAGE.VAL = 5; PROJECTILE_DAMAGE.MAX = 40;"
    "STATES(SPAWN) = PLSS:A:6:BRIGHT:NOTHING;"
    "[RESPAWN_FLASH] STATES(SPAWN) = TFOG:A:6:BRIGHT:NOTHING;";

TEST_F(AttackTest, LinkPassResolvesThingNames)
{
    // Read before any thing exists, so PUFF, BLOOD and SKULL can only be remembered by name here.
    DDFReadAttacks(
        "<ATTACKS>[GUN] ATTACKTYPE = SHOT; PUFF = PUFF; BLOOD = BLOOD;"
        "[SPIT] ATTACKTYPE = SPAWNER; SPAWNED_OBJECT = SKULL; SPAWN_OBJECT_STATE = CHASE:2;"
        "[SPIT2] ATTACKTYPE = SPAWNER; SPAWNED_OBJECT = SKULL; SPAWN_OBJECT_STATE = MISSING;");
    DDFReadThings(kLinkThings);
    DDFReadThings(
        "<THINGS>[GUNNER] STATES(MISSILE) = POSS:E:10:NORMAL:DEH_MONSTER_PROJECTILE(PLASMA);");
    // The link pass looks the names up, so it must follow both thing reads.
    DDFAtkCleanUp();

    const MapObjectDefinition *skull = mapobject_definitions.FindByName("SKULL");
    EXPECT_EQ(Attack("GUN")->puff_, mapobject_definitions.FindByName("PUFF"));
    EXPECT_EQ(Attack("GUN")->blood_, mapobject_definitions.FindByName("BLOOD"));
    EXPECT_EQ(Attack("GUN")->spawned_obj_, nullptr);
    EXPECT_EQ(Attack("SPIT")->spawned_obj_, skull);
    // CHASE:2 is the second chase state, one past the first. For SPIT2 the label MISSING does not
    // exist on the skull, and its spawn state is used instead.
    EXPECT_EQ(Attack("SPIT")->spawn_object_state_, skull->chase_state_ + 1);
    EXPECT_EQ(Attack("SPIT2")->spawn_object_state_, skull->spawn_state_);

    // A DEH projectile naming a thing of things.ddf takes its damage and gets a light.
    const AttackDefinition *plasma = Attack("PLASMA");
    // The attack made by the state action and the thing it fires have the same name but live in
    // separate lists.
    MapObjectDefinition *thing = mapobject_definitions.FindByName("PLASMA");
    EXPECT_EQ(plasma->atk_mobj_, thing);
    EXPECT_FLOAT_EQ(plasma->damage_.value_, 5);
    EXPECT_FLOAT_EQ(plasma->damage_.max_, 40);
    EXPECT_EQ(thing->dlight_.type_, kDynamicLightTypeModulate);
    // The light's radius is four times the thing's: 13 * 4 = 52.
    EXPECT_FLOAT_EQ(thing->dlight_.radius_, 52);
    EXPECT_EQ(thing->dlight_.autocolour_reference_, ddf_states[thing->idle_state_].sprite);
    // The pass sets the entry name for its error messages and must clear it, or later messages
    // would name the wrong entry.
    EXPECT_EQ(ddf_entry_name, "");

    DDFReadAttacks("<ATTACKS>[BAD] ATTACKTYPE = SHOT; PUFF = NO_SUCH_PUFF;");
    // Reading BAD succeeds; the missing puff is noticed only when the names are linked.
    EXPECT_EXIT(DDFAtkCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown thing type: NO_SUCH_PUFF"));
}

TEST_F(AttackTest, DehMonsterBulletIsSharedBetweenStates)
{
    // Both states give the same argument text. That text becomes the attack's name, so the second
    // state finds the attack made for the first and no duplicate is created.
    DDFReadThings(
        "<THINGS>[ZOMBIE:3004] STATES(MISSILE) ="
        "POSS:E:10:NORMAL:DEH_MONSTER_BULLET(2048,0,3,5,3),"
        "POSS:F:8:NORMAL:DEH_MONSTER_BULLET(2048,0,3,5,3);");
    const MapObjectDefinition *zombie = mapobject_definitions.FindByName("ZOMBIE");
    const AttackDefinition *first = StateAttack(zombie->missile_state_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(StateAttack(zombie->missile_state_ + 1), first);
    EXPECT_EQ(first->name_, "2048,0,3,5,3");
    EXPECT_EQ(first->attack_style_, kAttackStyleShot);
    EXPECT_EQ(first->attack_class_, kAttackClassBullet);
    EXPECT_EQ(first->attack_specials_, kAttackFlagFaceTarget);
    // The spread is in 65536ths of a degree: 2048 / 65536 = 0.03125, and 0.03125 * 11930465 is
    // 372827 after the fraction is cut off.
    EXPECT_EQ(first->accuracy_angle_, 372827u);
    EXPECT_FLOAT_EQ(first->accuracy_slope_, 0);
    EXPECT_EQ(first->count_, 3);
    EXPECT_FLOAT_EQ(first->damage_.value_, 5);
    // The last two arguments are the base damage and its multiplier: 5 * 3 = 15.
    EXPECT_FLOAT_EQ(first->damage_.max_, 15);
    EXPECT_FLOAT_EQ(first->range_, 2048);
    EXPECT_EQ(first->puff_ref_, "PUFF");

    // Defaults where parts are missing or 0.
    DDFReadThings("<THINGS>[Z2] STATES(MISSILE) = POSS:E:10:NORMAL:DEH_MONSTER_BULLET(0);");
    const AttackDefinition *plain =
        StateAttack(mapobject_definitions.FindByName("Z2")->missile_state_);
    // One bullet with damage from 3 to 15, the maximum being the default 3 times a default 5.
    EXPECT_EQ(plain->count_, 1);
    EXPECT_FLOAT_EQ(plain->damage_.value_, 3);
    EXPECT_FLOAT_EQ(plain->damage_.max_, 15);
}

TEST_F(AttackTest, DehMonsterProjectileResolvesAttackThings)
{
    DDFReadAttacks(
        "<ATTACKS>[FATSHOT] ATTACKTYPE = PROJECTILE; DAMAGE.VAL = 8; DAMAGE.MAX = 64;"
        "RADIUS = 6; STATES(SPAWN) = MANF:A:4:BRIGHT:NOTHING;");
    DDFReadThings(
        "<THINGS>[FATSO:67] STATES(MISSILE) ="
        "FATT:G:10:BRIGHT:DEH_MONSTER_PROJECTILE(deh_atk_FATSHOT,-65536,65536,131072,-196608);");
    const MapObjectDefinition *fatso = mapobject_definitions.FindByName("FATSO");
    // The state hands out a const pointer. The record itself is shared, so the link pass below
    // changes the same object and its results can be read through this pointer.
    AttackDefinition *attack = const_cast<AttackDefinition *>(StateAttack(fatso->missile_state_));
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->atk_mobj_ref_, "DEH_ATK_FATSHOT");
    EXPECT_EQ(attack->attack_style_, kAttackStyleProjectile);
    EXPECT_EQ(attack->attack_class_, kAttackClassMissile);
    EXPECT_EQ(attack->attack_specials_, 0x6022u);
    EXPECT_FLOAT_EQ(attack->range_, 2048);
    EXPECT_FLOAT_EQ(attack->height_, 32);
    // -65536 is -1 degree, which wraps to 359 before the multiplication.
    EXPECT_EQ(attack->angle_offset_, static_cast<BAMAngle>(359 * 11930465LL));
    // 65536 is one degree, and tan(1 degree) is about 0.017455.
    EXPECT_NEAR(attack->slope_offset_, 0.017455f, 1e-5);
    // The sideways offset changes sign: 131072 / 65536 = 2 becomes -2. The height offset does not,
    // so -196608 / 65536 stays -3.
    EXPECT_FLOAT_EQ(attack->x_offset_, -2);
    EXPECT_FLOAT_EQ(attack->z_offset_, -3);

    DDFAtkCleanUp();
    ASSERT_NE(attack->atk_mobj_, nullptr);
    // The deh_atk_ prefix sends the link pass to the inline thing of the attack named after it.
    // That thing is shared and not copied, so its name is still atk:FATSHOT.
    EXPECT_EQ(attack->atk_mobj_, Attack("FATSHOT")->atk_mobj_);
    EXPECT_EQ(attack->atk_mobj_->name_, "atk:FATSHOT");
    EXPECT_FLOAT_EQ(attack->damage_.value_, 8);
    EXPECT_FLOAT_EQ(attack->damage_.max_, 64);

    // The weapon form turns the slope over and attacks as the player.
    DDFReadWeapons(
        "<WEAPONS>[CANNON] STATES(ATTACK) ="
        "MISG:A:4:NORMAL:DEH_WEAPON_PROJECTILE(deh_atk_FATSHOT,0,65536);");
    const AttackDefinition *cannon =
        StateAttack(ddf_weapons.FindByName("CANNON")->attack_state_[0]);
    EXPECT_EQ(cannon->attack_specials_, 0x6042u);
    // The same 65536 gave a positive slope in the monster form.
    EXPECT_NEAR(cannon->slope_offset_, -0.017455f, 1e-5);
}

TEST_F(AttackTest, DehMeleeAttacks)
{
    // No link pass runs in this test: the number 54 is matched with DEH_SOUND_ID when the state is
    // read, so the sound must be defined first.
    DDFReadSounds("<SOUNDS>[CLAW] LUMP_NAME = DSCLAW; DEH_SOUND_ID = 54;");
    DDFReadThings(
        "<THINGS>[IMP:3001] STATES(MELEE) = TROO:E:8:NORMAL:DEH_MONSTER_MELEE(3,8,0,0),"
        "TROO:F:8:NORMAL:DEH_MONSTER_MELEE(3,8,54,131072);");
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP");
    const AttackDefinition *melee = StateAttack(imp->melee_state_);
    EXPECT_EQ(melee->attack_style_, kAttackStyleCloseCombat);
    EXPECT_EQ(melee->attack_class_, kAttackClassClose);
    EXPECT_EQ(melee->attack_specials_, kAttackFlagNeedSight | kAttackFlagFaceTarget);
    EXPECT_FLOAT_EQ(melee->damage_.value_, 3);
    // Damage runs from the first argument to its product with the second, 3 * 8 = 24.
    EXPECT_FLOAT_EQ(melee->damage_.max_, 24);
    // A range of 0 means the default of 64, and a sound of 0 means none.
    EXPECT_FLOAT_EQ(melee->range_, 64);
    EXPECT_EQ(melee->sound_, nullptr);
    const AttackDefinition *loud = StateAttack(imp->melee_state_ + 1);
    EXPECT_EQ(loud->sound_, ddf_sounds.FindSound("CLAW", true));
    // A given range is fixed point as well: 131072 / 65536 = 2.
    EXPECT_FLOAT_EQ(loud->range_, 2);

    DDFReadWeapons(
        "<WEAPONS>[FIST] STATES(ATTACK) = PUNG:B:4:NORMAL:DEH_WEAPON_MELEE(2,10,131072,54,0);"
        "[SAW] STATES(ATTACK) = SAWG:A:4:NORMAL:DEH_WEAPON_MELEE;");
    // The weapon form has the berserk factor as its third argument, before sound and range. 131072
    // / 65536 = 2 is that factor, and the final 0 gives the default range.
    const AttackDefinition *punch = StateAttack(ddf_weapons.FindByName("FIST")->attack_state_[0]);
    EXPECT_EQ(punch->attack_specials_, kAttackFlagPlayer);
    EXPECT_FLOAT_EQ(punch->damage_.value_, 2);
    EXPECT_FLOAT_EQ(punch->damage_.max_, 20);
    EXPECT_FLOAT_EQ(punch->berserk_multiply_, 2);
    EXPECT_EQ(punch->sound_, ddf_sounds.FindSound("CLAW", true));
    EXPECT_FLOAT_EQ(punch->range_, 64);
    // No argument text: no attack.
    EXPECT_EQ(StateAttack(ddf_weapons.FindByName("SAW")->attack_state_[0]), nullptr);

    DDFReadWeapons(
        "<WEAPONS>[RIFLE] STATES(ATTACK) = PISG:A:4:NORMAL:DEH_WEAPON_BULLET(0,-65536,2,0,0);");
    const AttackDefinition *rifle = StateAttack(ddf_weapons.FindByName("RIFLE")->attack_state_[0]);
    EXPECT_EQ(rifle->attack_specials_, kAttackFlagPlayer);
    // The vertical spread was given as -65536, minus one degree, but the stored slope is positive.
    EXPECT_NEAR(rifle->accuracy_slope_, 0.017455f, 1e-5);
    EXPECT_EQ(rifle->count_, 2);
    // Zeros for the damage arguments give 5 to 15 here, while the monster form above starts at 3.
    EXPECT_FLOAT_EQ(rifle->damage_.value_, 5);
    EXPECT_FLOAT_EQ(rifle->damage_.max_, 15);
}
}  // namespace

namespace
{
// Things and weapons name attacks while they are read, in commands and in state actions.
TEST_F(AttackTest, ThingsAndStatesNameAttacks)
{
    // The attacks are read first because a thing's commands and state actions look them up at
    // once.
    DDFReadAttacks("<ATTACKS>[CLAW] ATTACKTYPE = CLOSECOMBAT; [GUN] ATTACKTYPE = SHOT;");
    ConsoleCapture console;
    DDFReadThings(
        "<THINGS>[IMP:3001] CLOSE_ATTACK = CLAW; RANGE_ATTACK = GUN; SPARE_ATTACK = NOPE;"
        "STATES(MISSILE) = TROO:E:8:NORMAL:RANGE_ATTACK(GUN), TROO:F:8:NORMAL:CLOSE_ATTACK(ZAP);");
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP");
    EXPECT_EQ(imp->close_attack_, Attack("CLAW"));
    EXPECT_EQ(imp->range_attack_, Attack("GUN"));
    // An unknown name in a command leaves the field null and reading continues, so the states
    // after it are still made.
    EXPECT_EQ(imp->spare_attack_, nullptr);
    EXPECT_THAT(console.Text(), HasSubstr("Unknown Attack: NOPE"));
    EXPECT_EQ(StateAttack(imp->missile_state_), Attack("GUN"));
    // In a state the unknown attack leaves the argument empty and has its own message, which tells
    // the two places apart.
    EXPECT_TRUE(ddf_states[imp->missile_state_ + 1].action_argument.IsEmpty());
    EXPECT_THAT(console.Text(), HasSubstr("Unknown Attack (States): ZAP"));
}
}  // namespace
