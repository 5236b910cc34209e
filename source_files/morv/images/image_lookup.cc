// Image lookup with its fallbacks and placeholders, save strings, and the images other
// subsystems ask for by purpose.

#include "morv/images/image_lookup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/data/wad_directory.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"

namespace
{
// Texture names that are never looked up: they always yield null, without a message.
const char *const kIgnoredTextureNames[] = {"AASTINKY", "AASHITTY", "BADPATCH", "ABADONE"};
// ImageLookup answers these flat names with the shared sky image before any container is searched,
// whatever the flags.
const char *const kSkyFlatNames[] = {"F_SKY1", "F_SKY"};

// Bit 4 of the drawing tic picks the hall-of-mirrors placeholder.
constexpr int kHomTicBit = 16;

struct PlaceholderColours
{
    uint32_t foreground;
    uint32_t background;
};

constexpr PlaceholderColours kSkyTexturePlaceholder = {0x0000AA, 0x55AADD};
constexpr PlaceholderColours kTexturePlaceholder = {0xAA5511, 0x663300};
constexpr PlaceholderColours kFlatPlaceholder = {0x11AA11, 0x115511};
constexpr PlaceholderColours kWhiteGraphicPlaceholder = {0xFFFFFF, kTransparentPixel};
constexpr PlaceholderColours kRedGraphicPlaceholder = {0xFF0000, kTransparentPixel};

template <size_t N>
bool IsOneOf(const char *name, const char *const (&names)[N])
{
    for (const char *candidate : names)
        if (CompareTextNoCase(name, candidate) == 0)
            return true;
    return false;
}

// The placeholder is stored under the missing name, so later lookups treat it as an ordinary
// image; even one with kLookupNullIfMissing then gets it instead of null.
Image *InsertPlaceholder(ImageContainer &container, const char *name,
                         const PlaceholderColours &colours)
{
    Image *image = CreateDummyImage(name, colours.foreground, colours.background);
    InsertImage(container, name, image);
    return image;
}

Image *MakeGraphicFromLump(const char *name, int lump)
{
    return AddImageFromLump(name, kImageSourceGraphic, lump, image_graphics, nullptr);
}

// True when the name's lump is one of the patch lumps (between P_START and P_END) of the
// data file that holds it.
bool IsPatchLumpOfItsFile(const char *name, int *lump)
{
    *lump = CheckLumpNumberForName(name);
    const int file = CheckFileIndexForLumpName(name);
    if (*lump < 0 || file < 0)
        return false;
    // The file may have no patch list. `lump` is set even when the answer is false, so callers
    // have to go by the return value.
    const std::vector<int> *patches = GetPatchLumpsOfFile(file);
    return patches != nullptr &&
           std::find(patches->begin(), patches->end(), *lump) != patches->end();
}

// Tries the textures, then the flats, the graphics and the patch lumps. kLookupOnlyOwnContainer
// skips the patch lumps as well as the other containers. An image made from a patch lump counts as
// a graphic, not as a texture.
Image *LookupTexture(const char *name, int flags)
{
    if (Image *image = FindImagePreferDefinition(image_textures, name))
        return image;
    if (!(flags & kLookupOnlyOwnContainer))
    {
        if (Image *image = FindImagePreferDefinition(image_flats, name))
            return image;
        if (Image *image = FindImagePreferDefinition(image_graphics, name))
            return image;
        int lump = -1;
        if (IsPatchLumpOfItsFile(name, &lump))
        {
            if (Image *image = MakeGraphicFromLump(name, lump))
                return image;
        }
    }
    if (flags & kLookupNullIfMissing)
        return nullptr;
    PrintStrictWarning("Unknown texture found in level: '%s'\n", name);
    const bool is_sky = ComparePrefixNoCase(name, "SKY") == 0;
    return InsertPlaceholder(image_textures, name,
                             is_sky ? kSkyTexturePlaceholder : kTexturePlaceholder);
}

Image *LookupFlat(const char *name, int flags)
{
    if (Image *image = FindImagePreferDefinition(image_flats, name))
        return image;
    if (!(flags & kLookupNoLumps))
    {
        // Lumps come before textures here, so a lump that makes a flat hides a texture of the same
        // name. When AddFlatImage gives null, the search goes on with the textures.
        const int lump = CheckLumpNumberForName(name);
        if (lump >= 0)
        {
            if (Image *image = AddFlatImage(name, lump))
                return image;
        }
    }
    if (!(flags & kLookupOnlyOwnContainer))
    {
        if (Image *image = FindImagePreferDefinition(image_textures, name))
            return image;
    }
    if (flags & kLookupNullIfMissing)
        return nullptr;
    PrintStrictWarning("Unknown flat found in level: '%s'\n", name);
    return InsertPlaceholder(image_flats, name, kFlatPlaceholder);
}

// There is no fallback to other containers or lumps. A missing sprite gets the shared dummy, which
// is neither stored under the name nor reported, so the name is searched again each time.
Image *LookupSprite(const char *name, int flags)
{
    if (Image *image = FindImagePreferDefinition(image_sprites, name))
        return image;
    if (flags & kLookupNullIfMissing)
        return nullptr;
    return dummy_sprite_image;
}

Image *LookupGraphic(const char *name, int flags)
{
    if (Image *image = FindImagePreferDefinition(image_graphics, name))
        return image;
    if (!(flags & (kLookupOnlyOwnContainer | kLookupWhiteDummy)))
    {
        if (Image *image = FindImagePreferDefinition(image_sprites, name))
            return image;
    }
    if (!(flags & kLookupNoLumps))
    {
        const int lump = CheckImageLumpNumberForName(name);
        if (lump >= 0)
        {
            if (Image *image = MakeGraphicFromLump(name, lump))
                return image;
        }
    }
    if (flags & kLookupNullIfMissing)
        return nullptr;
    PrintStrictDebug("Unknown graphic: '%s'\n", name);
    // The first failed lookup fixes the colour: once a red placeholder is stored, a later call
    // with kLookupWhiteDummy finds that one and gets no white one.
    return InsertPlaceholder(
        image_graphics, name,
        (flags & kLookupWhiteDummy) ? kWhiteGraphicPlaceholder : kRedGraphicPlaceholder);
}

// The save letter of a definition image, by its namespace.
char DefinitionSaveLetter(const Image *image)
{
    // An image without a definition counts as a graphic and gets 'P'.
    const int belong =
        image->image_definition_ != nullptr ? image->image_definition_->belong_ : kImageKindGraphic;
    switch (belong)
    {
        case kImageKindTexture:
            return 'T';
        case kImageKindFlat:
            return 'F';
        case kImageKindSprite:
            return 'S';
        default:
            return 'P';
    }
}
}  // namespace

