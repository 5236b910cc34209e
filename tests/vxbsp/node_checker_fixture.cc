// The independent node-file checker: WAD and map reading, lump parsing, the checks.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "vxbsp/node_checker.h"

namespace nodecheck
{
namespace
{
// The top bit of a child number marks a subsector and the other 31 bits are its index: 0x80000003
// is subsector 3, while 3 alone is node 3.
constexpr uint32_t kLeafBit = 0x80000000u;
// Stands for "no linedef" or "no partner". As the largest 32-bit number it also fails the range
// tests against the linedef count, which is how CheckCoverage passes over minisegs.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Puts the bytes together by shifts, so neither the byte order of the machine nor the alignment of
// p matters. The caller must have made sure of four readable bytes; 01 02 00 00 gives 513.
uint32_t Get32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Get16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    // vsnprintf cuts a longer text to 511 characters and a terminator, so a long name shortens the
    // message instead of overrunning the buffer.
    char buffer[512];
    va_list values;
    va_start(values, format);
    std::vsnprintf(buffer, sizeof(buffer), format, values);
    va_end(values);
    return buffer;
}

// A little-endian reader that remembers whether it ever ran past the end.
struct ByteReader
{
    // Held by reference, so the vector must outlive the reader and must not change meanwhile.
    const std::vector<uint8_t> &bytes;
    size_t position = 0;
    bool overrun = false;

    // The count is 64 bits wide because callers pass a record count times a record size:
    // 0xFFFFFFFF nodes of 40 bytes would wrap in 32 bits and seem to fit.
    bool Has(uint64_t count) const { return position + count <= bytes.size(); }
    // A failed read returns 0, leaves the position alone and sets a flag that stays set, so
    // ParseBody can read two counts in a row and test once.
    uint32_t U32()
    {
        if (!Has(4))
        {
            overrun = true;
            return 0;
        }
        const uint32_t value = Get32(&bytes[position]);
        position += 4;
        return value;
    }
    uint16_t U16()
    {
        if (!Has(2))
        {
            overrun = true;
            return 0;
        }
        const uint16_t value = Get16(&bytes[position]);
        position += 2;
        return value;
    }
    uint8_t U8()
    {
        if (!Has(1))
        {
            overrun = true;
            return 0;
        }
        return bytes[position++];
    }
};

// ---- The parsed lump ------------------------------------------------------------------------

struct Seg
{
    // Counts through the map's vertices first and the new ones after them. The seg's end is not
    // stored: it is the start of the next seg in the same subsector.
    uint32_t start;
    // Index of the seg that runs the other way along the same stretch, or kNone.
    uint32_t partner;
    // kNone makes the seg a miniseg, one that follows no linedef of the map.
    uint32_t linedef;
    uint8_t side;
};

struct Node
{
    // The partition line: a point on it and its direction, in map units. The direction also
    // decides which side is right and which is left.
    double x, y, dx, dy;
    int16_t box[2][4];  // [right, left][top, bottom, left, right]
    uint32_t child[2];  // right, left
};

struct Lump
{
    // How many of the map's vertices the lump counts on; the first new vertex has this number as
    // its index.
    uint32_t map_vertex_count = 0;
    std::vector<MapVertex> new_vertices;
    // Only the lengths are stored. Where each subsector's segs begin follows from adding up the
    // counts before it, as CheckCounts does.
    std::vector<uint32_t> subsector_seg_counts;
    std::vector<Seg> segs;
    std::vector<Node> nodes;
};

// Reads the four sections in their fixed order: vertices, subsectors, segs, nodes. Each count is
// held against the bytes that are left before its loop starts, so a huge count fails at once
// instead of filling memory, and the reads inside the loops cannot run out. Only the layout is
// judged here; what the indices point to is left to LumpChecker.
bool ParseBody(const std::vector<uint8_t> &body, Lump *lump, std::string *error)
{
    ByteReader in{body};
    auto fail = [&](const char *what)
    {
        *error = Format("%s section runs past the end of the body (%zu bytes)", what, body.size());
        return false;
    };

    lump->map_vertex_count = in.U32();
    const uint32_t new_count = in.U32();
    // The flag covers both counts read above. It must be tested as well, since a count that could
    // not be read is 0 and would pass the size test.
    if (in.overrun || !in.Has(uint64_t(new_count) * 8))
        return fail("vertex");
    for (uint32_t i = 0; i < new_count; i++)
    {
        // Coordinates are signed numbers in units of 1/65536. The cast to int32_t must come before
        // the division, or negative values turn into large positive ones: 0xFFFF8000 is -32768,
        // which gives -0.5.
        const double x = int32_t(in.U32()) / 65536.0;
        const double y = int32_t(in.U32()) / 65536.0;
        lump->new_vertices.push_back({x, y});
    }

    const uint32_t subsector_count = in.U32();
    if (in.overrun || !in.Has(uint64_t(subsector_count) * 4))
        return fail("subsector");
    for (uint32_t i = 0; i < subsector_count; i++)
        lump->subsector_seg_counts.push_back(in.U32());

    const uint32_t seg_count = in.U32();
    // A seg takes 13 bytes, three 32-bit numbers and one byte, without padding. That is why the
    // fields are read one by one and not copied as a struct.
    if (in.overrun || !in.Has(uint64_t(seg_count) * 13))
        return fail("seg");
    for (uint32_t i = 0; i < seg_count; i++)
    {
        Seg seg;
        seg.start = in.U32();
        seg.partner = in.U32();
        seg.linedef = in.U32();
        seg.side = in.U8();
        lump->segs.push_back(seg);
    }

    const uint32_t node_count = in.U32();
    // 40 bytes a node: 16 for the partition, 16 for the two boxes of four 16-bit values, 8 for the
    // two children.
    if (in.overrun || !in.Has(uint64_t(node_count) * 40))
        return fail("node");
    for (uint32_t i = 0; i < node_count; i++)
    {
        Node node;
        node.x = int32_t(in.U32()) / 65536.0;
        node.y = int32_t(in.U32()) / 65536.0;
        node.dx = int32_t(in.U32()) / 65536.0;
        node.dy = int32_t(in.U32()) / 65536.0;
        for (auto &box : node.box)
            for (int16_t &value : box)
                value = int16_t(in.U16());
        node.child[0] = in.U32();
        node.child[1] = in.U32();
        lump->nodes.push_back(node);
    }

    // The sections must use up the body exactly; bytes left over mean that some count does not
    // match what was written.
    if (in.position != body.size())
    {
        *error = Format("%zu bytes left over after the node section", body.size() - in.position);
        return false;
    }
    return true;
}

// ---- Geometry -------------------------------------------------------------------------------

struct Point
{
    double x, y;
};

// Positive when b points to the left of a (counterclockwise), negative when it points to the
// right, 0 when they are parallel.
double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Signed distance of p from the line through a along (dx, dy): negative on its right.
double SideDistance(const Point &a, double dx, double dy, const Point &p)
{
    // For a line from (0,0) along (10,0) and the point (3,-2) the cross product is -20, and
    // divided by the length 10 it gives -2: two units to the right.
    const double length = std::hypot(dx, dy);
    // A direction of no length has no sides. The answer 0 reads as "on the line" to the callers
    // that compare with a tolerance.
    if (length == 0)
        return 0;
    return Cross(dx, dy, p.x - a.x, p.y - a.y) / length;
}

// Everything the checks share about one lump.
class LumpChecker
{
public:
    // Keeps references to the map, the lump and the problem list, so all three must outlive it. It
    // is meant for one Run, because CheckCounts appends to subsector_first_ without clearing it.
    LumpChecker(const MapGeometry &map, const Lump &lump, const CheckOptions &options,
                std::vector<Problem> *problems)
        : map_(map),
          lump_(lump),
          tolerance_(options.tolerance),
          location_points_(options.location_points),
          located_total_(options.located_points),
          problems_(*problems)
    {
    }

