/*
 * Fills level_sectors from the sector blocks of TEXTMAP. LoadUDMFSectors hands the block walk a
 * SectorPass and three callbacks: BeginSector resets the held keys, ApplySectorKey stores them one
 * by one, and EndSector turns them into the next sector. Nothing reaches a sector before its block
 * ends, so the keys may come in any order. The array and total_level_sectors must be set up
 * beforehand, because blocks are matched to sectors purely by their order in the text.
 */
#include "morv/level/udmf_sector_reader.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "ddf/colourmap.h"
#include "ddf/flat.h"
#include "ddf/image.h"
#include "ddf/name_hash.h"
#include "ddf/reverb.h"
#include "ddf/sector_type.h"
#include "kri/colour.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/images/image_lookup.h"
#include "morv/level/doom_map_lumps.h"
#include "morv/level/level_setup.h"
#include "morv/level/type_lookups.h"
#include "morv/level/udmf_map_reader.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"

namespace
{
// Colours as held while a block is read: 0xRRGGBBFF; these stand for a key not given.
constexpr PackedColour kNoLightColour = 0xFFFFFFFFu;
// A block that spells out black fade (0x000000) or white light (0xFFFFFF) is held as these same
// values, so it counts as not giving the key.
constexpr PackedColour kNoFadeColour = 0x000000FFu;
// Both the upper limit of the fogdensity key and the divisor in SetFog; changing it rescales every
// fog density taken from a map.
constexpr int kFogDensityMaximum = 1020;

// One block's values, preset to what a missing key means. In the two-element arrays index 0 is the
// floor and index 1 the ceiling, which SetPlanes relies on in its loop.
struct SectorKeys
{
    int floor_height = 0, ceiling_height = 0;
    std::string floor_flat = "-", ceiling_flat = "-";
    int light = 160;
    int special = 0;
    int id = 0;
    float panning_x[2] = {0, 0};  // floor, ceiling
    float panning_y[2] = {0, 0};
    float scale_x[2] = {1.0f, 1.0f};
    float scale_y[2] = {1.0f, 1.0f};
    float alpha[2] = {1.0f, 1.0f};
    float rotation[2] = {0, 0};
    float gravity = 1.0f;
    PackedColour light_colour = kNoLightColour;
    PackedColour fade_colour = kNoFadeColour;
    int fog_density = 0;
    const ReverbDefinition *reverb = nullptr;
};

// State of one whole pass. Only keys is reset for each block; the index and the tag map must carry
// over from block to block.
struct SectorPass
{
    // Index of the sector the current block will fill, and so also the number of sectors finished.
    int cur_sector = 0;
    SectorKeys keys;
    // Tag to the index of the latest sector carrying it, so that EndSector can link a tag chain
    // without searching the earlier sectors.
    std::unordered_map<int, int> last_sector_of_tag;
};

// Moves a 0xRRGGBB value up one byte and sets the low byte to 0xFF: 0xFF8000 becomes 0xFF8000FF.
// Bits above the lowest 24 drop out in the shift.
PackedColour HeldColour(const TokenState &value)
{
    return (static_cast<uint32_t>(UdmfInteger(value)) << 8) | 0xFFu;
}

// Looks the preset up by the hash of its name. A name without a definition gives null, which lets
// EndSector fall back on the sector type's reverb. The result is borrowed from ddf_reverbs, so
// that entry must outlive the sectors pointing to it.
const ReverbDefinition *ReverbPresetNamed(const std::string &name)
{
    const uint32_t hash = DDFCreateStringHash(name);
    if (hash == DDFCreateStringHash(""))
        return nullptr;
    const auto found = ddf_reverbs.find(hash);
    return found != ddf_reverbs.end() ? found->second.get() : nullptr;
}

// Without this reset, a key missing from one block would keep the value of the block before.
void BeginSector(void *user)
{
    static_cast<SectorPass *>(user)->keys = SectorKeys();
}

// Keys arrive as name hashes. As they are case labels, two names with the same hash would fail to
// compile rather than be mixed up. A key given twice keeps its last value, and unknown keys are
// ignored.
void ApplySectorKey(void *user, uint32_t key, const TokenState &value)
{
    SectorKeys &keys = static_cast<SectorPass *>(user)->keys;
    switch (key)
    {
        case UdmfNameHash("heightfloor"): keys.floor_height = UdmfInteger(value); break;
        case UdmfNameHash("heightceiling"): keys.ceiling_height = UdmfInteger(value); break;
        case UdmfNameHash("texturefloor"): keys.floor_flat = UdmfTextureName(value); break;
        case UdmfNameHash("textureceiling"): keys.ceiling_flat = UdmfTextureName(value); break;
        case UdmfNameHash("lightlevel"): keys.light = UdmfInteger(value); break;
        case UdmfNameHash("special"): keys.special = UdmfInteger(value); break;
        case UdmfNameHash("id"): keys.id = UdmfInteger(value); break;
        case UdmfNameHash("xpanningfloor"): keys.panning_x[0] = UdmfNumber(value); break;
        case UdmfNameHash("ypanningfloor"): keys.panning_y[0] = UdmfNumber(value); break;
        case UdmfNameHash("xpanningceiling"): keys.panning_x[1] = UdmfNumber(value); break;
        case UdmfNameHash("ypanningceiling"): keys.panning_y[1] = UdmfNumber(value); break;
        case UdmfNameHash("xscalefloor"): keys.scale_x[0] = UdmfNumber(value); break;
        case UdmfNameHash("yscalefloor"): keys.scale_y[0] = UdmfNumber(value); break;
        case UdmfNameHash("xscaleceiling"): keys.scale_x[1] = UdmfNumber(value); break;
        case UdmfNameHash("yscaleceiling"): keys.scale_y[1] = UdmfNumber(value); break;
        case UdmfNameHash("alphafloor"): keys.alpha[0] = UdmfNumber(value); break;
        case UdmfNameHash("alphaceiling"): keys.alpha[1] = UdmfNumber(value); break;
        case UdmfNameHash("rotationfloor"): keys.rotation[0] = UdmfNumber(value); break;
        case UdmfNameHash("rotationceiling"): keys.rotation[1] = UdmfNumber(value); break;
        case UdmfNameHash("gravity"): keys.gravity = UdmfNumber(value); break;
        case UdmfNameHash("lightcolor"): keys.light_colour = HeldColour(value); break;
        case UdmfNameHash("fadecolor"): keys.fade_colour = HeldColour(value); break;
        case UdmfNameHash("fogdensity"):
        {
            // Clamped to 0..1020: -5 is held as 0 and 2000 as 1020.
            const int density = UdmfInteger(value);
            keys.fog_density = density < 0 ? 0
                               : density > kFogDensityMaximum ? kFogDensityMaximum
                                                              : density;
            break;
        }
        case UdmfNameHash("reverbpreset"): keys.reverb = ReverbPresetNamed(value.text); break;
        default: break;
    }
}

void SetPlanes(sector_t *sector, const SectorKeys &keys)
{
    surface_t &floor = sector->floor;
    floor.translucency = keys.alpha[0];
    floor.x_mat[0] = 1.0f;
    floor.x_mat[1] = 0.0f;
    floor.y_mat[0] = 0.0f;
    floor.y_mat[1] = 1.0f;
    // The copy replaces the whole ceiling, so the ceiling's own values can only be set after it.
    // This is also why EndSector calls SetSectorFlats after SetPlanes.
    sector->ceil = floor;
    sector->ceil.translucency = keys.alpha[1];

    surface_t *const planes[2] = {&sector->floor, &sector->ceil};
    for (int i = 0; i < 2; i++)
    {
        surface_t &plane = *planes[i];
        plane.rotation = UdmfPlaneRotation(keys.rotation[i]);
        plane.x_mat[0] = keys.scale_x[i];
        plane.y_mat[1] = keys.scale_y[i];
        // Panning is added to the offset already in the floor, which the ceiling received through
        // the copy above; it does not replace it. The y panning is subtracted, the x panning
        // added.
        plane.offset[0] += UdmfScaledOffset(keys.panning_x[i], keys.scale_x[i]);
        plane.offset[1] -= UdmfScaledOffset(keys.panning_y[i], keys.scale_y[i]);
        // Both offsets start equal, so the plane does not appear to have moved before the level
        // begins.
        plane.old_offset[0] = plane.offset[0];
        plane.old_offset[1] = plane.offset[1];
    }
}

// A map colour that happens to equal kPackedColourNone would later be taken for no colour, so it
// is swapped for 0x01FFFFFF, which is red 1 with full green and blue.
PackedColour WithoutNoColour(PackedColour colour)
{
    return colour == kPackedColourNone ? 0x01FFFFFFu : colour;
}

// A fade colour in the block decides the fog alone; otherwise the sector type's fog applies, if it
// has a colour. props->special must therefore be set before the call. A fogdensity without a fade
// colour has no effect.
void SetFog(region_properties_t *props, const SectorKeys &keys)
{
    if (keys.fade_colour != kNoFadeColour)
    {
        props->fog_color = WithoutNoColour(keys.fade_colour);
        // Densities 0 and 1 give the fixed 0.002. Larger ones scale up to 0.01: 510 gives 0.005
        // and 1020 gives 0.01.
        props->fog_density = keys.fog_density <= 1
                                 ? 0.002f
                                 : keys.fog_density / static_cast<float>(kFogDensityMaximum) * 0.01f;
        return;
    }
    props->fog_color = kPackedColourNone;
    props->fog_density = 0.0f;
    if (props->special != nullptr && props->special->fog_colour_ != kPackedColourNone)
    {
        props->fog_color = props->special->fog_colour_;
        // The sector type's density is taken in hundredths: 50 becomes 0.5.
        props->fog_density = 0.01f * props->special->fog_density_;
    }
}

// The colour map of a light colour: the first one of that colour, or a new one.
const Colourmap *LightColourmap(PackedColour colour)
{
    // The search covers every colour map in the container, not only those made here, so a defined
    // map of the same colour is used first.
    for (const Colourmap *colourmap : colourmaps)
        if (colourmap->gl_color_ == colour && colourmap->gl_color_ != kPackedColourNone)
            return colourmap;
    Colourmap *const made = new Colourmap;
    made->SetDefaults();
    // The colour is printed as a signed number, so 0xFF8000FF gives the name UDMF_-8388353.
    made->name_ = FormatText("UDMF_%d", static_cast<int32_t>(colour));
    made->gl_color_ = colour;
    colourmaps.Add(made);
    return made;
}

// Builds the sector from the held keys. The order matters in places: the sector type is looked up
// before the fog and reverb that fall back on it, and the tag links are cleared before the chain
// is joined.
void EndSector(void *user)
{
    SectorPass &pass = *static_cast<SectorPass *>(user);
    const SectorKeys &keys = pass.keys;
    const int index = pass.cur_sector;
    // The sector count is settled before this pass, so one block too many would write past the end
    // of level_sectors.
    KRI_ASSERT(index < total_level_sectors);
    sector_t *const sector = &level_sectors[index];

    sector->f_h = static_cast<float>(keys.floor_height);
    sector->c_h = static_cast<float>(keys.ceiling_height);
    sector->orig_height = sector->f_h + sector->c_h;
    SetPlanes(sector, keys);
    SetSectorFlats(sector, index, keys.floor_flat, keys.ceiling_flat);

    region_properties_t &props = sector->props;
    // A negative id becomes tag 0 and so joins the chain of untagged sectors.
    sector->tag = keys.id < 0 ? 0 : keys.id;
    props.lightlevel_i = keys.light;
    props.type = keys.special < 0 ? 0 : keys.special;
    // Stays null for special 0 and below, which is why the fog and reverb code test it before use.
    props.special = keys.special >= 1 ? P_LookupSectorType(keys.special) : nullptr;

    sector->extrafloor_maximum = 0;
    props.colourmap = nullptr;
    // The key is a factor on a base of 8: the default 1.0 is stored as 8.0 and 0.5 as 4.0.
    props.gravity = keys.gravity * 8.0f;
    props.friction = 0.90625f;
    props.movefactor = 1.0f;
    props.viscosity = 0.0f;
    props.drag = 0.99f;
    SetFog(&props, keys);

    sector->reverb_preset = keys.reverb;
    if (sector->reverb_preset == nullptr && props.special != nullptr)
        sector->reverb_preset = props.special->reverb_;
    if (keys.light_colour != kNoLightColour)
        props.colourmap = LightColourmap(WithoutNoColour(keys.light_colour));

    ResetVertexSlopeRange(sector);
    sector->sound_player = -1;
    sector->p = &props;
    sector->tag_next = sector->tag_previous = nullptr;
    sector->o_f_h = sector->i_f_h = sector->f_h;
    sector->o_c_h = sector->i_c_h = sector->c_h;

    // The nearest earlier sector of the same tag (tag 0 included) links to this one.
    const auto found = pass.last_sector_of_tag.find(sector->tag);
    if (found != pass.last_sector_of_tag.end())
    {
        // With tag 5 on sectors 3, 7 and 9, sector 7 links to 3 in both directions, then 9 to 7.
        // The earlier sector's links were cleared in its own EndSector, so this write is not lost.
        level_sectors[found->second].tag_next = sector;
        sector->tag_previous = &level_sectors[found->second];
    }
    pass.last_sector_of_tag[sector->tag] = index;
    pass.cur_sector++;
}
}  // namespace

