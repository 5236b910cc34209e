/*
 * Keeps one byte array with a bit position, and treats the bytes before that position as spent.
 * Has and NextStartCode call the load callback when the held bytes run short; for files
 * LoadFromFile first drops the spent bytes and then fills the room this leaves, while written
 * streams grow in Write. Because dropping bytes shifts the array, the bit position, the held
 * length and a ring's known end have to move together. A total size of 0 means that the end is not
 * known.
 */
#include "mpeg/mpeg_buffer.h"

#include <cstdlib>
#include <cstring>

namespace mpeg
{
namespace
{
constexpr uint32_t kFileCapacity = 4096;
// A start-code scan looks at a position only while this many bytes are held from it on.
constexpr uint32_t kStartCodeScanBytes = 5;

// Puts the stream back where it was, so a file handed over part way through is read from there. A
// stream that cannot tell its size gives 0, and its end then shows only as an empty read.
uint32_t FileSize(std::FILE *file)
{
    const long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, here < 0 ? 0 : here, SEEK_SET);
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}
}  // namespace

MpegBuffer *MpegBuffer::CreateOwning(Mode mode, uint32_t capacity)
{
    // At least one byte is asked for, so that null can only mean failure; Write can grow a
    // capacity of 0.
    uint8_t *bytes = static_cast<uint8_t *>(std::malloc(capacity > 0 ? capacity : 1));
    if (bytes == nullptr)
        return nullptr;
    MpegBuffer *buffer = new MpegBuffer;
    buffer->mode_ = mode;
    buffer->bytes_ = bytes;
    buffer->capacity_ = capacity;
    buffer->free_when_done_ = true;
    buffer->discard_read_bytes_ = (mode == kModeFile || mode == kModeRing);
    return buffer;
}

MpegBuffer *MpegBuffer::CreateWithFilename(const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    MpegBuffer *buffer = CreateWithFile(file, true);
    // The new buffer would have closed the file in Destroy, so without one it is closed here.
    if (buffer == nullptr)
        std::fclose(file);
    return buffer;
}

MpegBuffer *MpegBuffer::CreateWithFile(std::FILE *file, bool close_when_done)
{
    if (file == nullptr)
        return nullptr;
    MpegBuffer *buffer = CreateOwning(kModeFile, kFileCapacity);
    if (buffer == nullptr)
        return nullptr;
    buffer->file_ = file;
    buffer->close_when_done_ = close_when_done;
    buffer->total_size_ = FileSize(file);
    buffer->SetLoadCallback(LoadFromFile, nullptr);
    return buffer;
}

MpegBuffer *MpegBuffer::CreateWithMemory(uint8_t *bytes, uint32_t length, bool free_when_done)
{
    MpegBuffer *buffer = new MpegBuffer;
    buffer->mode_ = kModeFixedMemory;
    buffer->bytes_ = bytes;
    buffer->capacity_ = length;
    buffer->length_ = length;
    // The end is known from the start, so the first read that runs short marks the buffer as
    // ended.
    buffer->total_size_ = length;
    buffer->free_when_done_ = free_when_done;
    return buffer;
}

MpegBuffer *MpegBuffer::CreateWithCapacity(uint32_t capacity)
{
    return CreateOwning(kModeRing, capacity);
}

MpegBuffer *MpegBuffer::CreateForAppending(uint32_t initial_capacity)
{
    return CreateOwning(kModeAppend, initial_capacity);
}

void MpegBuffer::Destroy(MpegBuffer *buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->close_when_done_ && buffer->file_ != nullptr)
        std::fclose(buffer->file_);
    if (buffer->free_when_done_)
        std::free(buffer->bytes_);
    delete buffer;
}

void MpegBuffer::SetLoadCallback(MpegLoadCallback callback, void *user)
{
    load_callback_ = callback;
    load_user_ = user;
}

