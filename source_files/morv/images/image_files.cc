// Image files: format detection, decoding through stb_image and the PNG writer through
// stb_image_write.

#include "morv/images/image_files.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/images/image_buffer.h"

namespace
{
// The compression level of saved PNG files.
constexpr int kPngCompressionLevel = 6;

uint16_t Unsigned16At(const uint8_t *bytes, int offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

int16_t Signed16At(const uint8_t *bytes, int offset)
{
    return static_cast<int16_t>(Unsigned16At(bytes, offset));
}

bool InRange(int value, int low, int high)
{
    return low <= value && value <= high;
}

bool IsPng(const uint8_t *h)
{
    return h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G' && h[4] == 0x0D &&
           h[5] == 0x0A;
}

bool IsJpeg(const uint8_t *h)
{
    return h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF && h[3] >= 0xE0 &&
           ((h[6] == 'J' && h[7] == 'F') || (h[6] == 'E' && h[7] == 'x'));
}

bool IsGif(const uint8_t *h)
{
    return h[0] == 'G' && h[1] == 'I' && h[2] == 'F' && h[3] == '8' &&
           (h[4] == '7' || h[4] == '8' || h[4] == '9') && h[5] == 'a';
}

bool IsDds(const uint8_t *h)
{
    return h[0] == 'D' && h[1] == 'D' && h[2] == 'S' && h[3] == ' ' && h[4] == 0x7C && h[5] == 0 &&
           h[6] == 0;
}

bool IsTga(const uint8_t *h, int count)
{
    if (count < 18)
        return false;
    const int bits = h[16];
    return InRange(Unsigned16At(h, 12), 1, 2048) && InRange(Unsigned16At(h, 14), 1, 2048) &&
           (h[1] == 0 || h[1] == 1) && (h[2] & 0xF4) == 0 &&
           (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32);
}

bool IsDoomPatch(const uint8_t *h, int file_size)
{
    const int width = Unsigned16At(h, 0);
    // The 8-byte header and the column-offset table must both fit in the lump.
    return InRange(width, 1, 4096) && InRange(Signed16At(h, 4), -4096, 4096) &&
           InRange(Unsigned16At(h, 2), 1, 1024) && InRange(Signed16At(h, 6), -4096, 4096) &&
           8 + 4 * width <= file_size;
}

// The whole file from its position; null when it cannot be read.
uint8_t *LoadWholeFile(File *file, int *length)
{
    *length = file->Size() - file->Tell();
    if (*length < 0)
        return nullptr;
    return file->LoadIntoMemory(std::numeric_limits<int>::max());
}

bool FitsImageBuffer(int width, int height)
{
    return InRange(width, 1, kLargestImageSide) && InRange(height, 1, kLargestImageSide);
}

uint32_t Unsigned32BigEndianAt(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Whether the compressed pixel data of a PNG ends properly and inflates to no more than a
// picture of its size can hold. The decoder's own inflater reads zeros past the end of the
// data, which a crafted stream turns into endless output (gigabytes from a 75-byte file), so
// the stream is first inflated here, into a scratch buffer, and a stream that is cut short,
// damaged or too long is refused.
bool PngPixelDataIsSound(const uint8_t *bytes, int length, int width, int height)
{
    std::vector<uint8_t> packed;
    for (int64_t at = 8; at + 8 <= length;)
    {
        const uint32_t chunk_length = Unsigned32BigEndianAt(bytes + at);
        // The decoder sizes its buffer by a chunk's length before reading it: a chunk that
        // runs past the file is refused here.
        if (chunk_length > static_cast<uint64_t>(length - at - 8))
            return false;
        const uint8_t *type = bytes + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0)
            packed.insert(packed.end(), type + 4, type + 4 + chunk_length);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        at += 12 + static_cast<int64_t>(chunk_length);  // length, type, data and CRC
    }
    // Rows of up to 8 bytes a pixel (16-bit RGBA) with their filter bytes, and the filter
    // bytes of the seven passes of an interlaced picture.
    const uint64_t most_bytes = (static_cast<uint64_t>(height) + 7) * (8 + 8ull * width);
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    uint8_t scratch[16384];
    uint64_t inflated = 0;
    int result = Z_OK;
    while (result == Z_OK && inflated <= most_bytes)
    {
        stream.next_out = scratch;
        stream.avail_out = sizeof(scratch);
        result = inflate(&stream, Z_NO_FLUSH);
        inflated += sizeof(scratch) - stream.avail_out;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && inflated <= most_bytes;
}

// Whether a file of `length` bytes can hold the pixels its header claims (and, for a PNG,
// whether its pixel data is sound). The decoder sizes
// its buffers from the header before it reads any pixel data, so a few bytes claiming a huge
// picture would allocate all of it; the least that a real file of each format needs is
// checked first. PNG: deflate packs at most 1032 bytes into one, and a row holds at least one
// bit a pixel and its filter byte. JPEG: every 8x8 block of the first component costs at
// least one bit (the DC code). Every other format the decoder reads (TGA, BMP, GIF...) packs
// at most 4096 pixels into a byte.
bool CanHoldClaimedPixels(const uint8_t *bytes, int length, int width, int height)
{
    const int64_t file_bytes = length;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (length >= 8 && IsPng(bytes))
        return file_bytes * 1032 >= static_cast<int64_t>(height) * (1 + (width + 7) / 8) &&
               PngPixelDataIsSound(bytes, length, width, height);
    if (length >= 8 && IsJpeg(bytes))
        return file_bytes * 8 * 64 >= pixels;
    return file_bytes * 4096 >= pixels;
}

void AppendToVector(void *context, void *data, int size)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    static_cast<std::vector<uint8_t> *>(context)->insert(
        static_cast<std::vector<uint8_t> *>(context)->end(), bytes, bytes + size);
}
}  // namespace

ImageFormat DetectImageFormat(const uint8_t *header, int count, int file_size)
{
    if (count < 12)
        return kImageUnrecognised;
    if (IsPng(header))
        return kImagePNG;
    if (IsJpeg(header))
        return kImageJPEG;
    if (IsGif(header) || IsDds(header))
        return kImageOther;
    if (IsTga(header, count))
        return kImageTGA;
    if (IsDoomPatch(header, file_size))
        return kImageDoom;
    return kImageUnrecognised;
}

ImageFormat ImageFormatFromExtension(std::string_view file_name)
{
    struct ExtensionFormat
    {
        const char *extension;
        ImageFormat format;
    };
    static const ExtensionFormat kExtensions[] = {
        {".png", kImagePNG},  {".tga", kImageTGA},   {".jpg", kImageJPEG},  {".jpeg", kImageJPEG},
        {".lmp", kImageDoom}, {".gif", kImageOther}, {".bmp", kImageOther}, {".dds", kImageOther},
    };
    std::string extension = PathExtension(file_name);
    MakeLowerCase(extension);
    for (const ExtensionFormat &row : kExtensions)
        if (extension == row.extension)
            return row.format;
    return kImageUnrecognised;
}

ImageBuffer *DecodeImageFile(File *file)
{
    int length = 0;
    uint8_t *bytes = LoadWholeFile(file, &length);
    if (bytes == nullptr)
        return nullptr;

    // The size is checked before decoding: a picture that does not fit the 16-bit sizes of
    // an ImageBuffer is refused rather than decoded into a buffer too small for it, and one
    // whose file is too short for it is refused before its buffers are allocated.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels) ||
        !FitsImageBuffer(width, height) || !CanHoldClaimedPixels(bytes, length, width, height))
    {
        delete[] bytes;
        return nullptr;
    }
    uint8_t *decoded = stbi_load_from_memory(bytes, length, &width, &height, &channels, 0);
    if (decoded != nullptr && channels < 3)
    {
        // Grey, or grey with alpha: decoded again as RGB or RGBA.
        stbi_image_free(decoded);
        channels += 2;
        int ignored = 0;
        decoded = stbi_load_from_memory(bytes, length, &width, &height, &ignored, channels);
    }
    delete[] bytes;
    if (decoded == nullptr || !FitsImageBuffer(width, height))
    {
        stbi_image_free(decoded);
        return nullptr;
    }

