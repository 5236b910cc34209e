// The release of the level's thinkers that the game rules own: pushers, sector lights, plane
// movers, sliding doors and ambient sounds.
//
// Those thinkers point into the level's sectors and lines, so the level set-up releases them
// before it frees the level (and the pushers of the last level before a new one's specials
// are prepared). The owners sit above the level loading and are reached through these slots:
// each owner binds its slot as it takes a thinker, so a level never holds a thinker whose
// release is unbound. A call through an unbound slot does nothing: its owner holds no
// thinker. Main thread only.

#pragma once

// A routine slot for each owner; null while unbound.
struct LevelThinkerReleases
{
    void (*release_pushers)();
    void (*release_sector_lights)();
    void (*release_plane_movers)();
    void (*release_sliders)();
    void (*release_ambient_sounds)();
};

extern LevelThinkerReleases level_thinker_releases;

void ReleaseLevelPushers();
void ReleaseLevelSectorLights();
void ReleaseLevelPlaneMovers();
void ReleaseLevelSliders();
void ReleaseLevelAmbientSounds();
