// A DeHackEd patch in a PWAD's DEHACKED lump changes the game on the headless level runner:
// the imp fireball of a patch that doubles its speed moves twice as far each tic as the
// served one, launched from the player on freedoom2's MAP01; patches of several PWADs stack,
// each changing what the ones loaded before it (freedoom2's own lump first) left: the former
// human's hit points and the length of its step are those of every patch's last change.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/attacks.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/monster_chase.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
class DehackedInPlayTest : public LevelSuiteTest
{
protected:
    // The distances an imp fireball launched north from the player's start covers in each of
    // the first three tics, with the PWADs loaded after freedoom2.
    static std::vector<float> FireballSteps(const std::vector<std::string> &pwads)
    {
        std::vector<float> steps;
        if (!StartLevelRunner("freedoom2.wad", cache_->Path(), false, pwads))
            return steps;
        LoadRunnerLevel("MAP01", 1, [](int, int, TicCommand *) {});
        MapObject *body = players[0]->map_object_;
        const AttackDefinition *fireball = ddf_attacks.FindByName("IMP_FIREBALL");
        if (body != nullptr && fireball != nullptr)
        {
            body->angle = kBAMAngle90;
            body->currentattack = fireball;
            MapObject *missile =
                LaunchProjectile(body, nullptr, fireball->atk_mobj_, body->x, body->y + 1000, body->z);
            for (int tic = 0; missile != nullptr && tic < 3; tic++)
            {
                const float x = missile->x, y = missile->y;
                RunRunnerTics(1);
                steps.push_back(std::hypot(missile->x - x, missile->y - y));
            }
        }
        StopLevelRunner();
        return steps;
    }
};

TEST_F(DehackedInPlayTest, AFasterImpFireballMovesTwiceAsFarEachTic)
{
    if (InstalledIwad("freedoom2.wad").empty())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::vector<float> served = FireballSteps({});
    const std::string pwad = WriteWad(cache_->Join("fast_fireball.wad"), "PWAD",
                                      {{"DEHACKED",
                                        "Patch File for DeHackEd v3.0\nDoom version = 19\n"
                                        "Patch format = 6\n\nThing 32\nSpeed = 20\n"}});
    const std::vector<float> patched = FireballSteps({pwad});
    ASSERT_EQ(served.size(), 3u);
    ASSERT_EQ(patched.size(), 3u);
    for (size_t tic = 0; tic < served.size(); tic++)
    {
        EXPECT_NEAR(served[tic], 10.0f, 1e-3) << tic;
        EXPECT_NEAR(patched[tic], 2 * served[tic], 1e-3) << tic;
    }
}
TEST_F(DehackedInPlayTest, PatchesOfSeveralPwadsStackFieldByField)
{
    if (InstalledIwad("freedoom2.wad").empty())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::string header =
        "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n";
    const auto pwad = [&](const char *name, const char *patch) {
        return WriteWad(cache_->Join(name), "PWAD", {{"DEHACKED", header + patch}});
    };
    const std::string health = pwad("health.wad", "Thing 2\nHit points = 50\n");
    const std::string speed = pwad("speed.wad", "Thing 2\nSpeed = 12\n");
    const std::string both = pwad("both.wad", "Thing 2\nHit points = 50\nSpeed = 12\n");
    const std::string more = pwad("more.wad", "Thing 2\nHit points = 70\n");
    const struct
    {
        std::vector<std::string> pwads;
        float health;
        float speed;
    } cases[] = {
        {{}, 20, 8},
        {{health, speed}, 50, 12},
        {{speed, health}, 50, 12},
        {{both, more}, 70, 12},
        {{more, both}, 50, 12},
    };
    for (const auto &entry : cases)
    {
        SCOPED_TRACE(testing::PrintToString(entry.pwads));
        ASSERT_TRUE(StartLevelRunner("freedoom2.wad", cache_->Path(), false, entry.pwads));
        const MapObjectDefinition *zombieman = mapobject_definitions.FindByName("ZOMBIEMAN");
        ASSERT_NE(zombieman, nullptr);
        EXPECT_EQ(zombieman->spawn_health_, entry.health);
        EXPECT_EQ(zombieman->speed_, entry.speed);
        // Freedoom's lump makes the pistol frame bright; no later patch names that frame.
        const int missile = zombieman->missile_state_;
        ASSERT_GT(missile, 0);
        const State &fire = ddf_states[static_cast<size_t>(missile + 1)];
        EXPECT_NE(fire.bright, 0);
        // One step of a former human spawned north of the player, walking north: the speed
        // in play (a step on normal ground is a fixed share of it).
        LoadRunnerLevel("MAP01", 1, [](int, int, TicCommand *) {});
        const MapObject *body = players[0]->map_object_;
        MapObject *walker = SpawnMapObject(body->x, body->y + 96, body->z, zombieman, 0);
        ASSERT_NE(walker, nullptr);
        walker->movedir = kMoveDirectionNorth;
        const float y = walker->y;
        EXPECT_TRUE(StepInMoveDirection(walker, false));
        EXPECT_NEAR(walker->y - y, entry.speed * kMonsterStepFactor, 1e-3);
        StopLevelRunner();
    }
}
}  // namespace
