// The bytes of a model file in memory, read little-endian with every range checked, and the
// frame bookkeeping the three model loaders share.
//
// The loaders check each count and offset of a header with Fits before reading what it
// announces, so nothing is read outside the file; the reads themselves also stop at the end
// (giving zeros) as a second guard. Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

class File;
struct ModelFrame;

class ModelFileBytes
{
public:
    // The whole file from its start.
    explicit ModelFileBytes(File *file);

    int Size() const { return static_cast<int>(bytes_.size()); }
    // True when count items of item_size bytes from offset lie inside the file; negative
    // values never fit, and the sums cannot overflow.
    bool Fits(int64_t offset, int64_t count, int64_t item_size) const;

    int32_t Int32(int64_t offset) const;
    int16_t Int16(int64_t offset) const;
    uint8_t Byte(int64_t offset) const;
    float Float(int64_t offset) const;
    // At most `length` bytes, cut at the first NUL.
    std::string Text(int64_t offset, int length) const;
    const uint8_t *Data(int64_t offset) const { return bytes_.data() + offset; }

private:
    std::vector<uint8_t> bytes_;
};

// The frame's vertex normals become its ascending list of used normals, and *radius grows to
// the farthest vertex.
void FinishModelFrame(ModelFrame *frame, float *radius);

// A normal index of 162 or more is replaced by the index modulo 162, with a debug line.
int16_t RepairNormalIndex(int index, int vertex, int frame);
