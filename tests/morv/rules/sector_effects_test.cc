// Sector effects on a player standing in fixture sectors of a grid level: damage floors with
// their delay, protections and reach, airless regions with choking and the gasp, water with
// the splash countdown and the sound flags, secrets and exit sectors.

#include "morv/rules/sector_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/sector_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/weapon_test_support.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
// One call through the damage seam. The definition's address is kept so that a test can tell which
// definition did the harm, not just how much.
struct Hit
{
    int tic;
    float amount;
    const DamageDefinition *damage;
};
// Shared by the whole file because RecordDamage is a free function with no fixture to write into;
// SetUp empties it before each test.
std::vector<Hit> hits;

// Stands in for the real damage rule: it takes no health off, so the player can stay in a harmful
// sector for as long as a test needs.
void RecordDamage(MapObject *, MapObject *, MapObject *, float amount, const DamageDefinition *damage,
                  bool)
{
    hits.push_back({level_time, amount, damage});
}

class SectorEffectsTest : public PlayerWeaponsFixture
{
protected:
    void SetUp() override
    {
        PlayerWeaponsFixture::SetUp();
        BindScreens();  // the HUD messages
        hits.clear();
        game_rules_seams.damage_map_object = RecordDamage;
        sector_ = &level_sectors[0];
        // The sector only points at the fixture's own type_, so a test can change type_ between
        // calls to Stand and the next tic sees the change.
        sector_->props.special = &type_;
        sector_->p = &sector_->props;
        player_->view_z_ = 41;
        type_.appear_ = 0xFFFF;
        submerged_sound_effects = vacuum_sound_effects = false;
    }
    // The globals and the sector hold pointers into the fixture or into a test's locals, such as
    // the level of the exit test. They are cleared before the base class tears down its part, so
    // none outlives its target.
    void TearDown() override
    {
        game_rules_seams.damage_map_object = nullptr;
        sector_->props.special = nullptr;
        current_map = nullptr;
        deathmatch = 0;
        PlayerWeaponsFixture::TearDown();
    }

    // Runs the effects for tics from the current level_time.
    void Stand(int tics, bool may_choke = true)
    {
        for (int tic = 0; tic < tics; tic++)
        {
            // The effects run before level_time rises, so the first call sees the level_time at
            // which Stand was entered, and a hit is recorded with the tic that caused it.
            ApplySectorSpecialsToPlayer(player_, sector_, may_choke);
            level_time++;
        }
    }

    SectorType type_;
    sector_t *sector_ = nullptr;
};

TEST_F(SectorEffectsTest, DamageFloorHurtsEveryDelayPlusOneTics)
{
    type_.damage_.value_ = 10;
    type_.damage_.delay_ = 31;
    // A delay of 31 gives a period of 32 tics. Tics 0 to 95 therefore hold hits at 0, 32 and 64,
    // and the next one, at 96, falls just outside.
    Stand(96);
    ASSERT_EQ(hits.size(), 3u);
    for (size_t index = 0; index < hits.size(); index++)
    {
        EXPECT_EQ(hits[index].tic, static_cast<int>(index) * 32);
        EXPECT_EQ(hits[index].amount, 10);
        EXPECT_EQ(hits[index].damage, &type_.damage_);
    }
}

TEST_F(SectorEffectsTest, ProtectionsAndReachOfADamageFloor)
{
    struct Case
    {
        const char *label;
        bool acid_suit, bypass_all, whole_region;
        float above_floor;
        bool hurts;
    };
    const Case cases[] = {
        {"plain", false, false, false, 0, true},
        {"acid suit", true, false, false, 0, false},
        {"acid suit with BYPASS_ALL", true, true, false, 0, true},
        {"2 units up", false, false, false, 2, true},
        {"more than 2 units up", false, false, false, 2.5f, false},
        {"up, WHOLE_REGION", false, false, true, 20, true},
    };
    type_.damage_.value_ = 5;
    // With no delay the period is one tic, so every tic is due and a single Stand(1) decides each
    // case, whatever level_time the earlier cases left.
    type_.damage_.delay_ = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        hits.clear();
        // Power, flags and height are all written anew for each case, since the player and the
        // type carry over from the one before.
        player_->powers_[kPowerTypeAcidSuit] = c.acid_suit ? 100 : 0;
        type_.damage_.bypass_all_ = c.bypass_all;
        type_.special_flags_ = c.whole_region ? kSectorSpecialWholeRegion : 0;
        body_->z = sector_->f_h + c.above_floor;
        Stand(1);
        EXPECT_EQ(hits.size(), c.hurts ? 1u : 0u);
    }
}

