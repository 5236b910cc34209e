// The mean hue of a picture as a dynamic light's colour.

#include "morv/images/light_colours.h"

#include <memory>

#include "ddf/attack.h"
#include "ddf/image.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"

namespace
{
// The whole picture's mean hue.
PackedColour AverageHueOfImage(Image *image)
{
    // Picture sizes are 16-bit, at most 65535, so limits of -1 and 1000000 lie outside any picture
    // and cut nothing off.
    return ReadImageInColour(image)->AverageHue(-1, 1000000, -1, 1000000);
}

bool HasDynamicLight(const MapObjectDefinition *definition)
{
    // The null test matters for ComputeAllDynamicLightColours, which passes an attack's projectile
    // without checking that it has one.
    return definition != nullptr && definition->dlight_.type_ != kDynamicLightTypeNone;
}
}  // namespace

// A named picture takes precedence over a sprite number. If its lookup gives null, the colour and
// the name stay as they were and the sprite number is not tried.
void ComputeDynamicLightColour(MapObjectDefinition *definition)
{
    DynamicLightDefinition &light = definition->dlight_;
    if (!light.autocolour_.empty())
    {
        Image *image = ImageLookup(light.autocolour_.c_str(), kImageKindGraphic, 0);
        if (image == nullptr)
            return;
        light.colour_ = AverageHueOfImage(image);
        light.autocolour_.clear();
        return;
    }
    // Sprite numbers count from 1 here. The -1 stored after success fails this test, so a repeated
    // call leaves the colour alone.
    if (light.autocolour_reference_ < 1 || light.autocolour_reference_ >= sprite_count)
        return;
    const SpriteFrameRecord *frame = LookupSpriteFrame(light.autocolour_reference_, 0);
    if (frame == nullptr)
        return;
    // Takes the first picture present in the sprite's frame 0, as some of the frame's slots can be
    // null.
    for (Image *image : frame->images_)
    {
        if (image == nullptr)
            continue;
        light.colour_ = AverageHueOfImage(image);
        light.autocolour_reference_ = -1;
        return;
    }
}

void ComputeAllDynamicLightColours()
{
    for (int index = 0; index < mapobject_definitions.Size(); index++)
        if (HasDynamicLight(mapobject_definitions.At(index)))
            ComputeDynamicLightColour(mapobject_definitions.At(index));
    for (int index = 0; index < ddf_attacks.Count(); index++)
    {
        // Several attacks may share a projectile; once its colour is computed, the cleared markers
        // turn later visits into no-ops.
        MapObjectDefinition *projectile = ddf_attacks.At(index)->atk_mobj_;
        if (HasDynamicLight(projectile))
            ComputeDynamicLightColour(projectile);
    }
}
