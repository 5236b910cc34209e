// The bit reader under the MPEG-1 decoder: holds bytes from a file, a memory block or
// written packets, reads bits most significant first, finds start codes and walks
// variable-length-code trees, and pulls more data through a load callback when it runs short.
//
// A buffer is made by one of the Create functions and freed by Destroy. It prints nothing
// and stops nothing: a failed creation is null. Every read of bits past the held data
// gives zero bits; no byte past the held data is ever touched.

#pragma once

#include <cstdint>
#include <cstdio>

namespace mpeg
{
class MpegBuffer;

// Called when the buffer needs more data; it writes into the buffer or does nothing.
using MpegLoadCallback = void (*)(MpegBuffer *buffer, void *user);

// One node of a variable-length-code tree: a positive index continues the walk there,
// 0 ends it with value, -1 (with value 0) marks a code word that is no code.
struct MpegVlc
{
    int16_t index;
    int16_t value;
};

struct MpegVlcUnsigned
{
    int16_t index;
    uint16_t value;
};

class MpegBuffer
{
public:
    enum Mode
    {
        kModeFile = 0,         // reads a stdio stream through LoadFromFile
        kModeFixedMemory = 1,  // a whole stream in one block; nothing can be written
        kModeRing = 2,         // written packets; read bytes are dropped before a write
        kModeAppend = 3,       // written packets; everything is kept
    };

    // Opens the path with "rb"; null when it cannot be opened.
    static MpegBuffer *CreateWithFilename(const char *path);
    // Reads an open stream; closes it at Destroy only when close_when_done.
    static MpegBuffer *CreateWithFile(std::FILE *file, bool close_when_done);
    // Reads a block the caller keeps alive; when free_when_done it was made by std::malloc
    // and is freed with std::free at Destroy.
    static MpegBuffer *CreateWithMemory(uint8_t *bytes, uint32_t length, bool free_when_done);
    static MpegBuffer *CreateWithCapacity(uint32_t capacity);
    static MpegBuffer *CreateForAppending(uint32_t initial_capacity);
    static void Destroy(MpegBuffer *buffer);

    void SetLoadCallback(MpegLoadCallback callback, void *user);
    // Appends bytes; returns the count, or 0 for a fixed-memory buffer.
    uint32_t Write(const uint8_t *bytes, uint32_t count);
    // No more data will come: the held length is the whole stream.
    void SignalEnd();
    void Rewind();
    void Seek(uint32_t position);
    uint32_t Tell() const;
    uint32_t GetSize() const;
    uint32_t GetRemaining() const;
    bool HasEnded() const { return has_ended_; }
    // Drops the bytes before the read position, in file and ring buffers only.
    void DiscardReadBytes();

    // Whether count bits are held, loading once first when they are not.
    bool Has(uint32_t count);
    // Reads count bits (at most 25) and advances; no check of the held length.
    int Read(int count)
    {
        const int value = Peek(count);
        bit_index_ += count;
        return value;
    }
    // The next count bits (at most 25) without moving.
    int Peek(int count) const
    {
        if (count <= 0)
            return 0;
        const uint32_t first = bit_index_ / 8;
        uint32_t word;
        if (static_cast<uint64_t>(first) + 4 <= length_)
        {
            const uint8_t *p = bytes_ + first;
            word = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        else
        {
            word = WordNearEnd(first);
        }
        word <<= (bit_index_ & 7);
        return static_cast<int>(word >> (32 - count));
    }
    void Align();
    // Skips count bits when they are held (after loading once when they are not).
    void Skip(uint32_t count)
    {
        if (HeldBits() >= count || Has(count))
            bit_index_ += count;
    }
    // Aligns, then skips bytes equal to value; returns how many were skipped.
    int SkipBytes(uint8_t value);
    // The byte after the next 00 00 01 that has at least one byte after it, or -1.
    int NextStartCode();
    // NextStartCode until code or -1.
    int FindStartCode(int code);
    // Whether code follows, without moving.
    bool HasStartCode(int code);
    // False when count bits are not held; else whether they are not all zero.
    bool PeekNonZero(int count);
    int16_t ReadVlc(const MpegVlc *table);
    uint16_t ReadVlcUnsigned(const MpegVlcUnsigned *table);

    // The load callback of file-mode buffers.
    static void LoadFromFile(MpegBuffer *buffer, void *user);

    // The held bytes from the read position on (valid until the next write or load).
    const uint8_t *CurrentBytes() const { return bytes_ + bit_index_ / 8; }
    uint32_t bit_index() const { return bit_index_; }
    // Moves the read position to a bit of the held data, forward or back; a position past it
    // stops at its end.
    void MoveTo(uint32_t bit_index)
    {
        const uint64_t held = static_cast<uint64_t>(length_) * 8;
        bit_index_ = bit_index < held ? bit_index : static_cast<uint32_t>(held);
    }
    Mode mode() const { return mode_; }

private:
    MpegBuffer() = default;
    static MpegBuffer *CreateOwning(Mode mode, uint32_t capacity);
    uint32_t HeldBits() const
    {
        const uint64_t held = static_cast<uint64_t>(length_) * 8;
        return held > bit_index_ ? static_cast<uint32_t>(held - bit_index_) : 0;
    }
    // The four bytes from first on, those past the held length read as zero.
    uint32_t WordNearEnd(uint32_t first) const;

    uint32_t bit_index_ = 0;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    uint32_t total_size_ = 0;
    bool discard_read_bytes_ = false;
    bool has_ended_ = false;
    bool free_when_done_ = false;
    bool close_when_done_ = false;
    std::FILE *file_ = nullptr;
    MpegLoadCallback load_callback_ = nullptr;
    void *load_user_ = nullptr;
    uint8_t *bytes_ = nullptr;
    Mode mode_ = kModeFixedMemory;
};
}  // namespace mpeg
