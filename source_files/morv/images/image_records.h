// Image records and their containers: what is known about every picture of the game.
//
// Each picture (wall texture, flat, sprite, HUD and menu graphic, images.ddf entry, sky and
// fog-wall picture, placeholder) has one Image record: its name, size, drawing offsets and
// scales, opacity and where its pixels come from. The pixels themselves are composed on
// demand and uploaded as GL textures that the record caches per colourmap.
//
// Records are made at start-up from the loaded data or on the first lookup of a name, and
// live for the whole run: callers keep plain Image pointers. They sit in four containers,
// one per namespace (textures, graphics, flats, sprites). Within a container the newest
// record of a name hides the older ones, and a record made from an images.ddf definition
// hides every other record of its name for the usual lookup. Names are compared without
// regard to ASCII case; names whose hashes collide stay apart.
//
// InitializeImages runs once at start-up, before any image is made. Main thread only.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ImageDefinition;
class Image;
struct TextureCacheRecord;
struct TextureDefinition;

// Where a record's pixels come from (Image::source_type_).
enum ImageSource : int
{
    kImageSourceGraphic = 0,            // a Doom patch or image file (lump or package file)
    kImageSourceRawBlock = 1,           // a raw 320x200 or 320x158 block of palette indices
    kImageSourceSprite = 2,             // as a graphic, in the sprite container
    kImageSourceFlat = 3,               // a raw square block of palette indices
    kImageSourceComposedTexture = 4,    // patches of a TEXTURE1/TEXTURE2 texture
    kImageSourceDefinition = 5,         // an images.ddf entry
    kImageSourceStandaloneTexture = 6,  // a TX_ or HI_ lump, or a package texture
    kImageSourceDummy = 7,              // a 16x16 two-colour question mark
};

// How transparent a picture is (Image::opacity_).
enum ImageOpacity : int
{
    kOpacityUnknown = 0,  // measured when the pixels are first composed
    kOpacitySolid = 1,    // every pixel opaque
    kOpacityMasked = 2,   // every pixel opaque or fully transparent
    kOpacityComplex = 3,  // some pixels partly transparent
};

// Image::liquid_type_, from the flat definition of the image's name.
enum LiquidType : int
{
    kLiquidNone = 0,
    kLiquidThin = 1,
    kLiquidThick = 2,
};

// The four containers, as ImageContainerLookup and AddPackImageSmart number them.
enum PackImageType : int
{
    kPackImageTexture = 0,
    kPackImageGraphic = 1,
    kPackImageFlat = 2,
    kPackImageSprite = 3,
};

// The transparent pixel of every palette-index picture; as a dummy background colour it
// means a transparent background.
constexpr uint8_t kTransparentPixel = 247;

// Source type arguments of the finds besides the ImageSource values.
constexpr int kPreferDefinition = -1;  // the newest definition image, else the newest
constexpr int kNoPreference = -2;      // the newest image of the name

struct ImageAnimation
{
    Image *current = nullptr;  // the picture shown now: the record itself unless a ring copy
    Image *next = nullptr;     // the next picture of the ring; null when not animated
    int16_t count = 0;         // tics left until the next step
    int16_t speed = 0;         // tics per step; 0 when not animated
};

class Image
{
public:
    Image();
    ~Image();

    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Makes blurred_copy_ once (the "_BLURRED" twin drawn behind title pictures).
    void GetBlurredImage();

    std::string name_ = "_UNINIT_";
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    // Box of the pixels with content, measured whenever a texture is built; 0 until then.
    int16_t bounds_bottom_ = 0;
    int16_t bounds_top_ = 0;
    int16_t bounds_left_ = 0;
    int16_t bounds_right_ = 0;
    float offset_x_ = 0;
    float offset_y_ = 0;
    float scale_x_ = 0;
    float scale_y_ = 0;
    int opacity_ = kOpacityUnknown;
    int liquid_type_ = kLiquidNone;
    int swirl_tic_ = 0;    // drawing tic of the last swirled texture of a liquid
    uint8_t is_font_ = 0;  // pixels of the first pixel's colour are background
    uint8_t is_empty_ = 0;
    uint8_t grayscale_ = 0;
    int hue_rotation_ = 0;
    int saturation_ = -1;  // -1 keeps each pixel's saturation
    int brightness_ = 0;
    Image *blurred_copy_ = nullptr;  // null until GetBlurredImage; freed with the record
    float blur_factor_ = 0;