uint32_t MpegBuffer::Write(const uint8_t *bytes, uint32_t count)
{
    if (mode_ == kModeFixedMemory)
        return 0;
    if (discard_read_bytes_)
    {
        DiscardReadBytes();
        // New data after SignalEnd reopens the stream: the old end no longer holds.
        if (mode_ == kModeRing)
            total_size_ = 0;
    }
    uint64_t needed = static_cast<uint64_t>(length_) + count;
    if (needed > UINT32_MAX)
        return 0;
    if (needed > capacity_)
    {
        // Doubling keeps the number of reallocations low: 4096 bytes held to 10000 needed goes
        // through 8192 to 16384. When doubling passes 32 bits, the exact need is taken instead.
        uint64_t grown = capacity_ > 0 ? capacity_ : 1;
        while (grown < needed)
            grown *= 2;
        if (grown > UINT32_MAX)
            grown = needed;
        uint8_t *bigger = static_cast<uint8_t *>(std::realloc(bytes_, grown));
        // A failed realloc leaves the old block intact, so the unread bytes stay readable and
        // nothing is appended.
        if (bigger == nullptr)
            return 0;
        bytes_ = bigger;
        capacity_ = static_cast<uint32_t>(grown);
    }
    if (count > 0)
        std::memcpy(bytes_ + length_, bytes, count);
    length_ += count;
    has_ended_ = false;
    return count;
}

void MpegBuffer::SignalEnd()
{
    total_size_ = length_;
}

void MpegBuffer::Rewind()
{
    Seek(0);
}

void MpegBuffer::Seek(uint32_t position)
{
    has_ended_ = false;
    switch (mode_)
    {
        case kModeFile:
            // The held bytes belong to the old position, so they are forgotten and the next check
            // loads afresh.
            std::fseek(file_, position, SEEK_SET);
            bit_index_ = 0;
            length_ = 0;
            break;
        case kModeRing:
            // Spent bytes are gone, so only a restart is possible, and it empties the ring, unread
            // bytes included. Other positions are ignored.
            if (position == 0)
            {
                bit_index_ = 0;
                length_ = 0;
                total_size_ = 0;
            }
            break;
        case kModeFixedMemory:
        case kModeAppend:
            if (position < length_)
                bit_index_ = position * 8;
            break;
    }
}

uint32_t MpegBuffer::Tell() const
{
    if (mode_ == kModeFile)
    {
        const long position = std::ftell(file_);
        // The stdio position is that of the end of the held bytes. With 8192 bytes read from the
        // file, 4096 still held and 100 of those spent, the result is 8192 - 4096 + 100 = 4196.
        return static_cast<uint32_t>(position < 0 ? 0 : position) - length_ + bit_index_ / 8;
    }
    return bit_index_ / 8;
}

uint32_t MpegBuffer::GetSize() const
{
    return mode_ == kModeFile ? total_size_ : length_;
}

uint32_t MpegBuffer::GetRemaining() const
{
    const uint32_t read = bit_index_ / 8;
    return read < length_ ? length_ - read : 0;
}

void MpegBuffer::DiscardReadBytes()
{
    // Only buffers that drop read bytes do so: a memory block stays as the caller gave it
    // (and seekable), and an appended stream keeps everything.
    if (!discard_read_bytes_)
        return;
    uint32_t read = bit_index_ / 8;
    if (read == 0)
        return;
    if (read >= length_)
    {
        // Read does not check the length, so the position may lie past the end; the cut keeps the
        // subtraction from a ring's total size below from wrapping.
        read = length_;
        bit_index_ = 0;
        length_ = 0;
    }
    else
    {
        std::memmove(bytes_, bytes_ + read, length_ - read);
        // The bit offset within the byte survives: at bit 83, ten bytes go and the position
        // becomes 3.
        bit_index_ -= read * 8;
        length_ -= read;
    }
    // A ring whose end was signalled keeps knowing where that end is.
    if (mode_ == kModeRing && total_size_ != 0)
        total_size_ -= read;
}

