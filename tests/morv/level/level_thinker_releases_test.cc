// The release slots of the level's thinkers: an unbound slot does nothing, and each owner
// binds its slot as it takes a thinker, so the level's release reaches every thinker even when
// nothing bound the slots before.

#include "morv/level/level_thinker_releases.h"

#include <gtest/gtest.h>

#include "morv/rules/ambient_sounds.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/pushers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/sliding_doors.h"
#include "morv/world/level_records.h"
#include "morv/world/slider_move.h"

namespace
{
sector_t test_sector;

struct ThinkerOwner
{
    const char *name;
    void (*take)();                         // one thinker through the owner's own entry
    int (*count)();                         // the owner's list
    void (*LevelThinkerReleases::*slot)();  // the owner's release slot
    void (*release)();                      // the level set-up's call through the slot
};

const ThinkerOwner kOwners[] = {
    {"pushers", [] { CreateSectorPusher(&test_sector, false, 1, 1); },
     [] { return static_cast<int>(pushers.size()); }, &LevelThinkerReleases::release_pushers,
     ReleaseLevelPushers},
    {"sector lights", [] { NewLight(); }, [] { return static_cast<int>(active_lights.size()); },
     &LevelThinkerReleases::release_sector_lights, ReleaseLevelSectorLights},
    {"plane movers", [] { AddActivePlane(new plane_move_t); },
     [] { return static_cast<int>(ActivePlanes().size()); },
     &LevelThinkerReleases::release_plane_movers, ReleaseLevelPlaneMovers},
    {"sliding doors", [] { AddActiveSlider(new slider_move_t); },
     [] { return static_cast<int>(ActiveSliders().size()); },
     &LevelThinkerReleases::release_sliders, ReleaseLevelSliders},
    {"ambient sounds", [] { AddAmbientSound(&test_sector, nullptr); },
     [] { return static_cast<int>(ambient_sounds.size()); },
     &LevelThinkerReleases::release_ambient_sounds, ReleaseLevelAmbientSounds},
};

class LevelThinkerReleasesTest : public ::testing::Test
{
protected:
    void SetUp() override { level_thinker_releases = LevelThinkerReleases{}; }
    void TearDown() override
    {
        for (const ThinkerOwner &owner : kOwners)
            owner.release();
        level_thinker_releases = LevelThinkerReleases{};
    }
};

TEST_F(LevelThinkerReleasesTest, UnboundReleasesDoNothing)
{
    for (const ThinkerOwner &owner : kOwners)
    {
        EXPECT_EQ(level_thinker_releases.*owner.slot, nullptr) << owner.name;
        owner.release();
    }
}

TEST_F(LevelThinkerReleasesTest, TakingAThinkerBindsItsRelease)
{
    for (const ThinkerOwner &owner : kOwners)
    {
        owner.take();
        owner.take();
        ASSERT_EQ(owner.count(), 2) << owner.name;
        EXPECT_NE(level_thinker_releases.*owner.slot, nullptr) << owner.name;
        owner.release();
        EXPECT_EQ(owner.count(), 0) << owner.name;
    }
}
}  // namespace
