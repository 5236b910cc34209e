// The paged memory areas: bump allocation within blocks, big blocks, Clear and the figures.

#include "coal/coal_memory.h"

#include <cstdlib>
#include <cstring>

#include "kri/message.h"

namespace coal
{
namespace
{
// Internal answer of AllocSmall and AllocBig that makes TryAlloc go on to the next page; it never
// leaves this class.
constexpr int kPageFull = -1;
// How many blocks before the current one a small request tries again.
constexpr int kBlocksTriedAgain = 10;

int BigBlockUnits(int length)
{
    // A 5000-byte block counts as 5000 >> 12 = 1, plus 1, so 2 units.
    return (length >> 12) + 1;
}

bool IsBigBlock(const MemoryBlock *block)
{
    // The used count alone tells the two sorts apart, because AllocSmall never fills a block
    // beyond 4096 bytes.
    return block->used > kMemoryBlockDataBytes;
}

// Every block is zero-filled when made: the globals rely on fresh storage being zero.
MemoryBlock *MakeBlock(int data_bytes)
{
    // An ordinary block is the minimum size, so a MemoryBlock always has its declared data array
    // behind it.
    const size_t bytes = offsetof(MemoryBlock, data) +
                         (data_bytes > kMemoryBlockDataBytes ? data_bytes : kMemoryBlockDataBytes);
    void *block = std::calloc(1, bytes);
    if (block == nullptr)
        ExitWithError("COAL: out of memory (%zu bytes for a memory block)\n", bytes);
    return static_cast<MemoryBlock *>(block);
}

int MakeAddress(int page, int block, int offset)
{
    // Block must be below 256 and offset below 4096, or they spill into the field above. Page 1,
    // block 2, offset 16 gives 1048576 + 8192 + 16 = 1056784.
    return page << 20 | block << 12 | offset;
}
}  // namespace

MemoryArea::MemoryArea()
{
    std::memset(pages_, 0, sizeof(pages_));
}

MemoryArea::~MemoryArea()
{
    for (MemoryPage *page : pages_)
    {
        if (page == nullptr)
            continue;
        // Big or ordinary, a block is one calloc, so a single free suits both; empty slots are
        // null, which free ignores.
        for (MemoryBlock *block : page->blocks)
            std::free(block);
        delete page;
    }
}

int MemoryArea::Alloc(int length)
{
    const int address = TryAlloc(length);
    // TryAlloc reports a full area only after its loop has run pos_ up to 256, so this assertion
    // fails exactly then.
    if (address == kMemoryAreaFull)
        KRI_ASSERT(pos_ < 256);
    return address;
}

int MemoryArea::TryAlloc(int length)
{
    if (length <= 0)
        return 0;
    // pos_ only moves forward here. A page that had no slot for a big request is left behind for
    // small requests too, until Clear.
    for (; pos_ < kMemoryAreaPages; pos_++)
    {
        MemoryPage *&page = pages_[pos_];
        if (page == nullptr)
        {
            page = new MemoryPage;
            page->pos_ = 0;
            std::memset(page->blocks, 0, sizeof(page->blocks));
        }
        const int address =
            length <= kMemoryBlockDataBytes ? AllocSmall(page, length) : AllocBig(page, length);
        if (address != kPageFull)
        {
            allocated_bytes_ += length;
            return address;
        }
    }
    return kMemoryAreaFull;
}

int MemoryArea::AllocSmall(MemoryPage *page, int length)
{
    // Blocks passed over by a larger request may still have room, so the search restarts a little
    // earlier: from position 37 it begins at 27. A page at 256 is full and stays so.
    if (page->pos_ >= kBlocksTriedAgain && page->pos_ < kMemoryPageBlocks)
        page->pos_ -= kBlocksTriedAgain;
    for (; page->pos_ < kMemoryPageBlocks; page->pos_++)
    {
        MemoryBlock *&block = page->blocks[page->pos_];
        if (block == nullptr)
            block = MakeBlock(kMemoryBlockDataBytes);
        // A big block already has more than 4096 bytes used, so no request fits into it.
        if (block->used + length <= kMemoryBlockDataBytes)
        {
            const int address = MakeAddress(pos_, page->pos_, block->used);
            block->used += length;
            return address;
        }
    }
    return kPageFull;
}

int MemoryArea::AllocBig(MemoryPage *page, int length)
{
    for (; page->pos_ < kMemoryPageBlocks; page->pos_++)
    {
        MemoryBlock *&block = page->blocks[page->pos_];
        if (block != nullptr && block->used >= 1)
            continue;
        // The slot may hold an ordinary block that Clear emptied; it is too short for this request
        // and is replaced.
        std::free(block);
        block = MakeBlock(length);
        block->used = length;
        return MakeAddress(pos_, page->pos_, 0);
    }
    return kPageFull;
}

void MemoryArea::Clear()
{
    for (int p = 0; p <= pos_ && p < kMemoryAreaPages; p++)
    {
        MemoryPage *page = pages_[p];
        if (page == nullptr)
            continue;
        for (int b = 0; b <= page->pos_ && b < kMemoryPageBlocks; b++)
        {
            MemoryBlock *&block = page->blocks[b];
            if (block == nullptr)
                continue;
            // This test reads the used count, so it has to come before the count is reset.
            if (IsBigBlock(block))
            {
                std::free(block);
                block = nullptr;
            }
            else
                block->used = 0;
        }
        page->pos_ = 0;
    }
    pos_ = 0;
    allocated_bytes_ = 0;
}

bool MemoryArea::IsUsedAddress(int address) const
{
    // Rejects negative values and pages past 255 before they can index pages_.
    if (address < 0 || (address >> 20) >= kMemoryAreaPages)
        return false;
    const MemoryPage *page = pages_[address >> 20];
    if (page == nullptr)
        return false;
    const MemoryBlock *block = page->blocks[(address >> 12) & 255];
    return block != nullptr && (address & 4095) < block->used;
}

int MemoryArea::UsedBytes() const
{
    int used = 0;
    for (int p = 0; p <= pos_ && p < kMemoryAreaPages; p++)
    {
        const MemoryPage *page = pages_[p];
        if (page == nullptr)
            continue;
        for (int b = 0; b <= page->pos_ && b < kMemoryPageBlocks; b++)
        {
            if (page->blocks[b] != nullptr)
                used += page->blocks[b]->used;
        }
    }
    return used;
}

int MemoryArea::TotalBytes() const
{
    // The first header is the area's own. One page with one ordinary block gives 1028 + 1028 +
    // 4100 = 6156.
    int total = kMemoryPageHeaderBytes;
    for (const MemoryPage *page : pages_)
    {
        if (page == nullptr)
            continue;
        total += kMemoryPageHeaderBytes;
        for (const MemoryBlock *block : page->blocks)
        {
            if (block == nullptr)
                continue;
            total += IsBigBlock(block) ? BigBlockUnits(block->used) * kMemoryBlockBytes
                                       : kMemoryBlockBytes;
        }
    }
    return total;
}
}  // namespace coal
