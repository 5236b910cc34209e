#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "vxbsp/generated_maps.h"

namespace generated
{
uint32_t Random::Next()
{
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

int Random::Range(int low, int high)
{
    return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
}

bool Random::Chance(int percent)
{
    return Range(1, 100) <= percent;
}

int CellGrid::CellAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= Columns() || row >= Rows())
        return kVoid;
    return cells[row * Columns() + column];
}

CellGrid MakeGrid(int columns, int rows, int cell_size, int sector)
{
    CellGrid grid;
    grid.widths.assign(columns, cell_size);
    grid.heights.assign(rows, cell_size);
    grid.cells.assign(columns * rows, sector);
    return grid;
}

void PaintCells(CellGrid *grid, int column, int row, int columns, int rows, int sector)
{
    for (int r = std::max(row, 0); r < std::min(row + rows, grid->Rows()); r++)
    {
        for (int c = std::max(column, 0); c < std::min(column + columns, grid->Columns()); c++)
            grid->Cell(c, r) = sector;
    }
}

namespace
{
// How far a grid point between two spans may move without its cells folding over.
int PointLimit(const std::vector<int> &spans, int point, int limit)
{
    int narrowest = limit * 2 + 1;
    if (point > 0)
        narrowest = std::min(narrowest, spans[point - 1]);
    if (point < static_cast<int>(spans.size()))
        narrowest = std::min(narrowest, spans[point]);
    return std::min(limit, (narrowest - 1) / 2);
}
}  // namespace

void MoveGridPoints(CellGrid *grid, Random *random, int limit)
{
    grid->offsets.clear();
    for (int row = 0; row <= grid->Rows(); row++)
    {
        const int limit_y = PointLimit(grid->heights, row, limit);
        for (int column = 0; column <= grid->Columns(); column++)
        {
            const int limit_x = PointLimit(grid->widths, column, limit);
            grid->offsets.push_back(
                {random->Range(-limit_x, limit_x), random->Range(-limit_y, limit_y)});
        }
    }
}

namespace
{
constexpr int kNoSide = 0xFFFF;
constexpr int kLineImpassable = 0x0001;
constexpr int kLineTwoSided = 0x0004;

class LevelWriter
{
public:
    explicit LevelWriter(const CellGrid &grid) : grid_(grid)
    {
        xs_.push_back(grid.origin_x);
        for (int width : grid.widths)
            xs_.push_back(xs_.back() + width);
        ys_.push_back(grid.origin_y);
        for (int height : grid.heights)
            ys_.push_back(ys_.back() + height);
        int highest = -1;
        for (int sector : grid.cells)
            highest = std::max(highest, sector);
        level_.sector_count = highest + 1;
        if (grid.share_sidedefs)
        {
            for (int sector = 0; sector < level_.sector_count; sector++)
                level_.side_sectors.push_back(sector);
        }
    }

    synthetic::Level Write()
    {
        for (int row = 0; row < grid_.Rows(); row++)
        {
            for (int column = 0; column <= grid_.Columns(); column++)
            {
                // West to east across the column line; the line runs north with the east
                // cell on its right.
                AddEdge({column, row}, {column, row + 1}, grid_.CellAt(column, row),
                        grid_.CellAt(column - 1, row));
            }
        }
        for (int row = 0; row <= grid_.Rows(); row++)
        {
            for (int column = 0; column < grid_.Columns(); column++)
            {
                // The line runs east with the south cell on its right.
                AddEdge({column, row}, {column + 1, row}, grid_.CellAt(column, row - 1),
                        grid_.CellAt(column, row));
            }
        }
        return level_;
    }

private:
    using Point = std::pair<int, int>;  // column, row of a grid point

    void AddEdge(Point start, Point end, int right, int left)
    {
        if (right == left)
            return;
        if (right == kVoid)
        {
            std::swap(start, end);
            std::swap(right, left);
        }
        synthetic::Line line;
        line.start = VertexOf(start);
        line.end = VertexOf(end);
        line.right = SideOf(right);
        line.left = left == kVoid ? kNoSide : SideOf(left);
        line.flags = left == kVoid ? kLineImpassable : kLineTwoSided;
        level_.lines.push_back(line);
    }

    int VertexOf(const Point &point)
    {
        const auto found = vertices_.find(point);
        if (found != vertices_.end())
            return found->second;
        int x = xs_[point.first];
        int y = ys_[point.second];
        if (!grid_.offsets.empty())
        {
            const auto &offset = grid_.offsets[point.second * (grid_.Columns() + 1) + point.first];
            x += offset.first;
            y += offset.second;
        }
        const int index = static_cast<int>(level_.vertices.size());
        level_.vertices.push_back({x, y});
        vertices_.emplace(point, index);
        return index;
    }

    int SideOf(int sector)
    {
        if (grid_.share_sidedefs)
            return sector;
        level_.side_sectors.push_back(sector);
        return static_cast<int>(level_.side_sectors.size()) - 1;
    }

