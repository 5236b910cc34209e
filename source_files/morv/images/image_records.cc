// Image records, the four containers and the start-up of the image subsystem.

#include "morv/images/image_records.h"

#include <algorithm>
#include <set>

#include "ddf/image.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/argument_list.h"
#include "morv/core/configuration.h"
#include "morv/core/settings.h"
#include "morv/data/model_table.h"
#include "morv/data/pack_file.h"
#include "morv/images/image_lookup.h"
#include "morv/images/texture_cache.h"

// Keeps the subsystem's shared state and the life cycle of its records. InitializeImages hooks the
// image code into the lower layers, applies the command line and makes the placeholders;
// afterwards pictures are inserted into one of the four containers and found again by hash, then
// by name, newest first. The containers hold plain pointers and own nothing, so a record stays
// alive until FreeImageRecord or FreeAllImageRecords deletes it. Textures must be flushed before
// either of those runs, because both delete the cache records that describe them.
ImageContainer image_textures;
ImageContainer image_graphics;
ImageContainer image_flats;
ImageContainer image_sprites;

std::vector<std::string> standalone_texture_names;
std::vector<TextureCacheRecord *> texture_cache_records;

Image *dummy_sprite_image = nullptr;
Image *dummy_skin_image = nullptr;
Image *dummy_sky_image = nullptr;
Image *dummy_hom_images[2] = {nullptr, nullptr};
Image *sky_flat_image = nullptr;

namespace
{
// Records in no container, freed with the others (KeepImageRecordOutsideContainers).
std::vector<Image *> records_outside_containers;

constexpr int kDummySize = 16;
constexpr float kDummySpriteScale = 3.0f;

// The slot is the address of the global pointer, so one table drives both the creation in
// InitializeImages and the reset to null in FreeAllImageRecords. A placeholder added to the table
// is covered by both.
struct WellKnownImage
{
    Image **slot;
    const char *name;
    uint32_t foreground;
    uint32_t background;
};

const WellKnownImage kWellKnownImages[] = {
    {&dummy_sprite_image, "DUMMY_SPRITE", 0xFFFF00, kTransparentPixel},
    {&dummy_skin_image, "DUMMY_SKIN", 0xFF77FF, 0x993399},
    {&dummy_sky_image, "DUMMY_SKY", 0x0000AA, 0x55AADD},
    {&dummy_hom_images[0], "DUMMY_HOM1", 0xFF3333, 0x000000},
    {&dummy_hom_images[1], "DUMMY_HOM2", 0x000000, 0xFF3333},
};

// Indexed directly by PackImageType in ContainerForPackType, so the order here must follow the
// enum: 0 textures, 1 graphics, 2 flats, 3 sprites.
ImageContainer *const kContainers[] = {&image_textures, &image_graphics, &image_flats,
                                       &image_sprites};

bool IsArgumentGiven(const char *name)
{
    return FindArgument(name) > 0;
}

// When both switches of a pair are given, "nosmoothing" beats "smoothing" and "hqscale" or "hqall"
// beats "nohqscale". With neither given, the setting keeps the value it had.
void ApplyImageOptions()
{
    if (IsArgumentGiven("nosmoothing"))
        smoothing = 0;
    else if (IsArgumentGiven("smoothing"))
        smoothing = 1;

    if (IsArgumentGiven("hqscale") || IsArgumentGiven("hqall"))
        hq2x_scaling = 3;
    else if (IsArgumentGiven("nohqscale"))
        hq2x_scaling = 0;
}

void FlushTexturesAfterReset()
{
    FlushImageTextures(false);
}

Image *FindSpriteSkin(const char *name)
{
    return ImageLookup(name, kImageKindSprite, kLookupNullIfMissing);
}
}  // namespace

void BindImageSeams()
{
    configuration_seams.flush_image_textures_after_reset = FlushTexturesAfterReset;
    model_table_seams.find_skin_image = FindSpriteSkin;
    model_table_seams.preload_skin_texture = PreloadImageTexture;
}

Image::Image()
{
    // The animation holds the record's own address, which a member-wise copy would leave pointing
    // at the source record; this is why copying is deleted.
    animation_.current = this;
}

// Defined here rather than in the header because owned_definition_ needs the complete
// ImageDefinition type to delete it, and the header only declares that class.
Image::~Image() = default;

uint32_t ImageNameHash(std::string_view name)
{
    // Package stems are keyed by the same upper-cased FNV-1.
    return PackStemHash(std::string(name));
}

// Adds to the end and replaces nothing, so list order is age order, which FindExact relies on. The
// name is copied; the image is not owned.
void ImageContainer::Insert(std::string_view name, Image *image)
{
    lists_[ImageNameHash(name)].push_back({std::string(name), image});
}

// Walks from newest to oldest. With records of one name inserted as graphic (0), definition (5),
// standalone (6), asking for 0 gives the graphic, a negative type gives the standalone one at
// once, and asking for 4 finds no match and falls back to the standalone one.
Image *ImageContainer::FindExact(std::string_view name, int source_type) const
{
    const auto found = lists_.find(ImageNameHash(name));
    if (found == lists_.end())
        return nullptr;
    // Names that share a hash share the list: only entries of this very name count.
    Image *newest = nullptr;
    for (auto entry = found->second.rbegin(); entry != found->second.rend(); ++entry)
    {
        if (CompareTextNoCase(entry->name, name) != 0)
            continue;
        if (source_type < 0 || entry->image->source_type_ == source_type)
            return entry->image;
        if (newest == nullptr)
            newest = entry->image;
    }
    return newest;
}

