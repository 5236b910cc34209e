/*
 * Loads a whole model file into memory and decodes little-endian numbers and text from it by byte
 * offset. Every typed read passes through the same range check, so a bad offset yields zero or an
 * empty text instead of a stray access. The two free functions serve frame loading: normal indices
 * are repaired first, because the frame summary uses them directly as array positions.
 */
#include "morv/render/model_file_bytes.h"

#include <cmath>
#include <cstring>

#include "kri/file.h"
#include "kri/message.h"
#include "morv/render/md2_models.h"
#include "morv/render/model_normals.h"

ModelFileBytes::ModelFileBytes(File *file)
{
    const int size = file->Size();
    if (size <= 0 || !file->Seek(0, kSeekpointStart))
        return;
    bytes_.resize(static_cast<size_t>(size));
    // The second resize cuts the buffer to the count ReadBytes returned, so after a short read
    // Size and Fits cover only bytes that arrived.
    bytes_.resize(file->ReadBytes(bytes_.data(), static_cast<unsigned int>(size)));
}

// With 100 bytes and offset 90, ten bytes remain: two items of 4 bytes fit, three do not. Zero
// items fit even at the very end, offset 100.
bool ModelFileBytes::Fits(const int64_t offset, const int64_t count, const int64_t item_size) const
{
    if (offset < 0 || count < 0 || item_size < 0)
        return false;
    // Divided rather than multiplied, so that no product of file values can overflow.
    return offset <= Size() && (item_size == 0 || count <= (Size() - offset) / item_size);
}

int32_t ModelFileBytes::Int32(const int64_t offset) const
{
    if (!Fits(offset, 1, 4))
        return 0;
    const uint8_t *p = bytes_.data() + offset;
    // Assembling single bytes works for any alignment and host byte order; bytes FE FF FF FF give
    // -2.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

int16_t ModelFileBytes::Int16(const int64_t offset) const
{
    if (!Fits(offset, 1, 2))
        return 0;
    const uint8_t *p = bytes_.data() + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

uint8_t ModelFileBytes::Byte(const int64_t offset) const
{
    return Fits(offset, 1, 1) ? bytes_[static_cast<size_t>(offset)] : 0;
}

float ModelFileBytes::Float(const int64_t offset) const
{
    const uint32_t bits = static_cast<uint32_t>(Int32(offset));
    float value;
    // The bits are copied rather than read through a cast pointer, which would break the aliasing
    // rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ModelFileBytes::Text(const int64_t offset, const int length) const
{
    std::string text;
    for (int i = 0; i < length && Fits(offset + i, 1, 1); i++)
    {
        const char c = static_cast<char>(bytes_[static_cast<size_t>(offset + i)]);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

void FinishModelFrame(ModelFrame *frame, float *radius)
{
    // Each vertex's normal_index must already lie in 0..161 here.
    bool used[kModelNormalCount] = {};
    for (const ModelVertex &v : frame->vertices)
    {
        used[v.normal_index] = true;
        // The radius is measured from the model's origin and only ever grows, so one variable can
        // be carried through all frames of a model.
        const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (distance > *radius)
            *radius = distance;
    }
    frame->used_normals.clear();
    for (int n = 0; n < kModelNormalCount; n++)
        if (used[n])
            frame->used_normals.push_back(static_cast<int16_t>(n));
}

int16_t RepairNormalIndex(const int index, const int vertex, const int frame)
{
    if (index < kModelNormalCount)
        return static_cast<int16_t>(index);
    PrintDebug("Vert %d of Frame %d has an invalid normal index: %d\n", vertex, frame, index);
    // For example, 170 becomes 8 and 255 becomes 93.
    return static_cast<int16_t>(index % kModelNormalCount);
}