    const CellGrid &grid_;
    std::vector<int> xs_;
    std::vector<int> ys_;
    std::map<Point, int> vertices_;
    synthetic::Level level_;
};

// Spans of 1 to 4 units among long ones, so that lines of both lengths meet.
std::vector<int> MixedSpans(Random *random, int count, int short_percent)
{
    std::vector<int> spans;
    for (int i = 0; i < count; i++)
        spans.push_back(random->Chance(short_percent) ? random->Range(1, 4)
                                                      : random->Range(8, 300) | 1);
    return spans;
}
}  // namespace

synthetic::Level LevelFromGrid(const CellGrid &grid)
{
    return LevelWriter(grid).Write();
}

synthetic::Level ShortLinesBesideLongOnes(uint32_t seed)
{
    Random random(seed);
    CellGrid grid;
    grid.origin_x = random.Range(-2000, 2000) | 1;
    grid.origin_y = random.Range(-2000, 2000) | 1;
    grid.widths = MixedSpans(&random, 12, 40);
    grid.heights = MixedSpans(&random, 10, 40);
    grid.cells.assign(grid.widths.size() * grid.heights.size(), 0);
    for (int &cell : grid.cells)
        cell = random.Range(0, 2);
    MoveGridPoints(&grid, &random, 3);
    return LevelFromGrid(grid);
}

synthetic::Level ColinearRows(int pieces)
{
    Random random(pieces);
    CellGrid grid;
    grid.origin_x = -3 - pieces;
    grid.origin_y = 17;
    for (int i = 0; i < pieces; i++)
        grid.widths.push_back(random.Range(1, 40));
    grid.heights = {96, 64, 5, 96};
    grid.cells.assign(pieces * 4, 0);
    for (int column = 0; column < pieces; column++)
    {
        grid.Cell(column, 1) = 1;
        // A row broken by gaps of void: colinear one-sided lines with holes between.
        grid.Cell(column, 2) = column % 3 == 1 ? kVoid : 2;
    }
    return LevelFromGrid(grid);
}

synthetic::Level StairsAndColumns(uint32_t seed)
{
    Random random(seed);
    const int columns = 40;
    CellGrid grid;
    grid.origin_x = 101;
    grid.origin_y = -77;
    for (int i = 0; i < columns; i++)
        grid.widths.push_back(random.Range(2, 8));
    const int stair_depth = random.Range(2, 8);
    const int column_depth = random.Range(2, 8);
    grid.heights = {64, stair_depth, 64, column_depth, 64};
    grid.cells.assign(columns * 5, 0);
    for (int column = 0; column < columns; column++)
    {
        grid.Cell(column, 1) = 1 + column;  // a stair of thin steps, each its own sector
        if (column % 2 == 1)
            grid.Cell(column, 3) = kVoid;  // a row of small columns
    }
    return LevelFromGrid(grid);
}

synthetic::Level GridOfRooms(int columns, int rows)
{
    CellGrid grid = MakeGrid(columns, rows, 128, 0);
    for (int row = 0; row < rows; row++)
    {
        for (int column = 0; column < columns; column++)
            grid.Cell(column, row) = row * columns + column;
    }
    return LevelFromGrid(grid);
}

synthetic::Level Maze(int columns, int rows, uint32_t seed)
{
    Random random(seed);
    CellGrid grid;
    grid.origin_x = -(columns * 36);
    grid.origin_y = -(rows * 36) + 1;
    for (int i = 0; i < 2 * columns + 1; i++)
        grid.widths.push_back(i % 2 == 0 ? 8 : random.Range(48, 80));
    for (int i = 0; i < 2 * rows + 1; i++)
        grid.heights.push_back(i % 2 == 0 ? 8 : random.Range(48, 80));
    grid.cells.assign(grid.widths.size() * grid.heights.size(), kVoid);

    // A depth-first walk opens the maze's passages.
    std::vector<bool> visited(columns * rows, false);
    std::vector<std::pair<int, int>> stack = {{0, 0}};
    visited[0] = true;
    grid.Cell(1, 1) = 0;
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty())
    {
        const auto [x, y] = stack.back();
        int choices[4];
        int count = 0;
        for (int d = 0; d < 4; d++)
        {
            const int nx = x + steps[d][0], ny = y + steps[d][1];
            if (nx >= 0 && ny >= 0 && nx < columns && ny < rows && !visited[ny * columns + nx])
                choices[count++] = d;
        }
        if (count == 0)
        {
            stack.pop_back();
            continue;
        }
        const int d = choices[random.Range(0, count - 1)];
        const int nx = x + steps[d][0], ny = y + steps[d][1];
        visited[ny * columns + nx] = true;
        grid.Cell(2 * x + 1 + steps[d][0], 2 * y + 1 + steps[d][1]) = 0;
        grid.Cell(2 * nx + 1, 2 * ny + 1) = 0;
        stack.push_back({nx, ny});
    }
    return LevelFromGrid(grid);
}

