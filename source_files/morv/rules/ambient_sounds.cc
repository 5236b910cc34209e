#include "morv/rules/ambient_sounds.h"

#include "morv/level/level_thinker_releases.h"
#include "morv/sound/sound_category.h"
#include "morv/world/level_records.h"
#include "morv/world/sound_effects.h"

std::list<AmbientSound> ambient_sounds;

void AddAmbientSound(sector_t *sector, const SoundEffect *sound)
{
    // The level set-up releases the entries through its slot: binding it with each one taken
    // means none outlives its level.
    level_thinker_releases.release_ambient_sounds = DestroyAllAmbientEntries;
    ambient_sounds.push_back({sector, sound, kAmbientSoundInterval});
}

void RunAmbientSounds()
{
    for (AmbientSound &entry : ambient_sounds)
    {
        if (entry.countdown > 0)
        {
            entry.countdown--;
            continue;
        }
        entry.countdown = kAmbientSoundInterval;
        StartSoundEffect(entry.sound, kCategoryLevel, entry.sector->sfx_origin);
    }
}

void DestroyAllAmbientEntries()
{
    for (const AmbientSound &entry : ambient_sounds)
        StopObjectSounds(entry.sector->sfx_origin);
    ambient_sounds.clear();
}
