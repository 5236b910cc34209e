// The renderer's per-frame record pools, its sine table, and its start-up and shutdown.

#include "morv/render/draw_pools.h"
#include "morv/images/texture_cache.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "ddf/language.h"
#include "kri/message.h"

uint8_t *draw_memory_buffer = nullptr;
std::vector<AutomapLine *> automap_lines;
float sine_table[1024];

namespace
{
constexpr size_t kSectionAlignment = alignof(std::max_align_t);

size_t AlignUp(size_t size)
{
    return (size + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment;
}

// One pool: the records handed out this frame are the first `count` of `records`; the first
// `start_count` live in the shared block, any further ones on the heap.
//
// The block comes zero-filled from the allocator and carving it writes nothing into it: a
// record of plain fields is already in its zeroed start state, and a record that owns
// containers is built in place the first time it is handed out. A start-up therefore touches
// none of the block's pages, and a frame only the pages of the records it uses.
template <typename Record>
struct DrawPool
{
    static constexpr bool kBuiltOnFirstUse = !std::is_trivially_default_constructible_v<Record>;

    std::vector<Record *> *records;
    int start_count;
    int count;
    int built;  // block records built so far, from the first: those handed out at least once

    size_t BlockBytes() const { return AlignUp(sizeof(Record) * start_count); }

    void Reserve()
    {
        if (records->capacity() < static_cast<size_t>(start_count))
            records->reserve(start_count);
    }

    void Carve(uint8_t *&cursor)
    {
        for (int index = 0; index < start_count; index++)
            records->push_back(reinterpret_cast<Record *>(cursor + sizeof(Record) * index));
        cursor += BlockBytes();
        built = 0;
    }

    Record *Get()
    {
        if (count == static_cast<int>(records->size()))
        {
            Record *record = new (std::nothrow) Record();
            if (record == nullptr)
                ExitWithError("Out of memory: no room for another %u-byte draw record\n",
                              static_cast<unsigned>(sizeof(Record)));
            records->push_back(record);
        }
        Record *record = (*records)[count];
        if constexpr (kBuiltOnFirstUse)
        {
            // Records are handed out in order, so the next one to build is always `built`.
            if (count == built && count < BlockCount())
            {
                new (record) Record();
                built++;
            }
        }
        count++;
        return record;
    }

    // Records of the vector that live in the block.
    int BlockCount() const { return draw_memory_buffer != nullptr ? start_count : 0; }

    void Free()
    {
        // Records handed out before the block existed all came from the heap.
        const size_t in_block = static_cast<size_t>(BlockCount());
        for (size_t index = 0; index < records->size(); index++)
        {
            if (index >= in_block)
                delete (*records)[index];
            else if (index < static_cast<size_t>(built))
                (*records)[index]->~Record();
        }
        records->clear();
        count = 0;
        built = 0;
    }
};

std::vector<DrawThing *> draw_things;
std::vector<VisibleFloor *> visible_floors;
std::vector<VisibleSeg *> visible_segs;
std::vector<VisibleSubsector *> visible_subsectors;
std::vector<VisibleMirror *> visible_mirrors;

DrawPool<DrawThing> thing_pool = {&draw_things, kDrawThingPoolSize, 0, 0};
DrawPool<VisibleFloor> floor_pool = {&visible_floors, kVisibleFloorPoolSize, 0, 0};
DrawPool<VisibleSeg> seg_pool = {&visible_segs, kVisibleSegPoolSize, 0, 0};
DrawPool<VisibleSubsector> subsector_pool = {&visible_subsectors, kVisibleSubsectorPoolSize, 0, 0};
DrawPool<VisibleMirror> mirror_pool = {&visible_mirrors, kVisibleMirrorPoolSize, 0, 0};
DrawPool<AutomapLine> automap_pool = {&automap_lines, kAutomapLinePoolSize, 0, 0};
// The automap hands its lines out itself, straight from automap_lines: they must be usable
// without being built.
static_assert(!DrawPool<AutomapLine>::kBuiltOnFirstUse);

void FillSineTable()
{
    sine_table[0] = 0;
    for (int index = 1; index < 1024; index++)
        sine_table[index] = std::sin(static_cast<float>(index) * 360.0f / 1023.0f * 0.017453292f);
}
}  // namespace

void AllocateDrawPools()
{
    KRI_ASSERT(!draw_memory_buffer);
    thing_pool.Reserve();
    floor_pool.Reserve();
    seg_pool.Reserve();
    subsector_pool.Reserve();
    mirror_pool.Reserve();
    automap_pool.Reserve();

    const size_t size = thing_pool.BlockBytes() + floor_pool.BlockBytes() + seg_pool.BlockBytes() +
                        subsector_pool.BlockBytes() + mirror_pool.BlockBytes() +
                        automap_pool.BlockBytes();
    draw_memory_buffer = static_cast<uint8_t *>(std::calloc(1, size));
    if (draw_memory_buffer == nullptr)
        ExitWithError("AllocateDrawPools: unable to allocate %zu bytes for the draw pools\n", size);

    uint8_t *cursor = draw_memory_buffer;
    thing_pool.Carve(cursor);
    floor_pool.Carve(cursor);
    seg_pool.Carve(cursor);
    subsector_pool.Carve(cursor);
    mirror_pool.Carve(cursor);
    automap_pool.Carve(cursor);
}

DrawThing *GetDrawThing()
{
    return thing_pool.Get();
}

VisibleFloor *GetVisibleFloor()
{
    return floor_pool.Get();
}

VisibleSeg *GetVisibleSeg()
{
    return seg_pool.Get();
}

VisibleSubsector *GetVisibleSubsector()
{
    return subsector_pool.Get();
}

VisibleMirror *GetVisibleMirror()
{
    return mirror_pool.Get();
}

void ResetDrawPools()
{
    thing_pool.count = 0;
    floor_pool.count = 0;
    seg_pool.count = 0;
    subsector_pool.count = 0;
    mirror_pool.count = 0;
}

void FreeDrawPools()
{
    thing_pool.Free();
    floor_pool.Free();
    seg_pool.Free();
    subsector_pool.Free();
    mirror_pool.Free();
    automap_pool.Free();
    std::free(draw_memory_buffer);
    draw_memory_buffer = nullptr;
}

int DrawPoolRecordCount(int pool)
{
    switch (pool)
    {
        case 0:
            return static_cast<int>(draw_things.size());
        case 1:
            return static_cast<int>(visible_floors.size());
        case 2:
            return static_cast<int>(visible_segs.size());
        case 3:
            return static_cast<int>(visible_subsectors.size());
        default:
            return static_cast<int>(visible_mirrors.size());
    }
}

void InitializeRenderer()
{
    PrintMessage("%s", ddf_languages.GetText("RefreshDaemon"));
    FillSineTable();
}

void ShutdownRenderer()
{
    FreeDrawPools();
    FlushImageTextures(true);
}