synthetic::Level NestedSectors(int depth)
{
    const int size = 2 * depth + 1;
    Random random(depth);
    CellGrid grid;
    grid.origin_x = 333;
    grid.origin_y = -999;
    for (int i = 0; i < size; i++)
    {
        grid.widths.push_back(random.Range(5, 90) | 1);
        grid.heights.push_back(random.Range(5, 90) | 1);
    }
    grid.cells.assign(size * size, 0);
    for (int row = 0; row < size; row++)
    {
        for (int column = 0; column < size; column++)
            grid.Cell(column, row) =
                std::min(std::min(row, column), std::min(size - 1 - row, size - 1 - column));
    }
    if (depth % 2 == 0)
        grid.Cell(depth, depth) = kVoid;  // a pillar in the innermost sector
    MoveGridPoints(&grid, &random, 2);
    return LevelFromGrid(grid);
}

synthetic::Level RandomMap(uint32_t seed, bool shallow_strips)
{
    Random random(seed);
    if (random.Chance(30))
        return RoundRooms(random.Next());
    if (random.Chance(30))
        return StarRooms(random.Next());
    if (shallow_strips && random.Chance(30))
        return ShallowStrips(random.Next());
    CellGrid grid;
    grid.origin_x = random.Range(-3000, 3000) | 1;
    grid.origin_y = random.Range(-3000, 3000) | 1;
    const int short_percent = random.Range(0, 50);
    grid.widths = MixedSpans(&random, random.Range(2, 10), short_percent);
    grid.heights = MixedSpans(&random, random.Range(2, 10), short_percent);
    grid.cells.assign(grid.widths.size() * grid.heights.size(), kVoid);

    int sector = 0;
    const int rooms = random.Range(1, 5);
    for (int room = 0; room < rooms; room++)
    {
        const int column = random.Range(0, grid.Columns() - 1);
        const int row = random.Range(0, grid.Rows() - 1);
        const int columns = random.Range(1, grid.Columns() - column);
        const int rows = random.Range(1, grid.Rows() - row);
        PaintCells(&grid, column, row, columns, rows, sector++);
        // A sector inside the room, or a pillar.
        if (columns >= 3 && rows >= 3 && random.Chance(50))
        {
            PaintCells(&grid, column + 1, row + 1, random.Range(1, columns - 2),
                       random.Range(1, rows - 2), random.Chance(30) ? kVoid : sector++);
        }
    }
    // Doors and steps: single cells of their own sector.
    for (int step = random.Range(0, 4); step > 0; step--)
    {
        int &cell =
            grid.Cell(random.Range(0, grid.Columns() - 1), random.Range(0, grid.Rows() - 1));
        if (cell != kVoid)
            cell = sector++;
    }
    if (std::all_of(grid.cells.begin(), grid.cells.end(), [](int cell) { return cell == kVoid; }))
        grid.cells[0] = 0;
    // Sector numbers in first-seen order, none left unused.
    std::map<int, int> numbers;
    for (int &cell : grid.cells)
    {
        if (cell != kVoid)
            cell = numbers.emplace(cell, static_cast<int>(numbers.size())).first->second;
    }
    if (random.Chance(60))
        MoveGridPoints(&grid, &random, random.Range(1, 8));
    return LevelFromGrid(grid);
}

namespace
{

// Adds a polygon of corners at the angles (falling, less than a turn apart) and radii round
// (x, y), rounded to whole units (corners that round onto the last are left out). Its lines
// face `inside` on their right and `outside` on their left; one of them may be the void.
void AddStarRoom(synthetic::Level *level, double x, double y, const std::vector<double> &radii,
                 const std::vector<double> &angles, int inside, int outside)
{
    std::vector<synthetic::Vertex> corners;
    for (size_t i = 0; i < angles.size(); i++)
    {
        // Clockwise: the inside lies on the right of each line.
        const synthetic::Vertex corner = {
            static_cast<int>(std::lround(x + radii[i] * std::cos(angles[i]))),
            static_cast<int>(std::lround(y + radii[i] * std::sin(angles[i])))};
        if (corners.empty() || corner.x != corners.back().x || corner.y != corners.back().y)
            corners.push_back(corner);
    }
    while (corners.size() > 1 && corners.back().x == corners.front().x &&
           corners.back().y == corners.front().y)
        corners.pop_back();
    if (inside == kVoid)
    {
        std::reverse(corners.begin(), corners.end());
        std::swap(inside, outside);
    }
    const int first = static_cast<int>(level->vertices.size());
    level->vertices.insert(level->vertices.end(), corners.begin(), corners.end());
    const int count = static_cast<int>(corners.size());
    for (int i = 0; i < count; i++)
    {
        synthetic::Line line{first + i, first + (i + 1) % count, 0, 0xFFFF};
        line.right = static_cast<int>(level->side_sectors.size());
        level->side_sectors.push_back(inside);
        if (outside != kVoid)
        {
            line.left = static_cast<int>(level->side_sectors.size());
            level->side_sectors.push_back(outside);
            line.flags = kLineTwoSided;
        }
        else
        {
            line.flags = kLineImpassable;
        }
        level->lines.push_back(line);
    }
    level->sector_count = std::max(level->sector_count, std::max(inside, outside) + 1);
}

// Corners and round rooms are rounded to whole units, which moves a wall or a corner by
// less than a unit; a room inside keeps this far from the walls round it.
constexpr double kRoundingClearance = 4.0;

// Angles (falling, one turn in all with the gap back to the first) whose gaps all stay
// below half a turn, so that the middle sees every wall from inside: a gap of half a turn
// or more (a few corners at uneven angles) puts the middle outside the polygon, or folds
// the polygon over itself. Each gap is drawn halfway to the even gap until none is that
// wide; angles already within the bound are kept as they are.
void KeepGapsBelowHalfATurn(std::vector<double> *angles)
{
    const size_t count = angles->size();
    if (count < 3)
        return;
    std::vector<double> gaps(count);
    for (size_t i = 0; i < count; i++)
        gaps[i] = i + 1 < count ? (*angles)[i] - (*angles)[i + 1]
                                : (*angles)[i] + 2 * M_PI - angles->front();
    const double even = 2 * M_PI / count;
    if (*std::max_element(gaps.begin(), gaps.end()) < 0.9 * M_PI)
        return;
    while (*std::max_element(gaps.begin(), gaps.end()) >= 0.9 * M_PI)
    {
        for (double &gap : gaps)
            gap = (gap + even) / 2;
    }
    for (size_t i = 1; i < count; i++)
        (*angles)[i] = (*angles)[i - 1] - gaps[i - 1];
}

// The least distance from (x, y) to a wall of a star room (corners at the radii and angles
// round (x, y), each wall joining two neighbours).
double LeastWallDistance(double x, double y, const std::vector<double> &radii,
                         const std::vector<double> &angles)
{
    double least = 1e9;
    for (size_t i = 0; i < angles.size(); i++)
    {
        const size_t next = (i + 1) % angles.size();
        const double ax = x + radii[i] * std::cos(angles[i]);
        const double ay = y + radii[i] * std::sin(angles[i]);
        const double bx = x + radii[next] * std::cos(angles[next]);
        const double by = y + radii[next] * std::sin(angles[next]);
        // The nearest point of the wall: its foot on the wall's line, or the nearer corner.
        const double length_squared = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        const double t =
            length_squared > 0
                ? std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length_squared, 0.0,
                             1.0)
                : 0.0;
        least = std::min(least, std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))));
    }
    return least;
}

