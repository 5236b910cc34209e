// The sounds of sectors and lines that move.

#include "morv/rules/mover_sounds.h"

#include "ddf/sound.h"
#include "morv/rules/level_ticker.h"
#include "morv/world/level_records.h"
#include "morv/world/sound_effects.h"

namespace
{
// Judges the group by its first sound only. An empty group, or an index outside ddf_sounds, counts
// as not looping, so the table is never read out of range.
bool FirstSoundLoops(const SoundEffect *sfx)
{
    const int number = sfx->sounds.empty() ? -1 : sfx->sounds[0];
    if (number < 0 || number >= ddf_sounds.Count())
        return false;
    return ddf_sounds.At(number)->looping_;
}
}  // namespace

void StartSectorSound(sector_t *sector, const SoundEffect *sfx)
{
    if (sfx == nullptr || sfx->num <= 0 || sector == nullptr)
        return;
    StartSoundEffect(sfx, kCategoryLevel, sector->sfx_origin);
}

void StartMovingSound(sector_t *sector, const SoundEffect *sfx, bool *started)
{
    if (sfx == nullptr || sfx->num <= 0)
        return;
    // A looping sound restarts on the level's clock, not the mover's: one started at tic 10 starts
    // again at 12, then 18.
    if (*started && !(FirstSoundLoops(sfx) && level_time % kLoopingSoundRestartTics == 0))
        return;
    StartSectorSound(sector, sfx);
    *started = true;
}
