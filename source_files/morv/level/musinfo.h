// The music tracks that MUSINFO gives each map, read at level set-up.
//
// MUSINFO lists, under a map's name, numbered tracks: a track number and a music name on the
// rest of the line. ReadMusinfoForLevel reads the tracks of the current level into
// musinfo_levels, giving every music name a playlist entry (an existing one of that name, or
// a new one made for it); the thing loaders then turn music-changer things into RTS triggers
// that play those entries, and mark the level processed. From then on the level's MUSINFO is
// never read again in the run, so its triggers are made only once.
//
// Nothing in MUSINFO is fatal or reported: reading stops at the first token that does not
// fit. The table and the playlist entries made for it live for the whole run. Main thread
// only.

#pragma once

#include <cstdint>
#include <unordered_map>

class LevelDefinition;

struct MusinfoLevel
{
    std::unordered_map<int, int> tracks;  // track number to playlist number
    bool processed = false;               // the level's things have been placed once
};

// Keyed by MusinfoLevelKey of the level definition's name.
extern std::unordered_map<uint32_t, MusinfoLevel> musinfo_levels;

// The key of a level: the shared name hash of its definition's name, blind to case.
uint32_t MusinfoLevelKey(const LevelDefinition &level);
// The entry of the level, made empty when absent.
MusinfoLevel &FindOrCreateMusinfoLevel(const LevelDefinition &level);

// Reads the "MUSINFO" lump or package text file (whichever comes from the later data file)
// for current_map; nothing when the level was processed or there is no MUSINFO.
void ReadMusinfoForLevel();
