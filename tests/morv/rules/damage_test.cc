// Damage, death and obituaries on a room built in the test: what a hit really takes through
// immortality, immunity, skill, armour and the bots' handicap; the push of a killing blow;
// pain and retaliation; corpses, drops, gibs, gore off, dying players and voodoo dolls;
// frags; and the obituary lines.

#include "morv/rules/damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ddf/attack.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_test_support.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/combat_test_support.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"

namespace
{
// Tests here share hero_ and player_ from CombatTest. A player's health is held twice, in
// player_->health_ and hero_->health, so a test that starts a new case sets both together.
class DamageTest : public CombatTest
{
protected:
    // An inflictor whose current attack has this class.
    MapObject *Inflictor(uint32_t attack_class)
    {
        // Each inflictor points at the one attack_ member, so a later call also changes the class
        // of those made earlier. Call this right before the hit that needs the class.
        attack_.attack_class_ = attack_class;
        MapObject *mo = Spawn("IMP", 1500, 1500);
        mo->currentattack = &attack_;
        return mo;
    }

    // A member and not a local of Inflictor, because the spawned things keep a bare pointer to it
    // until the test is over.
    AttackDefinition attack_;
};

// ---- What a hit takes -------------------------------------------------------------

TEST_F(DamageTest, AnImmortalTargetLosesNothingIsNotFlashedButRollsForPainAndRetaliates)
{
    // A hit of 50 would leave a mortal imp 10 of its 60 health. With a pain chance of 1 the roll
    // cannot fail, so the just-hit flag must appear although nothing was lost.
    MapObject *imp = Spawn("IMP", 500, 500);
    MapObject *attacker = Spawn("ZOMBIEMAN", 700, 500);
    imp->hyperflags |= kHyperFlagImmortal;
    imp->painchance = 1.0f;
    DamageMapObject(imp, attacker, attacker, 50, nullptr, false);
    EXPECT_EQ(imp->health, 60);
    EXPECT_TRUE(imp->flags & kMapObjectFlagJustHit);
    EXPECT_EQ(imp->target, attacker);
    EXPECT_EQ(imp->threshold, 100);
    // The pain state was scheduled; the retaliation then sends the idle imp chasing.
    EXPECT_EQ(StateIndex(imp->next_state), imp->info_->chase_state_);

    // For a player the damage count stands for the flash, so it has to stay at 0 along with the
    // untouched health.
    hero_->hyperflags |= kHyperFlagImmortal;
    DamageMapObject(hero_, attacker, attacker, 50, nullptr, false);
    EXPECT_EQ(player_->health_, 100);
    EXPECT_EQ(player_->damage_count_, 0);
}

// The same missile hit of 10 is made twice and only the last argument, the weak spot, differs: the
// first leaves 60, the second 50.
TEST_F(DamageTest, AWeakSpotHitPassesImmunity)
{
    // The definition is changed before the spawn, so the imp has the immunity from its first tic.
    MapObjectDefinition &immune = *CopyThing("IMP");
    immune.immunity_ = kAttackClassMissile;
    MapObject *imp = SpawnMapObject(500, 500, kOnFloorZ, &immune, 0);
    MapObject *inflictor = Inflictor(kAttackClassMissile);
    DamageMapObject(imp, inflictor, inflictor, 10, nullptr, false);
    EXPECT_EQ(imp->health, 60);
    DamageMapObject(imp, inflictor, inflictor, 10, nullptr, true);
    EXPECT_EQ(imp->health, 50);
}

TEST_F(DamageTest, ResistanceMultipliesTheHit)
{
    // Only the class named in resistance_ is scaled: the missile takes 20 * 0.25 = 5 and leaves
    // 55, then the bullet takes its full 20 and leaves 35.
    MapObjectDefinition &resistant = *CopyThing("IMP");
    resistant.resistance_ = kAttackClassMissile;
    resistant.resist_multiply_ = 0.25f;
    MapObject *imp = SpawnMapObject(500, 500, kOnFloorZ, &resistant, 0);
    DamageMapObject(imp, Inflictor(kAttackClassMissile), nullptr, 20, nullptr, false);
    EXPECT_FLOAT_EQ(imp->health, 55);
    DamageMapObject(imp, Inflictor(kAttackClassBullet), nullptr, 20, nullptr, false);
    EXPECT_FLOAT_EQ(imp->health, 35);
}

// The record is left at its defaults, so it must not change the result: 20 is halved to 10 on both
// rounds.
TEST_F(DamageTest, SkillZeroHalvesAPlayersHitWithAndWithoutADamageRecord)
{
    game_skill = 0;
    DamageDefinition record;
    for (const DamageDefinition *damage : {static_cast<const DamageDefinition *>(nullptr),
                                           static_cast<const DamageDefinition *>(&record)})
    {
        // Both copies of the health go back to 100, otherwise the second round would start from 90
        // and end at 80.
        player_->health_ = hero_->health = 100;
        DamageMapObject(hero_, nullptr, nullptr, 20, damage, false);
        EXPECT_FLOAT_EQ(player_->health_, 90) << (damage ? "with record" : "without");
        EXPECT_FLOAT_EQ(hero_->health, 90);
    }
}

TEST_F(DamageTest, GodModeAndInvulnerabilityProtectUnlessTheDamageBypassesAll)
{
    // The checks run on one falling health: god mode keeps 100, the bypassing record takes it to
    // 70, and every later hit must leave it at 70.
    player_->cheats_ |= kPlayerCheatGodMode;
    DamageMapObject(hero_, nullptr, nullptr, 30, nullptr, false);
    EXPECT_EQ(player_->health_, 100);
    DamageDefinition bypass;
    bypass.bypass_all_ = true;
    DamageMapObject(hero_, nullptr, nullptr, 30, &bypass, false);
    EXPECT_EQ(player_->health_, 70);
    // God mode is taken away first, so that invulnerability alone has to stop the next hit.
    player_->cheats_ = 0;
    player_->powers_[kPowerTypeInvulnerable] = 100;
    DamageMapObject(hero_, nullptr, nullptr, 30, nullptr, false);
    EXPECT_EQ(player_->health_, 70);
    // A damage that only affects other classes never hurts a player.
    player_->powers_[kPowerTypeInvulnerable] = 0;
    DamageDefinition monsters_only;
    monsters_only.only_affects_ = 1u << 12;
    DamageMapObject(hero_, nullptr, nullptr, 30, &monsters_only, false);
    EXPECT_EQ(player_->health_, 70);
}

// The count takes the whole part of the hit, so 7.9 gives 7, but a hit of 2 is raised to 3.
TEST_F(DamageTest, TheDamageCountGrowsByAtLeastThreeAndStopsAtOneHundred)
{
    struct Case
    {
        float hit;
        int count;
    };
    for (const Case &c : {Case{2, 3}, Case{7.9f, 7}, Case{40, 40}})
    {
        player_->damage_count_ = 0;
        // 1000 health keeps the player alive through all the hits, so no death can touch the
        // count.
        player_->health_ = hero_->health = 1000;
        DamageMapObject(hero_, nullptr, nullptr, c.hit, nullptr, false);
        EXPECT_EQ(player_->damage_count_, c.count) << c.hit;
    }
    // The count still stands at 40 from the last case, so the hits of 30 bring it to 70 and then
    // 100, where the remaining three must leave it.
    for (int i = 0; i < 5; i++)
        DamageMapObject(hero_, nullptr, nullptr, 30, nullptr, false);
    EXPECT_EQ(player_->damage_count_, 100);
    // None of these hits had a source, so there is nobody to name as the attacker.
    EXPECT_EQ(player_->attacker_, nullptr);
}

TEST_F(DamageTest, TheFlashTakesTheDamagesColourElseTheGamesDefault)
{
    // game and level live on this test's stack while current_map points at them, so the old map
    // must be put back before the test returns. The checks between are EXPECTs, which do not leave
    // early.
    GameDefinition game;
    game.default_damage_flash_ = 0x00FF00FF;
    LevelDefinition level;
    level.episode_ = &game;
    const LevelDefinition *saved_map = current_map;
    current_map = &level;
    DamageMapObject(hero_, nullptr, nullptr, 5, nullptr, false);
    EXPECT_EQ(player_->damage_colour_, 0x00FF00FFu);
    // With a record the flash colour comes from the record, although the game's default is still
    // set.
    DamageDefinition blue;
    blue.flash_colour_ = 0x0000FFFF;
    DamageMapObject(hero_, nullptr, nullptr, 5, &blue, false);
    EXPECT_EQ(player_->damage_colour_, 0x0000FFFFu);
    current_map = saved_map;
}

TEST_F(DamageTest, ArmourWearsDownFromTheHighestClass)
{
    // Half of the 30 would be 15, but the item has only 10 points left, so 10 is absorbed and 20
    // goes on. Class 3 takes 15 of that, which leaves it 35, and the last 5 reach the health.
    MapObjectDefinition red_armour;
    red_armour.armour_protection_ = 0.5f;
    red_armour.armour_deplete_ = 1.0f;
    // A red item holding 10 empties, and the remaining 20 meet the next class with armour
    // (class 3 without an item: three quarters of it absorbed).
    player_->armours_[4] = 10;
    player_->armour_types_[4] = &red_armour;
    player_->armours_[3] = 50;
    DamageMapObject(hero_, nullptr, nullptr, 30, nullptr, false);
    EXPECT_FLOAT_EQ(player_->armours_[4], 0);
    EXPECT_FLOAT_EQ(player_->armours_[3], 35);
    EXPECT_FLOAT_EQ(player_->health_, 95);
    EXPECT_EQ(player_->armour_types_[4], nullptr);  // emptied classes lose their item

    // 50 points of class 4 without an item absorb 27 of 30.
    player_->armours_[3] = 0;
    // Class 3 is emptied first, or it would absorb part of the 3 points that class 4 lets through.
    // The item of class 4 went with the first hit, so the built-in fraction applies: 30 * 0.9 =
    // 27.
    player_->armours_[4] = 50;
    player_->health_ = hero_->health = 100;
    DamageMapObject(hero_, nullptr, nullptr, 30, nullptr, false);
    EXPECT_FLOAT_EQ(player_->armours_[4], 23);
    EXPECT_FLOAT_EQ(player_->health_, 97);

    // The fractions of the lower classes, one class at a time.
    const float fractions[] = {0.33f, 0.5f, 0.66f, 0.75f};
    // The index into fractions is also the armour class. Class 0 absorbs 3.3 of 10 and leaves 93.3
    // health; class 3 absorbs 7.5 and leaves 97.5.
    for (int kind = 0; kind < 4; kind++)
    {
        // All classes are cleared each round, because armour left from the round before would
        // absorb a share as well.
        for (float &armour : player_->armours_)
            armour = 0;
        player_->armours_[kind] = 100;
        player_->health_ = hero_->health = 100;
        DamageMapObject(hero_, nullptr, nullptr, 10, nullptr, false);
        EXPECT_NEAR(player_->health_, 100 - 10 * (1 - fractions[kind]), 1e-4) << kind;
    }

    // Drowning damage ignores armour.
    DamageDefinition choke;
    // Class 3 still holds 92.5 points from the loop's last round, so a loss of the full 10 shows
    // that the armour was passed over and not merely absent.
    choke.ignores_armour_ = true;
    player_->health_ = hero_->health = 100;
    DamageMapObject(hero_, nullptr, nullptr, 10, &choke, false);
    EXPECT_FLOAT_EQ(player_->health_, 90);
}

// The armour would absorb everything of its own class. The missile goes straight through to 90
// health; the bullet leaves the health at 90 and costs the armour 10 instead.
TEST_F(DamageTest, ArmourOfAnotherClassDoesNotAbsorb)
{
    MapObjectDefinition bullet_armour;
    bullet_armour.armour_protection_ = 1.0f;
    bullet_armour.armour_class_ = kAttackClassBullet;
    player_->armours_[4] = 100;
    player_->armour_types_[4] = &bullet_armour;
    DamageMapObject(hero_, Inflictor(kAttackClassMissile), nullptr, 10, nullptr, false);
    EXPECT_FLOAT_EQ(player_->health_, 90);
    DamageMapObject(hero_, Inflictor(kAttackClassBullet), nullptr, 10, nullptr, false);
    EXPECT_FLOAT_EQ(player_->health_, 90);
    EXPECT_FLOAT_EQ(player_->armours_[4], 90);
}

// A hit of 10 becomes 19 minus the resistance: 19 at 0, 14 at 5 and 10 at 9. At 19 that would be
// nothing, and 0.1 is taken instead.
TEST_F(DamageTest, ABotsHitsOnAHumanFollowTheDeathmatchHandicap)
{
    // The handicap needs all three: a source whose player has the bot flag, a human target and
    // deathmatch.
    MapObject *bot = AddPlayer(1, 1200, 1000);
    players[1]->player_flags_ |= kPlayerFlagBot;
    deathmatch = 1;
    struct Case
    {
        int resistance;
        float taken;
    };
    for (const Case &c : {Case{0, 19}, Case{9, 10}, Case{19, 0.1f}, Case{5, 14}})
    {
        player_deathmatch_damage_resistance.SetInt(c.resistance);
        player_->health_ = hero_->health = 100;
        DamageMapObject(hero_, nullptr, bot, 10, nullptr, false);
        EXPECT_NEAR(100 - player_->health_, c.taken, 1e-4) << c.resistance;
    }
    // The variable is global, so it is reset for the tests that follow. Its default of 9 is the
    // value at which a bot's hit is left as it is.
    player_deathmatch_damage_resistance.ResetToDefault();
    EXPECT_EQ(player_deathmatch_damage_resistance.value_, 9);
    EXPECT_TRUE(player_deathmatch_damage_resistance.flags_ & kConsoleVariableFlagArchive);
}

// On an odd draw the push is reversed and four times as strong, 30 * -4 = -120; on an even one it
// is the plain 30.
TEST_F(DamageTest, AKillingBlowFromFarBelowThrowsTheTargetTowardTheAttackerOnOddDraws)
{
    MapObject *attacker = Spawn("ZOMBIEMAN", 700, 500);
    for (const bool odd : {true, false})
    {
        // The target stands at height 70 with the attacker well below it, and 30 damage is more
        // than a zombieman's health: both are needed for the reversed push.
        MapObject *target = Spawn("ZOMBIEMAN", 500, 500, 70);
        recorded_thrusts.clear();
        // The parity is set after the spawn and directly before the hit, so that no other draw can
        // use it up.
        SetNextRandomByteParity(odd);
        DamageMapObject(target, attacker, attacker, 30, nullptr, false);
        // The next lines index the first record, so the test stops here if none was made.
        ASSERT_EQ(recorded_thrusts.size(), 1u);
        EXPECT_EQ(recorded_thrusts[0].inflictor, attacker);
        EXPECT_FLOAT_EQ(recorded_thrusts[0].amount, odd ? -120 : 30);
    }
    // No inflictor, no push; a no-clip target is never pushed.
    recorded_thrusts.clear();
    // The loop left one record behind, hence the clearing above. This hit has a source but no
    // inflictor, and a push is only made from an inflictor.
    DamageMapObject(Spawn("IMP", 300, 300), nullptr, attacker, 5, nullptr, false);
    MapObject *ghost = Spawn("IMP", 300, 400);
    ghost->flags |= kMapObjectFlagNoClip;
    DamageMapObject(ghost, attacker, attacker, 5, nullptr, false);
    EXPECT_TRUE(recorded_thrusts.empty());
}

// ---- Pain and retaliation ---------------------------------------------------------

TEST_F(DamageTest, TheZombiemansPainChanceHoldsOverTenThousandHits)
{
    // The health is far beyond what 10,000 hits of 1 can take, so each hit is a pain roll and none
    // is a death.
    MapObject *zombie = Spawn("ZOMBIEMAN", 500, 500);
    zombie->health = 1e9f;
    const int hits = 10000;
    int pained = 0;
    for (int i = 0; i < hits; i++)
    {
        // The flag is the sign of a successful roll and stays set once given; without this line
        // every hit after the first success would count.
        zombie->flags &= ~kMapObjectFlagJustHit;
        DamageMapObject(zombie, nullptr, nullptr, 1, nullptr, false);
        if (zombie->flags & kMapObjectFlagJustHit)
            pained++;
    }
    const double p = zombie->info_->pain_chance_;
    EXPECT_NEAR(p, 0.78125, 1e-6);  // as things.ddf gives it
    // The standard error of a share p over n rolls is sqrt(p(1-p)/n), here about 0.0041, so the
    // measured share must lie within about 0.0124 of 0.78125.
    const double three_errors = 3 * std::sqrt(p * (1 - p) / hits);
    EXPECT_NEAR(static_cast<double>(pained) / hits, p, three_errors);
}

TEST_F(DamageTest, AChargingTargetStopsAndFeelsNoPain)
{
    // A pain chance of 1 would make pain certain for a target that is not charging, so the missing
    // just-hit flag shows that the charge suppressed it.
    MapObject *skull = Spawn("LOST_SOUL", 500, 500);
    skull->painchance = 1.0f;
    skull->flags |= kMapObjectFlagSkullFly;
    skull->mom[0] = 20;
    DamageMapObject(skull, nullptr, nullptr, 1, nullptr, false);
    EXPECT_FALSE(skull->flags & kMapObjectFlagSkullFly);
    EXPECT_EQ(skull->mom[0], 0);
    EXPECT_FALSE(skull->flags & kMapObjectFlagJustHit);
}

// Retaliation is refused by an ultra-loyal target on the source's side, by a source marked never
// targeted, and by a threshold above zero, which means that the target still holds to an earlier
// enemy.
TEST_F(DamageTest, RetaliationSparesLoyalFriendsAndNeverTargetedSources)
{
    struct Case
    {
        const char *name;
        uint32_t target_hyper;
        int target_side, source_side;
        uint32_t source_extended;
        int threshold;
        bool retaliates;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 0, true},
        {"ultra-loyal to its side", kHyperFlagUltraLoyal, 1, 1, 0, 0, false},
        {"ultra-loyal, other side", kHyperFlagUltraLoyal, 1, 2, 0, 0, true},
        {"never targeted", 0, 0, 0, kExtendedFlagNeverTargeted, 0, false},
        {"holding a grudge", 0, 0, 0, 0, 50, false},
    };
    for (const Case &c : cases)
    {
        // Each case gets a fresh pair, since a retaliation leaves a target and a threshold of 100
        // that would decide the next case.
        MapObject *target = Spawn("IMP", 500, 500);
        MapObject *source = Spawn("ZOMBIEMAN", 700, 500);
        target->hyperflags |= c.target_hyper;
        target->side = c.target_side;
        source->side = c.source_side;
        source->extendedflags |= c.source_extended;
        target->threshold = c.threshold;
        DamageMapObject(target, source, source, 1, nullptr, false);
        EXPECT_EQ(target->target == source, c.retaliates) << c.name;
        if (c.retaliates)
        {
            EXPECT_EQ(target->threshold, 100) << c.name;
            // The imp keeps its own pain chance here, so the roll may go either way and both the
            // chase and the pain state are accepted.
            EXPECT_EQ(StateIndex(target->next_state) == target->info_->chase_state_ ||
                          StateIndex(target->next_state) == target->info_->pain_state_,
                      true)
                << c.name;
        }
    }
    // Without a grudge the threshold does not hold it back.
    MapObject *target = Spawn("IMP", 500, 600);
    // The threshold of 50 is the one that refused retaliation in the last case above; the
    // no-grudge flag alone makes the difference.
    MapObject *source = Spawn("ZOMBIEMAN", 700, 600);
    target->threshold = 50;
    target->extendedflags |= kExtendedFlagNoGrudge;
    DamageMapObject(target, source, source, 1, nullptr, false);
    EXPECT_EQ(target->target, source);
}