    // The order matters. CheckCounts builds the seg tables that the later steps index,
    // CheckSegIndices makes sure that vertices can be looked up, and CheckTree fills the ancestor
    // chains. Checks that depend on a sound tree are left out without one, so that one broken
    // child does not bring a flood of follow-up problems.
    void Run()
    {
        if (!CheckCounts())
            return;
        const bool vertices_ok = CheckSegIndices();
        // Runs even when vertices are bad, since it looks at no seg coordinates. The result must
        // be known before CheckPartners and CheckSegsOnLines, which consult it for minisegs.
        tree_ok_ = CheckTree();
        // From here on each check turns vertex numbers into points, which would read past the
        // arrays.
        if (!vertices_ok)
            return;
        CheckPartners();
        CheckSegsOnLines();
        CheckSubsectorShapes();
        if (tree_ok_)
            CheckSidesAndBoxes();
        CheckCoverage();
        if (tree_ok_)
            CheckPointLocation();
    }

private:
    void Report(ProblemKind kind, const std::string &text) { problems_.push_back({kind, text}); }

    // With a map vertex count of 100, index 99 is the map's vertex and index 103 is
    // new_vertices[3]. The index is not tested here; CheckSegIndices must have passed.
    Point VertexAt(uint32_t index) const
    {
        if (index < lump_.map_vertex_count)
            return {map_.vertices[index].x, map_.vertices[index].y};
        const MapVertex &v = lump_.new_vertices[index - lump_.map_vertex_count];
        return {v.x, v.y};
    }
    Point SegStart(size_t seg) const { return VertexAt(lump_.segs[seg].start); }
    // The last seg of a subsector ends where its first one starts, so a subsector that does not
    // close shows up as a seg whose end lies off its linedef.
    Point SegEnd(size_t seg) const { return SegStart(next_in_subsector_[seg]); }

    // Checks the counts and then builds subsector_first_, subsector_of_ and next_in_subsector_. An
    // empty subsector is reported without stopping, since the tables can still be built around it.
    bool CheckCounts()
    {
        if (lump_.subsector_seg_counts.empty())
        {
            Report(kProblemSegCount, "no subsectors");
            return false;
        }
        // Summed in 64 bits, so that large 32-bit counts cannot wrap round to the right total.
        uint64_t sum = 0;
        for (size_t i = 0; i < lump_.subsector_seg_counts.size(); i++)
        {
            if (lump_.subsector_seg_counts[i] == 0)
                Report(kProblemSegCount, Format("subsector %zu has no segs", i));
            sum += lump_.subsector_seg_counts[i];
        }
        // With a wrong total the loops below would index past the segs or leave some without a
        // subsector.
        if (sum != lump_.segs.size())
        {
            Report(kProblemSegCount,
                   Format("subsector seg counts add up to %llu, not %zu",
                          static_cast<unsigned long long>(sum), lump_.segs.size()));
            return false;
        }

        // The segs of subsector k follow those of subsectors 0 to k-1.
        size_t first = 0;
        subsector_of_.assign(lump_.segs.size(), 0);
        next_in_subsector_.assign(lump_.segs.size(), 0);
        for (size_t k = 0; k < lump_.subsector_seg_counts.size(); k++)
        {
            const size_t count = lump_.subsector_seg_counts[k];
            subsector_first_.push_back(first);
            for (size_t j = 0; j < count; j++)
            {
                subsector_of_[first + j] = k;
                // Links the segs of a subsector into a ring: three segs from index 5 on give 5 to
                // 6, 6 to 7 and 7 back to 5. The modulus is not reached with a count of 0.
                next_in_subsector_[first + j] = first + (j + 1) % count;
            }
            first += count;
        }
        return true;
    }

    // Returns false only for vertex faults, which make every coordinate lookup impossible. Bad
    // linedefs and partners are reported too, but the later checks test those for themselves and
    // skip the seg.
    bool CheckSegIndices()
    {
        // A count below the map's is accepted. One above it would let VertexAt read beyond the
        // map's vertices, so nothing further is looked at.
        if (lump_.map_vertex_count > map_.vertices.size())
        {
            Report(kProblemBadVertex, Format("map vertex count %u exceeds the map's %zu vertices",
                                             lump_.map_vertex_count, map_.vertices.size()));
            return false;
        }
        // Added in 64 bits, because the sum of the two counts need not fit in 32.
        const uint64_t vertex_limit = uint64_t(lump_.map_vertex_count) + lump_.new_vertices.size();
        bool ok = true;
        for (size_t i = 0; i < lump_.segs.size(); i++)
        {
            const Seg &seg = lump_.segs[i];
            if (seg.start >= vertex_limit)
            {
                Report(kProblemBadVertex,
                       Format("seg %zu starts at vertex %u of %llu", i, seg.start,
                              static_cast<unsigned long long>(vertex_limit)));
                ok = false;
            }
            if (seg.linedef != kNone)
            {
                if (seg.linedef >= map_.lines.size())
                    Report(kProblemBadLinedef, Format("seg %zu names linedef %u of %zu", i,
                                                      seg.linedef, map_.lines.size()));
                else if (seg.side > 1)
                    Report(kProblemBadLinedef, Format("seg %zu has side %u", i, seg.side));
                else
                {
                    // The number and side are in range here, so what remains is whether the line
                    // has a sidedef on that side; a negative index means that it has none.
                    const MapLine &line = map_.lines[seg.linedef];
                    if ((seg.side == 0 ? line.right_side : line.left_side) < 0)
                        Report(kProblemBadLinedef, Format("seg %zu is on side %u of linedef %u, "
                                                          "which has no sidedef there",
                                                          i, seg.side, seg.linedef));
                }
            }
            else if (seg.side != 0)
                Report(kProblemBadLinedef, Format("miniseg %zu has side %u", i, seg.side));
            // Only the range is tested here; whether the two segs name and match each other is
            // left to CheckPartners.
            if (seg.partner != kNone && seg.partner >= lump_.segs.size())
            {
                Report(kProblemBadPartner,
                       Format("seg %zu has partner %u of %zu", i, seg.partner, lump_.segs.size()));
            }
        }
        return ok;
    }

