// Image definitions: the container and the images.ddf reader.

#include "ddf/image.h"

#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"
#include "kri/filesystem.h"
#include "kri/message.h"

// Turns images.ddf text into ImageDefinition records kept in image_definitions. DDFReadImages
// hands the reader a set of callbacks: the start callback finds or makes the record and points
// ddf_current_image at it, the field callback stores values through kImageCommands, and the finish
// callback settles values that depend on several fields. Fields must arrive between start and
// finish, because the pointer is null outside an entry. An entry is identified by its name and
// kind together. Malformed names and sources go to DDFError, while an unknown SPECIAL keyword goes
// to DDFReportProblem and the entry carries on.
ImageDefinitionContainer image_definitions;

namespace
{
// The longest TYPE (and lump FORMAT) accepted before a ':' of IMAGE_DATA.
constexpr int kMaximumTypeLength = 15;

// Borrowed from image_definitions, which owns the record; it is set by the start callback and null
// again after the finish callback.
ImageDefinition *ddf_current_image = nullptr;

// IMAGE_DATA sets several members, so its row locates the whole record.
void *LocateImage(void *entry)
{
    return entry;
}

// Apart from IMAGE_DATA, a row hands its parser the address of one member, so the parser and the
// member's type must agree: DDFMainGetFloat needs a float, DDFMainGetInteger an int32_t.
const DDFCommand kImageCommands[] = {
    {"IMAGE_DATA", DDFImageGetData, LocateImage, nullptr},
    {"SPECIAL", DDFImageGetSpecial, DDF_MEMBER(ImageDefinition, special_), nullptr},
    {"X_OFFSET", DDFMainGetFloat, DDF_MEMBER(ImageDefinition, x_offset_), nullptr},
    {"Y_OFFSET", DDFMainGetFloat, DDF_MEMBER(ImageDefinition, y_offset_), nullptr},
    {"SCALE", DDFMainGetFloat, DDF_MEMBER(ImageDefinition, scale_), nullptr},
    {"ASPECT", DDFMainGetFloat, DDF_MEMBER(ImageDefinition, aspect_), nullptr},
    {"FIX_TRANS", DDFImageGetFixTrans, DDF_MEMBER(ImageDefinition, fix_trans_), nullptr},
    {"IS_FONT", DDFMainGetBoolean, DDF_MEMBER(ImageDefinition, is_font_), nullptr},
    {"ROTATE_HUE", DDFMainGetInteger, DDF_MEMBER(ImageDefinition, hue_rotate_), nullptr},
    {"SATURATION", DDFMainGetInteger, DDF_MEMBER(ImageDefinition, saturation_), nullptr},
    {"BRIGHTNESS", DDFMainGetInteger, DDF_MEMBER(ImageDefinition, brightness_), nullptr},
    {"BLUR_FACTOR", DDFMainGetFloat, DDF_MEMBER(ImageDefinition, blur_factor_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The keywords of repeated SPECIAL commands add up. Opposite ones such as FORCE_MIP and
// FORCE_NOMIP have separate bits, and setting one does not clear the other.
const DDFSpecialFlag kImageSpecials[] = {
    {"NOALPHA", kImageSpecialNoAlpha, false},
    {"FORCE_MIP", kImageSpecialForceMip, false},
    {"FORCE_NOMIP", kImageSpecialForceNoMip, false},
    {"FORCE_CLAMP", kImageSpecialForceClamp, false},
    {"FORCE_REPEAT", kImageSpecialForceRepeat, false},
    {"FORCE_SMOOTH", kImageSpecialForceSmooth, false},
    {"FORCE_NOSMOOTH", kImageSpecialForceNoSmooth, false},
    {"CROSSHAIR", kImageSpecialCrosshair, false},
    {"GRAYSCALE", kImageSpecialGrayscale, false},
    {"FORCE_PRECACHE", kImageSpecialForcePrecache, false},
    {"FLIP", kImageSpecialFlip, false},
    {"INVERT", kImageSpecialInvert, false},
    {nullptr, 0, false},
};

// The flag column holds an ImageKind number, not a bit. GFX is 0, so a match must be judged by the
// result of DDFLookupWord and not by the value.
const DDFSpecialFlag kImagePrefixes[] = {
    {"GFX", kImageKindGraphic, false}, {"TEX", kImageKindTexture, false},
    {"FLAT", kImageKindFlat, false},   {"SPR", kImageKindSprite, false},
    {"PATCH", kImageKindPatch, false}, {nullptr, 0, false},
};

const DDFSpecialFlag kImageFormats[] = {
    {"PNG", kImageFormatStandard, false},
    {"TGA", kImageFormatStandard, false},
    {"JPG", kImageFormatStandard, false},
    {"JPEG", kImageFormatStandard, false},
    {"EXT", kImageFormatStandard, false},
    {"DOOM", kImageFormatDoom, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kFixTransModes[] = {
    {"NONE", kImageFixTransNone, false},
    {"BLACKEN", kImageFixTransBlacken, false},
    {nullptr, 0, false},
};

// Splits "gfx:TITLE" into the prefix "gfx" and the name "TITLE", then selects the record to fill.
// The steps rely on DDFError not returning, since a null colon would otherwise be used to build
// the prefix.
void DDFImageStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
        DDFError("New image entry is missing a name!\n");
    const char *colon = DDFFindCharOutside(name, ':', true);
    if (colon == nullptr || colon == name)
        DDFError("Missing image prefix.\n");

    const std::string prefix(name, colon);
    int32_t kind = kImageKindGraphic;
    if (!DDFLookupWord(prefix.c_str(), kImagePrefixes, &kind))
        DDFError("Invalid image prefix '%s' (use: gfx,tex,flat,spr)\n", prefix.c_str());
    const char *image_name = colon + 1;
    if (image_name[0] == 0)
        DDFError("Missing image name.\n");

    // The kind is part of the key, so "gfx:SKY" and "tex:SKY" are two records.
    ddf_current_image = image_definitions.FindByNameAndKind(image_name, kind);
    if (ddf_current_image != nullptr)
    {
        // A plain redefinition starts again from the defaults in the same object, so its address
        // and its place in the list stay the same; an extending entry keeps the earlier values.
        if (!extend)
            ddf_current_image->Reset();
        return;
    }
    if (extend)
        DDFError("Unknown image to extend: %s\n", name);
    ddf_current_image = new ImageDefinition;
    ddf_current_image->name_ = image_name;
    ddf_current_image->belong_ = kind;
    image_definitions.Add(ddf_current_image);
}

void DDFImageParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kImageCommands, field, contents, ddf_current_image))
        DDFError("Unknown images.ddf command: %s\n", field);
}

void DDFImageFinishEntry()
{
    // Takes the record before the pointer is cleared, as the rest of the function still works on
    // it.
    ImageDefinition &image = *ddf_current_image;
    ddf_current_image = nullptr;
    // The format follows from the name here, once the fields are in. Lumps are left out because
    // ReadLumpSpec has already set theirs.
    if (image.type_ == kImageDataFile || image.type_ == kImageDataPackage)
    {
        // Only a lower-case ".lmp" marks a Doom patch file.
        image.format_ =
            (PathExtension(image.info_) == ".lmp") ? kImageFormatDoom : kImageFormatStandard;
    }
    // Done at the finish so that the order of IS_FONT and SPECIAL in the entry does not matter.
    // The bits are added to those given, and none is removed.
    if (image.is_font_)
        image.special_ |= kImageSpecialForceNoMip | kImageSpecialForceClamp;
}

void DDFImageClearAll()
{
    // The directive has no effect beyond this warning: the definitions read so far stay.
    PrintWarning("Ignoring #CLEARALL in images.ddf\n");
}

// INFO of LUMP:INFO, either LUMPNAME or FORMAT:LUMPNAME.
void ReadLumpSpec(const char *info, ImageDefinition &image)
{
    image.type_ = kImageDataLump;
    const char *colon = DDFFindCharOutside(info, ':', true);
    if (colon == nullptr)
    {
        image.info_ = info;
        // Set explicitly because an extended entry may still hold the Doom format from its earlier
        // IMAGE_DATA.
        image.format_ = kImageFormatStandard;
        return;
    }
    // For "PNG:TITLE" the colon is at offset 3, which passes; an empty format, an empty lump name
    // or a format of 16 characters or more is refused.
    if (colon == info || colon[1] == 0 || colon - info > kMaximumTypeLength)
        DDFError("Malformed image lump spec: 'LUMP:%s'\n", info);
    image.info_ = colon + 1;
    const std::string format(info, colon);
    if (!DDFLookupWord(format.c_str(), kImageFormats, &image.format_))
        DDFError("Unknown image format: %s (use PNG,JPEG,TGA or DOOM)\n", format.c_str());
}
}  // namespace

void ImageDefinition::Reset()
{
    // The assignment below overwrites the whole object, so the two members that identify it are
    // copied out first.
    const std::string name = name_;
    const int32_t belong = belong_;
    *this = ImageDefinition();
    name_ = name;
    belong_ = belong;
}

ImageDefinition *ImageDefinitionContainer::FindByNameAndKind(const char *name, int32_t kind) const
{
    // Walks in list order, so the earliest match wins; names are compared loosely but the kind
    // must be equal.
    for (ImageDefinition *image : entries_)
    {
        if (image->belong_ == kind && DDFLooseCompare(image->name_.c_str(), name) == 0)
            return image;
    }
    return nullptr;
}

void DDFImageGetData(const char *contents, void *storage)
{
    // The row's LocateImage makes storage the whole record, not a single member.
    ImageDefinition &image = *static_cast<ImageDefinition *>(storage);
    const char *colon = DDFFindCharOutside(contents, ':', true);
    if (colon == nullptr || colon == contents || colon - contents > kMaximumTypeLength ||
        colon[1] == 0)
        DDFError("Malformed image type spec: %s\n", contents);

    const std::string type(contents, colon);
    const char *info = colon + 1;
    if (DDFLooseCompare(type.c_str(), "COLOUR") == 0)
    {
        image.type_ = kImageDataColour;
        DDFMainGetRGB(info, &image.colour_);
    }
    else if (DDFLooseCompare(type.c_str(), "BUILTIN") == 0)
    {
        // Stored as a plain colour of value 0, so BUILTIN has no data type of its own and the text
        // after the colon is not kept.
        image.type_ = kImageDataColour;
        image.colour_ = 0;
    }
    else if (DDFLooseCompare(type.c_str(), "FILE") == 0)
    {
        image.type_ = kImageDataFile;
        image.info_ = info;
    }
    else if (DDFLooseCompare(type.c_str(), "LUMP") == 0)
        ReadLumpSpec(info, image);
    else if (DDFLooseCompare(type.c_str(), "PACK") == 0)
    {
        image.type_ = kImageDataPackage;
        image.info_ = info;
    }
    else
        DDFError("Unknown image type: %s\n", type.c_str());
}

void DDFImageGetSpecial(const char *contents, void *storage)
{
    // The member is unsigned while the keyword helper works on int32_t, so the bits go through a
    // signed copy. An unknown keyword leaves them unchanged.
    int32_t bits = static_cast<int32_t>(*static_cast<uint32_t *>(storage));
    if (!DDFApplyKeywordBits(contents, kImageSpecials, &bits, false))
        DDFReportProblem("Unknown image special: %s\n", contents);
    *static_cast<uint32_t *>(storage) = static_cast<uint32_t>(bits);
}

void DDFImageGetFixTrans(const char *contents, void *storage)
{
    if (!DDFLookupWord(contents, kFixTransModes, static_cast<int32_t *>(storage)))
        DDFError("Unknown FIX_TRANS type: %s\n", contents);
}

void DDFReadImages(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFIMAGE",          "IMAGES",         DDFImageStartEntry, DDFImageParseField,
        DDFImageFinishEntry, DDFImageClearAll,
    };
    DDFReadText(info, text);
}

void DDFImageInit()
{
    // Clearing deletes the records, so the pointer to the current one must be dropped with them.
    image_definitions.Clear();
    ddf_current_image = nullptr;
}

void DDFImageCleanUp() {}
