// Shared set-up of the tests of level-start things: THINGS records written as bytes, a WAD
// of fixture lumps processed as a data file, a level definition made current, and the game
// settings a level start reads. Levels are the grid levels of the world tests.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

class LevelDefinition;
struct MapObject;

struct ThingRecord
{
    int x = 0, y = 0, angle = 0;
    int type = 0;
    int options = 0;
};

// The THINGS lump of these records (10 little-endian bytes each).
std::string ThingsLumpBytes(const std::vector<ThingRecord> &records);

// Adds a level definition of that name (its lump the same) to the level definitions.
LevelDefinition *AddTestLevelDefinition(const char *name);

// Every object of the map-object list that is not removed, head first.
std::vector<MapObject *> LiveMapObjects();

// The level-start environment: the shipped things, a 2x1 grid level of 256-unit cells,
// MAP01 current with its definition, one player at skill 2, and every table the level start
// fills (unknown things, MUSINFO levels, playlist, RTS scripts) emptied before and after; the
// RTS seams are bound.
class LevelStartTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes a PWAD of the lumps and processes it as the next data file.
    void ProcessWad(const std::vector<FixtureLump> &lumps);
    // A PWAD of MAP01 and its THINGS lump; the number of the THINGS lump.
    int ProcessThingsWad(const std::vector<ThingRecord> &records);
    // The same, then LoadThingsLump of it.
    void LoadThings(const std::vector<ThingRecord> &records);

    LevelDefinition *level_ = nullptr;
    TemporaryFolder folder_;
    int wad_count_ = 0;
};