    int source_type_ = kImageSourceDummy;
    // Source data; a record uses only the fields of its source type.
    int source_lump_ = -1;             // -1 for none
    std::string source_package_path_;  // a file inside a loaded package; empty for a lump
    uint8_t is_patch_ = 0;             // the source is a Doom patch picture
    uint8_t from_definition_ = 0;      // made for a Doom-patch image definition
    int special_flags_ = 0;            // the definition's SPECIAL flags
    const TextureDefinition *texture_definition_ = nullptr;  // not owned
    uint32_t dummy_foreground_ = 0;                          // 0xRRGGBB
    uint32_t dummy_background_ = 0;                          // 0xRRGGBB, or kTransparentPixel
    const ImageDefinition *image_definition_ = nullptr;      // not owned (see below)
    // A definition made for this record alone (fog walls), kept alive with it.
    std::unique_ptr<ImageDefinition> owned_definition_;

    int palette_lump_ = -1;  // PLAYPAL lump for palette indices, -1 the global palette
    std::vector<TextureCacheRecord *> texture_cache_;
    ImageAnimation animation_;
};

// One namespace of records. Names are folded to upper case for the hash and compared
// without regard to ASCII case within a hash's list.
class ImageContainer
{
public:
    // Appends to the records of that name.
    void Insert(std::string_view name, Image *image);
    // The newest record of the name whose source type is `source_type` (0 or more), else the
    // newest record of the name; kPreferDefinition first looks for a definition record.
    // Null when the name has no record.
    Image *Find(std::string_view name, int source_type) const;
    // Every record, each once, in no particular order.
    std::vector<Image *> AllImages() const;
    // Forgets every entry (the records are not freed).
    void Clear() { lists_.clear(); }

private:
    struct Entry
    {
        std::string name;
        Image *image;
    };
    Image *FindExact(std::string_view name, int source_type) const;

    std::unordered_map<uint32_t, std::vector<Entry>> lists_;
};

// 32-bit FNV-1 over the name with a-z folded to upper case.
uint32_t ImageNameHash(std::string_view name);

extern ImageContainer image_textures;
extern ImageContainer image_graphics;
extern ImageContainer image_flats;
extern ImageContainer image_sprites;

// Names of the images added from TX_ lumps (and HI_ lumps that replace nothing), in order.
extern std::vector<std::string> standalone_texture_names;
// Every texture built for an image, ever.
extern std::vector<TextureCacheRecord *> texture_cache_records;

// The well-known placeholders made by InitializeImages (in no container).
extern Image *dummy_sprite_image;   // "DUMMY_SPRITE", drawn three times its size
extern Image *dummy_skin_image;     // "DUMMY_SKIN"
extern Image *dummy_sky_image;      // "DUMMY_SKY"
extern Image *dummy_hom_images[2];  // "DUMMY_HOM1", "DUMMY_HOM2"
// The image a flat lookup of "F_SKY1" gives: its presence as a ceiling marks a sky.
extern Image *sky_flat_image;

// BindImageSeams, then the command-line options over the configuration file, then the
// well-known images.
void InitializeImages();
// Binds the calls of the lower layers into the image code: the configuration's texture flush
// of a reset and the model table's skin lookups.
void BindImageSeams();

// Finds with the container's search rule (see ImageContainer::Find).
Image *FindImageInContainer(const ImageContainer &container, std::string_view name,
                            int source_type);
Image *FindImagePreferDefinition(const ImageContainer &container, std::string_view name);
void InsertImage(ImageContainer &container, std::string_view name, Image *image);

// The container of a PackImageType; another type is fatal with `caller`'s message.
ImageContainer &ContainerForPackType(int type, const char *fatal_message);
Image *ImageContainerLookup(int type, std::string_view name, int source_type);

// A record of that size and opacity, offsets 0, scales 1, named "_UNINIT_".
Image *NewImageRecord(int width, int height, int opacity);
// A new record with the name, size, look and source of `from` (no colour adjustments, no
// textures, in no container); its animation shows itself.
Image *NewImageRecordCopy(const Image &from);

// A 16x16 two-colour placeholder; masked when the background is kTransparentPixel.
Image *CreateDummyImage(std::string_view name, uint32_t foreground, uint32_t background);

// Frees a record that is in no container, with its texture cache records (whose textures
// FlushImageTextures deleted first).
void FreeImageRecord(Image *image);
// Takes a record that lives in no container (a second animation ring's copy) into the
// subsystem's keeping: FreeAllImageRecords frees it with the rest.
void KeepImageRecordOutsideContainers(Image *image);

// Frees every record of the four containers, the well-known images, the records kept outside
// the containers and the standalone names, leaving the subsystem as before InitializeImages.
void FreeAllImageRecords();
