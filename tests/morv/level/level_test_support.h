// Shared set-up of the level tests: the program's own data files, definitions, images and
// node cache started for an IWAD (and PWADs) as the program's start-up does, and a level
// loaded the way the game flow's level start will: current_map set from levels.ddf, then
// LoadLevelFromMap. Without a GL context the level set-up's image precache is switched off.
//
// Every suite that starts the data calls StopProgramData afterwards (the level freed, every
// data file, definition and image record emptied).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

// The path of an installed Freedoom IWAD ("freedoom2.wad"); empty when it is not installed.
std::string InstalledIwad(const std::string &file_name);

// Binds the program's seams as start-up does, then registers and processes the definitions,
// the IWAD, its base package and the PWADs, reads every definition, sets up the palette, the
// language and the images, and builds or finds the node cache file of every WAD in
// cache_folder (made when missing). With pictures, also the flats, textures, sprites and
// image animations at their start-up places, as a level precache needs them.
void StartProgramData(const std::string &iwad_path, const std::vector<std::string> &pwads,
                      const std::string &cache_folder, bool with_pictures = false);
void StopProgramData();

// A suite of level tests sharing one node cache folder, so that each WAD's nodes are built
// once per suite; fatal errors stay off the error box. A suite with its own suite set-up
// calls these from it.
class LevelSuiteTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static TemporaryFolder *cache_;
};

// current_map from levels.ddf (made on demand for a marker without an entry), then
// LoadLevelFromMap; fatal as the game flow's "no such level" when neither exists.
void LoadTestLevel(const std::string &map_name);

// A Doom-format map written record by record, for fixture PWADs. Defaults give a plain
// sector, a one-sided impassable line and a side with only a middle texture.
struct FixtureSector
{
    int floor = 0, ceiling = 128;
    std::string floor_flat = "FLOOR4_8", ceiling_flat = "CEIL3_5";
    int light = 160, special = 0, tag = 0;
};

struct FixtureLine
{
    int v1 = 0, v2 = 0;
    int flags = 1;
    int special = 0, tag = 0;
    int right = 0, left = 0xFFFF;
};

struct FixtureSide
{
    int x_offset = 0, y_offset = 0;
    std::string upper = "-", lower = "-", middle = "STARTAN2";
    int sector = 0;
};

// One THINGS record: a player 1 start at (32, 32), present at every skill. A start places no
// object, and a level needs at least one thing.
std::string PlayerStartThings();

struct FixtureMap
{
    std::vector<std::pair<int, int>> vertexes;
    std::vector<FixtureSector> sectors;
    std::vector<FixtureLine> lines;
    std::vector<FixtureSide> sides;
    std::string things = PlayerStartThings();

    // Each lump's bytes as stored.
    std::string VertexesLump() const;
    std::string SectorsLump() const;
    std::string LinedefsLump() const;
    std::string SidedefsLump() const;
    // Marker, THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SECTORS (SECTORS at marker + 5).
    std::vector<FixtureLump> Lumps(const std::string &name) const;

    // A closed room of one-sided lines through the corners (anticlockwise in map terms, so
    // the right sides face inwards), with one new side each; returns the first line's index.
    int AddRoom(const std::vector<std::pair<int, int>> &corners, int sector);
};

// Rooms side by side along x, each 256 wide and high, joined by two-sided lines (sector i is
// room i); the shared wall between room i and i + 1 is line JoiningLine(rooms, i), its right
// side facing room i.
FixtureMap RowOfRoomsMap(int rooms);
int JoiningLine(int rooms, int room);
