// The GL node lump writer and its deflate output path.

#include "vxbsp/bsp_node_lump.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_wad.h"

namespace vxbsp
{
namespace
{
// The output path: one current lump and, when compressing, the lump's whole plain body,
// compressed in one call at the end. libdeflate writes the same zlib format as a zlib stream
// and is far quicker at the same level; whole-body compression needs no output buffer.
WadLump *output_lump = nullptr;
// Set per lump by BeginNodeCompression and cleared by FinishNodeCompression; PutBytes reads it to
// choose between the body buffer and the lump itself.
bool is_compressing = false;
std::vector<uint8_t> plain_body;  // kept between lumps; its first plain_length bytes are the body
// Counted apart from the vector's size, which stays at its grown value and says nothing about how
// much of the body is filled.
size_t plain_length = 0;
std::vector<uint8_t> compressed_body;  // kept between lumps, so it is sized once
// Allocated for the first compressed lump and then reused for later ones.
libdeflate_compressor *compressor = nullptr;

// zlib's default level (-1) is level 6.
constexpr int kCompressionLevel = 6;

// Node numbers handed out by WriteNodeSubtree.
int written_node_count = 0;

// Goes straight to the lump, past the body buffer: the magic and the finished compressed body come
// this way, and in plain mode the fields too.
void WriteToLump(const void *data, size_t length)
{
    if (length == 0)
        return;
    // A short write would leave a broken node file that later runs reuse unchecked.
    if (!output_lump->WriteData(data, static_cast<int32_t>(length)))
        ExitWithError("VXBSP: Error writing the node lump of %s.\n", current_level_name.c_str());
}

// WriteNodeBytes, inlined into the writers of the fields.
inline void PutBytes(const void *data, size_t length)
{
    if (!is_compressing)
    {
        WriteToLump(data, length);
        return;
    }
    // Most writes are of one field: the buffer grows by doubling and takes the bytes
    // with one copy, without the bookkeeping of an insert per field.
    if (plain_length + length > plain_body.size())
        plain_body.resize(std::max(plain_body.size() * 2, plain_length + length));
    // The growth step above leaves room for these bytes and may move the buffer, so the address is
    // taken only now. From empty, 4-byte writes grow it to 4, 8, then 16 bytes.
    std::memcpy(plain_body.data() + plain_length, data, length);
    plain_length += length;
}

// Shifting the bytes out fixes the little-endian order whatever the host's own order: 0x80000005
// is written as 05 00 00 80.
void PutUint32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    PutBytes(bytes, 4);
}

void PutInt32(int32_t value)
{
    PutUint32(static_cast<uint32_t>(value));
}

void PutInt16(int16_t value)
{
    // The bits are taken as unsigned before the shift, so a negative value splits cleanly: -2
    // becomes 0xFFFE and is written as FE FF.
    const uint16_t bits = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
    PutBytes(bytes, 2);
}

// New vertices are numbered on from the map's own: with 100 map vertices, new vertex 3 is written
// as 103. This relies on their indices following the order in which PutZVertices writes them.
uint32_t SegStartVertex(const BuilderSeg *seg)
{
    const BuilderVertex *vertex = seg->start_;
    if (vertex->is_new_)
        return static_cast<uint32_t>(map_vertex_count + vertex->index_);
    return static_cast<uint32_t>(vertex->index_);
}

// Top, bottom, left, right.
void PutChildBox(const NodeChild &child)
{
    PutInt16(ClampToBoxRange(child.bounds_[kBoundMaxY]));
    PutInt16(ClampToBoxRange(child.bounds_[kBoundMinY]));
    PutInt16(ClampToBoxRange(child.bounds_[kBoundMinX]));
    PutInt16(ClampToBoxRange(child.bounds_[kBoundMaxX]));
}

// The child's number, or false when the side has neither a node nor a subsector.
bool ChildNumber(const NodeChild &child, uint32_t *number)
{
    // A node's index_ is valid here only once WriteNodeSubtree has written that node, which is why
    // children go before their parent. Subsector 5 gives 0x80000005.
    if (child.child_node_ != nullptr)
        *number = static_cast<uint32_t>(child.child_node_->index_);
    else if (child.child_subsector_ != nullptr)
        *number = kChildIsSubsector | static_cast<uint32_t>(child.child_subsector_->index_);
    else
        return false;
    return true;
}
}  // namespace

// ---- Fixed point and boxes ----------------------------------------------------------------

bool FitsFixedPoint(double value)
{
    if (!std::isfinite(value))
        return false;
    // Rounded before the range test, so that the test sees the very number ToFixedPoint casts:
    // 32767.99999 rounds to 2147483647 and fits, while 32767.999995 rounds up to 2147483648 and is
    // refused.
    const double fixed = std::round(value * 65536.0);
    return fixed >= static_cast<double>(INT32_MIN) && fixed <= static_cast<double>(INT32_MAX);
}

int32_t ToFixedPoint(double value)
{
    // The cast is undefined for a result outside int32_t, hence the check callers make first. 1.5
    // gives 98304 and -0.25 gives -16384.
    return static_cast<int32_t>(std::round(value * 65536.0));
}

