// Sector lights that change over time (set after a delay, fade, flicker, glow, flash and
// strobe), the instant light changes of line types, the surrounding-light queries, and the
// rooms whose light follows the opening of a tagged manual door.
//
// Line specials and sector types at level start create the effects (SetTaggedLightLevel,
// AddSectorLight); the game ticker runs RunLights once a tic after the map objects, and the
// specials ticker RunLightFollowsDoor. The active lights are owned by this module: a light
// whose count is 0 is inactive and its record is reused by the next AddSectorLight.
// DestroyAllSectorLights (called by the level's release) deletes them all at level end
// and before a savegame restores them through NewLight. With the reduce_flash setting the
// flickering, flashing and strobing kinds stay at the midpoint of their two levels. Main
// thread only.

#pragma once

#include <cstdint>
#include <list>

class lightdef_c;
struct line_t;
struct sector_t;

// One timed light effect (the savegame names the fields as they are spelt here).
struct light_t
{
    const lightdef_c *type = nullptr;  // the light definition
    sector_t *sector = nullptr;        // whose light level changes
    int32_t count = 0;                 // tics until the next change; 0 inactive
    int32_t minlight = 0;              // dark level; the current level of a FADE
    int32_t maxlight = 0;              // bright level; the target of SET and FADE
    int32_t direction = 0;             // GLOW: -1 darkening, +1 brightening
    int32_t fade_count = 0;            // kept for the savegame; no kind uses it
};

// A door whose opening drives the light of the rooms tagged like its line.
struct LightFollowsDoor
{
    sector_t *door_sector;  // the line's back sector
    line_t *line;
};

// In the order they were made.
extern std::list<light_t> active_lights;
extern std::list<LightFollowsDoor> light_follows_door;

// The instant change of a line type whose light kind is SET, on every sector with the tag.
// Level 0 takes the brightest neighbour, 1 the darkest; the level found for one sector is
// the level given to the next one.
void SetTaggedLightLevel(int tag, int level);
// Starts the definition's effect on the sector, reusing an inactive record or the one the
// sector already has. Always true.
bool AddSectorLight(sector_t *sector, const lightdef_c *definition);
// A zeroed record appended to the active lights.
light_t *NewLight();
void DestroyAllSectorLights();
void RunLights();

// The smallest (largest) of start and the light of every sector across the sector's
// two-sided lines.
int FindMinimumSurroundingLight(const sector_t *sector, int start);
int FindMaximumSurroundingLight(const sector_t *sector, int start);

// Level start: a manual door line with a tag stores the darkest and brightest level of each
// tagged sector and appends a record; the preparation of a level's specials empties them.
void AddLightFollowsDoor(line_t *line);
void ClearLightFollowsDoor();
// The step of the specials ticker: every record whose door is opening lights its rooms.
void RunLightFollowsDoor();
// The rooms of one record for a door whose ceiling moves from start_height to
// destination_height: each gets darkest + f x (brightest - darkest), truncated, where f is
// how far the door sector's ceiling has come. Nothing unless the destination is above the
// start.
void LightDoorRooms(const LightFollowsDoor &record, float start_height, float destination_height);