    ImageBuffer *image = new ImageBuffer(width, height, channels);
    const int row_bytes = width * channels;
    for (int y = 0; y < height; y++)
        std::memcpy(image->pixels_ + static_cast<size_t>(y) * row_bytes,
                    decoded + static_cast<size_t>(height - 1 - y) * row_bytes, row_bytes);
    stbi_image_free(decoded);
    return image;
}

bool GetImageInfo(File *file, int *width, int *height, int *channels)
{
    int length = 0;
    uint8_t *bytes = LoadWholeFile(file, &length);
    if (bytes == nullptr)
        return false;
    const bool read = stbi_info_from_memory(bytes, length, width, height, channels) != 0;
    delete[] bytes;
    return read && FitsImageBuffer(*width, *height);
}

bool SaveImageAsPNG(std::string_view file_name, const ImageBuffer *image)
{
    KRI_ASSERT(image->depth_ >= 3);
    File *file = OpenFileObject(file_name, kFileAccessWrite);
    if (file == nullptr)
        return false;

    std::vector<uint8_t> encoded;
    stbi_write_png_compression_level = kPngCompressionLevel;
    const int written =
        stbi_write_png_to_func(AppendToVector, &encoded, image->width_, image->height_,
                               image->depth_, image->pixels_, image->width_ * image->depth_);
    if (written == 0 || encoded.empty())
    {
        delete file;
        RemoveFile(file_name);
        return false;
    }
    const unsigned int stored =
        file->Write(encoded.data(), static_cast<unsigned int>(encoded.size()));
    delete file;
    CommitFileWrites();
    if (stored != encoded.size())
    {
        RemoveFile(file_name);
        return false;
    }
    return true;
}