    // Walks the tree from the root: post-order numbers (right subtree first), the left-first
    // order of the subsectors, and each subsector's chain of ancestor partitions.
    bool CheckTree()
    {
        const size_t node_count = lump_.nodes.size();
        const size_t subsector_count = lump_.subsector_seg_counts.size();
        // Sized before any early return. A lump without nodes keeps an empty chain and a null box
        // for its one subsector, which CheckSidesAndBoxes passes over.
        ancestors_.assign(subsector_count, {});
        bounding_box_.assign(subsector_count, nullptr);

        bool ok = true;
        // Every child of every node is tested first, also of nodes the root does not reach, so
        // that the two walks below can index without tests of their own.
        for (size_t n = 0; n < node_count; n++)
        {
            for (int side = 0; side < 2; side++)
            {
                const uint32_t child = lump_.nodes[n].child[side];
                // The bound depends on the kind of child: with 4 subsectors and 3 nodes,
                // 0x80000003 and 2 are good, 0x80000004 and 3 are not.
                const bool bad = (child & kLeafBit) ? (child & ~kLeafBit) >= subsector_count
                                                    : child >= node_count;
                if (bad)
                {
                    Report(kProblemBadChild, Format("node %zu has %s child 0x%08x", n,
                                                    side == 0 ? "right" : "left", child));
                    ok = false;
                }
            }
        }
        if (!ok)
            return false;

        // Without nodes the whole map is one subsector; with more than one there would be no way
        // to choose between them.
        if (node_count == 0)
        {
            if (subsector_count != 1)
            {
                Report(kProblemNumbering, Format("no nodes but %zu subsectors", subsector_count));
                return false;
            }
            return true;
        }

        // Post-order numbers, right subtree first, must equal the stored indices.
        std::vector<int> visits(node_count, 0);
        int next_node = 0;
        bool numbered = true;
        // A std::function rather than auto, because the lambda calls itself by name.
        std::function<bool(uint32_t, int)> number = [&](uint32_t n, int depth)
        {
            // A second visit means a shared node or a cycle, and stopping there is what ends the
            // recursion on a cycle.
            if (depth > static_cast<int>(node_count) || visits[n]++ > 0)
                return false;
            for (int side = 0; side < 2; side++)
            {
                const uint32_t child = lump_.nodes[n].child[side];
                if (!(child & kLeafBit) && !number(child, depth + 1))
                    return false;
            }
            // Counted after both subtrees, so a parent follows its children: with three nodes the
            // root is 2, its right child 0 and its left child 1. A wrong number is only noted, and
            // the walk goes on to find a shared node or cycle, which is reported instead.
            if (static_cast<uint32_t>(next_node++) != n)
                numbered = false;
            return true;
        };
        // In post-order the root comes last, so it is the node with the highest index.
        if (!number(static_cast<uint32_t>(node_count - 1), 0))
        {
            Report(kProblemNumbering, "the node tree shares a node or has a cycle");
            return false;
        }
        // A count that falls short means nodes that cannot be reached from the root.
        if (!numbered || next_node != static_cast<int>(node_count))
        {
            Report(kProblemNumbering, "nodes are not numbered in post-order, right subtree first");
            return false;
        }

        // Subsectors in the order of a depth-first walk that takes the left side first.
        size_t next_subsector = 0;
        // The steps from the root to the child being visited, each a node and the side taken.
        // Pushed before a child and popped after it, so it is empty again at the end.
        std::vector<std::pair<uint32_t, int>> path;
        // Has no guard against cycles; it relies on the numbering walk above having shown that the
        // nodes form a tree.
        std::function<void(uint32_t)> walk = [&](uint32_t n)
        {
            // Left before right, the opposite of the node numbers: a single node must have
            // subsector 0 on its left and subsector 1 on its right.
            for (int side : {1, 0})
            {
                const uint32_t child = lump_.nodes[n].child[side];
                path.push_back({n, side});
                if (child & kLeafBit)
                {
                    const uint32_t s = child & ~kLeafBit;
                    if (s != next_subsector)
                        numbered = false;
                    next_subsector++;
                    if (s < subsector_count)
                    {
                        // A copy, since the path changes as the walk goes on. The root's step
                        // comes first and the direct parent's last.
                        ancestors_[s] = path;
                        // Points into the lump, which outlives the checker. Only the box of the
                        // direct parent's side is kept, not those of nodes further up.
                        bounding_box_[s] = lump_.nodes[n].box[side];
                    }
                }
                else
                {
                    walk(child);
                }
                path.pop_back();
            }
        };
        walk(static_cast<uint32_t>(node_count - 1));
        // A leaf named twice breaks the sequence above; a count that falls short means that some
        // subsector is named by no node.
        if (!numbered || next_subsector != subsector_count)
        {
            Report(kProblemNumbering,
                   "subsectors are not numbered depth-first with the left side first");
            return false;
        }
        return true;
    }

    static constexpr size_t kNoSubsector = ~size_t{0};

    // The subsector that holds the point a little beyond the middle of seg i (on its left,
    // away from its own subsector), or kNoSubsector when the one the tree leads to does not
    // hold it. Needs a sound tree.
    size_t SubsectorBeyond(size_t i) const
    {
        // Subsectors run clockwise, so their inside is on the right of each seg and the far side
        // on its left. For a seg from (0,0) to (64,0) the point tested is (32, 0.0625).
        const Point a = SegStart(i);
        const Point b = SegEnd(i);
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0)
            return kNoSubsector;
        // Sixteen times the default tolerance, so the point stands clear of the seg's own line and
        // yet close enough to fall in the direct neighbour.
        constexpr double kBeyond = 1.0 / 16.0;
        const Point p{(a.x + b.x) / 2 - (b.y - a.y) / length * kBeyond,
                      (a.y + b.y) / 2 + (b.x - a.x) / length * kBeyond};
        // The walk leads to some subsector even for a point in the void, so the polygon has to
        // confirm the answer.
        const size_t s = LocateSubsector(p);
        return s < lump_.subsector_seg_counts.size() && PolygonHolds(s, p) ? s : kNoSubsector;
    }

    // Whether the stretch from a to b runs along a linedef the way one of its sides faces,
    // which a seg of that side should cover, not a miniseg.
    bool RunsAlongASide(const Point &a, const Point &b) const
    {
        const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
        for (const MapLine &line : map_.lines)
        {
            const Point s{map_.vertices[line.start].x, map_.vertices[line.start].y};
            const Point e{map_.vertices[line.end].x, map_.vertices[line.end].y};
            const double dx = e.x - s.x, dy = e.y - s.y;
            const double length = std::hypot(dx, dy);
            // The middle and one end on the line put the whole stretch on it, so b needs no test
            // of its own.
            if (length == 0 || std::fabs(SideDistance(s, dx, dy, middle)) > tolerance_ ||
                std::fabs(SideDistance(s, dx, dy, a)) > tolerance_)
                continue;
            // Position of the middle along the line. Only the middle has to fall between the
            // line's ends, so a stretch that sticks out beyond one of them still counts.
            const double along = ((middle.x - s.x) * dx + (middle.y - s.y) * dy) / length;
            if (along <= 0 || along >= length)
                continue;
            // With the inside on the right, a stretch running the line's own way belongs to its
            // right side and one running back to its left side.
            const bool forwards = (b.x - a.x) * dx + (b.y - a.y) * dy > 0;
            if ((forwards ? line.right_side : line.left_side) >= 0)
                return true;
        }
        return false;
    }

    // Whether subsector s has a seg on a linedef along the middle of seg i, running the
    // other way.
    bool HasWallFacingBack(size_t s, size_t i) const
    {
        const Point a = SegStart(i);
        const Point b = SegEnd(i);
        const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
        for (size_t j = subsector_first_[s];
             j < subsector_first_[s] + lump_.subsector_seg_counts[s]; j++)
        {
            if (lump_.segs[j].linedef == kNone)
                continue;
            const Point c = SegStart(j);
            const Point d = SegEnd(j);
            const double dx = d.x - c.x, dy = d.y - c.y;
            const double length = std::hypot(dx, dy);
            // A negative dot product means that the two run in opposite directions, so a wall that
            // runs along with seg i is passed over here.
            if (length == 0 || (b.x - a.x) * dx + (b.y - a.y) * dy >= 0)
                continue;
            const double along = ((middle.x - c.x) * dx + (middle.y - c.y) * dy) / length;
            if (std::fabs(SideDistance(c, dx, dy, middle)) <= tolerance_ && along > 0 &&
                along < length)
                return true;
        }
        return false;
    }

    // A subsector of a wall facing space that no sector closes: one seg on a linedef and a
    // miniseg without partner back along it.
    bool IsWallFacingVoid(size_t s) const
    {
        // Two segs run out and back over one stretch and enclose no area. CheckSubsectorShapes
        // would reject such a shape, so it asks here first.
        if (lump_.subsector_seg_counts[s] != 2)
            return false;
        const size_t first = subsector_first_[s];
        const Seg &a = lump_.segs[first];
        const Seg &b = lump_.segs[first + 1];
        // If a is on a linedef, b is taken for the miniseg without a look; the return below tests
        // both, so two walls or two minisegs do not qualify.
        const Seg &miniseg = a.linedef == kNone ? a : b;
        const Seg &wall = a.linedef == kNone ? b : a;
        return miniseg.linedef == kNone && miniseg.partner == kNone && wall.linedef != kNone &&
               !Near(SegStart(first), SegStart(first + 1));
    }

