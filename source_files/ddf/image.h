// Image definitions: images added to the image system, or replacing existing ones.
//
// images.ddf texts (kind Images, lump DDFIMAGE) name entries PREFIX:NAME, where the prefix
// (gfx, tex, flat, spr, patch) says which kind of image the entry is; two entries may share
// a name when their kinds differ. Each gives a solid colour, an image file, a WAD lump or a
// package entry, with offsets, scale, aspect, colour adjustments and texture hints. The image
// system walks image_definitions in order when images are set up; the sprite set-up reads the
// sprite kind.
//
// Definitions live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/definition_list.h"
#include "kri/colour.h"

// What kind of image an entry is, from its prefix.
enum ImageKind : int32_t
{
    kImageKindGraphic = 0,  // gfx
    kImageKindTexture = 1,  // tex
    kImageKindFlat = 2,     // flat
    kImageKindSprite = 3,   // spr
    kImageKindPatch = 4,    // patch
};

// Where the pixels come from.
enum ImageDataType : int32_t
{
    kImageDataColour = 0,
    kImageDataFile = 1,
    kImageDataLump = 2,
    kImageDataPackage = 3,
};

enum ImageDataFormat : int32_t
{
    kImageFormatStandard = 0,  // PNG, TGA, JPEG
    kImageFormatDoom = 1,      // a Doom patch
};

enum ImageSpecial : uint32_t
{
    kImageSpecialNoAlpha = 0x001,
    kImageSpecialForceMip = 0x002,
    kImageSpecialForceNoMip = 0x004,
    kImageSpecialForceClamp = 0x008,
    kImageSpecialForceRepeat = 0x010,
    kImageSpecialForceSmooth = 0x020,
    kImageSpecialForceNoSmooth = 0x040,
    kImageSpecialCrosshair = 0x080,
    kImageSpecialGrayscale = 0x100,
    kImageSpecialForcePrecache = 0x200,
    kImageSpecialFlip = 0x400,
    kImageSpecialInvert = 0x800,
};

enum ImageFixTrans : int32_t
{
    kImageFixTransNone = 0,
    kImageFixTransBlacken = 1,
};

class ImageDefinition
{
public:
    void Reset();  // every member but the name and the kind back to its default

    std::string name_;  // the name after the prefix
    int32_t belong_ = kImageKindGraphic;
    int32_t type_ = kImageDataColour;
    PackedColour colour_ = 0x000000FF;
    std::string info_;  // the file, lump or package entry name
    int32_t format_ = kImageFormatStandard;
    uint32_t special_ = 0;  // ImageSpecial bits
    float x_offset_ = 0;
    float y_offset_ = 0;
    int32_t fix_trans_ = kImageFixTransBlacken;
    bool is_font_ = false;
    float scale_ = 1.0f;
    float aspect_ = 1.0f;
    int32_t hue_rotate_ = 0;
    int32_t saturation_ = -1;
    int32_t brightness_ = 0;
    float blur_factor_ = 0;
};

class ImageDefinitionContainer : public DDFDefinitionList<ImageDefinition>
{
public:
    // The first definition of that name and kind; null when none.
    ImageDefinition *FindByNameAndKind(const char *name, int32_t kind) const;
};

extern ImageDefinitionContainer image_definitions;

void DDFReadImages(const std::string &text);
void DDFImageInit();     // deletes every definition
void DDFImageCleanUp();  // nothing to finish

// Value parsers: IMAGE_DATA (the ImageDefinition: it sets type, colour, info and format),
// SPECIAL (uint32_t ImageSpecial bits) and FIX_TRANS (int32_t).
void DDFImageGetData(const char *contents, void *storage);
void DDFImageGetSpecial(const char *contents, void *storage);
void DDFImageGetFixTrans(const char *contents, void *storage);