// With the player flag on the attack, the imp turns on the console player whatever the source is,
// except when the source is the real body of a player, which is then blamed itself.
TEST_F(DamageTest, APlayersAttackIsBlamedOnTheConsolePlayerUnlessAPlayerFiredIt)
{
    // This player is a local that is not entered in players. Its body and its doll both point at
    // it, and only is_voodoo tells the two apart.
    Player other{};
    other.player_number_ = 1;
    MapObject *other_body = Spawn("OUR_HERO", 900, 900);
    other_body->player_ = &other;
    other.map_object_ = other_body;
    MapObject *doll = Spawn("OUR_HERO", 900, 1100);
    doll->player_ = &other;
    doll->is_voodoo = true;
    const struct
    {
        const char *name;
        MapObject *source;
        MapObject *blamed;
    } cases[] = {
        {"no source", nullptr, hero_},
        {"a monster", Spawn("ZOMBIEMAN", 1100, 1100), hero_},
        {"a voodoo doll", doll, hero_},
        {"another player's body", other_body, other_body},
        {"the console player's body", hero_, hero_},
    };
    for (const auto &c : cases)
    {
        MapObject *imp = Spawn("IMP", 500, 500);
        MapObject *missile = Inflictor(kAttackClassMissile);
        // Inflictor sets only the class, so the flag is added afterwards, before the hit reads it.
        attack_.attack_specials_ = kAttackFlagPlayer;
        DamageMapObject(imp, missile, c.source, 1, nullptr, false);
        EXPECT_EQ(imp->target, c.blamed) << c.name;
    }
    // The two things outlive this function but the player does not, so the links are cut before it
    // goes.
    other_body->player_ = nullptr;
    doll->player_ = nullptr;
}