// Settles the names that need no search, then hands over to the lookup for the kind. Each of those
// returns its first match, so the order of its steps decides which image wins when a name exists
// in several places.
Image *ImageLookup(const char *name, int kind, int flags)
{
    if (name == nullptr || name[0] == 0 || name[0] == '-')
        return nullptr;
    switch (kind)
    {
        case kImageKindTexture:
            // These names give null even without kLookupNullIfMissing, so a caller asking for a
            // texture has to be ready for it.
            if (IsOneOf(name, kIgnoredTextureNames))
                return nullptr;
            return LookupTexture(name, flags);
        case kImageKindFlat:
            if (IsOneOf(name, kSkyFlatNames))
                return dummy_sky_image;
            return LookupFlat(name, flags);
        case kImageKindSprite:
            return LookupSprite(name, flags);
        default:
            return LookupGraphic(name, flags);
    }
}

// The letter picks the lookup that ImageParseSaveString will run, so the two functions have to
// agree on it. When name_size is below 1, neither letter nor name is written.
void ImageMakeSaveString(const Image *image, char *letter, char *name, int name_size)
{
    if (name_size < 1)
        return;
    // The sky image is known by its address, not its source type, so it is tested before the
    // switch. 'K' alone is enough to read it back.
    if (image == dummy_sky_image)
    {
        *letter = 'K';
        CopyTextBounded(name, "F_SKY1", name_size - 1);
        return;
    }
    // One byte is kept back for the NUL: a size of 9 leaves room for 8 characters. A name that is
    // cut short may not lead back to the same image.
    CopyTextBounded(name, image->name_.c_str(), name_size - 1);
    switch (image->source_type_)
    {
        case kImageSourceGraphic:
        case kImageSourceRawBlock:
            *letter = 'P';
            break;
        case kImageSourceSprite:
            *letter = 'S';
            break;
        case kImageSourceFlat:
            *letter = 'F';
            break;
        case kImageSourceComposedTexture:
        case kImageSourceStandaloneTexture:
            *letter = 'T';
            break;
        case kImageSourceDefinition:
            *letter = DefinitionSaveLetter(image);
            break;
        case kImageSourceDummy:
            *letter = 'd';
            break;
        default:
            ExitWithError("ImageMakeSaveString: bad type %d\n", image->source_type_);
    }
}