    // Looks at each seg by itself, so a mutual pair with a fault is reported twice, once from
    // either seg. After the first fault of a pair the remaining tests are skipped.
    void CheckPartners()
    {
        for (size_t i = 0; i < lump_.segs.size(); i++)
        {
            const Seg &seg = lump_.segs[i];
            // A miniseg closes a subsector against its neighbour across a partition, so
            // the neighbour holds its reverse; only where no subsector lies beyond it (a
            // sector drawn inside out or never closed), or where the one beyond has a wall
            // there facing back (sectors that overlap), does it stand alone.
            if (seg.linedef == kNone && seg.partner == kNone && tree_ok_)
            {
                const size_t beyond = SubsectorBeyond(i);
                if (beyond != kNoSubsector && !HasWallFacingBack(beyond, i))
                    Report(kProblemBadPartner,
                           Format("miniseg %zu has no partner, but subsector %zu lies beyond it", i,
                                  beyond));
            }
            // A partner out of range was already reported by CheckSegIndices and must not be used
            // as an index.
            if (seg.partner == kNone || seg.partner >= lump_.segs.size())
                continue;
            const Seg &partner = lump_.segs[seg.partner];
            if (subsector_of_[i] == subsector_of_[seg.partner])
            {
                Report(
                    kProblemBadPartner,
                    Format("segs %zu and %u are partners in the same subsector", i, seg.partner));
                continue;
            }
            // If seg 4 names 9 but 9 names 12, the pair is not mutual and comparing the two
            // stretches would tell nothing.
            if (partner.partner != i)
            {
                Report(kProblemBadPartner, Format("seg %zu names partner %u, which names %u", i,
                                                  seg.partner, partner.partner));
                continue;
            }
            // Partners lie on the two sides of one linedef. Two minisegs both hold kNone and pass,
            // and their sides are not compared.
            if (partner.linedef != seg.linedef ||
                (seg.linedef != kNone && partner.side == seg.side))
            {
                Report(kProblemBadPartner,
                       Format("segs %zu and %u are partners on different lines or sides", i,
                              seg.partner));
                continue;
            }
            // The reverse of a stretch starts where the other ends, so starts are compared with
            // ends, both ways round.
            if (!Near(SegStart(i), SegEnd(seg.partner)) || !Near(SegEnd(i), SegStart(seg.partner)))
                Report(kProblemBadPartner,
                       Format("segs %zu and %u are partners but not the same stretch", i,
                              seg.partner));
        }
    }

    // The allowance for a corner tested against the edge a-b: new vertices are stored
    // rounded to 1/65536, which tilts a short edge, and the tilt grows with the distance.
    double EdgeTolerance(const Point &a, const Point &b, const Point &p) const
    {
        // For an edge 0.5 long and a corner 1000 away the added part is 2/65536 * 1000 / 0.5,
        // about 0.061, which with the default tolerance allows about 0.065. For an edge as long as
        // the distance it adds next to nothing.
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double distance = std::hypot(p.x - a.x, p.y - a.y);
        return tolerance_ + (length > 0 ? 2.0 / 65536.0 * distance / length : 0.0);
    }

    // Compares each axis by itself, so two points may differ by the tolerance in x and in y at
    // once.
    bool Near(const Point &a, const Point &b) const
    {
        return std::fabs(a.x - b.x) <= tolerance_ && std::fabs(a.y - b.y) <= tolerance_;
    }

    // Holds each seg against the line it claims to follow: a linedef for wall segs, a partition
    // above its subsector for minisegs. Wall segs must also run the way their side demands.
    void CheckSegsOnLines()
    {
        for (size_t i = 0; i < lump_.segs.size(); i++)
        {
            const Seg &seg = lump_.segs[i];
            const Point a = SegStart(i);
            const Point b = SegEnd(i);
            if (seg.linedef == kNone)
            {
                // Off every partition only where it closes its subsector against nothing, or
                // runs back along a wall of its own (a wall facing the void, or two walls
                // over one stretch, which one subsector cannot both have as sides).
                if (tree_ok_ && !MinisegOnPartition(i, a, b) &&
                    !(seg.partner == kNone && !RunsAlongASide(a, b) &&
                      (SubsectorBeyond(i) == kNoSubsector ||
                       HasWallFacingBack(subsector_of_[i], i))))
                    Report(kProblemOffLine,
                           Format("miniseg %zu (%.3f,%.3f)-(%.3f,%.3f) lies on no partition "
                                  "above its subsector",
                                  i, a.x, a.y, b.x, b.y));
                continue;
            }
            // Already reported by CheckSegIndices; the index cannot be used.
            if (seg.linedef >= map_.lines.size() || seg.side > 1)
                continue;
            const MapLine &line = map_.lines[seg.linedef];
            const Point ls = {map_.vertices[line.start].x, map_.vertices[line.start].y};
            const Point le = {map_.vertices[line.end].x, map_.vertices[line.end].y};
            const double dx = le.x - ls.x, dy = le.y - ls.y;
            const double length = std::hypot(dx, dy);
            // Such a line has no direction, and the division in off_line would be by zero.
            if (length == 0)
            {
                Report(kProblemOffLine,
                       Format("seg %zu lies on zero-length linedef %u", i, seg.linedef));
                continue;
            }
            // A point is off the line when it lies too far to the side or beyond either end. On a
            // line from (0,0) to (64,0) the point (64.003,0) still passes by default, (65,0) does
            // not.
            const auto off_line = [&](const Point &p)
            {
                const double along = ((p.x - ls.x) * dx + (p.y - ls.y) * dy) / length;
                return std::fabs(SideDistance(ls, dx, dy, p)) > tolerance_ || along < -tolerance_ ||
                       along > length + tolerance_;
            };
            // A seg's end is where the next seg of its subsector starts: an end off the
            // line means that the subsector does not close there.
            if (off_line(a))
                Report(kProblemOffLine, Format("seg %zu has an end (%.3f,%.3f) off linedef %u", i,
                                               a.x, a.y, seg.linedef));
            else if (off_line(b))
                Report(kProblemOffLine,
                       Format("subsector %zu is not closed: seg %zu ends at (%.3f,%.3f) off "
                              "linedef %u and no seg leads on from its end",
                              subsector_of_[i], i, b.x, b.y, seg.linedef));
            // Side 0 must run from the line's start to its end and side 1 back again. A seg of no
            // length gives 0, which counts as not running forwards.
            const double dot = (b.x - a.x) * dx + (b.y - a.y) * dy;
            if ((seg.side == 0) != (dot > 0))
                Report(kProblemOffLine, Format("seg %zu runs against side %u of linedef %u", i,
                                               seg.side, seg.linedef));
        }
    }

    // Both ends must lie on the same ancestor's partition. The partition is taken as an endless
    // line, so how far the node's own direction vector reaches does not matter.
    bool MinisegOnPartition(size_t seg, const Point &a, const Point &b) const
    {
        const size_t s = subsector_of_[seg];
        if (s >= ancestors_.size())
            return false;
        for (const auto &step : ancestors_[s])
        {
            const Node &node = lump_.nodes[step.first];
            const Point origin{node.x, node.y};
            if (std::fabs(SideDistance(origin, node.dx, node.dy, a)) <= tolerance_ &&
                std::fabs(SideDistance(origin, node.dx, node.dy, b)) <= tolerance_)
                return true;
        }
        return false;
    }

    // The corners are the starts of the segs in order, so edge j leads from corner j to the next
    // one and the last edge back to corner 0.
    std::vector<Point> Polygon(size_t s) const
    {
        std::vector<Point> corners;
        for (size_t j = 0; j < lump_.subsector_seg_counts[s]; j++)
            corners.push_back(SegStart(subsector_first_[s] + j));
        return corners;
    }

