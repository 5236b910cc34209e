// Sector types: what a sector special number does to its sector for the whole level
// (secret, physics, moving planes, light, damage, exit, colourmap, sounds, pushing, bobbing
// planes, fog and a reverb preset).
//
// sectors.ddf texts (kind Sectors, lump DDFSECT) fill sector_types; generalized Boom
// specials are made on demand into generated_sector_types (ddf/boom_types.h). Both are
// found by number; number 0 is default_sector_type, which DDFSectorInit makes. An entry
// named again is reset in place (or extended with [++N]), so pointers stay valid. Sector
// types read after colourmaps and reverbs, so both are resolved while the text is read.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/numbered_list.h"
#include "ddf/plane_mover.h"
#include "ddf/sub_records.h"
#include "kri/bam_angle.h"
#include "kri/colour.h"

class Colourmap;
class ReverbDefinition;
struct SoundEffect;

// SPECIAL bits.
enum SectorSpecial : int32_t
{
    kSectorSpecialWholeRegion = 0x001,  // the effect covers every extrafloor of the sector
    kSectorSpecialProportional = 0x002,
    kSectorSpecialPushAll = 0x008,
    kSectorSpecialPushConstant = 0x010,
    kSectorSpecialAirless = 0x020,
    kSectorSpecialSwim = 0x040,
    kSectorSpecialSubmergedSFX = 0x080,
    kSectorSpecialVacuumSFX = 0x100,
};

class SectorType
{
public:
    SectorType();

    // Every member back to its default except number_.
    void SetDefaults();
    // Every member of the source except number_ (movers, light and damage included).
    void CopyDetail(const SectorType &source);

    int32_t number_ = 0;
    bool secret_ = false;
    bool hub_ = false;
    float gravity_ = 8.0f;
    float friction_ = 0.90625f;
    float viscosity_ = 0.0f;
    float drag_ = 0.99f;
    PlaneMoverDefinition floor_;
    PlaneMoverDefinition ceiling_;
    lightdef_c light_;
    DamageDefinition damage_;
    int32_t special_flags_ = 0;     // SectorSpecial bits
    int32_t exit_ = kExitTypeNone;  // ExitType
    const Colourmap *use_colourmap_ = nullptr;
    const SoundEffect *ambient_sfx_ = nullptr;
    const SoundEffect *splash_sfx_ = nullptr;
    uint32_t appear_ = 0xFFFF;  // DDFAppearance bits
    float push_speed_ = 0;
    float push_z_speed_ = 0;
    BAMAngle push_angle_ = 0;
    float floor_bob_ = 0;
    float ceiling_bob_ = 0;
    const Colourmap *fog_colourmap_ = nullptr;     // FOG_COLOR
    PackedColour fog_colour_ = kPackedColourNone;  // from fog_colourmap_ when an entry ends
    float fog_density_ = 0;                        // 0..1
    const ReverbDefinition *reverb_ = nullptr;     // REVERB_PRESET
};

class SectorTypeContainer : public DDFNumberedList<SectorType>
{
public:
    // 0 gives default_sector_type; otherwise the newest sector type of that number, or
    // null (always null for a negative number).
    SectorType *FindByNumber(int32_t number);
};

extern SectorTypeContainer sector_types;
extern SectorType *default_sector_type;

// The sectors.ddf reader and its start-up and finishing passes.
void DDFReadSectors(const std::string &text);
void DDFSectorInit();     // empties sector_types and makes a new default_sector_type
void DDFSectorCleanUp();  // nothing to finish

// Value parsers: SPECIAL (int32_t SectorSpecial bits) and REVERB_PRESET (const
// ReverbDefinition *; a name no preset has is fatal).
void DDFSectorGetSpecials(const char *contents, void *storage);
void AssignReverb(const char *contents, void *storage);