// A regular polygon of `sides` corners, turned by `turn` radians.
void AddRoundRoom(synthetic::Level *level, double x, double y, double radius, int sides,
                  double turn, int inside, int outside)
{
    std::vector<double> angles;
    for (int i = 0; i < sides; i++)
        angles.push_back(turn - 2 * M_PI * i / sides);
    AddStarRoom(level, x, y, std::vector<double>(sides, radius), angles, inside, outside);
}
}  // namespace

synthetic::Level RoundRooms(uint32_t seed)
{
    Random random(seed);
    const int slots = random.Range(1, 4);
    const int slot_size = random.Range(24, 400);
    // The hall: one sector whose walls are rows of colinear lines, one per slot.
    CellGrid hall = MakeGrid(slots, slots, slot_size, 0);
    hall.origin_x = random.Range(-4000, 4000) | 1;
    hall.origin_y = random.Range(-4000, 4000) | 1;
    synthetic::Level level = LevelFromGrid(hall);
    int sector = 1;
    for (int row = 0; row < slots; row++)
    {
        for (int column = 0; column < slots; column++)
        {
            if (random.Chance(20))
                continue;
            const double x =
                hall.origin_x + (column + 0.5) * slot_size + random.Range(-3, 3) * 0.37;
            const double y = hall.origin_y + (row + 0.5) * slot_size + random.Range(-3, 3) * 0.41;
            const double radius = random.Range(4, slot_size / 2 - 3);
            // Up to one corner per four units of its rim, so rounding keeps it simple.
            const int most_sides = std::max(3, std::min(200, static_cast<int>(radius * M_PI / 2)));
            const int sides = random.Range(3, most_sides);
            const double turn = random.Range(0, 359) * M_PI / 180;
            const int inside = random.Chance(25) ? kVoid : sector++;
            AddRoundRoom(&level, x, y, radius, sides, turn, inside, 0);
            // A room inside the room, within the circle its sides touch.
            const double room = radius * std::cos(M_PI / sides) - 3;
            if (inside != kVoid && room > 8 && random.Chance(40))
            {
                const double inner = room * random.Range(30, 90) / 100.0;
                AddRoundRoom(&level, x + 0.3, y - 0.2, inner,
                             random.Range(3, std::max(3, static_cast<int>(inner * M_PI / 2))),
                             turn + 0.1, sector++, inside);
            }
        }
    }
    return level;
}