TEST_F(DamageTest, AVampireHealsByTheDamageItDeals)
{
    // 10 is far below the imp's usual 60, which leaves room for both gains: 8 / 4 = 2 brings it to
    // 12, then 8 / 2 = 4 to 16.
    MapObject *vampire = Spawn("IMP", 700, 500);
    vampire->hyperflags |= kHyperFlagVampire;
    vampire->health = 10;
    DamageMapObject(Spawn("ZOMBIEMAN", 500, 500), vampire, vampire, 8, nullptr, false);
    EXPECT_FLOAT_EQ(vampire->health, 12);  // a quarter from a monster
    DamageMapObject(hero_, vampire, vampire, 8, nullptr, false);
    EXPECT_FLOAT_EQ(vampire->health, 16);  // a half from a player
}

// ---- Death ------------------------------------------------------------------------

TEST_F(DamageTest, ADeadMonsterBecomesACorpseInItsDeathStateAndDropsItsItem)
{
    // The float and touchy flags are added only so that the death can be seen to remove them.
    MapObject *zombie = Spawn("ZOMBIEMAN", 500, 500);
    zombie->flags |= kMapObjectFlagFloat | kMapObjectFlagTouchy;
    const float height = zombie->height;
    // The draw is read ahead and the index then wound back to 77, so that the kill draws the same
    // byte; its low two bits give a skip of 0 to 3 tics.
    SetGameRandomIndex(77);  // a killing blow draws only the death state's skip
    const int skip = GameRandomByte() & 3;
    SetGameRandomIndex(77);
    const int kills = player_->kill_count_;
    DamageMapObject(zombie, hero_, hero_, 25, nullptr, false);
    EXPECT_FLOAT_EQ(zombie->height, height / 4);
    EXPECT_TRUE(zombie->flags & kMapObjectFlagCorpse);
    EXPECT_TRUE(zombie->flags & kMapObjectFlagDropOff);
    EXPECT_FALSE(zombie->flags & (kMapObjectFlagShootable | kMapObjectFlagFloat |
                                  kMapObjectFlagSkullFly | kMapObjectFlagTouchy));
    EXPECT_EQ(StateIndex(zombie->next_state), zombie->info_->death_state_);
    EXPECT_EQ(zombie->tic_skip, skip);
    EXPECT_EQ(player_->kill_count_, kills + 1);
    // The dropped item is not returned by the kill, so the thing list is searched for it by its
    // definition.
    MapObject *clip = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (mo->info_ == ShippedThing("CLIP"))
            clip = mo;
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->flags & kMapObjectFlagDropped);
    EXPECT_EQ(clip->z, zombie->floorz);
}