Image *ImageContainer::Find(std::string_view name, int source_type) const
{
    if (source_type == kPreferDefinition)
    {
        Image *definition = FindExact(name, kImageSourceDefinition);
        // FindExact falls back to another source type when there is no definition, so the result
        // has to be checked before it counts as one.
        if (definition != nullptr && definition->source_type_ == kImageSourceDefinition)
            return definition;
    }
    return FindExact(name, source_type);
}

// Gives one pointer per entry, so a record inserted under two names comes back twice;
// FreeAllImageRecords filters these through its set.
std::vector<Image *> ImageContainer::AllImages() const
{
    std::vector<Image *> images;
    for (const auto &list : lists_)
        for (const Entry &entry : list.second)
            images.push_back(entry.image);
    return images;
}

Image *FindImageInContainer(const ImageContainer &container, std::string_view name, int source_type)
{
    return container.Find(name, source_type);
}

Image *FindImagePreferDefinition(const ImageContainer &container, std::string_view name)
{
    return container.Find(name, kPreferDefinition);
}

void InsertImage(ImageContainer &container, std::string_view name, Image *image)
{
    container.Insert(name, image);
}

ImageContainer &ContainerForPackType(int type, const char *fatal_message)
{
    if (type < kPackImageTexture || type > kPackImageSprite)
        ExitWithError("%s", fatal_message);
    return *kContainers[type];
}

Image *ImageContainerLookup(int type, std::string_view name, int source_type)
{
    const ImageContainer &container =
        ContainerForPackType(type, "ImageContainerLookup: Unknown Image Type");
    return FindImageInContainer(container, name, source_type);
}

// The new record is in no container: the caller has to insert it, hand it to
// KeepImageRecordOutsideContainers or free it. Sizes must fit 16 bits, since 65536 would be stored
// as 0.
Image *NewImageRecord(int width, int height, int opacity)
{
    Image *image = new Image;
    image->width_ = static_cast<uint16_t>(width);
    image->height_ = static_cast<uint16_t>(height);
    image->offset_x_ = 0;
    image->offset_y_ = 0;
    image->scale_x_ = 1.0f;
    image->scale_y_ = 1.0f;
    image->opacity_ = opacity;
    image->liquid_type_ = kLiquidNone;
    image->animation_.current = image;
    return image;
}

Image *CreateDummyImage(std::string_view name, uint32_t foreground, uint32_t background)
{
    // The marker is compared as a whole colour: 247 is 0x0000F7, so that one shade of blue cannot
    // serve as an opaque background.
    const int opacity = background == kTransparentPixel ? kOpacityMasked : kOpacitySolid;
    Image *image = NewImageRecord(kDummySize, kDummySize, opacity);
    image->name_ = std::string(name);
    image->source_type_ = kImageSourceDummy;
    image->dummy_foreground_ = foreground;
    image->dummy_background_ = background;
    return image;
}

void InitializeImages()
{
    BindImageSeams();
    ApplyImageOptions();
    for (const WellKnownImage &known : kWellKnownImages)
        *known.slot = CreateDummyImage(known.name, known.foreground, known.background);
    dummy_sprite_image->scale_x_ = kDummySpriteScale;
    dummy_sprite_image->scale_y_ = kDummySpriteScale;
    // An alias, not a second record: it shares the dummy sky's record and must not be freed by
    // itself.
    sky_flat_image = dummy_sky_image;
}

void FreeImageRecord(Image *image)
{
    for (TextureCacheRecord *record : image->texture_cache_)
    {
        // The record must leave the global list before it is deleted, or FreeAllImageRecords would
        // delete it a second time.
        texture_cache_records.erase(
            std::remove(texture_cache_records.begin(), texture_cache_records.end(), record),
            texture_cache_records.end());
        delete record;
    }
    delete image->blurred_copy_;
    delete image;
}

void KeepImageRecordOutsideContainers(Image *image)
{
    records_outside_containers.push_back(image);
}

void FreeAllImageRecords()
{
    // A record can sit in more than one list (under two names), so each is freed once.
    std::set<Image *> records;
    for (ImageContainer *container : kContainers)
    {
        for (Image *image : container->AllImages())
            records.insert(image);
        // Clearing is possible here because the set already holds the pointers.
        container->Clear();
    }
    for (const WellKnownImage &known : kWellKnownImages)
    {
        records.insert(*known.slot);
        *known.slot = nullptr;
    }
    records.insert(records_outside_containers.begin(), records_outside_containers.end());
    records_outside_containers.clear();
    sky_flat_image = nullptr;
    // The slots are null if InitializeImages has not run, and the loop below dereferences each
    // pointer.
    records.erase(nullptr);
    for (Image *image : records)
    {
        // Blurred copies are reached only through their owner here. One that was also inserted in
        // a container would be deleted twice.
        delete image->blurred_copy_;
        delete image;
    }
    standalone_texture_names.clear();
    // The cache records point at the freed images; their textures are the caller's to
    // delete first (FlushImageTextures).
    for (TextureCacheRecord *record : texture_cache_records)
        delete record;
    texture_cache_records.clear();
}