    // Works in three stages for each subsector: segs of no length, then the wall facing the void
    // that is let through, then convexity and winding. A subsector with a seg of no length stops
    // after the first, because such an edge has no direction to measure a turn by.
    void CheckSubsectorShapes()
    {
        for (size_t s = 0; s < lump_.subsector_seg_counts.size(); s++)
        {
            const std::vector<Point> corners = Polygon(s);
            const size_t count = corners.size();
            bool zero_length = false;
            for (size_t j = 0; j < count; j++)
            {
                if (Near(corners[j], corners[(j + 1) % count]))
                {
                    Report(kProblemSubsector,
                           Format("subsector %zu holds seg %zu of zero length at (%.4f,%.4f)", s,
                                  subsector_first_[s] + j, corners[j].x, corners[j].y));
                    zero_length = true;
                }
            }
            if (zero_length || IsWallFacingVoid(s))
                continue;
            if (count < 3)
            {
                Report(kProblemSubsector, Format("subsector %zu has only %zu segs", s, count));
                continue;
            }
            std::string fault;
            // Twice the signed area, negative when clockwise: the corners (0,0), (0,64), (64,64),
            // (64,0) add up to -8192 for a square of 4096.
            double area = 0;
            // The sum of the turns at the corners, in radians. Once round clockwise is -2 pi, such
            // as four turns of -pi/2 for a square; an outline that goes round twice has -4 pi,
            // although no single corner of it bends inwards.
            double turning = 0;
            for (size_t j = 0; j < count && fault.empty(); j++)
            {
                const Point &a = corners[j];
                const Point &b = corners[(j + 1) % count];
                const Point &c = corners[(j + 2) % count];
                if (Near(a, b))
                    fault = Format("seg %zu has no length at (%.4f,%.4f)", subsector_first_[s] + j,
                                   a.x, a.y);
                area += Cross(a.x, a.y, b.x, b.y);
                // atan2 of the cross and dot products of two successive edges gives the signed
                // angle between them, negative for a turn to the right, without scaling the edges
                // to unit length.
                turning += std::atan2(Cross(b.x - a.x, b.y - a.y, c.x - b.x, c.y - b.y),
                                      (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
                // Clockwise and convex: no corner bends inwards, measured as the distance
                // the corner would have to move to lie on the line between its neighbours.
                // (Measured against the line of a short edge instead, a corner that lies
                // within the tolerance of straight would seem far out at the other end of a
                // long subsector.) With the turning below this makes the polygon convex.
                if (!Near(a, c) &&
                    SideDistance(a, c.x - a.x, c.y - a.y, b) < -EdgeTolerance(a, c, b))
                    fault = Format("corner (%.3f,%.3f) bends inwards", b.x, b.y);
            }
            // Both sums are complete only when the loop ran to its end, which an empty fault
            // shows. The 0.01 radians leave room for rounding.
            if (fault.empty() && (area >= 0 || std::fabs(turning + 2 * M_PI) > 0.01))
                fault = "its segs do not run once round clockwise";
            if (!fault.empty())
                Report(kProblemSubsector, Format("subsector %zu is not a closed convex polygon: %s",
                                                 s, fault.c_str()));
        }
    }

    // Tests the corners of each subsector against all its ancestors' partitions, but against only
    // one box, that of its direct parent. The corners suffice, since a convex shape lies within
    // any half-plane or box that holds its corners.
    void CheckSidesAndBoxes()
    {
        for (size_t s = 0; s < ancestors_.size(); s++)
        {
            const std::vector<Point> corners = Polygon(s);
            for (const auto &step : ancestors_[s])
            {
                const Node &node = lump_.nodes[step.first];
                const Point origin{node.x, node.y};
                for (const Point &p : corners)
                {
                    const double distance = SideDistance(origin, node.dx, node.dy, p);
                    // Right is the negative side, left the positive.
                    if ((step.second == 0 && distance > tolerance_) ||
                        (step.second == 1 && distance < -tolerance_))
                    {
                        Report(kProblemWrongSide,
                               Format("subsector %zu reaches (%.3f,%.3f) on the %s of node %u", s,
                                      p.x, p.y, step.second == 0 ? "left" : "right", step.first));
                        // One corner is enough to report this partition; the ancestors further
                        // down the chain are still tested.
                        break;
                    }
                }
            }
            // Null when the lump has no nodes, and so no box.
            const int16_t *box = bounding_box_[s];
            if (box == nullptr)
                continue;
            for (const Point &p : corners)
            {
                // top, bottom, left, right
                if (p.y > box[0] + tolerance_ || p.y < box[1] - tolerance_ ||
                    p.x < box[2] - tolerance_ || p.x > box[3] + tolerance_)
                {
                    Report(kProblemBox, Format("subsector %zu reaches (%.3f,%.3f) outside its "
                                               "box (%d,%d,%d,%d)",
                                               s, p.x, p.y, box[0], box[1], box[2], box[3]));
                    break;
                }
            }
        }
    }

    // Linedefs that no seg needs to cover: zero length, or the same two ends as an earlier
    // linedef (a duplicate drawn on top of it).
    std::vector<bool> ExemptLines() const
    {
        std::vector<bool> exempt(map_.lines.size(), false);
        // Keyed by coordinates and not by vertex numbers, so that lines between different vertices
        // at the same places also count as duplicates.
        std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> seen;
        for (size_t i = 0; i < map_.lines.size(); i++)
        {
            const MapVertex &a = map_.vertices[map_.lines[i].start];
            const MapVertex &b = map_.vertices[map_.lines[i].end];
            if (a.x == b.x && a.y == b.y)
            {
                exempt[i] = true;
                continue;
            }
            auto key = std::make_pair(std::make_pair(a.x, a.y), std::make_pair(b.x, b.y));
            // Puts the two ends in a fixed order, so that (64,0)-(0,0) and (0,0)-(64,0) share one
            // key.
            if (key.second < key.first)
                std::swap(key.first, key.second);
            // emplace adds nothing when the key is there already, so the first line of a group
            // still has to be covered and the later ones are exempt.
            if (!seen.emplace(key, int(i)).second)
                exempt[i] = true;
        }
        return exempt;
    }

    // Turns each wall seg into an interval along its linedef, gathers the intervals by line and
    // side, and then sweeps each side from 0 to the line's length. Gaps and overlaps beyond the
    // tolerance are faults, and the first one found on a side is the one reported.
    void CheckCoverage()
    {
        // Stretches along each linedef side, in units along the line from its start.
        std::vector<std::vector<std::pair<double, double>>> stretches(map_.lines.size() * 2);
        for (size_t i = 0; i < lump_.segs.size(); i++)
        {
            const Seg &seg = lump_.segs[i];
            // Also leaves out minisegs, whose kNone lies beyond any linedef index.
            if (seg.linedef >= map_.lines.size() || seg.side > 1)
                continue;
            const MapLine &line = map_.lines[seg.linedef];
            const MapVertex &s = map_.vertices[line.start];
            const MapVertex &e = map_.vertices[line.end];
            const double dx = e.x - s.x, dy = e.y - s.y;
            const double length = std::hypot(dx, dy);
            if (length == 0)
                continue;
            auto along = [&](const Point &p)
            { return ((p.x - s.x) * dx + (p.y - s.y) * dy) / length; };
            // A seg on the left side runs from the line's end towards its start, so a may be the
            // larger; the interval is put in order when it is stored.
            const double a = along(SegStart(i));
            const double b = along(SegEnd(i));
            if (std::fabs(b - a) <= tolerance_)
                continue;  // a seg of zero length covers nothing (reported with its subsector)
            stretches[seg.linedef * 2 + seg.side].push_back({std::min(a, b), std::max(a, b)});
        }

        const std::vector<bool> exempt = ExemptLines();
        for (size_t l = 0; l < map_.lines.size(); l++)
        {
            if (exempt[l])
                continue;
            const MapLine &line = map_.lines[l];
            const MapVertex &s = map_.vertices[line.start];
            const MapVertex &e = map_.vertices[line.end];
            const double length = std::hypot(e.x - s.x, e.y - s.y);
            for (int side = 0; side < 2; side++)
            {
                if ((side == 0 ? line.right_side : line.left_side) < 0)
                    continue;
                auto &list = stretches[l * 2 + side];
                // Sorted by where they start, so one pass with a single running end finds both
                // gaps and overlaps.
                std::sort(list.begin(), list.end());
                // How far the side is covered so far. On a line of length 128, the stretches 0-64
                // and 80-128 give a gap from 64 to 80; with 48-128 as the second it would be an
                // overlap from 48 to 64.
                double covered = 0;
                std::string fault;
                for (const auto &stretch : list)
                {
                    if (stretch.first > covered + tolerance_)
                        fault = Format("a gap from %.3f to %.3f", covered, stretch.first);
                    else if (stretch.first < covered - tolerance_)
                        fault = Format("an overlap from %.3f to %.3f", stretch.first, covered);
                    if (!fault.empty())
                        break;
                    // Takes the stretch's own end, so small differences within the tolerance do
                    // not add up from seg to seg.
                    covered = stretch.second;
                }
                // Without any stretch the sweep did not run, and the side gets its own message
                // instead of a gap over its whole length.
                if (list.empty())
                    fault = "no seg covering it";
                else if (fault.empty() && std::fabs(covered - length) > tolerance_)
                    fault = Format("a gap from %.3f to its end at %.3f", covered, length);
                if (!fault.empty())
                    Report(kProblemCoverage,
                           Format("side %d of linedef %zu has %s", side, l, fault.c_str()));
            }
        }
    }

    // ---- Point location ------------------------------------------------------------------

    // The sector that holds the point, found without the nodes: the nearest linedefs that
    // rays towards +x and towards -x meet must both face the point with one sector. -1 when
    // the point lies in the void, too near a line or a vertex for the answer to be sure, or
    // where the lines do not tell one sector (a sector drawn inside out or never closed
    // faces the void on one side, overlapping sectors give two answers).
    int SectorAtPoint(const Point &p) const
    {
        // If both rays fail they agree on -1, which is the right answer as well.
        const int towards_right = SectorAlongRay(p, 1.0);
        return towards_right == SectorAlongRay(p, -1.0) ? towards_right : -1;
    }

    // Whether a ray from the point along x or y finds it in the sector: where sectors
    // overlap, the rays tell more than one, and a subsector there may stand for either.
    bool IsClaimedBy(const Point &p, int sector) const
    {
        // A negative sector is turned away first, or it would match any ray that found no answer.
        return sector >= 0 &&
               (SectorAlongRay(p, 1.0) == sector || SectorAlongRay(p, -1.0) == sector ||
                SectorAlongRay(p, 1.0, true) == sector || SectorAlongRay(p, -1.0, true) == sector);
    }

    // The sector on the side facing the point of the nearest linedef that a ray from it
    // along x in `direction` (+1 or -1) meets; -1 as for SectorAtPoint.
    int SectorAlongRay(const Point &point, double direction, bool along_y = false) const
    {
        // Within this distance of a vertex's height or of a line, rounding could tip the result,
        // so the ray gives no answer at all.
        constexpr double kClearance = 0.05;
        double nearest = 1e30;
        int sector = -1;
        // A ray along y is one along x with the axes exchanged (which mirrors every side).
        const auto swap = [along_y](double x, double y) {
            return along_y ? Point{y, x} : Point{x, y};
        };
        // Everything below works in the exchanged coordinates, so the ray runs along x in either
        // case.
        const Point p = swap(point.x, point.y);
        for (const MapLine &line : map_.lines)
        {
            const Point a = swap(map_.vertices[line.start].x, map_.vertices[line.start].y);
            const Point b = swap(map_.vertices[line.end].x, map_.vertices[line.end].y);
            // True when both ends are above the point's height or neither is, so the line does not
            // cross it. This also drops lines parallel to the ray, which keeps the division below
            // from being by zero.
            if ((a.y > p.y) == (b.y > p.y))
                continue;
            // Tested before the distance, so a vertex behind the point at this height also makes
            // the ray give up. That costs a sample point but cannot give a wrong sector.
            if (std::fabs(a.y - p.y) < kClearance || std::fabs(b.y - p.y) < kClearance)
                return -1;  // the ray passes too near a vertex
            // Distance along the ray.
            const double x = (a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) - p.x) * direction;
            // The line lies behind the point, on the other ray's side.
            if (x < -kClearance)
                continue;
            // Lines met at 40 and 40.02 are too close to say which comes first, and they may name
            // different sectors.
            if (x < kClearance || std::fabs(x - nearest) < kClearance)
                return -1;  // on a line, or two lines met at one place
            if (x > nearest)
                continue;
            nearest = x;
            // Right of the line (its front) when the cross product is negative.
            const bool on_right =
                (Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y) < 0) != along_y;
            // A line from (10,0) up to (10,64) and the point (0,32) give a cross product of 640,
            // which is positive, so the point is on the left side. With the axes exchanged the
            // sign is reversed, and the comparison with along_y turns it back.
            const int side = on_right ? line.right_side : line.left_side;
            // A side without a sidedef gives -1 but still counts as the nearest line, so it hides
            // the lines behind it and the point is taken to lie in the void.
            sector = side >= 0 && side < static_cast<int>(map_.side_sectors.size())
                         ? map_.side_sectors[side]
                         : -1;
        }
        return sector;
    }

