// The game-rules seams: unbound they do nothing and give their neutral results; bound, the
// calls reach the routines with their arguments; and the list of seams still unbound.

#include "morv/world/game_rules_seams.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "morv/rules/level_start.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/player_think.h"
#include "morv/rules/pushers.h"
#include "morv/world/map_object.h"

namespace
{
std::vector<std::string> calls;

class GameRulesSeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy has to be taken before unbinding, or TearDown would restore an empty record.
        saved_ = game_rules_seams;
        UnbindAllGameRulesSeams();
        calls.clear();
    }
    void TearDown() override { game_rules_seams = saved_; }

    GameRulesSeams saved_{};
};

// Calls the seams with nothing bound. Those with a result must give -1 or false; the void ones are
// checked by returning normally and by the health and momentum fields staying at zero.
TEST_F(GameRulesSeamsTest, UnboundSeamsDoNothingAndGiveNeutralResults)
{
    MapObject a, b;
    line_t line{};
    sector_t sector{};
    DamageMapObject(&a, &b, &b, 10, nullptr, true);
    InstantKillMapObject(&a, &b, nullptr);
    ThrustMapObject(&a, &b, 5);
    PushMapObject(&a, &b, 8);
    EXPECT_EQ(MissileHitThing(&a, &b), -1);
    EXPECT_EQ(BulletHitThing(&a, &b, 10, nullptr, 1, 2, 3), -1);
    ChargeHitThing(&a, &b);
    PickUpItem(&a, &b);
    TriggerTouchyThing(&a, &b);
    EXPECT_FALSE(ActivateUsableThing(&a, &b, 0, 128));
    EXPECT_FALSE(ActivateLineByUsing(&a, &line, 0, 0, 128));
    ActivateLineByWalking(&line, 1, &a);
    ActivateLineByShooting(&line, 0, &a);
    EXPECT_FALSE(SectorFloorIsLowering(&sector));
    // The null player is fine here because no routine is bound to use it.
    PlayerJump(nullptr, 8, 70);
    PrepareLevelSpecials();
    StartLevelSpecials(7);
    // Nothing was touched.
    EXPECT_EQ(a.health, 0.0f);
    EXPECT_EQ(a.mom[0], 0.0f);
    EXPECT_EQ(b.health, 0.0f);
}

// Every seam, in the order of the record.
const std::vector<std::string> kAllSeams = {
    "DamageMapObject",
    "InstantKillMapObject",
    "ThrustMapObject",
    "PushMapObject",
    "MissileHitThing",
    "BulletHitThing",
    "ChargeHitThing",
    "PickUpItem",
    "TriggerTouchyThing",
    "ActivateUsableThing",
    "ActivateLineByUsing",
    "ActivateLineByWalking",
    "ActivateLineByShooting",
    "SectorFloorIsLowering",
    "PlayerJump",
    "PrepareLevelSpecials",
    "StartLevelSpecials",
};

// Binds two seams with empty lambdas, since the list depends only on whether a seam is bound, and
// expects the other 15 of the 17 names in unchanged order. Unbinding must then bring back the full
// list.
TEST_F(GameRulesSeamsTest, EverySeamIsListedUnboundUntilBound)
{
    EXPECT_EQ(ListUnboundGameRulesSeams(), kAllSeams);
    game_rules_seams.player_jump = [](Player *, float, int) {};
    game_rules_seams.start_level_specials = [](int) {};
    std::vector<std::string> rest = kAllSeams;
    // The index follows the order of kAllSeams, so it has to move when a seam is added or removed
    // before this one.
    rest.erase(rest.begin() + 14);  // PlayerJump
    rest.pop_back();                // StartLevelSpecials
    EXPECT_EQ(ListUnboundGameRulesSeams(), rest);
    UnbindAllGameRulesSeams();
    EXPECT_EQ(ListUnboundGameRulesSeams(), kAllSeams);
}

// The seams no game-rules code binds yet. Each issue that builds one binds it at start-up,
// runs that binding here and takes its name off this list; in the end the list is empty.
TEST(GameRulesSeamsProgramTest, SeamsStillUnbound)
{
    // This test does not use the fixture, so it saves and restores the record itself.
    const GameRulesSeams saved = game_rules_seams;
    UnbindAllGameRulesSeams();
    // Together these four calls bind the nine seams named below, which leaves eight of the 17,
    // from DamageMapObject to ActivateUsableThing.
    BindLineSpecialSeams();
    BindLevelSpecials();
    BindPlayerRoutines();
    BindPusherRoutines();
    std::vector<std::string> still_unbound = kAllSeams;
    // Each name must match an entry of kAllSeams exactly: for an unknown one std::find returns
    // end(), which erase must not be given.
    for (const char *bound :
         {"ActivateLineByUsing", "ActivateLineByWalking", "ActivateLineByShooting",
          "SectorFloorIsLowering", "PrepareLevelSpecials", "StartLevelSpecials",
          "ThrustMapObject", "PushMapObject", "PlayerJump"})
        still_unbound.erase(std::find(still_unbound.begin(), still_unbound.end(), bound));
    // EXPECT rather than ASSERT lets the test go on after a mismatch, so the record is still
    // restored.
    EXPECT_EQ(ListUnboundGameRulesSeams(), still_unbound);
    game_rules_seams = saved;
    BindPlayerThink(nullptr);
}

TEST_F(GameRulesSeamsTest, BoundSeamsReceiveTheirArgumentsAndGiveTheirResults)
{
    // Static, so that the captureless lambda below can compare against their addresses.
    static MapObject missile, thing;
    game_rules_seams.missile_hit_thing = [](MapObject *m, MapObject *t)
    {
        calls.push_back("missile");
        // 99 marks wrong or swapped arguments; it differs from both the expected 1 and the unbound
        // -1.
        return m == &missile && t == &thing ? 1 : 99;
    };
    game_rules_seams.bullet_hit_thing = [](MapObject *, MapObject *, float damage,
                                           const DamageDefinition *, float x, float y, float z)
    {
        calls.push_back("bullet");
        // Exact comparison is sound because these small whole numbers are represented exactly as
        // floats.
        return damage == 10 && x == 1 && y == 2 && z == 3 ? 0 : 99;
    };
    game_rules_seams.activate_usable_thing = [](MapObject *, MapObject *, float bottom, float top)
    {
        calls.push_back("use");
        return bottom == 0 && top == 128;
    };
    game_rules_seams.sector_floor_is_lowering = [](const sector_t *)
    {
        calls.push_back("lowering");
        return true;
    };
    game_rules_seams.start_level_specials = [](int tag)
    { calls.push_back("start " + std::to_string(tag)); };
    game_rules_seams.damage_map_object = [](MapObject *, MapObject *, MapObject *, float amount,
                                            const DamageDefinition *, bool weak_spot)
    {
        // The cast makes 25.0f log as "25"; std::to_string on the float would give "25.000000".
        calls.push_back("damage " + std::to_string(static_cast<int>(amount)) +
                        (weak_spot ? " weak" : ""));
    };
    sector_t sector{};
    EXPECT_EQ(MissileHitThing(&missile, &thing), 1);
    EXPECT_EQ(BulletHitThing(&missile, &thing, 10, nullptr, 1, 2, 3), 0);
    EXPECT_TRUE(ActivateUsableThing(&missile, &thing, 0, 128));
    EXPECT_TRUE(SectorFloorIsLowering(&sector));
    StartLevelSpecials(12);
    DamageMapObject(&thing, &missile, nullptr, 25, nullptr, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"missile", "bullet", "use", "lowering", "start 12",
                                               "damage 25 weak"}));
}
}  // namespace