int16_t ClampToBoxRange(int32_t value)
{
    // Clamped while still 32 bits wide: 40000 becomes 32767, where a bare cast would wrap it to
    // -25536.
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// ---- The output path ----------------------------------------------------------------------

void BeginNodeCompression(WadLump *lump)
{
    output_lump = lump;
    is_compressing = build_settings.compress_lumps;
    if (!is_compressing)
        return;

    // Empties the body without releasing its memory, so the next lump reuses the buffer.
    plain_length = 0;
    if (compressor == nullptr)
        compressor = libdeflate_alloc_compressor(kCompressionLevel);
    if (compressor == nullptr)
        ExitWithError("VXBSP: Trouble setting up zlib compression\n");
}

void WriteNodeBytes(const void *data, size_t length)
{
    PutBytes(data, length);
}

void FinishNodeCompression()
{
    if (is_compressing)
    {
        // The bound is the worst case for this body length, so a buffer of that size cannot be too
        // small for the result.
        const size_t bound = libdeflate_zlib_compress_bound(compressor, plain_length);
        if (compressed_body.size() < bound)
            compressed_body.resize(bound);
        const size_t length =
            libdeflate_zlib_compress(compressor, plain_body.data(), plain_length,
                                     compressed_body.data(), compressed_body.size());
        if (length == 0)
            ExitWithError("VXBSP: Trouble finishing compression (zlib)\n");
        // Only the bytes produced are written; the buffer may be longer, from the bound or from an
        // earlier, larger lump.
        WriteToLump(compressed_body.data(), length);
        plain_length = 0;
        is_compressing = false;
    }
    // Plain and compressed lumps both end here, after their last byte.
    if (!output_lump->Complete())
        ExitWithError("VXBSP: Error writing the node lump of %s.\n", current_level_name.c_str());
    output_lump = nullptr;
}

// ---- Sections -----------------------------------------------------------------------------

void PutZVertices()
{
    PutUint32(static_cast<uint32_t>(map_vertex_count));
    PutUint32(static_cast<uint32_t>(new_vertex_count));

    int written = 0;
    for (const BuilderVertex *vertex : builder_vertices)
    {
        // Map vertices appear in this section only as the first count; no coordinates are written
        // for them.
        if (!vertex->is_new_)
            continue;
        if (!FitsFixedPoint(vertex->x_) || !FitsFixedPoint(vertex->y_))
            ExitWithError(
                "VXBSP: New vertex #%d at (%1.3f,%1.3f) does not fit 16.16 fixed "
                "point\n",
                vertex->index_, vertex->x_, vertex->y_);
        PutInt32(ToFixedPoint(vertex->x_));
        PutInt32(ToFixedPoint(vertex->y_));
        written++;
    }
    // The count went out ahead of the vertices and cannot be corrected by now, so a difference
    // stops the build.
    if (written != new_vertex_count)
        ExitWithError("VXBSP: PutZVertices miscounted (%d != %d)\n", written, new_vertex_count);
}

// Only seg counts are stored, so a subsector's first seg is the sum of the counts before it. Seg
// numbers must therefore run on without gaps: with counts 3 and 4, the first subsector has segs 0
// to 2 and the second 3 to 6.
void PutZSubsecs()
{
    PutUint32(static_cast<uint32_t>(builder_subsectors.size()));

    int next_index = 0;
    for (size_t i = 0; i < builder_subsectors.size(); i++)
    {
        const BuilderSubsector *subsector = builder_subsectors[i];
        int found = 0;
        for (const BuilderSeg *seg = subsector->segs_; seg != nullptr; seg = seg->next_)
        {
            if (seg->index_ != next_index)
                ExitWithError("VXBSP: PutZSubsecs: seg index mismatch in sub %zu (%d != %d)\n", i,
                              next_index, seg->index_);
            next_index++;
            found++;
        }
        if (found != subsector->seg_count_)
            ExitWithError("VXBSP: PutZSubsecs: miscounted segs in sub %zu (%d != %d)\n", i, found,
                          subsector->seg_count_);
        PutUint32(static_cast<uint32_t>(subsector->seg_count_));
    }
    // Catches segs in the builder's list that no subsector holds, which the checks inside the loop
    // cannot see.
    if (next_index != static_cast<int>(builder_segs.size()))
        ExitWithError("VXBSP: PutZSubsecs miscounted segs (%d != %zu)\n", next_index,
                      builder_segs.size());
}

// Segs are written without their numbers, so a seg's place in the list is its number.
// OrderSegsByIndex must have run first.
void PutXGL3Segs()
{
    PutUint32(static_cast<uint32_t>(builder_segs.size()));
    for (size_t i = 0; i < builder_segs.size(); i++)
    {
        const BuilderSeg *seg = builder_segs[i];
        if (seg->index_ != static_cast<int>(i))
            ExitWithError("VXBSP: PutXGL3Segs: seg index mismatch (%d != %d)\n", seg->index_,
                          static_cast<int>(i));
        PutUint32(SegStartVertex(seg));
        // The partner may come later in the list; its index is already final because numbering was
        // finished before writing began.
        PutUint32(seg->partner_ != nullptr ? static_cast<uint32_t>(seg->partner_->index_)
                                           : kNoIndex);
        PutUint32(seg->linedef_ != nullptr ? static_cast<uint32_t>(seg->linedef_->index_)
                                           : kNoIndex);
        const uint8_t side = static_cast<uint8_t>(seg->side_);
        PutBytes(&side, 1);
    }
}

void WriteNodeSubtree(BuilderNode *node)
{
    if (node->right_.child_node_ != nullptr)
        WriteNodeSubtree(node->right_.child_node_);
    if (node->left_.child_node_ != nullptr)
        WriteNodeSubtree(node->left_.child_node_);

    // Numbered after both subtrees, so the parent can name its children. A root with two child
    // nodes gives the right one 0, the left one 1 and itself 2; the root is always last.
    node->index_ = written_node_count++;

    const double values[4] = {node->partition_x_, node->partition_y_, node->partition_dx_,
                              node->partition_dy_};
    // All four values are checked before the first is written.
    for (const double value : values)
    {
        if (!FitsFixedPoint(value))
            ExitWithError(
                "VXBSP: Partition of node %d (%1.3f,%1.3f by %1.3f,%1.3f) does not "
                "fit 16.16 fixed point\n",
                node->index_, values[0], values[1], values[2], values[3]);
    }
    for (const double value : values)
        PutInt32(ToFixedPoint(value));

    PutChildBox(node->right_);
    PutChildBox(node->left_);

    uint32_t right = 0;
    uint32_t left = 0;
    if (!ChildNumber(node->right_, &right))
        ExitWithError("VXBSP: Bad right child in V5 node %d\n", node->index_);
    if (!ChildNumber(node->left_, &left))
        ExitWithError("VXBSP: Bad left child in V5 node %d\n", node->index_);
    PutUint32(right);
    PutUint32(left);
}

void PutZNodes(BuilderNode *root_node)
{
    PutUint32(static_cast<uint32_t>(builder_nodes.size()));
    // The counter outlives a level, and each level's nodes must start again from 0.
    written_node_count = 0;
    // A null root writes no nodes, which passes the check below only when the builder's node list
    // is empty too.
    if (root_node != nullptr)
        WriteNodeSubtree(root_node);
    if (written_node_count != static_cast<int>(builder_nodes.size()))
        ExitWithError("VXBSP: PutZNodes miscounted (%d != %zu)\n", written_node_count,
                      builder_nodes.size());
}

// ---- The lump -----------------------------------------------------------------------------

void OrderSegsByIndex()
{
    // Segs start with index -1. This pass must come before the placing below, where a negative
    // index cast to size_t would just look too large and fall into the sort.
    for (size_t i = 0; i < builder_segs.size(); i++)
    {
        if (builder_segs[i]->index_ < 0)
            ExitWithError("VXBSP: Seg %zu never reached a subsector!\n", i);
    }
    // Numbered segs are a permutation of 0 to count - 1: each goes straight to its place.
    // Anything else (a numbering fault the writer reports next) takes the stable sort.
    static std::vector<BuilderSeg *> ordered;
    // Null marks a place not yet taken, which is how a duplicate index is noticed.
    ordered.assign(builder_segs.size(), nullptr);
    for (BuilderSeg *seg : builder_segs)
    {
        const size_t index = static_cast<size_t>(seg->index_);
        if (index >= ordered.size() || ordered[index] != nullptr)
        {
            // The seg list is still whole here, since placing only filled the other vector.
            // Indices 1, 0, 1 get here at the third seg, whose place is taken.
            std::stable_sort(builder_segs.begin(), builder_segs.end(),
                             [](const BuilderSeg *a, const BuilderSeg *b)
                             { return a->index_ < b->index_; });
            return;
        }
        ordered[index] = seg;
    }
    // The old list's storage stays in the static vector for the next level, which overwrites its
    // contents.
    builder_segs.swap(ordered);
}

void WriteNodeLump(WadLump *lump, BuilderNode *root_node)
{
    // Set here as well as in BeginNodeCompression, because the magic is written before that call.
    // It must stay uncompressed so that a reader can tell the two formats apart.
    output_lump = lump;
    WriteToLump(build_settings.compress_lumps ? "ZGL3" : "XGL3", 4);

    BeginNodeCompression(lump);
    PutZVertices();
    PutZSubsecs();
    PutXGL3Segs();
    PutZNodes(root_node);
    FinishNodeCompression();
}

void SaveLevelNodeLump(BuilderNode *root_node)
{
    xwa_wad->BeginWrite();
    WadLump *lump = xwa_wad->NewLump(current_level_name.c_str(), -1);
    // Without a sided linedef the lump is still created and completed, so the level keeps an entry
    // in the node file.
    if (sided_line_count > 0)
    {
        OrderSegsByIndex();
        WriteNodeLump(lump, root_node);
    }
    else
    {
        lump->Complete();
    }
    xwa_wad->EndWrite();
}

}  // namespace vxbsp
