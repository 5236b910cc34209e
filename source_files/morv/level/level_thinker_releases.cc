// The release slots of the level's thinkers and the calls through them.

#include "morv/level/level_thinker_releases.h"

// Static storage with an empty initialiser leaves each slot null from program start, so a release
// called before its owner has bound anything finds null, not garbage.
LevelThinkerReleases level_thinker_releases = {};

namespace
{
void CallIfBound(void (*release)())
{
    // Calling through a null function pointer is undefined, so the five releases share this test.
    if (release != nullptr)
        release();
}
}  // namespace

void ReleaseLevelPushers()
{
    CallIfBound(level_thinker_releases.release_pushers);
}

void ReleaseLevelSectorLights()
{
    CallIfBound(level_thinker_releases.release_sector_lights);
}

void ReleaseLevelPlaneMovers()
{
    CallIfBound(level_thinker_releases.release_plane_movers);
}

void ReleaseLevelSliders()
{
    CallIfBound(level_thinker_releases.release_sliders);
}

void ReleaseLevelAmbientSounds()
{
    CallIfBound(level_thinker_releases.release_ambient_sounds);
}
