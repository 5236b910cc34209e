// The things of a level at its start: the THINGS lump of a Doom-format map read record by
// record, and the placement every map reader shares.
//
// LoadThingsLump feeds the lump into the level's thing checksum, mends the one known broken
// record, places every thing whose type has a definition and reports the others
// (unknown_things.h). PlaceMapThing files player starts for the game flow and spawns every
// other thing as a map object when the game mode, the skill and the game options allow it.
// Things whose definition is a music changer also become RTS sector triggers that change the
// music (musinfo.h); a level makes them only once a run. The level set-up calls
// LoadThingsLump after the GL nodes, the line specials and MUSINFO are ready. Main thread
// only.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kri/bam_angle.h"

class MapObjectDefinition;
struct MapObject;
struct sector_t;

// Bits of a map thing's options word (the same bits are built from UDMF keys).
enum MapThingOption : int
{
    kThingOptionEasy = 0x0001,       // present at skills 0 and 1
    kThingOptionMedium = 0x0002,     // present at skill 2
    kThingOptionHard = 0x0004,       // present at skills 3 and 4
    kThingOptionAmbush = 0x0008,     // the object gets AMBUSH
    kThingOptionNotSingle = 0x0010,  // absent from single-player games
    kThingOptionNotDeathmatch = 0x0020,
    kThingOptionNotCoop = 0x0040,
    kThingOptionFriend = 0x0080,          // ULTRA_LOYAL and side 1
    kThingOptionCutToLowBits = 0x0100,    // THINGS only: every record keeps only its low bits
    kThingOptionExtrafloorMask = 0x3C00,  // THINGS only: n of the extrafloor stood on
};

constexpr int kThingOptionLowBits = 0x001F;
constexpr int kThingOptionExtrafloorShift = 10;
constexpr int kThingsRecordSize = 10;

// The editor numbers of music changers; 14100 plays the level's own music.
constexpr int kMusicChangerFirst = 14100;
constexpr int kMusicChangerLast = 14164;

// Places the things of the THINGS lump (the lump after the map's marker). A lump of another
// name, or one shorter than a record, is fatal.
void LoadThingsLump(int lump);

// What a thing's definition makes of it at level start.
enum class MapThingStart
{
    kNone,        // no player start: a map object
    kDeathmatch,  // PLAYER below 0
    kHub,         // PLAYER above 0 in a sector whose type is a hub
    kCoop,        // PLAYER above 0 elsewhere
};
MapThingStart FindMapThingStart(const MapObjectDefinition *info, const sector_t *sector);

// Files a start, or spawns the thing as a map object; null for starts and filtered things.
MapObject *PlaceMapThing(const MapObjectDefinition *info, sector_t *sector, BAMAngle angle, float x,
                         float y, float z, int options, int tag);

// The angle of a THINGS record in degrees as a BAM angle: negative values are taken 360
// degrees up first.
BAMAngle ThingsRecordAngle(int degrees);

// The RTS text that makes a music changer in the sector of that index play the music.
std::string MusicChangerScriptText(const char *level_name, std::ptrdiff_t sector_index, int music);
// Turns a music-changer thing in the sector into its trigger (nothing for other things, for
// a level already processed, or for a track MUSINFO does not give).
void MakeMusicChangerTrigger(const MapObjectDefinition *info, const sector_t *sector);