Image *ImageParseSaveString(char letter, const char *name)
{
    switch (letter)
    {
        case 'K':
            return dummy_sky_image;
        case 'S':
            return ImageLookup(name, kImageKindSprite, 0);
        case 'F':
            return ImageLookup(name, kImageKindFlat, 0);
        case 'P':
            return ImageLookup(name, kImageKindGraphic, 0);
        case 'd':
            if (name != nullptr && CompareTextNoCase(name, "DUMMY__2") == 0)
                return dummy_sky_image;
            // 'd' does not record the kind, so the name is looked up as a texture. If the data now
            // has such an image, that one comes back; otherwise a placeholder does.
            return ImageLookup(name, kImageKindTexture, 0);
        case 'T':
            return ImageLookup(name, kImageKindTexture, 0);
        default:
            // An unknown letter is not fatal: the name is still tried as a texture.
            PrintWarning("ImageParseSaveString: unknown type '%c'\n", letter);
            return ImageLookup(name, kImageKindTexture, 0);
    }
}

Image *GetDummySpriteImage()
{
    return dummy_sprite_image;
}

Image *GetDummySkinImage()
{
    return dummy_skin_image;
}

Image *GetDummyHomImage()
{
    // Tic 20 has bit 4 set and gives the second image; tic 35 has it clear and gives the first
    // again.
    return dummy_hom_images[(hud_draw_state.hud_tic_ & kHomTicBit) ? 1 : 0];
}

Image **GetUserSprites(int *count)
{
    std::vector<Image *> sprites;
    // from_definition_ also lets in images whose source type is something other than a definition.
    for (Image *image : image_sprites.AllImages())
        if (image->source_type_ == kImageSourceDefinition || image->from_definition_)
            sprites.push_back(image);
    *count = static_cast<int>(sprites.size());
    if (sprites.empty())
    {
        PrintDebug("GetUserSprites(count = %d)\n", 0);
        return nullptr;
    }
    std::sort(sprites.begin(), sprites.end(),
              [](const Image *a, const Image *b)
              { return std::strcmp(a->name_.c_str(), b->name_.c_str()) < 0; });
    // Only pointers are copied, so freeing the array leaves the images alone.
    Image **array = new Image *[sprites.size()];
    std::copy(sprites.begin(), sprites.end(), array);
    return array;
}

Image *GetFogWallImage(PackedColour colour)
{
    const std::string name = FormatText("FOGWALL_%d", static_cast<int>(colour));
    // The name is the key that keeps one image per colour: 0x0000FF becomes FOGWALL_255. Without
    // kLookupNullIfMissing a missing name would yield a placeholder, and the coloured image would
    // never be made.
    if (Image *image = ImageLookup(name.c_str(), kImageKindGraphic, kLookupNullIfMissing))
        return image;
    // The definition has to outlive this function, because the image takes ownership of it below.
    ImageDefinition *definition = new ImageDefinition;
    definition->name_ = name;
    definition->belong_ = kImageKindGraphic;
    definition->type_ = kImageDataColour;
    definition->colour_ = colour;
    Image *image = AddImageUser(definition);
    image->owned_definition_.reset(definition);  // not in the definitions' container
    return image;
}