// A zombieman has 20 health. A gib health of 0 means the negative of that, so 41 gibs it at -21
// and 25 does not at -5. With -5 given, 30 ends at -10 and gibs, 24 ends at -4 and does not.
TEST_F(DamageTest, AGibbedTargetPicksItsOverkillState)
{
    struct Case
    {
        float hit;
        float gib_health;
        bool gibbed;
    };
    for (const Case &c :
         {Case{25, 0, false}, Case{41, 0, true}, Case{30, -5, true}, Case{24, -5, false}})
    {
        MapObjectDefinition &zombie_kind = *CopyThing("ZOMBIEMAN");
        zombie_kind.gib_health_ = c.gib_health;
        MapObject *zombie = SpawnMapObject(500, 500, kOnFloorZ, &zombie_kind, 0);
        DamageMapObject(zombie, nullptr, nullptr, c.hit, nullptr, false);
        const int expected =
            c.gibbed ? zombie->info_->overkill_state_ : zombie->info_->death_state_;
        EXPECT_EQ(StateIndex(zombie->next_state), expected) << c.hit << " " << c.gib_health;
        // The corpse is removed so that the next case spawns its zombieman on an empty spot.
        DespawnMapObject(zombie);
    }
}

TEST_F(DamageTest, ADamageRecordsDeathStatesAndTheWeakDeath)
{
    // 100 damage leaves an imp at -40, short of the -60 that would gib it. Both overkill states
    // here therefore come from the record and from the weak spot, not from the size of the hit.
    MapObject *imp = Spawn("IMP", 500, 500);
    DamageDefinition record;
    record.death_state_.label_ = "OVERKILL";
    record.death_state_.offset_ = 2;
    DamageMapObject(imp, nullptr, nullptr, 100, &record, false);
    EXPECT_EQ(StateIndex(imp->next_state), imp->info_->overkill_state_ + 2);
    // A weak-spot kill without a WEAKDEATH state goes to the overkill state.
    MapObject *other = Spawn("IMP", 600, 500);
    DamageMapObject(other, nullptr, nullptr, 100, nullptr, true);
    EXPECT_EQ(StateIndex(other->next_state), other->info_->overkill_state_);
}

