/*
 * Turns a node lump tagged XGL3, or its zlib-compressed form ZGL3, into the level's GL vertices,
 * segs, subsectors and BSP nodes. Both loaders end in LoadNodeBody, which reads the sections in
 * stored order through one NodeBodyReader, links each subsector's segs, gives subsectors their
 * sectors and sets root_node. Results go into the level-wide arrays and counts, which later steps
 * use for their own range checks, so the order of steps matters. The map's vertices, lines, sides
 * and sectors must be in place first, because segs point into them. ResolveDeepWaterSubsectors is
 * a separate, later step over the finished segs and subsectors. Input that fails a check ends in
 * ExitWithError.
 */
#include "morv/level/gl_nodes.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/bounding_box.h"
#include "morv/core/game_settings.h"
#include "morv/data/wad_directory.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"

namespace
{
// Stored as a seg's partner or linedef number, this means it has none.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
constexpr int kMagicSize = 4;
constexpr int kMinimumLumpSize = 12;
constexpr uint64_t kNewVertexSize = 8;
constexpr uint64_t kSubsectorCountSize = 4;
// Start vertex, partner and linedef at 4 bytes each, plus 1 byte for the side. This must match the
// reads in ReadSegRecord.
constexpr uint64_t kSegRecordSize = 13;
// Four 4-byte partition values, two boxes of four 2-byte corners and two 4-byte children: 16 + 16
// + 8. This must match the reads in ReadNodes.
constexpr uint64_t kNodeRecordSize = 40;
constexpr int kDeepWaterPasses = 100;

const char *MapName()
{
    return current_map != nullptr ? current_map->lump_.c_str() : "";
}

// Reads the body's little-endian fields in order; a field that would pass the end of the
// body is fatal.
class NodeBodyReader
{
public:
    NodeBodyReader(const uint8_t *data, uint64_t size) : data_(data), size_(size) {}

    uint64_t Remaining() const { return size_ - position_; }

    // Fatal unless `count` records of `record_size` bytes follow.
    void RequireRecords(uint64_t count, uint64_t record_size, const char *section) const
    {
        // Dividing the remaining size avoids the overflow that count * record_size could cause.
        // With 30 bytes left and 13-byte records, 30 / 13 is 2, so a count of 3 is refused. The
        // record size must not be zero.
        if (count > Remaining() / record_size)
            ExitWithError("LoadXGL3Nodes: %s section does not fit in the lump\n", section);
    }