synthetic::Level StarRooms(uint32_t seed)
{
    Random random(seed);
    synthetic::Level level;
    const double x = (random.Range(-6000, 6000) | 1) + 0.5;
    const double y = (random.Range(-6000, 6000) | 1) - 0.5;
    const int corners = random.Range(3, 150);
    const double outer = random.Range(40, 3000);
    // Corners at random angles, at least four units of rim apart at the smallest radius.
    const double smallest = outer * random.Range(25, 95) / 100.0;
    const double least_gap = std::min(4.0 / smallest, M_PI / corners);
    std::vector<double> angles;
    double angle = random.Range(0, 359) * M_PI / 180;
    for (int i = 0; i < corners; i++)
    {
        angles.push_back(angle);
        angle -= least_gap + (2 * M_PI / corners - least_gap) * random.Range(0, 100) / 100.0;
    }
    // Scale the angles back within one turn.
    const double span = angles.front() - angle;
    for (double &a : angles)
        a = angles.front() - (angles.front() - a) * (2 * M_PI) / span;
    KeepGapsBelowHalfATurn(&angles);
    std::vector<double> radii;
    for (int i = 0; i < corners; i++)
        radii.push_back(random.Range(static_cast<int>(smallest), static_cast<int>(outer)));
    AddStarRoom(&level, x, y, radii, angles, 0, kVoid);
    // Rooms inside: round ones, within the circle that all corners clear and clear of every
    // wall (corners at uneven angles bring a wall nearer the middle than that circle).
    const double room = std::min(smallest * std::cos(M_PI / std::max(3, corners)) * 0.5,
                                 LeastWallDistance(x, y, radii, angles) - kRoundingClearance);
    if (room > 10)
    {
        const int sides =
            random.Range(3, std::max(3, std::min(120, static_cast<int>(room * M_PI / 2))));
        AddRoundRoom(&level, x - 0.25, y + 0.125, room, sides, 0.3, random.Chance(30) ? kVoid : 1,
                     0);
    }
    return level;
}

synthetic::Level ShallowStrips(uint32_t seed)
{
    Random random(seed);
    synthetic::Level level;
    // Columns of corners at random x; each strip's upper chain lies 1 to 5 units above its
    // lower one at every column, so long lines at shallow slopes pass within a fraction of a
    // unit of the corners of their neighbours.
    std::vector<int> xs = {random.Range(-30000, -20000) | 1};
    const int columns = random.Range(2, 40);
    for (int i = 1; i < columns && xs.back() < 28000; i++)
        xs.push_back(xs.back() + (random.Chance(30) ? random.Range(1, 4) : random.Range(5, 3000)));
    const int strips = random.Range(1, 6);
    std::vector<std::vector<int>> chains(strips + 1);
    for (size_t i = 0; i < xs.size(); i++)
        chains[0].push_back(random.Range(-3, 3) + static_cast<int>(i % 3));
    for (int k = 1; k <= strips; k++)
    {
        for (size_t i = 0; i < xs.size(); i++)
            chains[k].push_back(chains[k - 1][i] + random.Range(1, 5));
    }
    auto vertex = [&](int chain, size_t i) { return chain * static_cast<int>(xs.size()) + int(i); };
    for (int k = 0; k <= strips; k++)
    {
        for (size_t i = 0; i < xs.size(); i++)
            level.vertices.push_back({xs[i], chains[k][i]});
    }
    auto add_line = [&](int start, int end, int right, int left)
    {
        synthetic::Line line{start, end, static_cast<int>(level.side_sectors.size()), 0xFFFF};
        level.side_sectors.push_back(right);
        line.flags = kLineImpassable;
        if (left != kVoid)
        {
            line.left = static_cast<int>(level.side_sectors.size());
            level.side_sectors.push_back(left);
            line.flags = kLineTwoSided;
        }
        level.lines.push_back(line);
    };
    // Strip k - 1 lies between chains k - 1 and k; each chain runs west to east with the
    // strip below it on its right.
    for (int k = 0; k <= strips; k++)
    {
        for (size_t i = 0; i + 1 < xs.size(); i++)
        {
            if (k == 0)
                add_line(vertex(0, i + 1), vertex(0, i), 0, kVoid);
            else
                add_line(vertex(k, i), vertex(k, i + 1), k - 1, k == strips ? kVoid : k);
        }
    }
    // The ends: west walls run up, east walls down, the strip on their right.
    for (int k = 1; k <= strips; k++)
    {
        add_line(vertex(k - 1, 0), vertex(k, 0), k - 1, kVoid);
        add_line(vertex(k, xs.size() - 1), vertex(k - 1, xs.size() - 1), k - 1, kVoid);
    }
    level.sector_count = strips;
    return level;
}