TEST_F(DamageTest, WithGoreOffAKillVanishesIntoATeleportFlash)
{
    gore_level.SetInt(2);
    // The imp is only marked for removal by its empty next state, so its position can still be
    // read below to compare with the flash.
    MapObject *imp = Spawn("IMP", 500, 500);
    DamageMapObject(imp, nullptr, nullptr, 100, nullptr, false);
    EXPECT_EQ(imp->next_state, nullptr);  // removed at its next think
    MapObject *flash = nullptr;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (mo->info_ == ShippedThing("TELEPORT_FLASH"))
            flash = mo;
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->x, imp->x);
    EXPECT_EQ(flash->y, imp->y);
    EXPECT_EQ(StateIndex(flash->next_state), flash->info_->chase_state_);
    // A barrel does not count as a kill: it dies as always.
    MapObject *barrel = Spawn("BARREL", 700, 700);
    // Gore is still off at this point, so the ordinary death state shows that the barrel is
    // exempt.
    DamageMapObject(barrel, nullptr, nullptr, 100, nullptr, false);
    EXPECT_EQ(StateIndex(barrel->next_state), barrel->info_->death_state_);
    gore_level.ResetToDefault();
}

TEST_F(DamageTest, ADyingPlayerLiesDownWithItsViewLowered)
{
    MapObject *imp = Spawn("IMP", 500, 500);
    DamageMapObject(hero_, imp, imp, 150, nullptr, false);
    EXPECT_EQ(player_->player_state_, kPlayerStateDead);
    EXPECT_FALSE(hero_->flags & kMapObjectFlagSolid);
    // The height is read after the kill, when the body has already been shortened, so the third is
    // taken from the corpse and not from the standing player.
    EXPECT_FLOAT_EQ(player_->standard_view_height_, std::min(hero_->height / 3, 6.0f));
    EXPECT_EQ(player_->actual_speed_, 0);
    // The hit of 150 goes past zero, but the player's own health stops there.
    EXPECT_EQ(player_->health_, 0);
    EXPECT_EQ(player_->attacker_, imp);
}

