// Pixel composition: the readers of every image source.

#include "morv/images/pixel_composition.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ddf/image.h"
#include "kri/file.h"
#include "kri/message.h"
#include "morv/data/data_files.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_files.h"
#include "morv/images/image_records.h"
#include "morv/images/palette.h"

namespace
{
// Builds a pixel buffer for an image record from its source. ReadAsBlock picks a reader by the
// record's source type; the patch and composed texture readers both draw through DrawPatchColumn,
// while image files and file-based definitions go through DecodeImageFile. Sources store their top
// row first and buffers their bottom row first, so the readers that place pixels themselves flip
// the rows. Palette-index buffers rely on global_palette.black, so the palette must be loaded
// before they are read. ExpandPalettedImage, DetermineOpacity and BlackenTransparentPixels then
// work on finished buffers.
constexpr int kDummyImageSize = 16;
constexpr int kPatchHeaderBytes = 8;
constexpr uint8_t kPostEnd = 255;

// The placeholder picture, top row first; '#' is the foreground.
constexpr const char *kDummyPicture[kDummyImageSize] = {
    "................", "....########....", "...##########...", "..####.....###..",
    "...##......###..", "..........###...", ".........###....", "........###.....",
    ".......###......", "......###.......", "......###.......", "................",
    "................", "......###.......", "......###.......", "................",
};

// Owns the bytes of one source and frees them when it goes out of scope. Null data means that the
// source could not be read, which callers test before using length.
struct LumpBytes
{
    std::unique_ptr<uint8_t[]> data;
    int length = 0;
};

// Reads a little-endian value: the bytes 0x40 0x01 give 320, and 0xFF 0xFF give -1. A damaged
// header can therefore yield a negative width.
int16_t Signed16(const uint8_t *bytes)
{
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

// Reads a little-endian value: 08 01 00 00 gives 264. The top byte is shifted as unsigned, because
// a byte of 128 or more would not fit a signed int there. Offsets with the high bit set come out
// negative, which the callers test for.
int32_t Signed32(const uint8_t *bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (bytes[1] << 8) |
                                (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

// Keeps the transparent index free to mean "nothing was drawn here", which is what
// DetermineOpacity counts in a depth-1 buffer.
uint8_t VisibleIndex(uint8_t source)
{
    return source == kTransparentPixel ? static_cast<uint8_t>(global_palette.black) : source;
}

// The whole source of a record: its package file when it has one, else its lump. Null
// data when neither can be read.
LumpBytes ReadImageSource(const Image *image)
{
    LumpBytes bytes;
    if (!image->source_package_path_.empty())
    {
        std::unique_ptr<File> file(OpenPackedFile(image->source_package_path_));
        // A package file that fails to open is not replaced by the lump, even when the record has
        // one.
        if (file == nullptr)
            return bytes;
        bytes.length = file->Size();
        bytes.data.reset(file->LoadIntoMemory());
        return bytes;
    }
    if (image->source_lump_ < 0)
        return bytes;
    bytes.data.reset(W_ReadLump(image->source_lump_, &bytes.length));
    return bytes;
}

// At least 1 x 1; the texture set-up refuses the sizes a buffer cannot hold, so the image's
// sides fit the buffer's 16-bit ones.
ImageBuffer *NewPaletteBuffer(const Image *image, uint8_t clear)
{
    KRI_ASSERT(image->width_ <= INT16_MAX && image->height_ <= INT16_MAX);
    // The buffer may be larger than the record when a side is 0, so drawing code has to respect
    // both sizes.
    auto *buffer =
        new ImageBuffer(std::max<int>(image->width_, 1), std::max<int>(image->height_, 1), 1);
    buffer->Clear(clear);
    return buffer;
}

// A solid image has its gaps filled with black, so no transparent index is left in it. Other
// images start out transparent, and whatever no post covers stays so.
uint8_t ClearIndexFor(const Image *image)
{
    return image->opacity_ == kOpacitySolid ? static_cast<uint8_t>(global_palette.black)
                                            : kTransparentPixel;
}

ImageBuffer *ReadFlatAsBlock(const Image *image)
{
    ImageBuffer *buffer = NewPaletteBuffer(image, static_cast<uint8_t>(global_palette.black));
    LumpBytes source = ReadImageSource(image);
    if (source.data == nullptr)
        ExitWithError("ReadFlatAsKriBlock: Failed to load %s!\n", image->name_.c_str());
    const int width = buffer->width_;
    const int height = buffer->height_;
    for (int y = 0; y < height; y++)
    {
        // Source rows run from the top and buffer rows from the bottom. In a 64 x 64 flat, source
        // byte 64 starts the second row and lands in buffer row 62.
        const int start = y * width;
        // The count may be negative, and the loop then does nothing. With 4000 bytes and a width
        // of 64, row 62 starts at 3968 and gets 32 pixels, and row 63 starts at 4032 and gets
        // none.
        const int count = std::min(width, source.length - start);  // a short source stays black
        uint8_t *row = buffer->PixelAt(0, height - 1 - y);
        for (int x = 0; x < count; x++)
            row[x] = VisibleIndex(source.data[start + x]);
    }
    return buffer;
}

// "WALL00 in file.wad": how the messages name a lump.
std::string LumpAndFileName(int lump)
{
    // The lump must be a valid number, since its file index goes straight into data_files. Callers
    // check that it is not negative.
    return LumpSourceName(lump, data_files[GetDataFileIndexForLump(lump)]);
}

// How the messages name an image's source: the package file's path, or the lump with its
// file ("TITLEPIC in doom2.wad").
std::string ImageSourceName(const Image *image)
{
    if (!image->source_package_path_.empty())
        return image->source_package_path_;
    if (image->source_lump_ >= 0)
        return LumpAndFileName(image->source_lump_);
    return image->name_;
}

// A damaged picture (a column table cut short, a column offset outside the picture) is
// drawn with what it has: the message, then that the damaged columns are left out.
void WarnDamagedPicture(const Image *image, uint32_t offset)
{
    PrintWarning("Bad image offset 0x%08x in image [%s]\n", offset, image->name_.c_str());
    PrintWarning("The picture %s is drawn without its damaged columns.\n",
                 ImageSourceName(image).c_str());
}

// Draws a single patch that is the whole image. Damage costs only the columns it touches, whereas
// ReadComposedTextureAsBlock stops the program on a bad offset.
ImageBuffer *ReadPatchAsBlock(const Image *image)
{
    ImageBuffer *buffer = NewPaletteBuffer(image, ClearIndexFor(image));
    LumpBytes source = ReadImageSource(image);
    if (source.data == nullptr)
        ExitWithError("ReadPatchAsKriBlock: Failed to load %s!\n",
                      image->source_package_path_.empty() ? image->name_.c_str()
                                                          : image->source_package_path_.c_str());
    const uint8_t *data = source.data.get();
    const uint8_t *end = data + source.length;
    // The header and the column table should lie inside the picture; a table cut short
    // reports the place of the first entry that does not fit. Either fault leaves out the
    // columns it touches (with a warning, once), and the rest of the picture is drawn.
    if (source.length < kPatchHeaderBytes)
    {
        WarnDamagedPicture(image, 0);
        // Nothing has been drawn yet, so the result is the cleared buffer at the record's size.
        return buffer;
    }
    const int width = Signed16(data);
    const int height = Signed16(data + 2);
    // The record's size and the patch header must agree, because DrawPatchColumn clips to the
    // record while this loop runs over the header's width.
    KRI_ASSERT(width == image->width_);
    KRI_ASSERT(height == image->height_);
    bool warned = false;
    for (int x = 0; x < width; x++)
    {
        // The table starts at byte 8 with four bytes for each column, so the entry of column 3 is
        // at byte 20.
        const int entry = kPatchHeaderBytes + 4 * x;
        // An entry that does not fit is never read, and its own position stands in as the offset
        // for the warning. In a 100-byte picture column 22 ends exactly at byte 100 and is read,
        // while column 23 reports 100.
        const int32_t offset = entry + 4 > source.length ? entry : Signed32(data + entry);
        if (entry + 4 > source.length || offset < 0 || offset >= source.length)
        {
            if (!warned)
                WarnDamagedPicture(image, static_cast<uint32_t>(offset));
            warned = true;
            // Goes on to the next column, as a bad offset says nothing about the ones after it.
            continue;
        }
        DrawPatchColumn(image, buffer, data + offset, end, x, 0);
    }
    return buffer;
}

// Draws the patches in the order of the definition, so a later patch covers an earlier one where
// its posts have pixels, and the earlier one shows through the gaps.
ImageBuffer *ReadComposedTextureAsBlock(const Image *image)
{
    const TextureDefinition *definition = image->texture_definition_;
    KRI_ASSERT(definition != nullptr);
    ImageBuffer *buffer = NewPaletteBuffer(image, ClearIndexFor(image));
    for (const TexturePatch &patch : definition->patches_)
    {
        KRI_ASSERT(patch.patch_lump_ >= 0);
        LumpBytes lump;
        lump.data.reset(W_ReadLump(patch.patch_lump_, &lump.length));
        const uint8_t *data = lump.data.get();
        // Minus one sends a lump too short for a header into the same error as a negative width. A
        // width of 64 needs at least 8 + 256 = 264 bytes.
        const int patch_width = lump.length >= kPatchHeaderBytes ? Signed16(data) : -1;
        // A lump whose header or column table does not fit cannot be a patch.
        if (patch_width < 0 || kPatchHeaderBytes + 4 * patch_width > lump.length)
            ExitWithError(
                "Bad patch %s in texture [%s]: its header or column table lies "
                "outside the lump\nin its patch %s\n",
                GetLumpNameForNumber(patch.patch_lump_), image->name_.c_str(),
                LumpAndFileName(patch.patch_lump_).c_str());
        // Only the columns inside the texture are visited. A 64-wide patch at origin -8 in a
        // 64-wide texture covers x 0 to 55, and x 0 takes patch column 8. Bad offsets in columns
        // that are clipped away go unnoticed.
        const int first = std::max(patch.origin_x_, 0);
        const int last = std::min(patch.origin_x_ + patch_width, static_cast<int>(image->width_));
        for (int x = first; x < last; x++)
        {
            const int32_t offset = Signed32(data + kPatchHeaderBytes + 4 * (x - patch.origin_x_));
            if (offset < 0)
                ExitWithError("Negative image offset 0x%08x in image [%s]\nin its patch %s\n",
                              static_cast<uint32_t>(offset), image->name_.c_str(),
                              LumpAndFileName(patch.patch_lump_).c_str());
            // The offset has to lie inside the lump before it is added to data. DrawPatchColumn
            // checks only the far end.
            if (offset >= lump.length)
                ExitWithError("Excessive image offset 0x%08x in image [%s]\nin its patch %s\n",
                              static_cast<uint32_t>(offset), image->name_.c_str(),
                              LumpAndFileName(patch.patch_lump_).c_str());
            DrawPatchColumn(image, buffer, data + offset, data + lump.length, x, patch.origin_y_);
        }
    }
    return buffer;
}

// Decodes the package file if the record names one, else the lump. A missing source and a failed
// decode both end up as a null buffer and share the fallback below.
ImageBuffer *ReadImageFileAsBlock(const Image *image)
{
    const bool in_package = !image->source_package_path_.empty();
    std::unique_ptr<File> file(in_package ? OpenPackedFile(image->source_package_path_)
                               : image->source_lump_ >= 0 ? OpenLumpAsFile(image->source_lump_)
                                                          : nullptr);
    ImageBuffer *buffer = file == nullptr ? nullptr : DecodeImageFile(file.get());
    if (buffer == nullptr)
    {
        // A file that cannot be read or decoded (a cut PNG) leaves the picture out: it is
        // drawn as a transparent one of its size.
        PrintWarning("Error loading image in lump: %s\n",
                     in_package                 ? image->source_package_path_.c_str()
                     : image->source_lump_ >= 0 ? GetLumpNameForNumber(image->source_lump_)
                                                : image->name_.c_str());
        PrintWarning("The picture %s is left out.\n", ImageSourceName(image).c_str());
        buffer = new ImageBuffer(std::max<int>(image->width_, 1), std::max<int>(image->height_, 1),
                                 4);
        buffer->Clear(0);
    }
    return buffer;
}

// Besides making the buffer, this updates the record: opacity_ and is_empty_ are known only once a
// file has been decoded. A plain colour leaves both as they were.
ImageBuffer *ReadDefinitionAsBlock(Image *image)
{
    const ImageDefinition *definition = image->image_definition_;
    KRI_ASSERT(definition != nullptr);
    switch (definition->type_)
    {
        case kImageDataColour:
        {
            auto *buffer = new ImageBuffer(std::max<int>(image->width_, 1),
                                           std::max<int>(image->height_, 1), 3);
            // Red is in the top byte and the lowest byte is ignored: 0xFF800000 gives 255, 128, 0.
            const uint8_t rgb[3] = {static_cast<uint8_t>(definition->colour_ >> 24),
                                    static_cast<uint8_t>(definition->colour_ >> 16),
                                    static_cast<uint8_t>(definition->colour_ >> 8)};
            for (int i = 0; i < buffer->width_ * buffer->height_; i++)
                std::memcpy(buffer->pixels_ + i * 3, rgb, 3);
            return buffer;
        }
        case kImageDataFile:
        case kImageDataLump:
        case kImageDataPackage:
        {
            std::unique_ptr<File> file(OpenImageDefinitionFile(*definition));
            if (file == nullptr)
                ExitWithError("Missing image file: %s\n", definition->info_.c_str());
            ImageBuffer *rim = DecodeImageFile(file.get());
            file.reset();
            if (rim == nullptr)
                ExitWithError("Error occurred loading image file: %s\n", definition->info_.c_str());
            bool is_empty = false;
            // Has to come before the blackening, which in a depth-1 buffer replaces the very
            // pixels counted here as clear.
            image->opacity_ = DetermineOpacity(rim, &is_empty);
            image->is_empty_ = is_empty ? 1 : 0;
            // Fonts leave before the blackening and the size checks, so their buffer is exactly
            // what was decoded and may differ from the record's size.
            if (definition->is_font_)
                return rim;
            if (definition->fix_trans_ == kImageFixTransBlacken)
                BlackenTransparentPixels(rim);
            const Image *img = image;
            KRI_ASSERT(rim->width_ == img->width_);
            KRI_ASSERT(rim->height_ == img->height_);
            return rim;
        }
        default:
            ExitWithError("ReadUserAsKriBlock: Coding error, unknown type %d\n", definition->type_);
    }
}

ImageBuffer *ReadDummyAsBlock(const Image *rim)
{
    KRI_ASSERT(rim->width_ == kDummyImageSize);
    KRI_ASSERT(rim->height_ == kDummyImageSize);
    auto *buffer = new ImageBuffer(kDummyImageSize, kDummyImageSize, 4);
    // Here red sits in bits 16 to 23 and the top byte is dropped, unlike a definition's colour,
    // which starts with red in the top byte.
    const auto rgba = [](uint32_t colour, uint8_t *out)
    {
        out[0] = static_cast<uint8_t>(colour >> 16);
        out[1] = static_cast<uint8_t>(colour >> 8);
        out[2] = static_cast<uint8_t>(colour);
        out[3] = 255;
    };
    for (int row = 0; row < kDummyImageSize; row++)
    {
        for (int x = 0; x < kDummyImageSize; x++)
        {
            // The first string of the picture is its top row and goes to buffer row 15.
            uint8_t *pixel = buffer->PixelAt(x, kDummyImageSize - 1 - row);
            // A background equal to kTransparentPixel is a marker for no background, not a colour,
            // and gives alpha 0.
            if (kDummyPicture[row][x] == '#')
                rgba(rim->dummy_foreground_, pixel);
            else if (rim->dummy_background_ == kTransparentPixel)
                std::memset(pixel, 0, 4);
            else
                rgba(rim->dummy_background_, pixel);
        }
    }
    return buffer;
}
}  // namespace

// The record decides the reader. Only the definition reader writes to the record, which is why the
// image is not const here.
ImageBuffer *ReadAsBlock(Image *image)
{
    // A Doom-patch definition of the texture or flat namespace holds a patch.
    const bool patch_definition = image->from_definition_ && image->is_patch_;
    switch (image->source_type_)
    {
        case kImageSourceRawBlock:
        case kImageSourceFlat:
            return patch_definition ? ReadPatchAsBlock(image) : ReadFlatAsBlock(image);
        case kImageSourceGraphic:
        case kImageSourceSprite:
        case kImageSourceStandaloneTexture:
            return image->is_patch_ ? ReadPatchAsBlock(image) : ReadImageFileAsBlock(image);
        case kImageSourceComposedTexture:
            return patch_definition ? ReadPatchAsBlock(image) : ReadComposedTextureAsBlock(image);
        case kImageSourceDefinition:
            return ReadDefinitionAsBlock(image);
        case kImageSourceDummy:
            return ReadDummyAsBlock(image);
        default:
            ExitWithError("ReadAsBlock: unknown source_type %d !\n", image->source_type_);
    }
}

// Walks the posts of one column, each a run of pixels with its own start row, and writes only
// where they land. Rows between posts keep what the buffer already held.
void DrawPatchColumn(const Image *image, ImageBuffer *buffer, const uint8_t *column,
                     const uint8_t *end, int x, int y_origin)
{
    // The image's size bounds the writes, and the buffer's too: never a pixel outside it.
    if (x < 0 || x >= image->width_ || x >= buffer->width_)
        return;
    const int height = std::min<int>(image->height_, buffer->height_);
    // Starting at -1 makes a first delta of 0 count as an absolute row.
    int top = -1;
    // A post needs its delta, its length and its pad byte before the pixels; a column
    // whose posts run past the end of the data stops there.
    for (const uint8_t *post = column; post < end && *post != kPostEnd;)
    {
        if (end - post < 3)
            break;
        const int delta = post[0];
        const int length = post[1];
        // A delta that does not grow is relative to the previous post, which lets a column pass
        // row 255. Deltas of 0, 200 and 100 give the tops 0, 200 and 300.
        top = delta <= top ? top + delta : delta;
        const uint8_t *pixels = post + 3;
        // The check above ensures that pixels is at most end, so the count cannot be negative. A
        // post cut short still draws the pixels it has.
        const int available = static_cast<int>(std::min<ptrdiff_t>(length, end - pixels));
        for (int i = 0; i < available; i++)
        {
            // The origin may be negative: with top 0 and origin -8 the first eight pixels are
            // skipped and the ninth lands in row 0. The sum is 64-bit so that extreme origins
            // cannot overflow it.
            const int64_t row = static_cast<int64_t>(top) + y_origin + i;
            if (row >= 0 && row < height)
                *buffer->PixelAt(x, height - 1 - static_cast<int>(row)) = VisibleIndex(pixels[i]);
        }
        if (available < length)
            break;
        // Skips the three leading bytes, the pixels and one trailing pad byte, so a post of 16
        // pixels takes 20 bytes.
        post += length + 4;
    }
}

// The source is never freed here. As the result can be the source itself, a caller that frees both
// must compare the pointers first.
ImageBuffer *ExpandPalettedImage(ImageBuffer *source, const uint8_t *palette, int opacity)
{
    if (source->depth_ != 1)
        return source;
    const int depth = opacity == kOpacitySolid ? 3 : 4;
    auto *result = new ImageBuffer(source->width_, source->height_, depth);
    const size_t count = static_cast<size_t>(source->width_) * source->height_;
    for (size_t i = 0; i < count; i++)
    {
        const uint8_t index = source->pixels_[i];
        uint8_t *out = result->pixels_ + i * depth;
        // With three channels there is no alpha to clear, so such a pixel simply turns black.
        if (index == kTransparentPixel)
        {
            std::memset(out, 0, depth);
            continue;
        }
        std::memcpy(out, palette + index * 3, 3);
        if (depth == 4)
            out[3] = 255;
    }
    return result;
}

// Masked means that pixels are either fully clear or fully opaque; a single alpha between the two
// makes the image complex. Alphas of 0, 255, 255 give masked, and 0, 128, 255 give complex.
int DetermineOpacity(const ImageBuffer *img, bool *is_empty)
{
    if (img->depth_ == 3)
    {
        *is_empty = false;
        return kOpacitySolid;
    }
    const int64_t area = static_cast<int64_t>(img->width_) * img->height_;
    // A buffer without pixels counts as empty, yet its opacity is solid.
    if (area <= 0)
    {
        *is_empty = true;
        return kOpacitySolid;
    }
    const size_t count = static_cast<size_t>(area);
    if (img->depth_ == 1)
    {
        const size_t clear =
            static_cast<size_t>(std::count(img->pixels_, img->pixels_ + count, kTransparentPixel));
        *is_empty = clear == count;
        return clear > 0 ? kOpacityMasked : kOpacitySolid;
    }
    KRI_ASSERT(img->depth_ == 4);
    bool partial = false;
    size_t clear = 0;
    for (size_t i = 0; i < count; i++)
    {
        const uint8_t alpha = img->pixels_[i * 4 + 3];
        partial = partial || (alpha > 0 && alpha < 255);
        clear += alpha == 0;
    }
    *is_empty = clear == count;
    if (partial)
        return kOpacityComplex;
    return clear > 0 ? kOpacityMasked : kOpacitySolid;
}

void BlackenTransparentPixels(ImageBuffer *buffer)
{
    // Negative sides count as 0. Converted directly to size_t they would become huge counts.
    const size_t count = static_cast<size_t>(std::max<int>(buffer->width_, 0)) *
                         static_cast<size_t>(std::max<int>(buffer->height_, 0));
    if (buffer->depth_ == 1)
    {
        std::replace(buffer->pixels_, buffer->pixels_ + count, kTransparentPixel,
                     static_cast<uint8_t>(global_palette.black));
        return;
    }
    // Three-channel buffers have no transparent pixels, so nothing needs changing.
    if (buffer->depth_ != 4)
        return;
    for (size_t i = 0; i < count; i++)
    {
        uint8_t *pixel = buffer->pixels_ + i * 4;
        // Only fully clear pixels lose their colour; partly transparent ones keep theirs, and no
        // alpha changes.
        if (pixel[3] == 0)
            pixel[0] = pixel[1] = pixel[2] = 0;
    }
}
