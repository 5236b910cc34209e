// Shared set-up of the world tests: levels built in the test (a grid of square sectors joined
// by two-sided lines, closed by one-sided ones, with a hand-made BSP and a generated
// blockmap) and the shipped thing definitions. The debug file is captured with DebugCapture
// of morv/data_file_fixture.h.
//
// Every test that builds a level frees it again with FreeTestLevel, which also empties every
// piece of world state the level touched (objects, indexes, queue, totals, contacts).

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "morv/world/level_records.h"
#include "morv/world/vertical_gaps.h"

class MapObject;
class MapObjectDefinition;
class LineType;

struct GridLevelOptions
{
    int columns = 1;
    int rows = 1;
    float cell_size = 256;
    float origin_x = 0, origin_y = 0;
    float floor = 0, ceiling = 128;
    int extrafloor_slots = 0;  // per grid sector
    int control_sectors = 0;   // extra sectors outside the grid, one control line each
};

// Builds the level into the level globals. Sector (column, row) is index row * columns +
// column; control sector i follows the grid sectors, and its line is the line after every
// grid line. Heights of each sector may be changed afterwards; call RecalcAllGaps then.
void BuildGridLevel(const GridLevelOptions &options);
sector_t *GridSector(int column, int row);
sector_t *ControlSector(int index);
line_t *ControlLine(int index);
// The two-sided line between two neighbouring grid sectors; null when none.
line_t *LineBetween(const sector_t *a, const sector_t *b);
void RecalcAllGaps();
void FreeTestLevel();

// Sets the sector's heights and every copy of them.
void SetSectorHeights(sector_t *sector, float floor, float ceiling);

// The shipped things (with the sounds, colour maps, attacks and weapons they name), read
// once per test suite; ResetDefinitions empties every container again.
void LoadShippedThingDefinitions();
void ResetDefinitions();
// A sprite table without pictures for the definitions read: every sprite name gets one
// finished frame, except `without`, which gets none (as a sprite no data file draws).
void GiveEverySpriteAFrame(const std::string &without = "");
const MapObjectDefinition *ShippedThing(const char *name);

// A suite of world tests with the shipped things read once for it; each fixture builds its
// own level in SetUp.
class ShippedThingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { LoadShippedThingDefinitions(); }
    static void TearDownTestSuite() { ResetDefinitions(); }

    // An object of the definition in its spawn state.
    static MapObject *Spawn(const MapObjectDefinition *definition, float x, float y,
                            float z = kOnFloorZ);
    static MapObject *Spawn(const char *name, float x, float y, float z = kOnFloorZ);
    // A flying missile made of a monster's definition, no longer a monster.
    static MapObject *SpawnMissile(float x, float y, float z);
};
