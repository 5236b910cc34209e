// Little-endian fields read through a ModuleReader for the module loaders: each read copies
// what the image holds and the reader remembers whether any read came up short, so a header
// of many fields is read in file order and checked once.

#pragma once

#include <cstdint>

#include "kxp/module_reader.h"

namespace kxp
{
class ModuleFieldReader
{
public:
    explicit ModuleFieldReader(ModuleReader *reader) : reader_(reader) {}

    void Bytes(void *destination, uint32_t n) { Note(reader_->ReaderRead(destination, n)); }
    void U8(uint8_t *value) { Bytes(value, 1); }
    void I8(int8_t *value) { Bytes(value, 1); }
    void U16(uint16_t *value)
    {
        uint8_t bytes[2] = {};
        Bytes(bytes, 2);
        *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    void U32(uint32_t *value)
    {
        uint8_t bytes[4] = {};
        Bytes(bytes, 4);
        *value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                 (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }
    void Skip(uint32_t n) { reader_->ReaderSkip(n); }
    void Seek(uint32_t offset) { reader_->ReaderSeek(offset); }

    // True while every read so far got all its bytes.
    bool ok() const { return ok_; }
    // Forgets earlier short reads, for a part of the file whose damage is tolerated.
    void ResetOk() { ok_ = true; }
    ModuleReader *reader() const { return reader_; }

private:
    void Note(bool complete) { ok_ = ok_ && complete; }

    ModuleReader *reader_;
    bool ok_ = true;
};
}  // namespace kxp
