// Shared set-up of the world tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ddf/attack.h"
#include "ddf/colourmap.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/images/sprite_table.h"
#include "morv/world/blockmap.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"
#include "shipped_things.h"
#include "test_file_text.h"

namespace
{
// Builds a complete level in memory from a few grid options and takes it down again, and loads or
// empties the definitions that tests spawn from. The builder stores its options first, then makes
// vertexes, sectors, edges, lines with sides, gap slots, line lists, subsectors and nodes, and
// last the blockmap and the gaps, since later records point into earlier ones. The options and the
// grid line count are kept here because the lookup functions need them after the build. Only one
// level can therefore exist at a time, and it must be freed before the next is built.
GridLevelOptions level_options;
// Lines below this index belong to the grid, and control lines start at it.
int grid_line_count = 0;

// The trailing parentheses zero plain records, and the set-up code relies on that, for example
// when it counts a sector's lines up from 0. A count of 0 gives a null pointer. The total is
// written along with the array so that the two cannot disagree.
template <typename Record>
Record *AllocateZeroed(int count, int &total)
{
    total = count;
    return count > 0 ? new Record[count]() : nullptr;
}

// Sets the diagonal of the texture matrix only. The other two entries must already be 0, which
// holds for sectors fresh from AllocateZeroed.
void InitialiseSurface(surface_t &surface)
{
    surface.translucency = 1.0f;
    surface.x_mat[0] = 1.0f;
    surface.y_mat[1] = 1.0f;
}

void InitialiseSector(sector_t &sector, float floor, float ceiling, int extrafloor_slots)
{
    SetSectorHeights(&sector, floor, ceiling);
    InitialiseSurface(sector.floor);
    InitialiseSurface(sector.ceil);
    sector.props.lightlevel_i = 160;
    sector.props.gravity = 8.0f;
    sector.props.friction = 0.90625f;
    sector.props.movefactor = 1.0f;
    sector.props.drag = 0.99f;
    sector.props.fog_color = 0x01FEFEFF;
    // The pointer leads into the sector itself, so a sector must not be copied or moved after
    // this, or the copy would use the properties of the first.
    sector.p = &sector.props;
    sector.sound_player = -1;
    sector.floor_vs_hilo[0] = sector.ceil_vs_hilo[0] = -40000.0f;
    sector.floor_vs_hilo[1] = sector.ceil_vs_hilo[1] = 40000.0f;
    sector.extrafloor_maximum = static_cast<int16_t>(extrafloor_slots);
    // Extrafloors divide the height of a sector into at most one more gap than there are
    // extrafloors, so 2 slots need room for 3 gaps.
    sector.max_gaps = static_cast<int16_t>(extrafloor_slots + 1);
}

// Derives everything that follows from the two end points, so both vertex pointers must be set
// before the call.
void FinishLine(line_t &line)
{
    line.dx = line.vert2->x - line.vert1->x;
    line.dy = line.vert2->y - line.vert1->y;
    line.length = std::hypot(line.dx, line.dy);
    line.bbox[kBoxTop] = std::max(line.vert1->y, line.vert2->y);
    line.bbox[kBoxBottom] = std::min(line.vert1->y, line.vert2->y);
    line.bbox[kBoxLeft] = std::min(line.vert1->x, line.vert2->x);
    line.bbox[kBoxRight] = std::max(line.vert1->x, line.vert2->x);
    // The test for dx == 0 comes first and keeps the division below from dividing by zero. A line
    // with dx = 64 and dy = -64 has the quotient -1 and so a negative slope.
    if (line.dx == 0)
        line.slope_type = kLineSlopeVertical;
    else if (line.dy == 0)
        line.slope_type = kLineSlopeHorizontal;
    else
        line.slope_type = line.dy / line.dx > 0 ? kLineSlopePositive : kLineSlopeNegative;
}

// One grid edge from vertex a to b with the sector on its right (front) and on its left.
struct EdgePlan
{
    int vertex_a, vertex_b;
    // The front is filled in for every edge. A null back marks a one-sided edge, which gets one
    // side instead of two.
    sector_t *front, *back;
};

// A k-d tree over the cells [c0, c1) x [r0, r1); returns the child index of the subtree.
uint32_t BuildNodes(int c0, int c1, int r0, int r1, std::vector<BspNode> &nodes)
{
    const GridLevelOptions &o = level_options;
    // A single cell is a leaf. Its number uses the same formula as the sector index, so in a grid
    // of 3 columns the cell in column 2 of row 1 is subsector 1 * 3 + 2 = 5.
    if (c1 - c0 == 1 && r1 - r0 == 1)
        return kLeafSubsector | static_cast<uint32_t>(r0 * o.columns + c0);
    BspNode node{};
    uint32_t right, left;
    float right_box[4], left_box[4];
    const float x0 = o.origin_x + c0 * o.cell_size, x1 = o.origin_x + c1 * o.cell_size;
    const float y0 = o.origin_y + r0 * o.cell_size, y1 = o.origin_y + r1 * o.cell_size;
    // Splits the longer direction, and columns on a tie. As a single cell has already returned,
    // the chosen direction has at least two cells and neither half is empty.
    if (c1 - c0 >= r1 - r0)
    {
        // A north-running partition: the east half is in front.
        const int middle = (c0 + c1) / 2;
        // An odd count gives the extra cell to the upper half: columns 0 to 3 split at 1, with one
        // column to the west and two to the east.
        const float x = o.origin_x + middle * o.cell_size;
        node.x = x, node.y = y0, node.dx = 0, node.dy = y1 - y0;
        right = BuildNodes(middle, c1, r0, r1, nodes);
        left = BuildNodes(c0, middle, r0, r1, nodes);
        // The values stand in the order top, bottom, left, right and are copied by position, so
        // they must agree with the kBox indexes.
        const float east[4] = {y1, y0, x, x1}, west[4] = {y1, y0, x0, x};
        std::copy(east, east + 4, right_box);
        std::copy(west, west + 4, left_box);
    }
    else
    {
        // An east-running partition: the south half is in front.
        const int middle = (r0 + r1) / 2;
        const float y = o.origin_y + middle * o.cell_size;
        // Running east puts the south on the right-hand side, which is why the lower rows become
        // the right child here.
        node.x = x0, node.y = y, node.dx = x1 - x0, node.dy = 0;
        right = BuildNodes(c0, c1, r0, middle, nodes);
        left = BuildNodes(c0, c1, middle, r1, nodes);
        const float south[4] = {y, y0, x0, x1}, north[4] = {y1, y, x0, x1};
        std::copy(south, south + 4, right_box);
        std::copy(north, north + 4, left_box);
    }
    node.length = std::hypot(node.dx, node.dy);
    // Child 0 is the front half and child 1 the back half. The boxes below use the same index, so
    // the two pairs have to be swapped together or not at all.
    node.children[0] = right;
    node.children[1] = left;
    std::copy(right_box, right_box + 4, node.bbox[0]);
    std::copy(left_box, left_box + 4, node.bbox[1]);
    // The node is added after both subtrees, so its children have lower indexes and the root is
    // the last node. A grid of 2 columns and 1 row gives one node, with leaf 1 in front and leaf 0
    // behind.
    nodes.push_back(node);
    return static_cast<uint32_t>(nodes.size() - 1);
}
}  // namespace