TEST_F(DamageTest, KillingAVoodooDollKillsTheRealPlayerOnceAndDetachesTheDoll)
{
    // The second body shares the player while player_->map_object_ stays hero_, which is what
    // makes it a doll.
    MapObject *doll = Spawn("OUR_HERO", 500, 500);
    doll->player_ = player_;
    const float height = hero_->height;
    KillMapObject(nullptr, doll, nullptr, false);
    EXPECT_EQ(doll->player_, nullptr);
    EXPECT_TRUE(hero_->flags & kMapObjectFlagCorpse);
    EXPECT_FLOAT_EQ(hero_->height, height / 4);
    EXPECT_EQ(player_->player_state_, kPlayerStateDead);
    const int frags = player_->frags_;
    // A second doll dies alone: the real body is already a corpse.
    MapObject *second = Spawn("OUR_HERO", 600, 500);
    second->player_ = player_;
    KillMapObject(nullptr, second, nullptr, false);
    // A second kill of the real body would shorten it again, to a sixteenth of its height, and
    // could change the frags.
    EXPECT_FLOAT_EQ(hero_->height, height / 4);
    EXPECT_EQ(player_->frags_, frags);
    EXPECT_EQ(second->player_, nullptr);
}

// A death without a source costs the victim a frag, a monster's kill changes nothing, and a
// player's kill gives the killer one or, on a shared side, takes one away. Side 0 is no team, so
// two players on it are opponents.
TEST_F(DamageTest, FragsCountByWhoKilledThePlayer)
{
    MapObject *other = AddPlayer(1, 1500, 1000);
    MapObject *monster = Spawn("IMP", 500, 500);
    struct Case
    {
        const char *name;
        MapObject *source;
        int shared_side;
        int victim_frags, killer_frags;
    };
    const Case cases[] = {
        {"a world death", nullptr, 0, -1, 0},
        {"a monster", monster, 0, 0, 0},
        {"an opponent", other, 0, 0, 1},
        {"a teammate", other, 1, 0, -1},
    };
    for (const Case &c : cases)
    {
        // Each case needs a living victim, and player_->map_object_ must point at it, or the kill
        // would treat it as a doll of hero_.
        MapObject *victim = Spawn("OUR_HERO", 1000, 1200);
        victim->player_ = player_;
        player_->map_object_ = victim;
        player_->frags_ = player_->total_frags_ = 0;
        players[1]->frags_ = players[1]->total_frags_ = 0;
        victim->side = c.shared_side;
        other->side = c.shared_side;
        KillMapObject(c.source, victim, nullptr, false);
        EXPECT_EQ(player_->frags_, c.victim_frags) << c.name;
        EXPECT_EQ(player_->total_frags_, c.victim_frags) << c.name;
        EXPECT_EQ(players[1]->frags_, c.killer_frags) << c.name;
        // The used body is detached, so that one thing at a time belongs to the player; after the
        // loop the player gets hero_ back.
        victim->player_ = nullptr;
    }
    player_->map_object_ = hero_;
}