    // The sector of a subsector: that of the side of its first seg on a linedef.
    int SubsectorSector(size_t s) const
    {
        // Stops at the first seg with a usable linedef. A subsector of minisegs alone gives -1,
        // which does not match the sector of any located point.
        for (size_t j = 0; j < lump_.subsector_seg_counts[s]; j++)
        {
            const Seg &seg = lump_.segs[subsector_first_[s] + j];
            if (seg.linedef == kNone || seg.linedef >= map_.lines.size() || seg.side > 1)
                continue;
            const MapLine &line = map_.lines[seg.linedef];
            const int side = seg.side == 0 ? line.right_side : line.left_side;
            return side >= 0 && side < static_cast<int>(map_.side_sectors.size())
                       ? map_.side_sectors[side]
                       : -1;
        }
        return -1;
    }

    // Walks the tree from the root: right (child 0) when the point lies on a partition's
    // right or on it, else left.
    size_t LocateSubsector(const Point &p) const
    {
        // Without nodes the bare leaf bit stands for subsector 0, and the loop does not run.
        uint32_t child =
            lump_.nodes.empty() ? kLeafBit : static_cast<uint32_t>(lump_.nodes.size() - 1);
        // Ends only if the nodes form a tree, so callers must first see that tree_ok_ is set.
        while (!(child & kLeafBit))
        {
            const Node &node = lump_.nodes[child];
            const bool left = SideDistance({node.x, node.y}, node.dx, node.dy, p) > 0;
            child = node.child[left ? 1 : 0];
        }
        return child & ~kLeafBit;
    }