namespace
{
// Spans of a script map's grid: rooms, corridors, doors and lifts, and steps.
int ScriptSpan(Random *random)
{
    switch (random->Range(0, 5))
    {
        case 0:
        case 1:
            return random->Range(48, 400);  // a room
        case 2:
            return random->Range(24, 96);  // a corridor
        case 3:
            return random->Range(8, 16);  // a door or a lift
        default:
            return random->Range(2, 8);  // a step
    }
}

bool IsAxisAligned(const synthetic::Level &level, const synthetic::Line &line)
{
    const synthetic::Vertex &a = level.vertices[line.start];
    const synthetic::Vertex &b = level.vertices[line.end];
    return a.x == b.x || a.y == b.y;
}

// The sector a sidedef number stands for, or kVoid.
int SideSector(const synthetic::Level &level, int side)
{
    return side == kNoSide ? kVoid : level.side_sectors[side];
}

// Joins runs of lines along one grid line with the same sectors on both sides into one line
// where no other line ends at the vertex between them; each run is joined with the chance
// given.
void JoinStraightRuns(synthetic::Level *level, Random *random, int percent)
{
    std::vector<int> ends(level->vertices.size(), 0);
    for (const synthetic::Line &line : level->lines)
    {
        ends[line.start]++;
        ends[line.end]++;
    }
    // The line leaving each vertex, for vertices with exactly two lines.
    std::vector<int> leaving(level->vertices.size(), -1);
    for (size_t i = 0; i < level->lines.size(); i++)
        leaving[level->lines[i].start] = static_cast<int>(i);
    std::vector<bool> gone(level->lines.size(), false);
    for (size_t i = 0; i < level->lines.size(); i++)
    {
        if (gone[i] || !random->Chance(percent))
            continue;
        synthetic::Line &line = level->lines[i];
        for (;;)
        {
            const int next = ends[line.end] == 2 ? leaving[line.end] : -1;
            if (next < 0 || gone[next] || next == static_cast<int>(i))
                break;
            const synthetic::Line &following = level->lines[next];
            const synthetic::Vertex &a = level->vertices[line.start];
            const synthetic::Vertex &b = level->vertices[line.end];
            const synthetic::Vertex &c = level->vertices[following.end];
            const bool straight =
                int64_t(b.x - a.x) * (c.y - a.y) == int64_t(b.y - a.y) * (c.x - a.x);
            if (!straight ||
                SideSector(*level, following.right) != SideSector(*level, line.right) ||
                SideSector(*level, following.left) != SideSector(*level, line.left))
                break;
            line.end = following.end;
            gone[next] = true;
        }
    }
    std::vector<synthetic::Line> kept;
    for (size_t i = 0; i < level->lines.size(); i++)
    {
        if (!gone[i])
            kept.push_back(level->lines[i]);
    }
    level->lines = kept;
}

int AddSide(synthetic::Level *level, int sector)
{
    level->side_sectors.push_back(sector);
    return static_cast<int>(level->side_sectors.size()) - 1;
}

int AddVertex(synthetic::Level *level, int x, int y)
{
    level->vertices.push_back({x, y});
    return static_cast<int>(level->vertices.size()) - 1;
}

// A closed box of one-sided lines facing in (or, inside out, facing out) round a new sector.
void AddBox(synthetic::Level *level, int x, int y, int width, int height, bool inside_out)
{
    const int sector = level->sector_count++;
    const int corners[4] = {AddVertex(level, x, y), AddVertex(level, x, y + height),
                            AddVertex(level, x + width, y + height),
                            AddVertex(level, x + width, y)};
    for (int i = 0; i < 4; i++)
    {
        synthetic::Line line;
        // Clockwise, so that the right side faces in.
        line.start = corners[inside_out ? (i + 1) % 4 : i];
        line.end = corners[inside_out ? i : (i + 1) % 4];
        line.right = AddSide(level, sector);
        line.left = kNoSide;
        line.flags = kLineImpassable;
        level->lines.push_back(line);
    }
}

// Trigger lines: from a whole-unit point on the middle of an axis-aligned wall of a sector
// straight into it, ending inside it or on the middle of the wall across. The grid's walls
// are those of its cells, so the line stays within the cells of that sector.
void AddTriggerLines(synthetic::Level *level, const CellGrid &grid, Random *random, int count)
{
    std::vector<int> xs = {grid.origin_x};
    for (int width : grid.widths)
        xs.push_back(xs.back() + width);
    std::vector<int> ys = {grid.origin_y};
    for (int height : grid.heights)
        ys.push_back(ys.back() + height);
    for (int attempt = 0; attempt < count * 4 && count > 0; attempt++)
    {
        const int column = random->Range(0, grid.Columns() - 1);
        const int row = random->Range(0, grid.Rows() - 1);
        const int sector = grid.CellAt(column, row);
        if (sector == kVoid || grid.widths[column] < 3 || grid.heights[row] < 3)
            continue;
        const bool across_x = random->Chance(50);  // the line runs along x
        // Cells of the sector in the line's direction, from this one.
        int first = across_x ? column : row;
        int last = first;
        const auto cell = [&](int at)
        { return across_x ? grid.CellAt(at, row) : grid.CellAt(column, at); };
        while (cell(first - 1) == sector)
            first--;
        while (cell(last + 1) == sector)
            last++;
        // Start on the wall before the first cell when that is a wall, else inside.
        const std::vector<int> &points = across_x ? xs : ys;
        const std::vector<int> &cross_points = across_x ? ys : xs;
        const int cross_cell = across_x ? row : column;
        const int at = cross_points[cross_cell] +
                       random->Range(1, (across_x ? grid.heights[row] : grid.widths[column]) - 1);
        const int from = points[first];
        const int to = random->Chance(50) ? points[last + 1]
                                          : random->Range(points[first] + 1, points[last + 1] - 1);
        if (to - from < 2)
            continue;
        synthetic::Line line;
        line.start = across_x ? AddVertex(level, from, at) : AddVertex(level, at, from);
        line.end = across_x ? AddVertex(level, to, at) : AddVertex(level, at, to);
        const int side = AddSide(level, sector);
        line.right = side;
        line.left = side;
        line.flags = kLineTwoSided;
        line.special = 88;
        level->lines.push_back(line);
        count--;
    }
}

// The extent of the level's vertices.
void LevelBounds(const synthetic::Level &level, int *low_x, int *low_y, int *high_x, int *high_y)
{
    *low_x = *low_y = 1 << 30;
    *high_x = *high_y = -(1 << 30);
    for (const synthetic::Vertex &v : level.vertices)
    {
        *low_x = std::min(*low_x, v.x);
        *low_y = std::min(*low_y, v.y);
        *high_x = std::max(*high_x, v.x);
        *high_y = std::max(*high_y, v.y);
    }
}
}  // namespace