BAMAngle UdmfPlaneRotation(float degrees)
{
    // Infinity and NaN must stop here, because fmod would yield NaN and converting that to an
    // integer is undefined.
    if (IsNearlyZero(degrees) || !std::isfinite(degrees))
        return 0;
    // One turn is added at most: -90 becomes 270, while -450 becomes -90 and is still negative.
    double turned = degrees < 0 ? degrees + 360.0 : static_cast<double>(degrees);
    // The low 32 bits of the truncated product; fmod keeps them for products beyond 64 bits.
    turned = std::fmod(std::trunc(turned * 11930465.0), 4294967296.0);
    // fmod keeps the sign of its first operand. Adding 2^32 gives the wrapped value: -450 degrees,
    // now -90, goes from -1073741850 to 3221225446.
    if (turned < 0)
        turned += 4294967296.0;
    return static_cast<BAMAngle>(static_cast<uint64_t>(turned));
}

void LoadUDMFSectors()
{
    PrintDebug("LoadUDMFSectors: parsing TEXTMAP\n");
    SectorPass state;
    WalkTextmapBlocks(UdmfNameHash("sector"), &state, BeginSector, ApplySectorKey, EndSector);
    // Too few blocks would leave the last sectors of the array unfilled.
    KRI_ASSERT(state.cur_sector == total_level_sectors);
    PrintDebug("LoadUDMFSectors: finished parsing TEXTMAP\n");
}
