/*
 * Moves a cursor over a borrowed image, with reads and seeks both keeping the cursor's offset plus
 * the remaining count equal to the size.
 */
#include "kxp/module_reader.h"

#include <cstring>

namespace kxp
{
ModuleReader::ModuleReader(const uint8_t *image, uint32_t size)
    : cursor_(image), base_(image), remaining_(image ? size : 0), size_(image ? size : 0)
{
}

uint32_t ModuleReader::ReaderReadUpTo(void *destination, uint32_t n)
{
    if (base_ == nullptr || at_end_)
    {
        return 0;
    }
    const uint32_t copied = n < remaining_ ? n : remaining_;
    if (copied > 0)
    {
        std::memcpy(destination, cursor_, copied);
    }
    cursor_ += copied;
    remaining_ -= copied;
    if (remaining_ == 0)
    {
        at_end_ = true;
        cursor_ = base_ + size_;
    }
    return copied;
}

bool ModuleReader::ReaderRead(void *destination, uint32_t n)
{
    if (base_ == nullptr || at_end_)
    {
        // Makes even a zero-byte read fail at the end, where comparing 0 copied with 0 wanted
        // would give true.
        return false;
    }
    return ReaderReadUpTo(destination, n) == n;
}

void ModuleReader::ReaderSeek(uint32_t offset)
{
    if (base_ == nullptr)
    {
        return;
    }
    at_end_ = offset >= size_;
    const uint32_t kept = at_end_ ? size_ : offset;
    cursor_ = base_ + kept;
    remaining_ = size_ - kept;
}

void ModuleReader::ReaderSkip(uint32_t count)
{
    const uint32_t offset = Offset();
    // Compares with the room left because the sum could wrap: at offset 90 of 100, a count of
    // 0xFFFFFFF0 would land on 74.
    ReaderSeek(count >= size_ - offset ? size_ : offset + count);
}
}  // namespace kxp