synthetic::Level ScriptStyleMap(uint32_t seed)
{
    Random random(seed);
    CellGrid grid;
    grid.origin_x = random.Range(-2000, 2000) | 1;
    grid.origin_y = random.Range(-2000, 2000) | 3;
    for (int i = random.Range(3, 14); i > 0; i--)
        grid.widths.push_back(ScriptSpan(&random));
    for (int i = random.Range(3, 14); i > 0; i--)
        grid.heights.push_back(ScriptSpan(&random));
    grid.cells.assign(grid.widths.size() * grid.heights.size(), kVoid);

    // Rooms and corridors joined where their cells meet; some with a sector inside.
    int sector = 0;
    for (int room = random.Range(2, 8); room > 0; room--)
    {
        const int column = random.Range(0, grid.Columns() - 1);
        const int row = random.Range(0, grid.Rows() - 1);
        const bool corridor = random.Chance(40);
        const int columns =
            corridor && random.Chance(50) ? 1 : random.Range(1, grid.Columns() - column);
        const int rows = corridor && columns != 1 ? 1 : random.Range(1, grid.Rows() - row);
        PaintCells(&grid, column, row, columns, rows, sector++);
        if (columns >= 3 && rows >= 3 && random.Chance(40))
            PaintCells(&grid, column + 1, row + 1, random.Range(1, columns - 2),
                       random.Range(1, rows - 2), random.Chance(25) ? kVoid : sector++);
    }
    // Stairs: a run of cells along a row or a column, each step its own sector.
    for (int stair = random.Range(0, 2); stair > 0; stair--)
    {
        const bool along_x = random.Chance(50);
        int column = random.Range(0, grid.Columns() - 1);
        int row = random.Range(0, grid.Rows() - 1);
        for (int step = random.Range(2, 8); step > 0; step--)
        {
            if (column >= grid.Columns() || row >= grid.Rows())
                break;
            grid.Cell(column, row) = sector++;
            (along_x ? column : row)++;
        }
    }
    if (std::all_of(grid.cells.begin(), grid.cells.end(), [](int cell) { return cell == kVoid; }))
        grid.cells[0] = 0;
    std::map<int, int> numbers;
    for (int &cell : grid.cells)
    {
        if (cell != kVoid)
            cell = numbers.emplace(cell, static_cast<int>(numbers.size())).first->second;
    }

    synthetic::Level level = LevelFromGrid(grid);
    JoinStraightRuns(&level, &random, random.Range(0, 100));
    AddTriggerLines(&level, grid, &random, random.Range(0, 6));

    // What such scripts leave behind, away from the rest.
    int low_x, low_y, high_x, high_y;
    LevelBounds(level, &low_x, &low_y, &high_x, &high_y);
    if (random.Chance(15))
    {
        // A lone wall in the void east of the rest, facing a sector of its own that nothing
        // closes.
        synthetic::Line line;
        const int x = high_x + random.Range(40, 300);
        const int y = random.Range(low_y, high_y);
        line.start = AddVertex(&level, x, y);
        line.end = AddVertex(&level, x + random.Range(0, 64), y + random.Range(8, 200));
        line.right = AddSide(&level, level.sector_count++);
        line.left = kNoSide;
        line.flags = kLineImpassable;
        level.lines.push_back(line);
    }
    if (random.Chance(15))
        AddBox(&level, random.Range(low_x, high_x), high_y + random.Range(40, 300),
               random.Range(16, 256), random.Range(16, 256), true);
    if (random.Chance(15))
    {
        // Thin walls drawn as sectors, crossing each other at a corner or a middle.
        const int x = low_x - random.Range(200, 600);
        const int y = random.Range(low_y, high_y);
        const int thickness = random.Range(4, 16);
        const int length = random.Range(48, 200);
        AddBox(&level, x, y, length, thickness, false);
        AddBox(&level, x + random.Range(-thickness, length), y - random.Range(0, length / 2),
               thickness, length, false);
    }
    return level;
}

synthetic::Level SectorMesh(int columns, int rows)
{
    CellGrid grid = MakeGrid(columns, rows, 32, 0);
    grid.origin_x = -(columns * 16);
    grid.origin_y = -(rows * 16);
    for (int i = 0; i < columns * rows; i++)
        grid.cells[i] = i;
    grid.share_sidedefs = true;
    return LevelFromGrid(grid);
}

synthetic::Level MapOfAboutLines(int lines, uint32_t seed)
{
    // Lines per maze cell, measured on a small maze.
    const double per_cell = static_cast<double>(Maze(16, 16, seed).lines.size()) / 256.0;
    const int side = std::max(2, static_cast<int>(std::lround(std::sqrt(lines / per_cell))));
    return Maze(side, side, seed);
}