TEST_F(SectorEffectsTest, AirRunsOutThenChokesAndLeavingGaspsAndRefills)
{
    type_.special_flags_ = kSectorSpecialAirless;
    const MapObjectDefinition *const hero = body_->info_;
    const DamageDefinition &choke = hero->choke_damage_;
    player_->air_in_lungs_ = 3;
    // Each tic uses one unit of air, so three tics bring 3 down to 0. The tic that empties the
    // lungs does no damage yet.
    Stand(3);
    EXPECT_EQ(player_->air_in_lungs_, 0);
    EXPECT_TRUE(player_->underwater_);
    EXPECT_TRUE(player_->airless_);
    EXPECT_TRUE(hits.empty());
    const int period = choke.delay_ + 1;
    // Choking falls on multiples of the period in level_time, not on tics counted from the moment
    // the air ran out. Any run of three whole periods holds three such multiples, wherever it
    // starts.
    Stand(period * 3);
    EXPECT_GE(hits.size(), 3u);
    for (const Hit &hit : hits)
    {
        EXPECT_EQ(hit.tic % period, 0);
        EXPECT_EQ(hit.damage, &choke);
    }

    // Not allowed to choke: the air stays.
    const int air = player_->air_in_lungs_;
    Stand(1, false);
    EXPECT_EQ(player_->air_in_lungs_, air);

    type_.special_flags_ = 0;
    Stand(1);
    EXPECT_FALSE(player_->underwater_);
    EXPECT_EQ(player_->air_in_lungs_, hero->lung_capacity_);
}

TEST_F(SectorEffectsTest, ScubaKeepsTheAir)
{
    type_.special_flags_ = kSectorSpecialAirless;
    player_->powers_[8] = 100;  // POWERUP_SCUBA
    player_->air_in_lungs_ = 5;
    Stand(10);
    EXPECT_EQ(player_->air_in_lungs_, 5);
    // airless_ tells what the region is like, while underwater_ also depends on the player lacking
    // scuba, so the two differ here.
    EXPECT_TRUE(player_->airless_);
    EXPECT_FALSE(player_->underwater_);
}

TEST_F(SectorEffectsTest, WaterSetsTheFlagsAndTheSplashCountdown)
{
    type_.special_flags_ = kSectorSpecialSwim | kSectorSpecialSubmergedSFX | kSectorSpecialVacuumSFX;
    Stand(1);
    EXPECT_TRUE(player_->swimming_);
    EXPECT_TRUE(player_->wet_feet_);
    EXPECT_TRUE(submerged_sound_effects);
    EXPECT_TRUE(vacuum_sound_effects);
    EXPECT_EQ(player_->splash_wait_, 0);

    type_.special_flags_ = 0;
    Stand(1);
    EXPECT_FALSE(player_->swimming_);
    // The first tic out of the water sets the countdown to its full value; in the water it stood
    // at 0.
    EXPECT_EQ(player_->splash_wait_, kSplashWaitTics);
}

TEST_F(SectorEffectsTest, SecretCountsOnceAndShowsItsMessageOutsideDeathmatch)
{
    type_.secret_ = true;
    important_message = ImportantMessage{};
    // The first tic sets secret_found, which keeps the other four from counting the sector again.
    Stand(5);
    EXPECT_EQ(player_->secret_count_, 1);
    EXPECT_TRUE(sector_->props.secret_found);
    EXPECT_EQ(important_message.text, "You found a secret!");

    // Makes the same sector count as new, so the total reaches 2 in deathmatch too; only the
    // message is held back.
    sector_->props.secret_found = false;
    important_message = ImportantMessage{};
    deathmatch = 1;
    Stand(1);
    EXPECT_EQ(player_->secret_count_, 2);
    EXPECT_TRUE(important_message.text.empty());
}

TEST_F(SectorEffectsTest, ExitSectorEndsTheLevelOnlyBelowElevenPercent)
{
    LevelDefinition level;
    level.SetDefaults();
    current_map = &level;
    type_.exit_ = kExitTypeNormal;
    exit_time = kExitTimeNever;
    player_->cheats_ = kPlayerCheatGodMode;
    // Exactly 11 percent does not end the level, though god mode is already taken away. With a
    // spawn health of 100, 11 stays and 10.5 leaves.
    player_->health_ = body_->spawnhealth * 0.11f;
    Stand(1);
    EXPECT_EQ(player_->cheats_ & kPlayerCheatGodMode, 0);
    EXPECT_EQ(exit_time, kExitTimeNever);
    EXPECT_EQ(sector_->props.special, &type_);

    player_->health_ = body_->spawnhealth * 0.11f - 0.5f;
    const int now = level_time;
    Stand(1);
    EXPECT_EQ(exit_time, now + 1);
    // The sector loses its special once the exit is set, so later tics cannot trigger it again.
    EXPECT_EQ(sector_->props.special, nullptr);
    exit_time = kExitTimeNever;
}
}  // namespace
