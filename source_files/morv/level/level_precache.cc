// Preloading the textures of a new level.

#include "morv/level/level_precache.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ddf/states.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console_variable.h"
#include "morv/data/model_table.h"
#include "morv/data/renderer_seams.h"
#include "morv/images/image_records.h"
#include "morv/images/sky_image.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Surfaces without an image are left out here, so the loop that preloads the collected list never
// meets a null pointer.
void AddSurfaceImage(std::vector<Image *> &images, const surface_t &surface)
{
    if (surface.image != nullptr)
        images.push_back(surface.image);
}

// One weapon frame is enough to make the whole sprite wanted; a sprite with no frames gives false.
bool SpriteHasWeaponFrame(const SpriteRecord &sprite)
{
    for (const SpriteFrameRecord &frame : sprite.frames_)
        if (frame.is_weapon_)
            return true;
    return false;
}

// The comparison ignores case and looks at four characters only, so a model also matches itself
// and needs no separate marking. The callers must have checked that model_num is below
// total_models, since it indexes the name table directly.
void MarkModelFamily(std::vector<bool> &used, int model_num)
{
    const std::string &name = ddf_model_names.names[static_cast<size_t>(model_num)];
    for (int m = 1; m < total_models; m++)
        if (CompareTextNoCaseN(name, ddf_model_names.names[static_cast<size_t>(m)], 4) == 0)
            used[static_cast<size_t>(m)] = true;
}
}  // namespace

void PrecacheSprites()
{
    KRI_ASSERT(sprite_count > 1);
    std::vector<bool> wanted(sprite_count, false);
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // The list also holds removed objects waiting for their free; they show nothing.
        if (mo->IsRemoved())
            continue;
        const int number = mo->state_->sprite;
        // Number 0 is passed over here and in the loops below, which start at 1; the upper bound
        // keeps the index inside wanted.
        if (number > 0 && number < sprite_count)
            wanted[number] = true;
    }
    // A weapon sprite need not be the current sprite of any map object, so it is found by its
    // frames instead. Testing wanted first spares the frame scan for sprites already marked.
    for (int number = 1; number < sprite_count; number++)
        if (!wanted[number] && SpriteHasWeaponFrame(*sprites[number]))
            wanted[number] = true;

    // Only direct repeats are skipped, also from one sprite to the next: images A, A, B, A lead to
    // preloads of A, B and A.
    const Image *previous = nullptr;
    for (int number = 1; number < sprite_count; number++)
    {
        const SpriteRecord *def = sprites[number];
        if (!wanted[number] || def->total_frames_ == 0)
            continue;
        for (const SpriteFrameRecord &frame : def->frames_)
        {
            if (!frame.finished_)
                continue;
            for (Image *image : frame.images_)
            {
                if (image == nullptr || image == previous)
                    continue;
                PreloadImageTexture(image);
                previous = image;
            }
        }
    }
}

void PrecacheLevelImages()
{
    PrecacheSprites();

    std::vector<Image *> images;
    // This is the most the list can hold: 100 sides and 20 sectors give 300 + 40 + 1 = 341 slots,
    // so no push_back has to reallocate.
    images.reserve(3 * total_level_sides + 2 * total_level_sectors + 1);
    // The level's sky leads the list; its texture is loaded like any other (the image
    // records are shared, the sky only holds it read-only).
    if (sky_image != nullptr)
        images.push_back(const_cast<Image *>(sky_image));
    for (int i = 0; i < total_level_sides; i++)
    {
        AddSurfaceImage(images, level_sides[i].top);
        AddSurfaceImage(images, level_sides[i].middle);
        AddSurfaceImage(images, level_sides[i].bottom);
    }
    for (int i = 0; i < total_level_sectors; i++)
    {
        AddSurfaceImage(images, level_sectors[i].floor);
        AddSurfaceImage(images, level_sectors[i].ceil);
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first. It orders by
    // address, so the preload order carries no meaning.
    std::sort(images.begin(), images.end());
    images.erase(std::unique(images.begin(), images.end()), images.end());
    for (Image *image : images)
        if (image != sky_flat_image)
            PreloadImageTexture(image);

    MakeSkyCircleTable();
    if (precache_all_models.value_ == 0)
        PrecacheLevelModels();
}

void PrecacheLevelModels()
{
    std::vector<bool> used(static_cast<size_t>(total_models), false);
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved())
            continue;
        KRI_ASSERT(mo->state_);
        // In a state with the model flag, the sprite field holds a model number, hence the check
        // against total_models.
        if ((mo->state_->flags & kStateFlagModel) && mo->state_->sprite >= 1 &&
            mo->state_->sprite < total_models)
            MarkModelFamily(used, mo->state_->sprite);
    }
    // Weapon states are taken from the state table itself, whether or not a map object is in one;
    // state 0 is passed over.
    for (int i = 1; i < static_cast<int>(ddf_states.size()); i++)
    {
        const State &st = ddf_states[static_cast<size_t>(i)];
        if ((st.flags & kStateFlagWeapon) && (st.flags & kStateFlagModel) && st.sprite >= 1 &&
            st.sprite < total_models)
            MarkModelFamily(used, st.sprite);
    }
    // Loading waits until both passes have marked their models, so a family marked many times is
    // still handled once.
    for (int m = 1; m < total_models; m++)
    {
        if (!used[static_cast<size_t>(m)])
            continue;
        PrintDebug("Precaching model: %s\n", ddf_model_names.names[static_cast<size_t>(m)].c_str());
        PreloadModelSkins(FindOrLoadModel(m));
    }
}
