// Line special activation: what a lines.ddf line type does when a thing walks over, shoots
// or uses its line, when a level starts, or when a thing action or a trigger script asks for
// a line type by number.
//
// RunLineSpecial decides whether the activation is allowed (trigger kind, activators, keys,
// reach, counts, a pressed switch) and then runs every action of the line type in a fixed
// order on the sectors or lines carrying the activation tag; at the end the line's count, its
// follow-up special and its switch texture are updated. The world reaches the three
// activations through the game-rules seams, bound by BindLineSpecialSeams at start-up.
// Main thread only.

#pragma once

class LineType;
struct MapObject;
struct line_t;
struct sector_t;

// How an activation came about (the line type's TYPE and the caller's kind).
enum LineTriggerKind : int
{
    kTriggerShoot = 1,
    kTriggerWalk = 2,
    kTriggerUse = 3,
    kTriggerManual = 4,  // reached by use
    kTriggerAutomatic = 5,  // level start and the start-up tag
};

// Line flag marking a secret line.
constexpr int kLineFlagSecret = 0x0020;

// A thing crossed the line from side `side` (0 right).
void HandleLineWalked(line_t *line, int side, MapObject *thing);
// A shot or missile hit the line.
void HandleLineShot(line_t *line, int side, MapObject *shooter);
// The use traversal (or a monster at a door) reached the line through that opening; false
// when the activation was refused.
bool HandleLineUsed(MapObject *thing, line_t *line, int side, float opening_bottom,
                    float opening_top);
// A line type run without a line; without a thing the activator and key tests are skipped.
bool ActivateLineTypeRemotely(MapObject *thing, int line_type_number, int tag, int side,
                              int trigger);
// False when the activation was refused; true when it was processed.
bool RunLineSpecial(line_t *line, const LineType *special, int tag, int side, MapObject *thing,
                    int trigger, bool can_reach, bool no_activator_test);

// The sector's special number becomes max(number, 0) with the sector type of that number.
void SetSectorSpecial(sector_t *sector, int number);
// The two effect objects of a line type's EFFECT_OBJECT beside the line.
void SpawnLineEffectObjects(const line_t *line, const LineType *special);
// The first sector with the tag, or null; the rest follow through tag_next.
sector_t *FindSectorByTag(int tag);

// Neighbour queries over a sector's line list.
bool LineIsTwoSided(const sector_t *sector, int line_index);
sector_t *SectorOfSide(const sector_t *sector, int line_index, int side);
// The sector across a two-sided line; null for a one-sided line, or (when requested) when
// both sides are the same sector.
sector_t *SectorAcrossLine(const sector_t *sector, int line_index, bool ignore_same_sector);

// Binds the line activation, plane mover and sliding door seams of the game rules.
void BindLineSpecialSeams();