bool MpegBuffer::Has(uint32_t count)
{
    if (HeldBits() >= count)
        return true;
    if (load_callback_ != nullptr)
    {
        load_callback_(this, load_user_);
        if (HeldBits() >= count)
            return true;
    }
    // Running short counts as the end only when the whole stream is held. A longer file ends
    // through the empty read in LoadFromFile.
    if (total_size_ != 0 && length_ == total_size_)
        has_ended_ = true;
    return false;
}

uint32_t MpegBuffer::WordNearEnd(uint32_t first) const
{
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; i++)
    {
        const uint64_t at = static_cast<uint64_t>(first) + i;
        word = (word << 8) | (at < length_ ? bytes_[at] : 0);
    }
    return word;
}

void MpegBuffer::Align()
{
    bit_index_ = (bit_index_ + 7) & ~7u;
}

int MpegBuffer::SkipBytes(uint8_t value)
{
    Align();
    int skipped = 0;
    // Has may load and shift the bytes, so the index is worked out again after it on each pass.
    while (Has(8) && bytes_[bit_index_ / 8] == value)
    {
        bit_index_ += 8;
        skipped++;
    }
    return skipped;
}

int MpegBuffer::NextStartCode()
{
    Align();
    for (;;)
    {
        uint32_t at = bit_index_ / 8;
        while (static_cast<uint64_t>(at) + kStartCodeScanBytes <= length_)
        {
            if (bytes_[at] == 0 && bytes_[at + 1] == 0 && bytes_[at + 2] == 1)
            {
                bit_index_ = (at + 4) * 8;
                return bytes_[at + 3];
            }
            at++;
        }
        // Scanned bytes become spent, so the load can drop them. The up to four unscanned bytes
        // stay, and a start code split between two loads is still found.
        if (at * 8 > bit_index_)
            bit_index_ = at * 8;
        if (load_callback_ == nullptr)
            break;
        load_callback_(this, load_user_);
        // Going on only with enough bytes for one more position means that each pass advances, so
        // the loop cannot spin on a callback that brings nothing.
        if (GetRemaining() < kStartCodeScanBytes)
            break;
    }
    if (total_size_ != 0 && length_ == total_size_)
        has_ended_ = true;
    return -1;
}

int MpegBuffer::FindStartCode(int code)
{
    for (;;)
    {
        const int found = NextStartCode();
        if (found == code || found == -1)
            return found;
    }
}

bool MpegBuffer::HasStartCode(int code)
{
    const uint32_t previous_bit_index = bit_index_;
    const bool previous_discard = discard_read_bytes_;
    // Loading during the search must not shift the bytes, or the saved bit position would point to
    // other data.
    discard_read_bytes_ = false;
    const int found = FindStartCode(code);
    bit_index_ = previous_bit_index;
    discard_read_bytes_ = previous_discard;
    return found == code;
}

bool MpegBuffer::PeekNonZero(int count)
{
    if (!Has(count))
        return false;
    return Peek(count) != 0;
}

int16_t MpegBuffer::ReadVlc(const MpegVlc *table)
{
    // Nodes lie in pairs: index names the first of a pair and the next bit picks one. Both 0 and
    // -1 stop the walk, so an invalid code returns its node's value of 0.
    MpegVlc node = table[Read(1)];
    while (node.index > 0)
        node = table[node.index + Read(1)];
    return node.value;
}

uint16_t MpegBuffer::ReadVlcUnsigned(const MpegVlcUnsigned *table)
{
    MpegVlcUnsigned node = table[Read(1)];
    while (node.index > 0)
        node = table[node.index + Read(1)];
    return node.value;
}

void MpegBuffer::LoadFromFile(MpegBuffer *buffer, void *)
{
    if (buffer->discard_read_bytes_)
        buffer->DiscardReadBytes();
    const uint32_t room = buffer->capacity_ - buffer->length_;
    const size_t got =
        room > 0 ? std::fread(buffer->bytes_ + buffer->length_, 1, room, buffer->file_) : 0;
    buffer->length_ += static_cast<uint32_t>(got);
    if (got == 0)
        buffer->has_ended_ = true;
}
}  // namespace mpeg
