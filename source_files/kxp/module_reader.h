// The reader over a module image that the tracker loaders (IT, S3M, XM, MOD) share: one per
// load, over bytes the caller keeps. Reads copy what the image still holds and say whether
// they got everything; once a read or a seek reaches the end the reader stays at the end
// until a seek moves it back. Nothing reads outside the image.

#pragma once

#include <cstddef>
#include <cstdint>

namespace kxp
{
class ModuleReader
{
public:
    ModuleReader(const uint8_t *image, uint32_t size);

    // Copies min(n, remaining) bytes and advances; true only when all n were copied. False at
    // once without an image or at the end. Consuming the last byte sets the end.
    bool ReaderRead(void *destination, uint32_t n);
    // As ReaderRead, returning the number of bytes copied.
    uint32_t ReaderReadUpTo(void *destination, uint32_t n);
    // Moves to an absolute offset and clears the end; at or past the image's end the reader
    // parks at the end with nothing remaining.
    void ReaderSeek(uint32_t offset);
    // The same, `count` bytes on from the cursor.
    void ReaderSkip(uint32_t count);

    bool at_end() const { return at_end_; }
    uint32_t remaining() const { return remaining_; }
    uint32_t size() const { return size_; }
    uint32_t Offset() const { return static_cast<uint32_t>(cursor_ - base_); }

private:
    const uint8_t *cursor_;
    const uint8_t *base_;
    bool at_end_ = false;
    uint32_t remaining_;
    uint32_t size_;
};
}  // namespace kxp