    // Whether the point lies inside the subsector's polygon, by the crossings of a ray
    // towards +x (the located points keep clear of every line).
    bool PolygonHolds(size_t s, const Point &p) const
    {
        // Each edge that the ray crosses flips the answer: an odd number of crossings means
        // inside, an even number, 0 included, outside.
        const std::vector<Point> corners = Polygon(s);
        bool inside = false;
        for (size_t j = 0; j < corners.size(); j++)
        {
            const Point &a = corners[j];
            const Point &b = corners[(j + 1) % corners.size()];
            // An end at exactly the point's height counts as not above it, so a corner shared by
            // two edges is not counted twice. Edges level with the ray are passed over, which
            // keeps the division from being by zero.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
        return inside;
    }

    // Draws points from the rectangle around the map's vertices and, for those whose sector is
    // certain, compares two independent answers: the rays over the linedefs and the walk through
    // the nodes.
    void CheckPointLocation()
    {
        if (map_.vertices.empty() || location_points_ <= 0)
            return;
        double min_x = 1e30, min_y = 1e30, max_x = -1e30, max_y = -1e30;
        for (const MapVertex &v : map_.vertices)
        {
            min_x = std::min(min_x, v.x);
            min_y = std::min(min_y, v.y);
            max_x = std::max(max_x, v.x);
            max_y = std::max(max_y, v.y);
        }
        // A fixed sequence, so that a failure repeats.
        uint64_t state = 0x9E3779B97F4A7C15ull ^ map_.lines.size();
        auto next_unit = [&state]()
        {
            // A linear congruential step; the unsigned arithmetic wraps at 64 bits by definition,
            // so the sequence is the same everywhere.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Keeps the upper 53 bits, as many as a double holds exactly, and scales them to at
            // least 0 and below 1.
            return double(state >> 11) / double(1ull << 53);
        };
        // Five failures are enough to show a broken tree, and more would bury the other problems.
        int failures = 0;
        for (int i = 0; i < location_points_ && failures < 5; i++)
        {
            // Values in braces are evaluated from left to right, so x takes the first number and y
            // the second with any compiler.
            const Point p{min_x + next_unit() * (max_x - min_x),
                          min_y + next_unit() * (max_y - min_y)};
            // Points in the void or too near a line are dropped and not replaced, so fewer points
            // than asked for may be checked.
            const int sector = SectorAtPoint(p);
            if (sector < 0)
                continue;
            const size_t s = LocateSubsector(p);
            if (s >= lump_.subsector_seg_counts.size())
                continue;
            if (!PolygonHolds(s, p))
            {
                Report(kProblemLocation, Format("point (%.3f,%.3f) of sector %d is found in "
                                                "subsector %zu, which does not hold it",
                                                p.x, p.y, sector, s));
                failures++;
            }
            else if (SubsectorSector(s) != sector && !IsClaimedBy(p, SubsectorSector(s)))
            {
                Report(kProblemLocation,
                       Format("point (%.3f,%.3f) of sector %d lies in subsector %zu of sector %d",
                              p.x, p.y, sector, s, SubsectorSector(s)));
                failures++;
            }
            // Added to and not set, so one counter can run over several levels. Points that failed
            // are counted too.
            if (located_total_ != nullptr)
                (*located_total_)++;
        }
    }

    const MapGeometry &map_;
    const Lump &lump_;
    const double tolerance_;
    const int location_points_;
    int *const located_total_;
    std::vector<Problem> &problems_;
    // Set by Run from CheckTree; the ancestor chains and LocateSubsector may be used only when it
    // is true.
    bool tree_ok_ = false;

    // For each seg, the subsector it belongs to.
    std::vector<size_t> subsector_of_;
    // For each subsector, the index of its first seg; the others follow directly.
    std::vector<size_t> subsector_first_;
    // For each seg, the one after it round its subsector, whose start is this seg's end.
    std::vector<size_t> next_in_subsector_;
    std::vector<std::vector<std::pair<uint32_t, int>>> ancestors_;  // (node, side 0 right)
    std::vector<const int16_t *> bounding_box_;
};

// A level is known by the lumps after its marker and not by the marker's name. At least four
// entries must follow, but only the first two names are compared.
bool IsDoomLevelAt(const WadImage &wad, size_t marker)
{
    return marker + 4 < wad.entries.size() && wad.entries[marker + 1].name == "THINGS" &&
           wad.entries[marker + 2].name == "LINEDEFS";
}

bool IsUdmfLevelAt(const WadImage &wad, size_t marker)
{
    return marker + 1 < wad.entries.size() && wad.entries[marker + 1].name == "TEXTMAP";
}
}  // namespace

// ---- WADs and maps --------------------------------------------------------------------------

bool ParseWad(std::vector<uint8_t> bytes, WadImage *wad, std::string *error)
{
    *wad = WadImage();
    // The vector is moved into the image, so from here on the bytes must be read through
    // wad->bytes and not through the parameter.
    wad->bytes = std::move(bytes);
    const std::vector<uint8_t> &b = wad->bytes;
    if (b.size() < 12)
    {
        *error = "shorter than a WAD header";
        return false;
    }
    wad->magic = std::string(b.begin(), b.begin() + 4);
    const uint32_t count = Get32(&b[4]);
    wad->directory_offset = Get32(&b[8]);
    // Sixteen bytes an entry, counted in 64 bits so that a large count cannot wrap: 10 entries at
    // offset 1000 need a file of at least 1160 bytes.
    if (uint64_t(wad->directory_offset) + uint64_t(count) * 16 > b.size())
    {
        *error = Format("directory of %u entries at %u runs past the end (%zu bytes)", count,
                        wad->directory_offset, b.size());
        return false;
    }
    for (uint32_t i = 0; i < count; i++)
    {
        const uint8_t *entry = &b[wad->directory_offset + i * 16];
        WadEntry e;
        e.offset = Get32(entry);
        e.size = Get32(entry + 4);
        // A name of eight characters fills its field and has no terminator, so strnlen stops at 8.
        e.name = std::string(reinterpret_cast<const char *>(entry + 8),
                             strnlen(reinterpret_cast<const char *>(entry + 8), 8));
        // EntryData relies on this test when it cuts a lump out of the bytes.
        if (uint64_t(e.offset) + e.size > b.size())
        {
            *error = Format("lump %s runs past the end of the file", e.name.c_str());
            return false;
        }
        wad->entries.push_back(e);
    }
    return true;
}

bool LoadWadFile(const std::string &path, WadImage *wad, std::string *error)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    // fread may deliver less than a full chunk before the end, so only 0 ends the loop.
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return ParseWad(std::move(bytes), wad, error);
}