// Leaves the gaps alone. The builder calls this before gap slots exist and computes all gaps at
// its end.
void SetSectorHeights(sector_t *sector, float floor, float ceiling)
{
    sector->f_h = sector->o_f_h = sector->i_f_h = floor;
    sector->c_h = sector->o_c_h = sector->i_c_h = ceiling;
    sector->orig_height = floor + ceiling;
}

void BuildGridLevel(const GridLevelOptions &options)
{
    // Has to come first, because GridSector, ControlSector and BuildNodes all read the stored
    // options and not the argument.
    level_options = options;
    const int columns = options.columns, rows = options.rows;
    const int grid_sectors = columns * rows;
    const int grid_vertices = (columns + 1) * (rows + 1);

    // A grid needs one more row and column of corners than it has cells, so 2 by 1 cells take 3 *
    // 2 = 6 vertexes. Two more follow for each control sector.
    level_vertexes =
        AllocateZeroed<Vertex>(grid_vertices + 2 * options.control_sectors, total_level_vertexes);
    for (int row = 0; row <= rows; row++)
    {
        for (int column = 0; column <= columns; column++)
        {
            Vertex &vertex = level_vertexes[row * (columns + 1) + column];
            vertex.x = options.origin_x + column * options.cell_size;
            vertex.y = options.origin_y + row * options.cell_size;
            vertex.zfloor = kVertexNoFloorHeight;
            vertex.zceiling = kVertexNoCeilingHeight;
        }
    }
    for (int i = 0; i < options.control_sectors; i++)
    {
        // All control sectors use the same short line, 1 unit long, near the grid's south-west
        // corner. Lying inside a grid cell does not matter to the blockmap, as only grid lines are
        // added to it.
        Vertex *const pair = &level_vertexes[grid_vertices + 2 * i];
        pair[0] = Vertex{options.origin_x + 1, options.origin_y + 1, kVertexNoFloorHeight,
                         kVertexNoCeilingHeight};
        pair[1] = Vertex{options.origin_x + 2, options.origin_y + 1, kVertexNoFloorHeight,
                         kVertexNoCeilingHeight};
    }

    level_sectors =
        AllocateZeroed<sector_t>(grid_sectors + options.control_sectors, total_level_sectors);
    // Control sectors get no extrafloor slots of their own.
    for (int i = 0; i < total_level_sectors; i++)
        InitialiseSector(level_sectors[i], options.floor, options.ceiling,
                         i < grid_sectors ? options.extrafloor_slots : 0);

    // The edges: horizontal ones row by row, then vertical ones column by column.
    std::vector<EdgePlan> edges;
    auto vertex_at = [columns](int column, int row) { return row * (columns + 1) + column; };
    for (int row = 0; row <= rows; row++)
    {
        for (int column = 0; column < columns; column++)
        {
            sector_t *const below = row > 0 ? GridSector(column, row - 1) : nullptr;
            sector_t *const above = row < rows ? GridSector(column, row) : nullptr;
            const int west = vertex_at(column, row), east = vertex_at(column + 1, row);
            // A line's front is on its right, so an eastward edge has the south sector in front.
            // The bottom row has nothing to the south, and its edges run west to put the sector
            // above them in front.
            if (below != nullptr)
                edges.push_back(EdgePlan{west, east, below, above});  // eastwards: south in front
            else
                edges.push_back(EdgePlan{east, west, above, nullptr});
        }
    }
    for (int column = 0; column <= columns; column++)
    {
        for (int row = 0; row < rows; row++)
        {
            sector_t *const west_sector = column > 0 ? GridSector(column - 1, row) : nullptr;
            sector_t *const east_sector = column < columns ? GridSector(column, row) : nullptr;
            const int south = vertex_at(column, row), north = vertex_at(column, row + 1);
            // The same rule for vertical edges: running north puts the east sector in front. Only
            // the last column has no sector to the east, so its edges run south with the west
            // sector in front.
            if (east_sector != nullptr)
                edges.push_back(EdgePlan{south, north, east_sector, west_sector});
            else
                edges.push_back(EdgePlan{north, south, west_sector, nullptr});
        }
    }
    // Taken before the control edges are added, because ControlLine counts on from this number.
    grid_line_count = static_cast<int>(edges.size());
    for (int i = 0; i < options.control_sectors; i++)
        edges.push_back(
            EdgePlan{grid_vertices + 2 * i, grid_vertices + 2 * i + 1, ControlSector(i), nullptr});

    level_lines = AllocateZeroed<line_t>(static_cast<int>(edges.size()), total_level_lines);
    int side_count = 0;
    // Counted ahead so that the sides fit into one array. A grid of 2 by 1 cells has 7 edges, of
    // which one is shared, and so 8 sides.
    for (const EdgePlan &edge : edges)
        side_count += edge.back != nullptr ? 2 : 1;
    level_sides = AllocateZeroed<side_t>(side_count, total_level_sides);
    int next_side = 0;
    int gap_slots = 0;
    std::vector<int> sector_line_counts(total_level_sectors, 0);
    for (size_t i = 0; i < edges.size(); i++)
    {
        line_t &line = level_lines[i];
        line.vert1 = &level_vertexes[edges[i].vertex_a];
        line.vert2 = &level_vertexes[edges[i].vertex_b];
        FinishLine(line);
        line.front_sector = edges[i].front;
        line.back_sector = edges[i].back;
        line.side[0] = &level_sides[next_side++];
        line.side[0]->sector = line.front_sector;
        // The value for a one-sided line, which is 0 when the sector has no extrafloor slots.
        // Two-sided lines replace it below.
        line.max_gaps = line.front_sector->extrafloor_maximum;
        sector_line_counts[line.front_sector - level_sectors]++;
        if (line.back_sector != nullptr)
        {
            line.flags |= kLineFlagTwoSided;
            line.side[1] = &level_sides[next_side++];
            line.side[1]->sector = line.back_sector;
            // The opening can be divided by extrafloors of either sector, so both maximums count,
            // plus one. With 2 slots on each side that is 2 + 1 + 2 = 5.
            line.max_gaps = static_cast<int16_t>(line.front_sector->extrafloor_maximum + 1 +
                                                 line.back_sector->extrafloor_maximum);
            sector_line_counts[line.back_sector - level_sectors]++;
        }
        gap_slots += line.max_gaps;
    }
    for (int i = 0; i < total_level_sectors; i++)
        gap_slots += level_sectors[i].max_gaps;

    // Gap slots: every line's, then every sector's.
    level_vertical_gaps = AllocateZeroed<HeightGap>(gap_slots, total_level_vertical_gaps);
    // One array is dealt out in runs as long as each record's max_gaps. The sum above and these
    // two loops must cover the same records, or the last runs would reach past the end.
    HeightGap *next_gap = level_vertical_gaps;
    for (int i = 0; i < total_level_lines; i++)
    {
        level_lines[i].gaps = next_gap;
        next_gap += level_lines[i].max_gaps;
    }
    for (int i = 0; i < total_level_sectors; i++)
    {
        level_sectors[i].gaps = next_gap;
        next_gap += level_sectors[i].max_gaps;
    }

    // Each sector's lines, in line order.
    int buffer_size = 0;
    // A two-sided line is in the lists of both its sectors and counts twice, so the buffer is
    // larger than the number of lines.
    for (int count : sector_line_counts)
        buffer_size += count;
    level_line_buffer = AllocateZeroed<line_t *>(buffer_size, total_level_line_buffer);
    line_t **next_line = level_line_buffer;
    for (int s = 0; s < total_level_sectors; s++)
    {
        sector_t &sector = level_sectors[s];
        sector.lines = next_line;
        for (int i = 0; i < total_level_lines; i++)
        {
            if (level_lines[i].front_sector == &sector || level_lines[i].back_sector == &sector)
                sector.lines[sector.line_count++] = &level_lines[i];
        }
        next_line += sector.line_count;
    }

    int extrafloor_total = 0;
    for (int i = 0; i < total_level_sectors; i++)
        extrafloor_total += level_sectors[i].extrafloor_maximum;
    level_extrafloors = AllocateZeroed<extrafloor_t>(extrafloor_total, total_level_extrafloors);
    extrafloor_t *next_extrafloor = level_extrafloors;
    for (int i = 0; i < total_level_sectors; i++)
    {
        // Each sector gets its own run of slots, still unused. Sectors without slots point at the
        // start of the next run.
        level_sectors[i].extrafloor_first = next_extrafloor;
        next_extrafloor += level_sectors[i].extrafloor_maximum;
    }

    // One subsector per grid cell, under a k-d tree of nodes.
    level_subsectors = AllocateZeroed<Subsector>(grid_sectors, total_level_subsectors);
    for (int i = 0; i < grid_sectors; i++)
    {
        level_subsectors[i].sector = &level_sectors[i];
        // Stands until the nodes are known. In a grid of one cell there are no nodes, so the
        // subsector keeps this box, which is filled in with the grid's bounds further down.
        level_subsectors[i].bbox = level_dummy_bbox;
        level_sectors[i].subsectors = &level_subsectors[i];
    }
    std::vector<BspNode> nodes;
    root_node = BuildNodes(0, columns, 0, rows, nodes);
    // One more than needed, so that the array exists even for a grid of one cell. The next line
    // sets the total back to the number of nodes really made.
    level_nodes = AllocateZeroed<BspNode>(static_cast<int>(nodes.size()) + 1, total_level_nodes);
    total_level_nodes = static_cast<int>(nodes.size());
    std::copy(nodes.begin(), nodes.end(), level_nodes);
    for (int n = 0; n < total_level_nodes; n++)
    {
        for (int side = 0; side < 2; side++)
        {
            const uint32_t child = level_nodes[n].children[side];
            if (child & kLeafSubsector)
                level_subsectors[child & ~kLeafSubsector].bbox = level_nodes[n].bbox[side];
        }
    }
    level_dummy_bbox[kBoxTop] = options.origin_y + rows * options.cell_size;
    level_dummy_bbox[kBoxBottom] = options.origin_y;
    level_dummy_bbox[kBoxLeft] = options.origin_x;
    level_dummy_bbox[kBoxRight] = options.origin_x + columns * options.cell_size;

    // The bounds are cut to whole numbers, so an origin or cell size with a fraction would give a
    // blockmap that does not match the grid exactly.
    GenerateBlockmap(static_cast<int>(options.origin_x), static_cast<int>(options.origin_y),
                     static_cast<int>(options.origin_x + columns * options.cell_size),
                     static_cast<int>(options.origin_y + rows * options.cell_size));
    AllocateThingBlockmaps();
    for (int i = 0; i < grid_line_count; i++)
        AddLineToBlockmap(&level_lines[i]);
    // Needs the gap runs and line lists in place, so it comes after all records are linked.
    RecalcAllGaps();
    level_active = true;
}

