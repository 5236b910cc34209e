// Image files: format detection, decoding through stb_image and the PNG writer through
// stb_image_write.

#include "morv/images/image_files.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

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

// Combines the bytes low one first, whatever the byte order of the machine: 40 01 gives 0x0140, or
// 320.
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

// Compares the first six bytes of the PNG signature; the caller guarantees at least twelve.
bool IsPng(const uint8_t *h)
{
    return h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G' && h[4] == 0x0D &&
           h[5] == 0x0A;
}

// Besides the start marker it wants the beginning of a JFIF or Exif tag at bytes 6 and 7, so a
// JPEG stream without either is not recognised.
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

// TGA has no signature at its start, so several fields must be plausible together. Its header
// takes 18 bytes, more than DetectImageFormat guarantees, hence the separate count test. The mask
// 0xF4 lets image types 0 to 3 and 8 to 11 through, the latter being the run-length coded forms.
bool IsTga(const uint8_t *h, int count)
{
    if (count < 18)
        return false;
    const int bits = h[16];
    return InRange(Unsigned16At(h, 12), 1, 2048) && InRange(Unsigned16At(h, 14), 1, 2048) &&
           (h[1] == 0 || h[1] == 1) && (h[2] & 0xF4) == 0 &&
           (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32);
}

// Patches have no signature either, so size, offsets and file length are all tested. A patch 64
// wide needs at least 8 + 4 * 64 = 264 bytes.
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
    // On success the caller owns the array and releases it with delete[].
    if (*length < 0)
        return nullptr;
    return file->LoadIntoMemory(std::numeric_limits<int>::max());
}

// Keeps both sides within what the 16-bit size fields of ImageBuffer can hold, and refuses zero.
bool FitsImageBuffer(int width, int height)
{
    return InRange(width, 1, kLargestImageSide) && InRange(height, 1, kLargestImageSide);
}

// Callback for stb_image_write. It appends, so the result is right however many pieces the encoder
// delivers.
void AppendToVector(void *context, void *data, int size)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    static_cast<std::vector<uint8_t> *>(context)->insert(
        static_cast<std::vector<uint8_t> *>(context)->end(), bytes, bytes + size);
}
}  // namespace

// Formats with a real signature are tested first, the guesses last. TGA comes before Doom patches:
// in a patch, bytes 12 to 15 hold the second column offset, and while that is below 65536 bytes 14
// and 15 are zero, which fails the TGA height test.
ImageFormat DetectImageFormat(const uint8_t *header, int count, int file_size)
{
    // The signature tests read up to byte 7 without checking, so short input has to stop here.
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
    // The table is in lower case, so "TITLE.PNG" matches only after this step.
    MakeLowerCase(extension);
    for (const ExtensionFormat &row : kExtensions)
        if (extension == row.extension)
            return row.format;
    return kImageUnrecognised;
}

// Returns a new buffer of depth 3 or 4 that the caller owns, or null for anything unreadable or
// too large. Decoding starts at the file's current position.
ImageBuffer *DecodeImageFile(File *file)
{
    int length = 0;
    uint8_t *bytes = LoadWholeFile(file, &length);
    if (bytes == nullptr)
        return nullptr;

    // The size is checked before decoding: a picture that does not fit the 16-bit sizes of
    // an ImageBuffer is refused rather than decoded into a buffer too small for it.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels) ||
        !FitsImageBuffer(width, height))
    {
        delete[] bytes;
        return nullptr;
    }
    uint8_t *decoded = stbi_load_from_memory(bytes, length, &width, &height, &channels, 0);
    if (decoded != nullptr && channels < 3)
    {
        // Grey, or grey with alpha: decoded again as RGB or RGBA.
        stbi_image_free(decoded);
        // One channel becomes 3 and two become 4, so alpha is kept when there is some. The second
        // decode reports the file's own count through ignored, leaving channels at the depth
        // really delivered.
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
    // stb_image delivers the top row first, while ImageBuffer stores the bottom row first. With a
    // height of 3, row 0 is copied from decoded row 2.
    for (int y = 0; y < height; y++)
        std::memcpy(image->pixels_ + static_cast<size_t>(y) * row_bytes,
                    decoded + static_cast<size_t>(height - 1 - y) * row_bytes, row_bytes);
    stbi_image_free(decoded);
    return image;
}

// Gives the channel count of the file itself, so grey pictures report 1 or 2 although
// DecodeImageFile expands them. On false the outputs may already have been written, for instance
// with a size that is too large.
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

// Needs depth 3 or 4; palette indices are refused by the assertion. The picture is encoded in
// memory, so the number of bytes stored can be compared with the number expected.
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
        // The file was created before encoding began, so it is closed and removed rather than left
        // behind empty.
        delete file;
        RemoveFile(file_name);
        return false;
    }
    const unsigned int stored =
        file->Write(encoded.data(), static_cast<unsigned int>(encoded.size()));
    delete file;
    CommitFileWrites();
    // A short write, as on a full disk, would leave a broken PNG, so the file is removed and the
    // caller told.
    if (stored != encoded.size())
    {
        RemoveFile(file_name);
        return false;
    }
    return true;
}
