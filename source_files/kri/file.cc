// Files: stdio streams, windows of other files and memory blocks behind one interface.

#include "kri/file.h"

#include <algorithm>
#include <cstring>

#include "kri/message.h"

namespace
{
// The seek shared by the windowed files: the target is taken from the start, the current
// position or the end, and must lie within 0..length (the end itself included).
bool SeekWithinLength(const int offset, const int seekpoint, const int length, int &pos)
{
    int64_t target;
    switch (seekpoint)
    {
        case kSeekpointStart:
            target = offset;
            break;
        case kSeekpointCurrent:
            target = static_cast<int64_t>(pos) + offset;
            break;
        case kSeekpointEnd:
            target = static_cast<int64_t>(length) + offset;
            break;
        default:
            return false;
    }
    if (target < 0 || target > length)
        return false;
    pos = static_cast<int>(target);
    return true;
}

// The first buffer of LoadIntoMemory; it doubles while more bytes arrive.
constexpr size_t kFirstLoadPiece = 64 * 1024;

// How many of `count` bytes are left between `pos` and `length`.
unsigned int CutToRemaining(const unsigned int count, const int length, const int pos)
{
    const unsigned int remaining = static_cast<unsigned int>(length - pos);
    return count < remaining ? count : remaining;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// File

uint8_t *File::LoadIntoMemory(const int max_size)
{
    KRI_ASSERT(max_size >= 0);

    int remaining = Size() - Tell();
    if (remaining < 0)
    {
        PrintWarning("File::LoadIntoMemory : position > length.\n");
        remaining = 0;
    }
    const int count = max_size < remaining ? max_size : remaining;

    // The size is what the file declares (an archive member's header may claim gigabytes it
    // does not hold), so the buffer grows with the bytes that actually arrive.
    size_t capacity = std::min<size_t>(static_cast<size_t>(count), kFirstLoadPiece);
    uint8_t *buffer = new uint8_t[capacity + 1];
    size_t loaded = 0;
    while (loaded < static_cast<size_t>(count))
    {
        if (loaded == capacity)
        {
            const size_t grown = std::min<size_t>(capacity * 2, static_cast<size_t>(count));
            uint8_t *larger = new uint8_t[grown + 1];
            std::memcpy(larger, buffer, loaded);
            delete[] buffer;
            buffer = larger;
            capacity = grown;
        }
        // A read gives fewer bytes than asked only at the end of the data.
        const unsigned int wanted = static_cast<unsigned int>(capacity - loaded);
        if (ReadBytes(buffer + loaded, wanted) != wanted)
        {
            delete[] buffer;
            return nullptr;
        }
        loaded = capacity;
    }
    buffer[count] = 0;
    return buffer;
}

std::string File::LoadAsString()
{
    Seek(0, kSeekpointStart);
    uint8_t *buffer = LoadIntoMemory();
    if (buffer == nullptr)
        return std::string();
    std::string text(reinterpret_cast<const char *>(buffer), static_cast<size_t>(Size()));
    delete[] buffer;
    return text;
}

// ---------------------------------------------------------------------------------------
// ANSIFile

ANSIFile::ANSIFile(FILE *stream) : fp_(stream) {}

ANSIFile::~ANSIFile()
{
    if (fp_ != nullptr)
        fclose(fp_);
}

int ANSIFile::Size() const
{
    KRI_ASSERT(fp_);

    // A stream that cannot tell its position (a pipe) has no size we could report.
    const long position = ftell(fp_);
    if (position < 0)
        return 0;
    fseek(fp_, 0, SEEK_END);
    long size = ftell(fp_);
    fseek(fp_, position, SEEK_SET);

    if (size < 0)
        return 0;
    if (size > std::numeric_limits<int>::max())
        size = std::numeric_limits<int>::max();
    return static_cast<int>(size);
}

int ANSIFile::Tell() const
{
    KRI_ASSERT(fp_);
    return static_cast<int>(ftell(fp_));
}

unsigned int ANSIFile::ReadBytes(void *dest, const unsigned int count)
{
    KRI_ASSERT(fp_);
    KRI_ASSERT(dest);
    return static_cast<unsigned int>(fread(dest, 1, count, fp_));
}

unsigned int ANSIFile::Write(const void *src, const unsigned int count)
{
    KRI_ASSERT(fp_);
    KRI_ASSERT(src);
    return static_cast<unsigned int>(fwrite(src, 1, count, fp_));
}

bool ANSIFile::Seek(const int offset, const int seekpoint)
{
    KRI_ASSERT(fp_);
    if (seekpoint != kSeekpointStart && seekpoint != kSeekpointCurrent &&
        seekpoint != kSeekpointEnd)
        ExitWithError("ANSIFile::Seek : illegal seekpoint value.\n");
    // The seekpoints are the stdio origins, so they pass through unchanged.
    return fseek(fp_, offset, seekpoint) == 0;
}

// ---------------------------------------------------------------------------------------
// SubFile

SubFile::SubFile(File *parent, const int start, const int length)
    : parent_(parent), start_(start), length_(length)
{
    KRI_ASSERT(parent_ != nullptr);
    KRI_ASSERT(start_ >= 0);
    KRI_ASSERT(length_ >= 0);
}

unsigned int SubFile::ReadBytes(void *dest, const unsigned int count)
{
    if (pos_ >= length_)
        return 0;

    const unsigned int wanted = CutToRemaining(count, length_, pos_);

    // A window reaching past the parent's end must not read from wherever the parent's
    // position happened to be when the seek failed.
    const int64_t parent_offset = static_cast<int64_t>(start_) + pos_;
    if (parent_offset > std::numeric_limits<int>::max() ||
        !parent_->Seek(static_cast<int>(parent_offset), kSeekpointStart))
        return 0;

    const unsigned int got = parent_->ReadBytes(dest, wanted);
    pos_ += static_cast<int>(got);
    return got;
}

unsigned int SubFile::Write(const void *, unsigned int)
{
    ExitWithError("SubFile::Write called.\n");
}

bool SubFile::Seek(const int offset, const int seekpoint)
{
    return SeekWithinLength(offset, seekpoint, length_, pos_);
}

// ---------------------------------------------------------------------------------------
// MemFile

MemFile::MemFile(const uint8_t *block, const int len, const bool copy)
{
    KRI_ASSERT(block);
    KRI_ASSERT(len >= 0);

    if (len == 0)
        return;

    length_ = len;
    if (copy)
    {
        uint8_t *own = new uint8_t[len];
        memcpy(own, block, static_cast<size_t>(len));
        data_ = own;
        copied_ = true;
    }
    else
    {
        data_ = block;
    }
}

MemFile::~MemFile()
{
    if (copied_)
        delete[] data_;
}

unsigned int MemFile::ReadBytes(void *dest, const unsigned int count)
{
    KRI_ASSERT(dest);

    const unsigned int wanted = CutToRemaining(count, length_, pos_);
    if (wanted != 0)
    {
        memcpy(dest, data_ + pos_, wanted);
        pos_ += static_cast<int>(wanted);
    }
    return wanted;
}

unsigned int MemFile::Write(const void *, unsigned int)
{
    ExitWithError("MemFile::Write called.\n");
}

bool MemFile::Seek(const int offset, const int seekpoint)
{
    return SeekWithinLength(offset, seekpoint, length_, pos_);
}