int FindEntry(const WadImage &wad, const std::string &name, int from)
{
    // A negative start counts as 0.
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < wad.entries.size(); i++)
    {
        if (wad.entries[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<uint8_t> EntryData(const WadImage &wad, int index)
{
    // The index must be a real entry: the -1 of FindEntry may not be passed on. The range itself
    // was tested by ParseWad.
    const WadEntry &e = wad.entries[index];
    return std::vector<uint8_t>(wad.bytes.begin() + e.offset,
                                wad.bytes.begin() + e.offset + e.size);
}

std::vector<std::string> SourceLevels(const WadImage &wad)
{
    std::vector<std::string> levels;
    for (size_t i = 0; i < wad.entries.size(); i++)
    {
        if (IsDoomLevelAt(wad, i) || IsUdmfLevelAt(wad, i))
            levels.push_back(wad.entries[i].name);
    }
    // Sorted as bytes, so capitals come before small letters. CheckNodeFile pairs levels with node
    // lumps by their place in this list.
    std::sort(levels.begin(), levels.end());
    return levels;
}

bool ReadDoomMap(const WadImage &wad, const std::string &level, MapGeometry *map,
                 std::string *error)
{
    *map = MapGeometry();
    // With several entries of one name, the first is taken as the marker.
    const int marker = FindEntry(wad, level);
    if (marker < 0)
    {
        *error = "no level " + level;
        return false;
    }
    // Looks at no more than eleven entries after the marker. A lump that is not found comes back
    // empty, so its vertices, sidedefs or lines simply number zero.
    auto lump_of_level = [&](const char *name)
    {
        for (int i = marker + 1; i < static_cast<int>(wad.entries.size()) && i <= marker + 11; i++)
        {
            if (wad.entries[i].name == name)
                return EntryData(wad, i);
        }
        return std::vector<uint8_t>();
    };
    const std::vector<uint8_t> vertexes = lump_of_level("VERTEXES");
    const std::vector<uint8_t> linedefs = lump_of_level("LINEDEFS");
    const std::vector<uint8_t> sidedefs = lump_of_level("SIDEDEFS");

    // A vertex is two signed 16-bit numbers; through int16_t the value 0xFFC0 becomes -64. Bytes
    // at the end that do not fill a record are ignored here and in the loops below.
    for (size_t i = 0; i + 4 <= vertexes.size(); i += 4)
        map->vertices.push_back(
            {double(int16_t(Get16(&vertexes[i]))), double(int16_t(Get16(&vertexes[i + 2])))});
    // A sidedef takes 30 bytes, the last two of which hold its sector.
    map->sidedef_count = static_cast<int>(sidedefs.size() / 30);
    for (size_t i = 0; i + 30 <= sidedefs.size(); i += 30)
    {
        const uint16_t sector = Get16(&sidedefs[i + 28]);
        map->side_sectors.push_back(sector == 0xFFFF ? -1 : int(sector));
    }

    // Side numbers as the level loader binds them: a missing right side is sidedef 0, a
    // number beyond the sidedefs the last one, a missing left side none.
    auto bind = [&](uint16_t number, bool right)
    {
        // Without sidedefs there is neither a first nor a last one to fall back on, so the side
        // stays unbound.
        if (map->sidedef_count == 0)
            return -1;
        if (number == 0xFFFF)
            return right ? 0 : -1;
        // With 10 sidedefs, number 12 is bound to sidedef 9.
        return number >= map->sidedef_count ? map->sidedef_count - 1 : int(number);
    };
    for (size_t i = 0; i + 14 <= linedefs.size(); i += 14)
    {
        MapLine line;
        line.start = Get16(&linedefs[i]);
        line.end = Get16(&linedefs[i + 2]);
        line.right_side = bind(Get16(&linedefs[i + 10]), true);
        line.left_side = bind(Get16(&linedefs[i + 12]), false);
        // Refused here, so that the checks can use a line's two ends as vertex indices without
        // testing them again.
        if (line.start >= static_cast<int>(map->vertices.size()) ||
            line.end >= static_cast<int>(map->vertices.size()))
        {
            *error = Format("linedef %zu of %s names a missing vertex", i / 14, level.c_str());
            return false;
        }
        map->lines.push_back(line);
    }
    return true;
}

// ---- Node lumps -----------------------------------------------------------------------------

bool NodeLumpBody(const std::vector<uint8_t> &lump, std::vector<uint8_t> *body, std::string *error)
{
    body->clear();
    if (lump.size() < 4)
    {
        *error = "lump shorter than its magic";
        return false;
    }
    const std::string magic(lump.begin(), lump.begin() + 4);
    if (magic == "XGL3")
    {
        body->assign(lump.begin() + 4, lump.end());
        return true;
    }
    if (magic != "ZGL3")
    {
        *error = "unknown magic " + magic;
        return false;
    }

    // Cleared to zero, which also makes zlib use its own memory functions.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
    {
        *error = "inflateInit failed";
        return false;
    }
    // next_in is not declared const in zlib's interface, but inflate only reads from it. The four
    // bytes skipped are the magic.
    stream.next_in = const_cast<Bytef *>(lump.data() + 4);
    stream.avail_in = static_cast<uInt>(lump.size() - 4);
    uint8_t chunk[4096];
    int result;
    do
    {
        // The same chunk is handed over anew in each round, as its contents have been copied to
        // the body by then.
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        // Only the part that was filled is appended: with 96 of the 4096 bytes still free, 4000
        // are taken.
        body->insert(body->end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
    } while (result == Z_OK);
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    // Only Z_STREAM_END means a complete stream with a matching checksum. A stream that is cut
    // short ends the loop with an error, because inflate can get no further.
    if (result != Z_STREAM_END)
    {
        *error = Format("the zlib stream is broken (%d)", result);
        return false;
    }
    if (trailing)
    {
        *error = "bytes follow the end of the zlib stream";
        return false;
    }
    return true;
}

std::vector<Problem> CheckNodeLump(const MapGeometry &map, const std::vector<uint8_t> &lump,
                                   const CheckOptions &options)
{
    std::vector<Problem> problems;
    std::vector<uint8_t> body;
    std::string error;
    Lump parsed;
    // The body is parsed only if it could be unpacked. Either failure gives a single problem,
    // since no check makes sense on half a lump.
    if (!NodeLumpBody(lump, &body, &error) || !ParseBody(body, &parsed, &error))
    {
        problems.push_back({kProblemParse, error});
        return problems;
    }
    LumpChecker(map, parsed, options, &problems).Run();
    return problems;
}

std::vector<Problem> CheckNodeFile(const WadImage &source, const WadImage &nodes,
                                   const CheckOptions &options)
{
    std::vector<Problem> problems;
    auto file_problem = [&](const std::string &text) { problems.push_back({kProblemFile, text}); };

    if (nodes.magic != "PWAD")
        file_problem("node file magic is " + nodes.magic);
    // The directory must start on a multiple of four and behind the 12-byte header.
    if (nodes.directory_offset % 4 != 0 || nodes.directory_offset < 12)
        file_problem(Format("directory at %u", nodes.directory_offset));
    for (const WadEntry &entry : nodes.entries)
    {
        // An empty lump must have offset 0 and any other an aligned one behind the header: size 0
        // at 12 is reported, and so is size 40 at 14.
        if (entry.size == 0 ? entry.offset != 0 : entry.offset % 4 != 0 || entry.offset < 12)
            file_problem(Format("lump %s at offset %u", entry.name.c_str(), entry.offset));
    }
    // Without both markers it is unclear which entries are node lumps, so the check ends here.
    if (nodes.entries.size() < 2 || nodes.entries.front().name != "XG_START" ||
        nodes.entries.back().name != "XG_END")
    {
        file_problem("the lumps are not enclosed by XG_START and XG_END");
        return problems;
    }

    const std::vector<std::string> levels = SourceLevels(source);

    std::vector<std::string> lumps;
    for (size_t i = 1; i + 1 < nodes.entries.size(); i++)
        lumps.push_back(nodes.entries[i].name);
    // Capitals are made only after sorting, so the order stays that of the source's own names:
    // "map01" and "MAP02" sort as MAP02, map01, and the node file must list MAP02 before MAP01.
    std::vector<std::string> upper_levels = levels;
    for (std::string &name : upper_levels)
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The loop below finds a level's lump by position alone, so it may not run when the lists
    // differ.
    if (lumps != upper_levels)
    {
        file_problem("the node lumps do not follow the source's sorted level list");
        return problems;
    }

    for (size_t i = 0; i < levels.size(); i++)
    {
        const int marker = FindEntry(source, levels[i]);
        if (IsUdmfLevelAt(source, marker))
            continue;  // only Doom-format maps are read here
        MapGeometry map;
        std::string error;
        if (!ReadDoomMap(source, levels[i], &map, &error))
        {
            file_problem(error);
            continue;
        }
        // Entry 0 is XG_START, so level i has its lump at i + 1.
        const std::vector<uint8_t> lump = EntryData(nodes, static_cast<int>(i + 1));
        // A level without lines or sidedefs has no walls to make segs from, so its lump may be
        // empty. If it holds data all the same, the data is checked.
        const bool needs_nodes = !map.lines.empty() && map.sidedef_count > 0;
        if (lump.empty())
        {
            if (needs_nodes)
                file_problem(levels[i] + " has an empty node lump");
            continue;
        }
        for (Problem &problem : CheckNodeLump(map, lump, options))
        {
            problem.text = levels[i] + ": " + problem.text;
            problems.push_back(problem);
        }
    }
    return problems;
}

bool HasProblem(const std::vector<Problem> &problems, ProblemKind kind)
{
    return std::any_of(problems.begin(), problems.end(),
                       [kind](const Problem &problem) { return problem.kind == kind; });
}

std::string DescribeProblems(const std::vector<Problem> &problems)
{
    // The kind is printed as its number in the enumeration, so a coverage problem starts with
    // [12]. An empty list gives an empty string.
    std::ostringstream text;
    for (const Problem &problem : problems)
        text << "[" << problem.kind << "] " << problem.text << "\n";
    return text.str();
}

}  // namespace nodecheck