TEST_F(DamageTest, AnInstantKillTakesEverything)
{
    MapObject *imp = Spawn("IMP", 500, 500);
    // No amount is passed: the health ends at a fixed -1000, the flash is at its limit of 100, and
    // the pain is recorded as the full spawn health.
    InstantKillMapObject(hero_, imp, nullptr);
    EXPECT_EQ(hero_->health, -1000);
    EXPECT_EQ(player_->damage_count_, 100);
    EXPECT_EQ(player_->damage_pain_, hero_->spawnhealth);
    EXPECT_EQ(player_->attacker_, imp);
    EXPECT_EQ(player_->player_state_, kPlayerStateDead);
    // Nothing for the dead.
    player_->damage_count_ = 0;
    // The count was set to 0 just before, so it would jump back to 100 if the call did anything to
    // a dead body.
    InstantKillMapObject(hero_, imp, nullptr);
    EXPECT_EQ(player_->damage_count_, 0);
}

// ---- Obituaries -------------------------------------------------------------------

TEST(ObituaryTextTest, TheSubstitutionTable)
{
    struct Case
    {
        const char *text;
        const char *result;
    };
    // A letter without a meaning vanishes together with its percent sign, and the case matters, so
    // %O is dropped where %o is replaced. The spaces around it stay. A percent sign at the end
    // vanishes too, but one before a digit is kept.
    const Case cases[] = {
        {"%o was killed.", "the player was killed."},
        {"%o met %k", "the player met a foe"},
        {"100%% sure", "100% sure"},
        {"trailing %", "trailing "},
        {"%O and %x gone", " and  gone"},
        {"%1 stays", "%1 stays"},
        {"%", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SubstituteObituary(c.text), c.result) << c.text;
}

// The console text and show_obituaries are global, so they are set for each test and put back
// after it.
class ObituaryTest : public DamageTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so that the level of the test exists as
        // long as this class works on it.
        DamageTest::SetUp();
        ClearConsoleForTest();
        saved_show_ = show_obituaries;
        show_obituaries = true;
    }
    void TearDown() override
    {
        show_obituaries = saved_show_;
        ClearConsoleForTest();
        DamageTest::TearDown();
    }

    bool saved_show_ = true;
};