sector_t *GridSector(int column, int row)
{
    // There is no range check, so column and row must lie inside the grid of the level built last.
    return &level_sectors[row * level_options.columns + column];
}

sector_t *ControlSector(int index)
{
    return &level_sectors[level_options.columns * level_options.rows + index];
}

line_t *ControlLine(int index)
{
    return &level_lines[grid_line_count + index];
}

// The order of the two sectors does not matter. With null as one of them it finds the first
// one-sided line of the other, since such a line has a null back sector.
line_t *LineBetween(const sector_t *a, const sector_t *b)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        if ((line.front_sector == a && line.back_sector == b) ||
            (line.front_sector == b && line.back_sector == a))
            return &level_lines[i];
    }
    return nullptr;
}

void RecalcAllGaps()
{
    for (int i = 0; i < total_level_sectors; i++)
        RecalcSectorGaps(&level_sectors[i]);
}

void FreeTestLevel()
{
    // Objects and contacts go while the sectors still exist, as the loop below walks
    // level_sectors. The level records are therefore released after them.
    DestroyAllMapObjects(true);
    ClearItemRespawnQueue();
    spawned_definitions.clear();
    for (int i = 0; i < total_level_sectors; i++)
        RecycleSectorContacts(&level_sectors[i]);
    FreeBlockmaps();
    ReleaseLevelRecords();
    level_active = false;
    intermission_stats = IntermissionStats();
    // Settings that a test may have changed go back to fixed values, so that one test does not
    // alter the rules for the next.
    level_game_flags = default_game_flags;
    deathmatch = 0;
    game_skill = 2;
}

