// The sounds of sectors and lines that move: one start from a sector's sound origin in the
// level category, and the moving-sound rule of plane movers and sliding doors, which start a
// leg's sound once and restart a looping one every 6 tics while the leg lasts.

#pragma once

struct SoundEffect;
struct sector_t;

constexpr int kLoopingSoundRestartTics = 6;

// Nothing for a null or empty group.
void StartSectorSound(sector_t *sector, const SoundEffect *sfx);
// Starts the sound when *started is false, or on every 6th level tic when its first
// definition loops; a start sets *started.
void StartMovingSound(sector_t *sector, const SoundEffect *sfx, bool *started);
