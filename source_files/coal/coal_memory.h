// The paged memory areas of a COAL program: instructions, globals, permanent strings and
// temporary strings each live in one MemoryArea.
//
// An area hands out addresses, plain 32-bit ints laid out as page << 20 | block << 12 | byte
// offset, so that statements and string handles stay valid wherever the blocks lie. An area
// has 256 page slots, a page 256 block slots, a block 4096 data bytes; an allocation never
// straddles two blocks, and one of more than 4096 bytes takes a block slot of its own (a big
// block). Nothing is freed one allocation at a time: Clear empties the whole area for reuse,
// and destroying the area frees everything. Running out of pages stops the program through
// the fatal path.

#pragma once

#include <cstddef>
#include <cstdint>

namespace coal
{
constexpr int kMemoryBlockDataBytes = 4096;   // data bytes of an ordinary block
constexpr int kMemoryBlockBytes = 4100;       // a block with its used count
constexpr int kMemoryPageBlocks = 256;        // block slots of a page
constexpr int kMemoryAreaPages = 256;         // page slots of an area
constexpr int kMemoryPageHeaderBytes = 1028;  // a page or an area: position and 256 slots
constexpr int kMemoryAreaFull = -1;           // TryAlloc: no address

// One block: the bytes handed out so far and the data. A big block holds one allocation of
// `used` bytes (more than 4096) and counts as ((used >> 12) + 1) units of 4100 bytes. The
// data is 8-byte aligned, so that the doubles of the globals area lie on their alignment;
// the figures count a block as 4100 bytes all the same.
struct MemoryBlock
{
    int used;
    alignas(8) uint8_t data[kMemoryBlockDataBytes];
};

struct MemoryPage
{
    int pos_;  // block where allocation continues
    MemoryBlock *blocks[kMemoryPageBlocks];
};

class MemoryArea
{
public:
    MemoryArea();
    ~MemoryArea();
    MemoryArea(const MemoryArea &) = delete;
    MemoryArea &operator=(const MemoryArea &) = delete;

    // The address of `length` fresh bytes (zero in a block never used before; stale after a
    // Clear); 0 for a length of 0, which allocates nothing. An area out of pages stops the
    // program through the assertion path.
    int Alloc(int length);
    // As Alloc, but kMemoryAreaFull when the area has no page left for the bytes.
    int TryAlloc(int length);
    // The bytes handed out since the area was made or last cleared.
    size_t AllocatedBytes() const { return allocated_bytes_; }
    // Empties the area: big blocks are freed, other blocks kept with nothing used.
    void Clear();
    // Whether an address lies in the used part of a block (a text handle read back from a
    // script value may be anything).
    bool IsUsedAddress(int address) const;
    int UsedBytes() const;
    int TotalBytes() const;
    // The bytes at an address handed out by Alloc. A big block's data runs on past the 4096
    // bytes an ordinary block declares, so the pointer is made from the block's start.
    uint8_t *Resolve(int address) const
    {
        MemoryBlock *block = pages_[address >> 20]->blocks[(address >> 12) & 255];
        return reinterpret_cast<uint8_t *>(block) + offsetof(MemoryBlock, data) + (address & 4095);
    }

private:
    int AllocSmall(MemoryPage *page, int length);
    int AllocBig(MemoryPage *page, int length);

    int pos_ = 0;  // page where allocation continues
    size_t allocated_bytes_ = 0;
    MemoryPage *pages_[kMemoryAreaPages];
};
}  // namespace coal