    uint32_t ReadUnsigned32(const char *section)
    {
        RequireRecords(1, 4, section);
        const uint8_t *const p = data_ + position_;
        position_ += 4;
        // Each byte is widened to unsigned before its shift, since shifting a promoted int by 24
        // could reach the sign bit.
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    int32_t ReadSigned32(const char *section)
    {
        return static_cast<int32_t>(ReadUnsigned32(section));
    }
    int16_t ReadSigned16(const char *section)
    {
        RequireRecords(1, 2, section);
        const uint8_t *const p = data_ + position_;
        position_ += 2;
        // The bytes are joined as an int and then narrowed, which restores the sign: FF FF gives
        // 65535 and then -1.
        return static_cast<int16_t>(p[0] | p[1] << 8);
    }
    uint8_t ReadByte(const char *section)
    {
        RequireRecords(1, 1, section);
        return data_[position_++];
    }

private:
    const uint8_t *data_;
    uint64_t size_;
    uint64_t position_ = 0;
};

// The plain body of a ZGL3 lump. The buffer starts at the lump's size and doubles while the
// inflater fills it; a call that consumes nothing and produces nothing is a stream cut short.
std::vector<uint8_t> InflateNodeBody(const uint8_t *compressed, int length)
{
    // Adding the magic's size back gives the whole lump's size and keeps the buffer from being
    // empty, which doubling could never enlarge. A 100-byte lump starts at 100 bytes and grows to
    // 200, then 400.
    std::vector<uint8_t> body(static_cast<size_t>(length) + kMagicSize);
    z_stream stream;
    // Zeroed allocator fields make zlib use its default allocation functions; they must be set
    // before inflateInit2.
    std::memset(&stream, 0, sizeof(stream));
    stream.next_in = const_cast<Bytef *>(compressed);
    stream.avail_in = static_cast<uInt>(length);
    if (inflateInit2(&stream, 15) != Z_OK)
        ExitWithError("LoadXGL3Nodes: Failed to decompress ZGL3 nodes!\n");
    size_t produced = 0;
    for (;;)
    {
        if (produced == body.size())
            body.resize(body.size() * 2);
        // The output pointer is worked out afresh on every round because resize may have moved the
        // buffer. The input fields are left alone, as inflate advances them itself.
        stream.next_out = body.data() + produced;
        stream.avail_out = static_cast<uInt>(body.size() - produced);
        const uInt in_before = stream.avail_in;
        const uInt out_before = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        produced += out_before - stream.avail_out;
        if (result == Z_STREAM_END)
            break;
        const bool progressed = stream.avail_in != in_before || stream.avail_out != out_before;
        // Z_BUF_ERROR alone is not fatal, since it can mean only that the output space ran out;
        // the next round enlarges a full buffer and tries again.
        if ((result != Z_OK && result != Z_BUF_ERROR) || !progressed)
        {
            inflateEnd(&stream);
            ExitWithError("LoadXGL3Nodes: Failed to decompress ZGL3 nodes!\n");
        }
    }
    inflateEnd(&stream);
    // Drops the unused tail, so that the reader's size checks see only bytes that were really
    // inflated.
    body.resize(produced);
    return body;
}

struct NodeLumpCounts
{
    uint32_t map_vertexes = 0;
    uint32_t new_vertexes = 0;
};

// Reads both vertex counts and the vertices the node builder added. The map's own vertices are not
// stored again; their count is kept because it marks where the numbering of the added ones begins.
void ReadGLVertexes(NodeBodyReader &reader, NodeLumpCounts *counts)
{
    counts->map_vertexes = reader.ReadUnsigned32("vertex");
    counts->new_vertexes = reader.ReadUnsigned32("vertex");
    // Compared unsigned: a count of 2^31 or more is no smaller than the map's.
    if (counts->map_vertexes > static_cast<uint32_t>(total_level_vertexes))
        ExitWithError("LoadXGL3Nodes: Vertex/Node mismatch\n");
    reader.RequireRecords(counts->new_vertexes, kNewVertexSize, "vertex");
    PrintDebug("LoadXGL3Nodes: Orig Verts = %d, New Verts = %d, Map Verts = %d\n",
               static_cast<int>(counts->map_vertexes), static_cast<int>(counts->new_vertexes),
               total_level_vertexes);

    total_level_gl_vertexes = static_cast<int>(counts->new_vertexes);
    level_gl_vertexes = new Vertex[total_level_gl_vertexes];
    for (int i = 0; i < total_level_gl_vertexes; i++)
    {
        const int32_t x = reader.ReadSigned32("vertex");
        const int32_t y = reader.ReadSigned32("vertex");
        // Coordinates are stored as 16.16 fixed point, so a raw 98304 becomes 1.5.
        level_gl_vertexes[i] = {static_cast<float>(x) / 65536.0f, static_cast<float>(y) / 65536.0f,
                                kVertexNoFloorHeight, kVertexNoCeilingHeight};
    }
}

// Seg vertex numbers run through the map's vertices first and then the added ones. With
// map_vertexes at 100, number 99 is level_vertexes[99] and number 103 is level_gl_vertexes[3]. The
// split is the lump's count, which may be smaller than total_level_vertexes.
Vertex *SegVertex(uint32_t number, const NodeLumpCounts &counts, int seg_index)
{
    if (number < counts.map_vertexes)
        return &level_vertexes[number];
    const uint64_t gl_index = static_cast<uint64_t>(number) - counts.map_vertexes;
    if (gl_index >= static_cast<uint64_t>(total_level_gl_vertexes))
        ExitWithError("LoadXGL3Nodes: seg #%d has an invalid vertex.\n", seg_index);
    return &level_gl_vertexes[gl_index];
}

// Returns how many segs each subsector owns. The segs themselves come in the next section, so the
// counts are held until FinishSubsectors can hand out the ranges.
std::vector<uint32_t> ReadSubsectorCounts(NodeBodyReader &reader)
{
    const uint32_t count = reader.ReadUnsigned32("subsector");
    if (count < 1)
        ExitWithError("LoadXGL3Nodes: No subsectors\n");
    reader.RequireRecords(count, kSubsectorCountSize, "subsector");
    PrintDebug("LoadXGL3Nodes: Num SSECTORS = %d\n", static_cast<int>(count));
    total_level_subsectors = static_cast<int>(count);
    level_subsectors = new Subsector[count]();
    std::vector<uint32_t> seg_counts(count);
    for (uint32_t i = 0; i < count; i++)
        seg_counts[i] = reader.ReadUnsigned32("subsector");
    return seg_counts;
}

// Fills what one record can tell about a seg. The end vertex, angle, length and subsector links
// depend on neighbouring segs and are left to FinishSubsectors.
void ReadSegRecord(NodeBodyReader &reader, int index, const NodeLumpCounts &counts, Seg *seg)
{
    const uint32_t start = reader.ReadUnsigned32("seg");
    const uint32_t partner = reader.ReadUnsigned32("seg");
    const uint32_t linedef = reader.ReadUnsigned32("seg");
    const uint8_t side = reader.ReadByte("seg");

    seg->vert1 = SegVertex(start, counts, index);
    seg->side = side != 0 ? 1 : 0;
    if (partner != kNoIndex)
    {
        if (partner >= static_cast<uint32_t>(total_level_segs))
            ExitWithError("LoadXGL3Nodes: seg #%d has an invalid partner.\n", index);
        // The partner may be a seg not read yet. Its address is already valid because ReadSegs
        // allocates the whole array first, but its fields must not be used here.
        seg->partner = &level_segs[partner];
    }
    seg->front_sector = seg->back_sector = nullptr;
    // A miniseg lies on no map line, so it keeps null sectors and gets no side or offset.
    if (linedef == kNoIndex)
    {
        seg->miniseg = true;
        return;
    }
    if (linedef >= static_cast<uint32_t>(total_level_lines))
        ExitWithError("Bad GWA file: seg #%d has invalid linedef.\n", index);
    line_t *const line = &level_lines[linedef];
    seg->linedef = line;
    // The offset is measured from where the line starts as seen from the seg's side. For a line
    // from (0, 0) to (128, 0), a side 1 seg starting at (96, 0) is measured from (128, 0) and gets
    // 32.
    const Vertex *const line_start = seg->side == 0 ? line->vert1 : line->vert2;
    seg->offset = DistanceBetweenPoints(line_start->x, line_start->y, seg->vert1->x, seg->vert1->y);
    seg->sidedef = line->side[seg->side];
    if (seg->sidedef == nullptr)
        ExitWithError("Bad GWA file: missing side for seg #%d\n", index);
    seg->front_sector = seg->sidedef->sector;
    const side_t *const other = line->side[seg->side ^ 1];
    // Both the two-sided flag and a second side are needed; otherwise back_sector stays null and
    // the seg counts as one-sided in the sector rules.
    if ((line->flags & kLineFlagTwoSided) != 0 && other != nullptr)
        seg->back_sector = other->sector;
}

void ReadSegs(NodeBodyReader &reader, const NodeLumpCounts &counts,
              const std::vector<uint32_t> &seg_counts)
{
    const uint32_t count = reader.ReadUnsigned32("seg");
    // Summed in 64 bits so the total cannot wrap: two counts of 0x80000000 would add up to 0 in 32
    // bits and could match a false seg count.
    uint64_t sum = 0;
    for (const uint32_t subsector_segs : seg_counts)
        sum += subsector_segs;
    if (sum != count)
        ExitWithError("LoadXGL3Nodes: Incorrect number of segs in nodes\n");
    reader.RequireRecords(count, kSegRecordSize, "seg");
    PrintDebug("LoadXGL3Nodes: Num SEGS = %d\n", static_cast<int>(count));
    // The count and the array must be set before the first record is read, as ReadSegRecord checks
    // and resolves partner numbers against them.
    total_level_segs = static_cast<int>(count);
    // The records are value-initialised because ReadSegRecord writes partner, miniseg and linedef
    // only where they apply.
    level_segs = new Seg[count]();
    for (int i = 0; i < total_level_segs; i++)
        ReadSegRecord(reader, i, counts, &level_segs[i]);
}

// Hands out the segs in stored order: counts of 3 and 4 give segs 0 to 2 to the first subsector
// and 3 to 6 to the second. ReadSegs has checked that the counts add up to the array's size, so
// the walk ends exactly at its end.
void FinishSubsectors(const std::vector<uint32_t> &seg_counts)
{
    PrintDebug("LoadXGL3Nodes: Post-process subsectors\n");
    Seg *next = level_segs;
    for (int k = 0; k < total_level_subsectors; k++)
    {
        const int count = static_cast<int>(seg_counts[k]);
        if (count == 0)
            ExitWithError("LoadXGL3Nodes: level %s has invalid SSECTORS.\n", MapName());
        Subsector *const subsector = &level_subsectors[k];
        Seg *const first = next;
        for (int j = 0; j < count; j++)
        {
            Seg *const seg = first + j;
            // Only start vertices are stored. Each seg ends where the next one starts, and the
            // last returns to the first, closing the outline.
            seg->vert2 = j + 1 < count ? seg[1].vert1 : first->vert1;
            seg->angle =
                AngleFromPoints(seg->vert1->x, seg->vert1->y, seg->vert2->x, seg->vert2->y);
            seg->length =
                DistanceBetweenPoints(seg->vert1->x, seg->vert1->y, seg->vert2->x, seg->vert2->y);
            seg->front_subsector = subsector;
            seg->back_subsector = nullptr;
            seg->sub_next = j + 1 < count ? seg + 1 : nullptr;
        }
        subsector->sector = nullptr;
        subsector->thing_list = nullptr;
        // A placeholder that ReadNodes replaces for every subsector named as a node's child.
        subsector->bbox = level_dummy_bbox;
        subsector->segs = first;
        next += count;
    }
}

// A child with the kLeafSubsector bit is a subsector number once the bit is removed; without it,
// it is a node number. Node 0 can therefore have only subsectors as children.
void CheckNodeChild(uint32_t child, int node_index)
{
    const bool valid =
        (child & kLeafSubsector) != 0
            ? (child & ~kLeafSubsector) < static_cast<uint32_t>(total_level_subsectors)
            : child < static_cast<uint32_t>(node_index);
    // Post-order numbering puts every child node before its parent, so the tree has no loops.
    if (!valid)
        ExitWithError("LoadXGL3Nodes: node #%d has an invalid child.\n", node_index);
}

void ReadNodes(NodeBodyReader &reader)
{
    PrintDebug("LoadXGL3Nodes: Read GL nodes\n");
    const uint32_t count = reader.ReadUnsigned32("node");
    PrintDebug("LoadXGL3Nodes: Num nodes = %d\n", static_cast<int>(count));
    reader.RequireRecords(count, kNodeRecordSize, "node");
    total_level_nodes = static_cast<int>(count);
    // One spare record keeps the array from being empty when the lump has no nodes.
    level_nodes = new BspNode[static_cast<size_t>(count) + 1]();
    for (int i = 0; i < total_level_nodes; i++)
    {
        BspNode *const node = &level_nodes[i];
        node->x = reader.ReadSigned32("node") / 65536.0f;
        node->y = reader.ReadSigned32("node") / 65536.0f;
        node->dx = reader.ReadSigned32("node") / 65536.0f;
        node->dy = reader.ReadSigned32("node") / 65536.0f;
        node->length = DistanceBetweenPoints(0, 0, node->dx, node->dy);
        // Both boxes come before both child numbers in the record, so the two loops cannot be
        // merged. Corners are whole map units, not fixed point.
        for (int child = 0; child < 2; child++)
            for (int corner = 0; corner < 4; corner++)
                node->bbox[child][corner] = reader.ReadSigned16("node");
        for (int child = 0; child < 2; child++)
        {
            node->children[child] = reader.ReadUnsigned32("node");
            CheckNodeChild(node->children[child], i);
            if ((node->children[child] & kLeafSubsector) != 0)
                level_subsectors[node->children[child] & ~kLeafSubsector].bbox = node->bbox[child];
        }
    }
}

// ---- The sector of each subsector -------------------------------------------------------

sector_t *OwnSegRule(const Subsector &subsector)
{
    for (const Seg *seg = subsector.segs; seg != nullptr; seg = seg->sub_next)
        if (!seg->miniseg && seg->front_sector != seg->back_sector)
            return seg->front_sector;
    return nullptr;
}

// A partnered seg with one sector on both sides can settle the matter here if that sector has tag
// 0. A tagged one is passed over and left to AnySegRule in the second stage.
sector_t *PartnerRule(const Subsector &subsector)
{
    for (const Seg *seg = subsector.segs; seg != nullptr; seg = seg->sub_next)
    {
        if (seg->partner == nullptr)
            continue;
        if (seg->front_sector != seg->back_sector)
        {
            const Subsector *const other = seg->partner->front_subsector;
            if (other != nullptr && other->sector != nullptr)
                return other->sector;
        }
        else if (seg->front_sector != nullptr && seg->front_sector->tag == 0)
        {
            return seg->front_sector;
        }
    }
    return nullptr;
}

// Accepts the first real seg's front sector even when both sides are the same, so it is held back
// until the stricter rules find nothing more.
sector_t *AnySegRule(const Subsector &subsector)
{
    for (const Seg *seg = subsector.segs; seg != nullptr; seg = seg->sub_next)
        if (!seg->miniseg)
            return seg->front_sector;
    return nullptr;
}

sector_t *FirstSectorRule(const Subsector &)
{
    return total_level_sectors > 0 ? &level_sectors[0] : nullptr;
}

using SectorRule = sector_t *(*)(const Subsector &subsector);

// Pushes the subsector onto the front of its sector's list. Calling it twice for one subsector
// would corrupt the lists, which is why AssignSectorsPass skips those that already have a sector.
void AssignSector(Subsector *subsector, sector_t *sector)
{
    subsector->sector = sector;
    subsector->sec_next = sector->subsectors;
    sector->subsectors = subsector;
}

// One pass over the subsectors without a sector; true when it assigned any. Subsectors
// without segs are taken only in the last stage.
bool AssignSectorsPass(const std::vector<SectorRule> &rules, bool take_empty)
{
    bool assigned = false;
    for (int i = 0; i < total_level_subsectors; i++)
    {
        Subsector *const subsector = &level_subsectors[i];
        if (subsector->sector != nullptr)
            continue;
        if (subsector->segs == nullptr)
        {
            if (take_empty && total_level_sectors > 0)
                AssignSector(subsector, &level_sectors[0]);
            continue;
        }
        // The first rule to return a sector wins, so the order of the rules is their priority.
        for (const SectorRule rule : rules)
        {
            if (sector_t *const sector = rule(*subsector))
            {
                AssignSector(subsector, sector);
                assigned = true;
                break;
            }
        }
    }
    return assigned;
}

void AssignSubsectorSectors()
{
    // Passes repeat because a rule may read a sector that an earlier assignment supplied. Each
    // pass that returns true has settled at least one subsector for good, so the loop must end.
    while (AssignSectorsPass({OwnSegRule, PartnerRule}, false))
    {
    }
    while (AssignSectorsPass({OwnSegRule, PartnerRule, AnySegRule}, false))
    {
    }
    // A single pass is enough here, as FirstSectorRule gives level sector 0 to whatever is left
    // whenever the level has sectors.
    AssignSectorsPass({OwnSegRule, PartnerRule, FirstSectorRule}, true);
}

void SetRootNode()
{
    PrintDebug("LoadXGL3Nodes: Setup root node\n");
    if (total_level_nodes > 0)
    {
        // Children are numbered below their parents, so the last node is the root.
        root_node = static_cast<uint32_t>(total_level_nodes - 1);
        return;
    }
    // Without nodes the root is subsector 0, written as the leaf bit with index 0. No node box
    // exists then, so the dummy box is grown around all the segs.
    root_node = kLeafSubsector;
    ResetBoundingBox(level_dummy_bbox);
    for (int i = 0; i < total_level_segs; i++)
    {
        GrowBoundingBox(level_dummy_bbox, level_segs[i].vert1->x, level_segs[i].vert1->y);
        GrowBoundingBox(level_dummy_bbox, level_segs[i].vert2->x, level_segs[i].vert2->y);
    }
}

void LoadNodeBody(const uint8_t *body, uint64_t size)
{
    NodeBodyReader reader(body, size);
    NodeLumpCounts counts;
    ReadGLVertexes(reader, &counts);
    const std::vector<uint32_t> seg_counts = ReadSubsectorCounts(reader);
    ReadSegs(reader, counts, seg_counts);
    // This must come after all segs are read, since it uses the next seg's start, and before
    // ReadNodes and AssignSubsectorSectors, because it resets the boxes and sectors they set.
    FinishSubsectors(seg_counts);
    ReadNodes(reader);
    AssignSubsectorSectors();
    SetRootNode();
    PrintDebug("LoadXGL3Nodes: Finished\n");
}
}  // namespace

void LoadXGL3Nodes(int lump)
{
    PrintDebug("LoadXGL3Nodes:\n");
    int length = 0;
    uint8_t *const data = W_ReadLump(lump, &length);
    if (data == nullptr)
        ExitWithError("LoadXGL3Nodes: Couldn't load lump\n");
    if (length < kMinimumLumpSize)
    {
        delete[] data;
        ExitWithError("LoadXGL3Nodes: Lump too short\n");
    }
    LoadXGL3NodesFromBytes(data, length);
    // The buffer can go now: the reader copies field values out of it, and no level record points
    // into it.
    delete[] data;
}

// The caller keeps ownership of the bytes. The length check comes first so that comparing the
// 4-byte magic stays inside them.
void LoadXGL3NodesFromBytes(const uint8_t *data, int length)
{
    if (length < kMinimumLumpSize)
        ExitWithError("LoadXGL3Nodes: Lump too short\n");
    const uint8_t *const body = data + kMagicSize;
    const int body_length = length - kMagicSize;
    if (std::memcmp(data, "XGL3", kMagicSize) == 0)
    {
        PrintDebug(" VXBSP uncompressed GL nodes v3\n");
        LoadNodeBody(body, static_cast<uint64_t>(body_length));
    }
    else if (std::memcmp(data, "ZGL3", kMagicSize) == 0)
    {
        PrintDebug(" VXBSP compressed GL nodes v3\n");
        const std::vector<uint8_t> inflated = InflateNodeBody(body, body_length);
        LoadNodeBody(inflated.data(), inflated.size());
    }
    else
    {
        // The extra zero byte ends the string, as the magic in the lump has no terminator.
        char magic[kMagicSize + 1] = {};
        std::memcpy(magic, data, kMagicSize);
        ExitWithError("LoadXGL3Nodes: Unrecognized node type %s\n", magic);
    }
}

// Gives subsectors bounded only by self-referencing lines a deep_water_sector taken from a
// neighbour, spreading inwards from ordinary surroundings. Each seg's back_subsector must be
// filled in beforehand, because FinishSubsectors leaves it null and the walk asserts it.
void ResolveDeepWaterSubsectors()
{
    enum DeepWaterMark : uint8_t
    {
        kSelfReferencing = 1,
        kOrdinary = 2,
        // Equal to both other bits together, so a resolved subsector passes the kOrdinary test for
        // its neighbours and no longer equals kSelfReferencing.
        kResolved = 3,
    };
    std::vector<uint8_t> marks(static_cast<size_t>(total_level_subsectors), 0);
    for (int i = 0; i < total_level_segs; i++)
    {
        const Seg &seg = level_segs[i];
        if (seg.miniseg)
            continue;
        KRI_ASSERT(seg.front_subsector);
        const line_t *const line = seg.linedef;
        const bool self_referencing =
            line->back_sector != nullptr && line->back_sector == line->front_sector;
        // Marks are combined over all segs. A subsector with both kinds of line ends at 3 and is
        // never changed, yet can supply its sector; one with only minisegs stays 0 and takes no
        // part.
        marks[seg.front_subsector - level_subsectors] |=
            self_referencing ? kSelfReferencing : kOrdinary;
    }
    for (int pass = 0; pass < kDeepWaterPasses; pass++)
    {
        bool changed = false;
        for (int i = 0; i < total_level_subsectors; i++)
        {
            if (marks[i] != kSelfReferencing)
                continue;
            Subsector *const subsector = &level_subsectors[i];
            for (const Seg *seg = subsector->segs; seg != nullptr; seg = seg->sub_next)
            {
                KRI_ASSERT(seg->back_subsector);
                const Subsector *const back = seg->back_subsector;
                if ((marks[back - level_subsectors] & kOrdinary) == 0)
                    continue;
                // Taking the neighbour's own deep-water sector first carries the outer sector
                // across several steps. If B touches ordinary A, and C touches only B, then C
                // receives A's sector through B. This takes one pass if B comes before C in the
                // array, otherwise two.
                subsector->deep_water_sector =
                    back->deep_water_sector != nullptr ? back->deep_water_sector : back->sector;
                marks[i] = kResolved;
                changed = true;
                break;
            }
        }
        // A pass without changes means later ones would find nothing either; kDeepWaterPasses only
        // caps long chains.
        if (!changed)
            break;
    }
}
