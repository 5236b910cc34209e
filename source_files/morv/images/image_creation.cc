// Image creation from lumps, package files, texture definitions and image definitions.

#include "morv/images/image_creation.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "ddf/flat.h"
#include "ddf/image.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_files.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"

namespace
{
// Makes Image records by finding the format, size and opacity of each picture source and inserting
// the record into a container under its name. Lump and package pictures share one route:
// MakePictureImage lets ReadPictureHeader classify the opened file, then fills in the record, and
// the sprite functions shift its offsets afterwards. Definitions go through ScanDefinitionFile
// instead, but those found to be Doom patches are handed to the first route. Flats are recognised
// by lump length, and composed textures take their size from their definition. Records keep a lump
// number, path or definition pointer as the way back to the pixels.
constexpr int kColourImageSize = 8;
// Half of the 320-unit screen width; MoveSpriteOffsets centres a weapon sprite on it.
constexpr float kWeaponScreenCentre = 160.0f;
constexpr float kWeaponScreenBottom = 168.0f;
constexpr float kCrosshairScreenHeight = 200.0f;

struct FlatSize
{
    int length;
    int side;
};

// Matched by exact length, so a lump of 4097 bytes is no flat. The lengths are side * side except
// 4160, which is 64 bytes more than 64 * 64 and still gives a side of 64.
const FlatSize kFlatSizes[] = {
    {4096, 64}, {4160, 64}, {16384, 128}, {65536, 256}, {262144, 512}, {1048576, 1024},
};

// Pictures without a recognisable header, taken only for graphics.
struct RawFormat
{
    int length;
    int width;
    int height;
    int source_type;
};

// Matched by exact byte length: 64000 is 320 * 200 and 50560 is 320 * 158. The last two rows
// change the source type to kImageSourceFlat although a graphic was asked for; the record still
// goes into the container the caller chose.
const RawFormat kRawFormats[] = {
    {64000, 320, 200, kImageSourceRawBlock},
    {50560, 320, 158, kImageSourceRawBlock},
    {4096, 64, 64, kImageSourceFlat},
    {4160, 64, 64, kImageSourceFlat},
};

int FlatSideForLength(int length)
{
    for (const FlatSize &size : kFlatSizes)
        if (size.length == length)
            return size.side;
    // Zero is the "no flat" answer that AddFlatImage tests before it makes a record.
    return 0;
}

// The flat definitions are searched whatever kind of picture the name belongs to, so a texture or
// graphic sharing its name with a liquid flat gets the liquid type too. A missing definition, or a
// word other than THIN or THICK in any letter case, gives kLiquidNone.
int LiquidTypeForName(std::string_view name)
{
    const std::string text(name);
    const FlatDefinition *flat = flat_definitions.FindByName(text.c_str());
    if (flat == nullptr)
        return kLiquidNone;
    if (CompareTextNoCase(flat->liquid_, "THIN") == 0)
        return kLiquidThin;
    if (CompareTextNoCase(flat->liquid_, "THICK") == 0)
        return kLiquidThick;
    return kLiquidNone;
}

// Combines the bytes low one first, whatever the byte order of the machine. The cast restores the
// sign: bytes FC FF make 0xFFFC, which becomes -4.
int16_t Signed16At(const uint8_t *bytes, int offset)
{
    return static_cast<int16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Where a picture's bytes come from, and how the messages name it.
struct PictureSource
{
    std::string_view name;  // the image name
    int lump;               // -1 for a package file
    // Points at the caller's string and is read only when lump is negative; lump sources pass null
    // here, so test lump before using it.
    const std::string *path;
};

void WarnUnsupported(const PictureSource &source)
{
    if (source.lump >= 0)
        PrintWarning("Unsupported image format in '%s' lump\n", GetLumpNameForNumber(source.lump));
    else
        PrintWarning("Unsupported image format in '%s'\n", source.path->c_str());
}

void WarnScanFailed(const PictureSource &source)
{
    if (source.lump >= 0)
        PrintWarning("Error scanning image in '%s' lump\n", GetLumpNameForNumber(source.lump));
    else
        PrintWarning("Error scanning image in '%s'\n", source.path->c_str());
}

// What the header of a picture says.
struct PictureHeader
{
    int width = 0;
    int height = 0;
    float offset_x = 0;
    float offset_y = 0;
    // Stays unknown for Doom patches and for decoded files whose channel count is not 3, since the
    // header alone does not tell whether any pixel is transparent.
    int opacity = kOpacityUnknown;
    int source_type = kImageSourceGraphic;
    bool is_patch = false;
};

// Reads the header of an open picture (closing the file); false after a warning when the
// picture is not usable.
bool ReadPictureHeader(File *opened, const PictureSource &source, int source_type,
                       PictureHeader *header)
{
    // Takes ownership at once, so every return below closes the file. MakePictureImage and its
    // callers must not touch the file after this call.
    std::unique_ptr<File> file(opened);
    const int total = file->Size();
    uint8_t bytes[kImageHeaderBytes] = {};
    const int count = static_cast<int>(file->ReadBytes(bytes, kImageHeaderBytes));
    // GetImageInfo loads from the current position to the end, so without this rewind it would
    // miss the bytes just read for the format test.
    file->Seek(0, kSeekpointStart);

    header->source_type = source_type;
    switch (DetectImageFormat(bytes, count, total))
    {
        case kImageOther:
            WarnUnsupported(source);
            return false;
        case kImageUnrecognised:
            for (const RawFormat &raw : kRawFormats)
            {
                // Raw blocks carry no signature, so length is the only evidence, and it is
                // accepted only for graphics. A 64000-byte graphic becomes 320 by 200, while a
                // sprite of that length gets the warning below.
                if (source_type == kImageSourceGraphic && raw.length == total)
                {
                    header->width = raw.width;
                    header->height = raw.height;
                    header->source_type = raw.source_type;
                    header->opacity = kOpacitySolid;
                    return true;
                }
            }
            PrintWarning("Graphic '%s' does not seem to be a graphic.\n",
                         std::string(source.name).c_str());
            return false;
        case kImageDoom:
            // Signed reading cannot make the size negative: DetectImageFormat reports a Doom patch
            // only for widths of 1 to 4096 and heights of 1 to 1024. The offsets can be negative.
            header->width = Signed16At(bytes, 0);
            header->height = Signed16At(bytes, 2);
            header->offset_x = Signed16At(bytes, 4);
            header->offset_y = Signed16At(bytes, 6);
            header->is_patch = true;
            return true;
        default:
        {
            int channels = 0;
            // GetImageInfo already refuses sizes outside the range of an ImageBuffer. The offsets
            // keep their zero defaults on this path.
            if (!GetImageInfo(file.get(), &header->width, &header->height, &channels) ||
                header->width < 1 || header->height < 1)
            {
                WarnScanFailed(source);
                return false;
            }
            header->opacity = channels == 3 ? kOpacitySolid : kOpacityUnknown;
            return true;
        }
    }
}

// The shared end of the lump and package routes. Nothing is allocated or inserted until the header
// has been accepted, so a null result leaves the container as it was. The replaced image is only
// read, and that happens before InsertImage puts the new record under the same name.
Image *MakePictureImage(File *file, const PictureSource &source, int source_type,
                        ImageContainer &container, const Image *replaced)
{
    PictureHeader header;
    if (!ReadPictureHeader(file, source, source_type, &header))
        return nullptr;

    Image *image = NewImageRecord(header.width, header.height, header.opacity);
    image->name_ = std::string(source.name);
    image->offset_x_ = header.offset_x;
    image->offset_y_ = header.offset_y;
    // Taken from the header, not from the argument, because a raw block may have changed it.
    image->source_type_ = header.source_type;
    image->is_patch_ = header.is_patch ? 1 : 0;
    image->liquid_type_ = LiquidTypeForName(source.name);
    if (source.lump >= 0)
    {
        image->source_lump_ = source.lump;
        image->palette_lump_ = FindPaletteLumpForLump(source.lump);
    }
    else
    {
        image->source_package_path_ = *source.path;
        // Package files belong to no lump from which a palette could be found, so -1 marks that
        // there is none.
        image->palette_lump_ = -1;
    }

    if (replaced != nullptr)
    {
        // The new picture is drawn at the size of the one it replaces.
        image->scale_x_ = static_cast<float>(replaced->width_) / image->width_;
        // A picture 256 pixels high replacing one of 64 gets 64 / 256 = 0.25. The cast matters:
        // dividing whole numbers would give 0.
        image->scale_y_ = static_cast<float>(replaced->height_) / image->height_;
        // Files that are not patches bring no offsets in this header, so a replaced sprite hands
        // over its own, already shifted by MoveSpriteOffsets if it came from the sprite functions.
        // A Doom patch keeps the offsets from its header.
        if (!header.is_patch && replaced->source_type_ == kImageSourceSprite)
        {
            image->offset_x_ = replaced->offset_x_;
            image->offset_y_ = replaced->offset_y_;
        }
    }
    InsertImage(container, source.name, image);
    return image;
}

// Changes offsets counted from the top left corner into the ones sprites use, so it must run
// exactly once per record. A 40 by 56 picture with offsets (20, 52) ends at (0, -4). As a weapon,
// an 80 by 60 picture with offsets (-120, -108) gets 160 - 40 and 168 - 60 added and ends at (0,
// 0).
void MoveSpriteOffsets(Image *image, bool weapon)
{
    if (weapon)
    {
        image->offset_x_ += kWeaponScreenCentre - image->width_ * 0.5f;
        image->offset_y_ += kWeaponScreenBottom - image->height_;
    }
    else
    {
        image->offset_x_ -= image->width_ * 0.5f;
        image->offset_y_ -= image->height_;
    }
}

// The container and the Doom-patch source type of a definition's namespace.
struct NamespaceTarget
{
    ImageContainer *container;
    int source_type;
};

// The source type matters only to definitions read as Doom patches; AddImageUser uses the
// container alone. The patch namespace has no case here and would be fatal, which is why
// AddDDFImageDefinitions leaves it out.
NamespaceTarget TargetForNamespace(int belong)
{
    switch (belong)
    {
        case kImageKindGraphic:
            return {&image_graphics, kImageSourceGraphic};
        case kImageKindTexture:
            return {&image_textures, kImageSourceComposedTexture};
        case kImageKindFlat:
            return {&image_flats, kImageSourceFlat};
        case kImageKindSprite:
            return {&image_sprites, kImageSourceSprite};
        default:
            ExitWithError("INTERNAL ERROR: Bad belong value: %d\n", belong);
    }
}

// The look a definition gives its image: scales, font flag, colour adjustments, blur and
// the crosshair and greyscale specials.
void ApplyDefinitionLook(Image *image, const ImageDefinition &definition)
{
    // Both scales are set before the crosshair step, which divides by scale_y_. The aspect widens
    // only x: scale 0.5 with aspect 1.2 gives 0.6 by 0.5.
    image->scale_x_ = definition.scale_ * definition.aspect_;
    image->scale_y_ = definition.scale_;
    image->is_font_ = definition.is_font_ ? 1 : 0;
    image->hue_rotation_ = definition.hue_rotate_;
    image->saturation_ = definition.saturation_;
    image->brightness_ = definition.brightness_;
    image->blur_factor_ = definition.blur_factor_;
    // The offset is added to the one already there, so callers set theirs first. It is in picture
    // pixels, hence the division by the scale: a 16-pixel picture at scale 2 covers 32 units,
    // leaving (200 - 32) / 2 = 84 units, or 42 pixels. The cast drops any fraction.
    if (definition.special_ & kImageSpecialCrosshair)
    {
        // Centred on a 200-unit screen.
        image->offset_y_ += static_cast<int>(
            (kCrosshairScreenHeight - image->scale_y_ * image->height_) * 0.5f / image->scale_y_);
    }
    if (definition.special_ & kImageSpecialGrayscale)
        image->grayscale_ = 1;
}

// Builds the record through the ordinary lump or package route, so it carries the source type of
// its namespace rather than kImageSourceDefinition. The record is already in its container when
// the definition's offsets and look are added to it.
Image *AddDoomPatchDefinitionImage(const ImageDefinition &definition)
{
    const NamespaceTarget target = TargetForNamespace(definition.belong_);
    Image *image = nullptr;
    if (definition.type_ == kImageDataPackage)
        image = AddImageFromPackage(definition.name_, target.source_type, definition.info_,
                                    *target.container, nullptr);
    else
        image =
            AddImageFromLump(definition.name_, target.source_type,
                             GetLumpNumberForName(definition.info_), *target.container, nullptr);
    if (image == nullptr)
    {
        PrintWarning("Unable to add image lump: %s\n", definition.info_.c_str());
        return nullptr;
    }
    image->offset_x_ += definition.x_offset_;  // the patch offsets stay
    image->offset_y_ += definition.y_offset_;
    image->special_flags_ = static_cast<int>(definition.special_);
    // The source type does not show that a definition made this image, so this flag has to.
    image->from_definition_ = 1;
    ApplyDefinitionLook(image, definition);
    return image;
}

// Lumps have no extension and are judged by their first bytes; files and packages are judged by
// name alone, so their contents are not read here. The lump branch rewinds because GetImageInfo
// reads from the current position.
ImageFormat DefinitionFileFormat(const ImageDefinition &definition, File *file)
{
    if (definition.type_ != kImageDataLump)
        return ImageFormatFromExtension(definition.info_);
    uint8_t bytes[kImageHeaderBytes] = {};
    const int count = static_cast<int>(file->ReadBytes(bytes, kImageHeaderBytes));
    file->Seek(0, kSeekpointStart);
    return DetectImageFormat(bytes, count, file->Size());
}

// Size and opacity of a definition's file; false after a warning when it is not usable.
// A Doom patch is reported through `is_patch` and read by the patch path instead.
bool ScanDefinitionFile(const ImageDefinition &definition, int *width, int *height, int *opacity,
                        bool *is_patch)
{
    File *opened = OpenImageDefinitionFile(definition);
    if (opened == nullptr)
    {
        PrintWarning("Unable to open image %s: %s\n",
                     definition.type_ == kImageDataLump ? "lump" : "file",
                     definition.info_.c_str());
        return false;
    }
    std::unique_ptr<File> file(opened);
    switch (DefinitionFileFormat(definition, file.get()))
    {
        case kImageDoom:
            *is_patch = true;
            // False without a warning: is_patch tells the caller that this is a change of route
            // and not a failure. The file is closed here, and the patch route opens the source
            // again.
            return false;
        case kImageUnrecognised:
            PrintWarning("Unknown image format in: %s\n", definition.info_.c_str());
            return false;
        case kImageOther:
            PrintWarning("Unsupported image format in: %s\n", definition.info_.c_str());
            return false;
        default:
            break;
    }
    int channels = 0;
    // GetImageInfo also fails when the size does not fit an ImageBuffer, so such a definition
    // stops here with a warning.
    if (!GetImageInfo(file.get(), width, height, &channels))
    {
        PrintWarning("Error occurred scanning image: %s\n", definition.info_.c_str());
        return false;
    }
    *opacity = channels == 3 ? kOpacitySolid : kOpacityUnknown;
    return true;
}
}  // namespace

File *OpenImageDefinitionFile(const ImageDefinition &definition)
{
    switch (definition.type_)
    {
        case kImageDataLump:
        {
            const int lump = CheckLumpNumberForName(definition.info_);
            // A missing lump gives null, so ScanDefinitionFile can warn and the remaining
            // definitions still load.
            return lump < 0 ? nullptr : OpenLumpAsFile(lump);
        }
        case kImageDataFile:
            return OpenFileObject(PathJoinUnlessRooted(game_directory, definition.info_),
                                  kFileAccessRead | kFileAccessBinary);
        // Any type other than lump and file is treated as a package path. AddImageUser never
        // brings a colour definition here, as it has no file to open.
        default:
            return OpenPackedFile(definition.info_);
    }
}

// The length alone decides: 16384 bytes give a 128 by 128 record. Flats are marked solid from the
// start, since they have no way to store transparency in their header.
Image *AddFlatImage(std::string_view name, int lump)
{
    const int side = FlatSideForLength(GetLumpLength(lump));
    if (side == 0)
        return nullptr;
    Image *image = NewImageRecord(side, side, kOpacitySolid);
    image->name_ = std::string(name);
    image->source_type_ = kImageSourceFlat;
    image->source_lump_ = lump;
    image->palette_lump_ = FindPaletteLumpForLump(lump);
    image->liquid_type_ = LiquidTypeForName(name);
    InsertImage(image_flats, name, image);
    return image;
}

void AddFlatImages(const std::vector<int> &lumps)
{
    // Negative entries stand for no lump and are skipped before they reach the lump functions.
    for (const int lump : lumps)
        if (lump >= 0)
            AddFlatImage(GetLumpNameForNumber(lump), lump);
}

// The lump must be one that can be opened: the assertion treats failure as a programming error,
// while an unusable picture inside it is an ordinary null result. The file passes to
// MakePictureImage, which sees to its closing.
Image *AddImageFromLump(std::string_view name, int source_type, int lump, ImageContainer &container,
                        const Image *replaced)
{
    File *file = OpenLumpAsFile(lump);
    KRI_ASSERT(file != nullptr);
    return MakePictureImage(file, {name, lump, nullptr}, source_type, container, replaced);
}

// The path is passed by address but copied into the record, so the caller's string need only last
// for this call.
Image *AddImageFromPackage(std::string_view name, int source_type, const std::string &path,
                           ImageContainer &container, const Image *replaced)
{
    File *file = OpenPackedFile(path);
    KRI_ASSERT(file != nullptr);
    return MakePictureImage(file, {name, -1, &path}, source_type, container, replaced);
}

Image *AddSpriteImageFromLump(std::string_view name, int lump, bool weapon)
{
    KRI_ASSERT(lump >= 0);
    Image *image = AddImageFromLump(name, kImageSourceSprite, lump, image_sprites, nullptr);
    // The shift needs the size read from the header, so it follows the creation and is skipped
    // when the picture was refused.
    if (image != nullptr)
        MoveSpriteOffsets(image, weapon);
    return image;
}

Image *AddSpriteImageFromPack(const std::string &path, const PackFile *pack, bool weapon)
{
    KRI_ASSERT(pack);
    Image *image =
        AddImageFromPackage(PathStem(path), kImageSourceSprite, path, image_sprites, nullptr);
    if (image != nullptr)
        MoveSpriteOffsets(image, weapon);
    return image;
}

Image *AddPackImageSmart(std::string_view name, int source_type, const std::string &path,
                         int pack_type, const Image *replaced)
{
    ImageContainer &container =
        ContainerForPackType(pack_type, "AddPackImageSmart: Unknown image type");
    return AddImageFromPackage(name, source_type, path, container, replaced);
}

Image *AddImageUser(const ImageDefinition *definition)
{
    const ImageDefinition &d = *definition;
    // A colour definition has no file to give it a size, so it keeps these values: a solid 8 by 8
    // image. The other types overwrite them in ScanDefinitionFile.
    int width = kColourImageSize;
    int height = kColourImageSize;
    int opacity = kOpacitySolid;
    switch (d.type_)
    {
        case kImageDataColour:
            break;
        case kImageDataLump:
        case kImageDataFile:
        case kImageDataPackage:
        {
            // A lump declared as a Doom patch skips the scan. Other definitions get to the same
            // function when the scan reports a patch.
            if (d.type_ == kImageDataLump && d.format_ == kImageFormatDoom)
                return AddDoomPatchDefinitionImage(d);
            bool is_patch = false;
            // False covers both a patch, which goes on by the other route, and an unusable file,
            // which has already been warned about.
            if (!ScanDefinitionFile(d, &width, &height, &opacity, &is_patch))
                return is_patch ? AddDoomPatchDefinitionImage(d) : nullptr;
            break;
        }
        default:
            ExitWithError("AddImageUser: Coding error, unknown type %d\n", d.type_);
    }

    Image *image = NewImageRecord(width, height, opacity);
    image->name_ = d.name_;
    // Assigned before ApplyDefinitionLook, which adds the crosshair centring on top.
    image->offset_x_ = d.x_offset_;
    image->offset_y_ = d.y_offset_;
    image->source_type_ = kImageSourceDefinition;
    // The record keeps this pointer, so the definition has to outlive the image.
    image->image_definition_ = definition;
    ApplyDefinitionLook(image, d);
    InsertImage(*TargetForNamespace(d.belong_).container, d.name_, image);
    // Comes last because the texture should be built from the finished record, with its scales and
    // colour adjustments in place.
    if (d.special_ & kImageSpecialForcePrecache)
        PreloadImageTexture(image);
    return image;
}

void AddDDFImageDefinitions()
{
    PrintMessage("Adding DDFIMAGE definitions...\n");
    // A definition that yields null is simply passed over, since AddImageUser and the functions it
    // calls have already warned.
    for (int index = 0; index < image_definitions.Count(); index++)
    {
        const ImageDefinition *definition = image_definitions.At(index);
        if (definition->belong_ != kImageKindPatch)
            AddImageUser(definition);
    }
}

void AddFallbackTextureImage()
{
    InsertImage(image_textures, "MORVTEX", CreateDummyImage("MORVTEX", 0xAA5511, 0x663300));
}

void AddFallbackFlatImage()
{
    InsertImage(image_flats, "MORVFLAT", CreateDummyImage("MORVFLAT", 0x11AA11, 0x115511));
}

// Records can be made without reading any patch: the size, scales and palette come from the
// definition. Opacity stays unknown until the pixels are composed. The definitions are kept by
// pointer and must outlive the images.
void AddComposedTextureImages(TextureDefinition *const *defs, int count)
{
    KRI_ASSERT(defs);
    for (int index = 0; index < count; index++)
    {
        const TextureDefinition *texture = defs[index];
        if (texture == nullptr)
            continue;
        Image *image = NewImageRecord(texture->width_, texture->height_, kOpacityUnknown);
        image->name_ = texture->name_;
        // Definition scales count in eighths, with larger values drawing smaller: 16 gives 8 / 16
        // = 0.5, and 8 gives 1. Zero means no scale was given; the test keeps the record's default
        // and avoids dividing by zero.
        if (texture->scale_x_ != 0)
            image->scale_x_ = 8.0f / texture->scale_x_;
        if (texture->scale_y_ != 0)
            image->scale_y_ = 8.0f / texture->scale_y_;
        image->source_type_ = kImageSourceComposedTexture;
        image->texture_definition_ = texture;
        image->palette_lump_ = texture->palette_lump_;
        InsertImage(image_textures, image->name_, image);
    }
}

// For a high-resolution lump the first match wins, in the order textures, flats, sprites,
// graphics, and only that one is replaced. Images made from definitions are passed over, so the
// search goes on to the next container. Without a match the lump falls through to the standalone
// case that ordinary TX_ lumps use.
void AddHiresOrTxImage(int lump, std::string_view name, bool high_resolution)
{
    if (high_resolution)
    {
        ImageContainer *const kReplacedContainers[] = {&image_textures, &image_flats,
                                                       &image_sprites};
        for (ImageContainer *container : kReplacedContainers)
        {
            const Image *found = FindImageInContainer(*container, name, kNoPreference);
            if (found != nullptr && found->source_type_ != kImageSourceDefinition)
            {
                // The found image goes along as the replaced one, so the new picture takes over
                // its drawn size and, for a sprite, its offsets.
                AddImageFromLump(name, kImageSourceStandaloneTexture, lump, *container, found);
                return;
            }
        }
        const Image *graphic = ImageLookup(std::string(name).c_str(), kImageKindGraphic,
                                           kLookupNullIfMissing | kLookupOnlyOwnContainer);
        if (graphic != nullptr && graphic->source_type_ != kImageSourceDefinition)
        {
            AddImageFromLump(name, kImageSourceStandaloneTexture, lump, image_graphics, graphic);
            return;
        }
        PrintDebug("HIRES replacement %s has no counterpart.\n", std::string(name).c_str());
    }
    standalone_texture_names.push_back(std::string(name));
    AddImageFromLump(name, kImageSourceStandaloneTexture, lump, image_textures, nullptr);
}

// Copies field by field and inserts nothing into a container, so the caller must keep the pointer.
// A new Image field that a copy needs has to be added here by hand. Blur and greyscale settings
// are left to GetBlurredImage.
Image *NewImageRecordCopy(const Image &from)
{
    Image *copy = new Image;
    copy->name_ = from.name_;
    copy->width_ = from.width_;
    copy->height_ = from.height_;
    copy->is_empty_ = from.is_empty_;
    copy->is_font_ = from.is_font_;
    copy->liquid_type_ = from.liquid_type_;
    copy->offset_x_ = from.offset_x_;
    copy->offset_y_ = from.offset_y_;
    copy->opacity_ = from.opacity_;
    copy->scale_x_ = from.scale_x_;
    copy->scale_y_ = from.scale_y_;
    copy->source_type_ = from.source_type_;
    copy->source_lump_ = from.source_lump_;
    copy->source_package_path_ = from.source_package_path_;
    copy->is_patch_ = from.is_patch_;
    copy->from_definition_ = from.from_definition_;
    copy->special_flags_ = from.special_flags_;
    copy->texture_definition_ = from.texture_definition_;
    copy->dummy_foreground_ = from.dummy_foreground_;
    copy->dummy_background_ = from.dummy_background_;
    copy->image_definition_ = from.image_definition_;
    copy->palette_lump_ = from.palette_lump_;
    // Points at the copy itself, because taking over the source's pointer would make the copy show
    // the source's picture.
    copy->animation_.current = copy;
    return copy;
}

// Makes the copy on the first call and keeps it in blurred_copy_; later calls return at once, so
// changes made to this image afterwards do not reach the copy.
void Image::GetBlurredImage()
{
    if (blurred_copy_ != nullptr)
        return;
    Image *copy = NewImageRecordCopy(*this);
    copy->name_ = name_ + "_BLURRED";
    copy->grayscale_ = grayscale_;
    // Without a blur factor of its own the copy is smooth-filtered but not blurred.
    copy->blur_factor_ = blur_factor_ > 0 ? blur_factor_ : -1.0f;
    blurred_copy_ = copy;
}