bool MapOfKind(const std::string &kind, int size, synthetic::Level *level)
{
    if (kind == "short")
        *level = ShortLinesBesideLongOnes(size);
    else if (kind == "colinear")
        *level = ColinearRows(size);
    else if (kind == "stairs")
        *level = StairsAndColumns(size);
    else if (kind == "grid")
        *level = GridOfRooms(size, size);
    else if (kind == "maze")
        *level = Maze(size, size, size);
    else if (kind == "nested")
        *level = NestedSectors(size);
    else if (kind == "random")
        *level = RandomMap(size, true);
    else if (kind == "rooms")
        *level = RandomMap(size, false);
    else if (kind == "shallow")
        *level = ShallowStrips(size);
    else if (kind == "star")
        *level = StarRooms(size);
    else if (kind == "round")
        *level = RoundRooms(size);
    else if (kind == "mesh")
        *level = SectorMesh(size, size);
    else if (kind == "lines")
        *level = MapOfAboutLines(size, 1);
    else if (kind == "script")
        *level = ScriptStyleMap(size);
    else
        return false;
    return true;
}

namespace
{
// Twice the signed area of the triangle o, a, b: positive when b lies left of o -> a.
int64_t Turn(const synthetic::Vertex &o, const synthetic::Vertex &a, const synthetic::Vertex &b)
{
    return int64_t(a.x - o.x) * (b.y - o.y) - int64_t(a.y - o.y) * (b.x - o.x);
}

// Whether p, known to lie on the line through a and b, lies between them (ends included).
bool WithinEnds(const synthetic::Vertex &a, const synthetic::Vertex &b, const synthetic::Vertex &p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool SameVertex(const synthetic::Vertex &a, const synthetic::Vertex &b)
{
    return a.x == b.x && a.y == b.y;
}

// Whether the lines a-b and c-d meet anywhere but at an end they share.
bool LinesTouch(const synthetic::Vertex &a, const synthetic::Vertex &b, const synthetic::Vertex &c,
                const synthetic::Vertex &d)
{
    const int64_t c_side = Turn(a, b, c);
    const int64_t d_side = Turn(a, b, d);
    const int64_t a_side = Turn(c, d, a);
    const int64_t b_side = Turn(c, d, b);
    if (c_side == 0 && d_side == 0)
    {
        // Along one line: they touch when they share more than an end.
        const int64_t from = std::min(int64_t(a.x) * (b.x - a.x) + int64_t(a.y) * (b.y - a.y),
                                      int64_t(b.x) * (b.x - a.x) + int64_t(b.y) * (b.y - a.y));
        const int64_t to = std::max(int64_t(a.x) * (b.x - a.x) + int64_t(a.y) * (b.y - a.y),
                                    int64_t(b.x) * (b.x - a.x) + int64_t(b.y) * (b.y - a.y));
        const int64_t c_at = int64_t(c.x) * (b.x - a.x) + int64_t(c.y) * (b.y - a.y);
        const int64_t d_at = int64_t(d.x) * (b.x - a.x) + int64_t(d.y) * (b.y - a.y);
        return std::min(to, std::max(c_at, d_at)) > std::max(from, std::min(c_at, d_at));
    }
    const bool shares_end =
        SameVertex(a, c) || SameVertex(a, d) || SameVertex(b, c) || SameVertex(b, d);
    if (shares_end)
        return false;  // not along one line, so they meet only there
    if ((c_side == 0 && WithinEnds(a, b, c)) || (d_side == 0 && WithinEnds(a, b, d)) ||
        (a_side == 0 && WithinEnds(c, d, a)) || (b_side == 0 && WithinEnds(c, d, b)))
        return true;
    return (c_side > 0) != (d_side > 0) && c_side != 0 && d_side != 0 &&
           (a_side > 0) != (b_side > 0) && a_side != 0 && b_side != 0;
}
}  // namespace

bool FindTouchingLines(const synthetic::Level &level, int *first, int *second)
{
    // Lines in order of their least x; a pair is compared only while their x ranges meet.
    const auto vertex = [&](int line, bool end) -> const synthetic::Vertex &
    { return level.vertices[end ? level.lines[line].end : level.lines[line].start]; };
    std::vector<int> order(level.lines.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = static_cast<int>(i);
    const auto low_x = [&](int line)
    { return std::min(vertex(line, false).x, vertex(line, true).x); };
    const auto high_x = [&](int line)
    { return std::max(vertex(line, false).x, vertex(line, true).x); };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return low_x(a) < low_x(b); });
    for (size_t i = 0; i < order.size(); i++)
    {
        for (size_t j = i + 1; j < order.size() && low_x(order[j]) <= high_x(order[i]); j++)
        {
            if (LinesTouch(vertex(order[i], false), vertex(order[i], true), vertex(order[j], false),
                           vertex(order[j], true)))
            {
                *first = std::min(order[i], order[j]);
                *second = std::max(order[i], order[j]);
                return true;
            }
        }
    }
    return false;
}

}  // namespace generated