void LoadShippedThingDefinitions()
{
    // Emptying first lets a suite load again without adding to definitions left by an earlier one.
    ResetDefinitions();
    ReadShippedThingDefinitions();
}

void GiveEverySpriteAFrame(const std::string &without)
{
    FreeSprites();
    // The table is as long as the list of sprite names read so far, so the definitions have to be
    // loaded before this is called.
    sprite_count = static_cast<int>(ddf_sprite_names.names.size());
    sprites.assign(sprite_count, nullptr);
    // Starts at 1, so entry 0 stays null and code that walks the table has to allow for it.
    for (int number = 1; number < sprite_count; number++)
    {
        SpriteRecord *const sprite = new SpriteRecord;
        sprite->name_ = ddf_sprite_names.names[number];
        if (sprite->name_ != without)
        {
            // A sprite left out still gets a record with its name, but not this frame, so it is
            // known and has nothing to show.
            sprite->total_frames_ = 1;
            sprite->frames_.resize(1);
            sprite->frames_[0].finished_ = true;
            sprite->frames_[0].rotations_ = 1;
        }
        sprites[number] = sprite;
    }
}

void ResetDefinitions()
{
    FreeSprites();
    DDFStatesStartup();
    DDFSoundInit();
    DDFColmapInit();
    DDFAtkInit();
    DDFWeaponInit();
    ddf_weapons.ClearReplacePickupAmmo();
    DDFMobjInit();
}

const MapObjectDefinition *ShippedThing(const char *name)
{
    const MapObjectDefinition *const thing = mapobject_definitions.FindByName(name, true);
    // An assertion that returns at once is only possible in a void function, so a missing name is
    // reported here and null is still returned to the caller.
    EXPECT_NE(thing, nullptr) << name;
    return thing;
}

MapObject *ShippedThingsTest::Spawn(const MapObjectDefinition *definition, float x, float y,
                                    float z)
{
    MapObject *mo = SpawnMapObject(x, y, z, definition, 0);
    RunStateCountdown(mo);
    return mo;
}

MapObject *ShippedThingsTest::Spawn(const char *name, float x, float y, float z)
{
    return Spawn(ShippedThing(name), x, y, z);
}

MapObject *ShippedThingsTest::SpawnMissile(float x, float y, float z)
{
    MapObject *mo = Spawn("IMP", x, y, z);
    // Clears the solid and monster flags of the imp and adds those of a missile without gravity.
    // No momentum is given, so a test that needs movement sets it on the result.
    mo->flags |= kMapObjectFlagMissile | kMapObjectFlagNoGravity;
    mo->flags &= ~kMapObjectFlagSolid;
    mo->extendedflags &= ~kExtendedFlagMonster;
    return mo;
}
