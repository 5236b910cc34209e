// The specials of a level at its start, in two calls around the spawning of the things.
//
// PrepareLevelSpecialsOfLevel (bound as the PrepareLevelSpecials seam) runs once the level
// records and GL nodes exist: it empties the special lists, sets the deathmatch level timer
// from the avg and timer options, and turns line types into portals, extrafloors, detail
// slopes and glass. StartLevelSpecialsOfLevel (the StartLevelSpecials seam) runs after the
// things are spawned: sector lights, secrets, ambient sounds, physics and flat scrollers,
// then the line scrollers, translucency, automatic lines and the rooms lit by opening doors.
// Portal and slope problems are warnings; the line simply stays as it was. BindLevelSpecials
// binds these two and the two level-end clean-ups (lights, ambient sounds) at start-up.
// Main thread only.

#pragma once

struct SlopePlane;
struct line_t;
struct sector_t;

constexpr int kLevelTimerTicsPerMinute = 2100;
constexpr int kAverageLevelTimerTics = 42000;  // the avg option: 20 minutes

void PrepareLevelSpecialsOfLevel();
void StartLevelSpecialsOfLevel(int automatic_tag);

// A detail slope of the sector, the height offset dz_near at the line and dz_far at the
// sector's far side (across the line's normal); null, with a warning, for a sector without
// area across the line.
SlopePlane *CreateDetailSlope(const line_t *line, const sector_t *sector, float dz_near,
                              float dz_far);

// The level's specials behind the game-rules seams.
void BindLevelSpecials();
