// The crowded map.

#include "morv/rules/crowded_map.h"

#include "morv/data_file_fixture.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/rules/target_acquisition.h"
#include "vxbsp/generated_maps.h"

// thing_actions.h and flow/player_starts.h both name some flag bits alike, so the map declares
// the one routine it needs of the former, as the level runner does.
void BindThingActionRoutines();

namespace
{
constexpr int kWall = 16;
constexpr int kRoomSide = 96;  // each side span of a room's inside, round the doorway span
constexpr int kDoorway = 64;
constexpr int kCellsPerRoom = 4;  // the wall before the room, then its three spans
constexpr int kLineFlagImpassable = 1;
constexpr int kLineFlagBlockMonsters = 2;
constexpr int kLineFlagTwoSided = 4;
constexpr int kDemonType = 3002;
constexpr int kPlayerStartType = 1;
constexpr int kEverySkill = 7;
// Places inside a room for its demons, round its middle (offsets from the room's corner).
constexpr int kSpots[][2] = {{64, 64}, {192, 192}, {64, 192}, {192, 64}, {128, 128},
                             {128, 40}, {128, 216}, {40, 128}, {216, 128}};

void PutThing(std::string *bytes, int x, int y, int angle, int type)
{
    for (const int value : {x, y, angle, type, kEverySkill})
    {
        bytes->push_back(static_cast<char>(value & 0xFF));
        bytes->push_back(static_cast<char>((value >> 8) & 0xFF));
    }
}

int RoomCorner(int room)
{
    return room * (kWall + 2 * kRoomSide + kDoorway) + kWall;
}

// The grid of cells: per room a wall span and three inside spans each way, then the last
// wall. Inside cells are the room's sector; the middle wall cell west and south of a room
// (its doorway to the neighbour) belongs to the neighbour's room beyond.
generated::CellGrid RoomCells(int across)
{
    generated::CellGrid grid;
    for (int room = 0; room < across; room++)
    {
        for (const int span : {kWall, kRoomSide, kDoorway, kRoomSide})
        {
            grid.widths.push_back(span);
            grid.heights.push_back(span);
        }
    }
    grid.widths.push_back(kWall);
    grid.heights.push_back(kWall);
    grid.cells.assign(grid.widths.size() * grid.heights.size(), generated::kVoid);
    for (int row = 0; row < across; row++)
    {
        for (int column = 0; column < across; column++)
        {
            const int sector = row * across + column;
            const int cx = column * kCellsPerRoom, cy = row * kCellsPerRoom;
            for (int dy = 1; dy <= 3; dy++)
                for (int dx = 1; dx <= 3; dx++)
                    grid.Cell(cx + dx, cy + dy) = sector;
            if (column > 0)
                grid.Cell(cx, cy + 2) = sector - 1;
            if (row > 0)
                grid.Cell(cx + 2, cy) = sector - across;
        }
    }
    return grid;
}

void StandStill(int, int, TicCommand *)
{
}
}  // namespace

FixtureMap FixtureMapFromLevel(const synthetic::Level &level)
{
    FixtureMap map;
    for (const synthetic::Vertex &vertex : level.vertices)
        map.vertexes.push_back({vertex.x, vertex.y});
    map.sectors.resize(level.sector_count);
    for (const int sector : level.side_sectors)
        map.sides.push_back(FixtureSide{0, 0, "-", "-", "-", sector});
    for (const synthetic::Line &line : level.lines)
    {
        FixtureLine fixture{line.start, line.end, kLineFlagTwoSided, 0, 0, line.right, line.left};
        if (line.left == 0xFFFF)
        {
            fixture.flags = kLineFlagImpassable;
            map.sides[line.right].middle = "STARTAN2";
        }
        map.lines.push_back(fixture);
    }
    return map;
}

FixtureMap BuildCrowdedMap(const CrowdedMapShape &shape)
{
    const int across = shape.rooms_across;
    const synthetic::Level level = generated::LevelFromGrid(RoomCells(across));
    const int player_room = (across / 2) * across + across / 2;
    FixtureMap map = FixtureMapFromLevel(level);
    for (size_t i = 0; i < level.lines.size(); i++)
    {
        const synthetic::Line &line = level.lines[i];
        if (line.left != 0xFFFF && (level.side_sectors[line.right] == player_room ||
                                    level.side_sectors[line.left] == player_room))
            map.lines[i].flags |= kLineFlagBlockMonsters;
    }
    map.things.clear();
    const int middle = RoomCorner(across / 2) + 128;
    PutThing(&map.things, middle, middle, 0, kPlayerStartType);
    const int spots = static_cast<int>(sizeof(kSpots) / sizeof(kSpots[0]));
    const int rooms = across * across;
    for (int demon = 0, slot = 0; demon < shape.demons; slot++)
    {
        const int room = slot % rooms;
        if (room == player_room)
            continue;
        const int spot = (slot / rooms) % spots;
        const int x = RoomCorner(room % across) + kSpots[spot][0];
        const int y = RoomCorner(room / across) + kSpots[spot][1];
        PutThing(&map.things, x, y, 45 * (slot % 8), kDemonType);
        demon++;
    }
    return map;
}

std::string WriteCrowdedMapWad(const std::string &path, const CrowdedMapShape &shape)
{
    return WriteWad(path, "PWAD", BuildCrowdedMap(shape).Lumps("MAP01"));
}

bool StartEmptyCrowdedMap(const std::string &folder, const std::string &cache_folder,
                          int rooms_across)
{
    if (InstalledIwad("freedoom2.wad").empty())
        return false;
    const std::string pwad =
        WriteCrowdedMapWad(folder + "/crowded.wad", CrowdedMapShape{rooms_across, 0});
    if (!StartLevelRunner("freedoom2.wad", cache_folder, false, {pwad}))
        return false;
    LoadRunnerLevel("MAP01", 1);
    return true;
}

void LoadCrowdedMap(const std::string &map_name, bool woken)
{
    BindThingActionRoutines();
    LoadRunnerLevel(map_name, 1, StandStill);
    Player *player = players[console_player];
    player->cheats_ |= kPlayerCheatGodMode;
    // The runner's player starts without weapons: the noise of his one shot is made as the
    // weapon code makes it.
    if (woken)
        NoiseAlertForPlayer(player);
}