TEST_F(ObituaryTest, TheDefaultLinesWithAndWithoutASource)
{
    // Any source at all selects the killed line, even the victim itself; without one the line says
    // that the player died.
    ShowObituary(hero_, hero_, nullptr);
    EXPECT_NE(ConsoleText().find("the player was killed."), std::string::npos);
    // The first line would otherwise stay in the text that the second check searches.
    ClearConsoleForTest();
    ShowObituary(hero_, nullptr, nullptr);
    EXPECT_NE(ConsoleText().find("the player died."), std::string::npos);
}

TEST_F(ObituaryTest, AMissingLanguageEntryIsReportedAndTheDefaultShown)
{
    DamageDefinition record;
    record.obituary_ = "NoSuchObituaryEntry";
    // The capture has to exist before the call, since the warning goes to the debug output while
    // the default line goes to the console.
    DebugCapture debug;
    ShowObituary(hero_, nullptr, &record);
    EXPECT_NE(debug.Text().find("Missing obituary entry in LDF: 'NoSuchObituaryEntry'\n"),
              std::string::npos);
    EXPECT_NE(ConsoleText().find("the player died."), std::string::npos);
}

TEST_F(ObituaryTest, OnlyTheDisplayPlayersDeathIsShownAndNeverWithObituariesOff)
{
    MapObject *other = AddPlayer(1, 1500, 1000);
    // Without a source the line would contain the word died, so its absence shows that nothing was
    // printed, for another player first and then for the display player with obituaries off.
    ShowObituary(other, nullptr, nullptr);
    EXPECT_EQ(ConsoleText().find("died"), std::string::npos);
    show_obituaries = false;
    ShowObituary(hero_, nullptr, nullptr);
    EXPECT_EQ(ConsoleText().find("died"), std::string::npos);
}

TEST_F(ObituaryTest, APlayerKilledByAMonsterGetsItsObituary)
{
    MapObject *imp = Spawn("IMP", 500, 500);
    // This goes through the damage call and not ShowObituary, so it checks that a fatal hit leads
    // to the line on its own.
    DamageMapObject(hero_, imp, imp, 500, nullptr, false);
    EXPECT_NE(ConsoleText().find("the player was killed."), std::string::npos);
}
}  // namespace
