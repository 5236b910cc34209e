// Sector types: the record, the container and the sectors.ddf reader.

#include "ddf/sector_type.h"

#include <memory>

#include "ddf/colourmap.h"
#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/name_hash.h"
#include "ddf/reader.h"
#include "ddf/reverb.h"
#include "ddf/sound.h"
#include "ddf/value_parsers.h"

// Fills sector_types from text and supplies the default sector type for number 0. For each entry
// DDFReadText calls the start callback, which sets current_sector, then the field callback, which
// writes into it mostly through kSectorCommands, then the finish callback, which derives the fog
// colour. DDFSectorInit has to run before FindByNumber can answer 0. Reverb presets and sounds
// must be read first, because their names are turned into pointers while the field is parsed.
SectorTypeContainer sector_types;
SectorType *default_sector_type = nullptr;

namespace
{
std::unique_ptr<SectorType> default_sector_type_holder;  // frees the default at exit
constexpr int32_t kCrushDamage = 10;

const DDFSpecialFlag kSectorSpecials[] = {
    {"WHOLE_REGION", kSectorSpecialWholeRegion, false},
    {"PROPORTIONAL", kSectorSpecialProportional, false},
    {"PUSH_ALL", kSectorSpecialPushAll, false},
    {"PUSH_CONSTANT", kSectorSpecialPushConstant, false},
    {"AIRLESS", kSectorSpecialAirless, false},
    {"SWIM", kSectorSpecialSwim, false},
    {"SUBMERGED_SFX", kSectorSpecialSubmergedSFX, false},
    {"VACUUM_SFX", kSectorSpecialVacuumSFX, false},
    {nullptr, 0, false},
};

#define SECTOR_MEMBER(member) DDF_MEMBER(SectorType, member)
#define SECTOR_SUB_MEMBER(sub, member) DDF_NESTED_MEMBER(SectorType, sub, member)

// Each plain row pairs a parser with the member it writes. The parsers take the storage as void *,
// so the compiler can't check the pair: SPECIAL, for example, needs an int32_t member because
// DDFSectorGetSpecials casts to that. Rows that begin with '*' have no parser and name a nested
// command table for a whole sub-record instead.
const DDFCommand kSectorCommands[] = {
    {"*FLOOR", nullptr, SECTOR_MEMBER(floor_), ddf_plane_mover_commands},
    {"*CEILING", nullptr, SECTOR_MEMBER(ceiling_), ddf_plane_mover_commands},
    {"*DAMAGE", nullptr, SECTOR_MEMBER(damage_), ddf_damage_commands},
    {"SECRET", DDFMainGetBoolean, SECTOR_MEMBER(secret_), nullptr},
    {"HUB", DDFMainGetBoolean, SECTOR_MEMBER(hub_), nullptr},
    {"SPECIAL", DDFSectorGetSpecials, SECTOR_MEMBER(special_flags_), nullptr},
    {"LIGHT_TYPE", DDFSectorGetLightKind, SECTOR_SUB_MEMBER(light_, type_), nullptr},
    {"LIGHT_LEVEL", DDFMainGetInteger, SECTOR_SUB_MEMBER(light_, level_), nullptr},
    {"LIGHT_DARKTIME", DDFMainGetTime, SECTOR_SUB_MEMBER(light_, dark_time_), nullptr},
    {"LIGHT_BRIGHTTIME", DDFMainGetTime, SECTOR_SUB_MEMBER(light_, bright_time_), nullptr},
    {"LIGHT_CHANCE", DDFMainGetPercent, SECTOR_SUB_MEMBER(light_, chance_), nullptr},
    {"LIGHT_SYNC", DDFMainGetTime, SECTOR_SUB_MEMBER(light_, sync_), nullptr},
    {"LIGHT_STEP", DDFMainGetInteger, SECTOR_SUB_MEMBER(light_, step_), nullptr},
    {"EXIT", DDFSectorGetExitKind, SECTOR_MEMBER(exit_), nullptr},
    {"USE_COLOURMAP", DDFMainGetColourmap, SECTOR_MEMBER(use_colourmap_), nullptr},
    {"GRAVITY", DDFMainGetFloat, SECTOR_MEMBER(gravity_), nullptr},
    {"FRICTION", DDFMainGetFloat, SECTOR_MEMBER(friction_), nullptr},
    {"VISCOSITY", DDFMainGetFloat, SECTOR_MEMBER(viscosity_), nullptr},
    {"DRAG", DDFMainGetFloat, SECTOR_MEMBER(drag_), nullptr},
    {"AMBIENT_SOUND", DDFMainLookupSound, SECTOR_MEMBER(ambient_sfx_), nullptr},
    {"SPLASH_SOUND", DDFMainLookupSound, SECTOR_MEMBER(splash_sfx_), nullptr},
    {"WHEN_APPEAR", DDFReadWhenAppear, SECTOR_MEMBER(appear_), nullptr},
    {"PUSH_ANGLE", DDFMainGetAngle, SECTOR_MEMBER(push_angle_), nullptr},
    {"PUSH_SPEED", DDFMainGetFloat, SECTOR_MEMBER(push_speed_), nullptr},
    {"PUSH_ZSPEED", DDFMainGetFloat, SECTOR_MEMBER(push_z_speed_), nullptr},
    {"DAMAGE", DDFMainGetFloat, SECTOR_SUB_MEMBER(damage_, value_), nullptr},
    {"DAMAGETIME", DDFMainGetTime, SECTOR_SUB_MEMBER(damage_, delay_), nullptr},
    {"FLOOR_BOB", DDFMainGetFloat, SECTOR_MEMBER(floor_bob_), nullptr},
    {"CEILING_BOB", DDFMainGetFloat, SECTOR_MEMBER(ceiling_bob_), nullptr},
    {"FOG_COLOR", DDFMainGetColourmap, SECTOR_MEMBER(fog_colourmap_), nullptr},
    {"FOG_DENSITY", DDFMainGetPercent, SECTOR_MEMBER(fog_density_), nullptr},
    {"REVERB_PRESET", AssignReverb, SECTOR_MEMBER(reverb_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

#undef SECTOR_MEMBER
#undef SECTOR_SUB_MEMBER

// Not an owner. It keeps pointing at the last entry after that entry ends, until the next start or
// a clear.
SectorType *current_sector = nullptr;

void DDFSectorStartEntry(const char *name, bool extend)
{
    int32_t number = 0;
    if (!DDFReadEntryNumber(name, &number))
        DDFError("Bad sectortype number in sectors.ddf: %s\n", name);

    current_sector = sector_types.Lookup(number);
    if (current_sector != nullptr)
    {
        if (!extend)
            current_sector->SetDefaults();
        return;
    }
    if (extend)
        DDFError("Unknown sectortype to extend: %s\n", name);
    current_sector = new SectorType;
    // The constructor leaves the number 0, so it is set before the list receives the new type.
    current_sector->number_ = number;
    sector_types.Append(current_sector);
}

// Copies an earlier sector type over the whole current one, so the order of commands counts: a
// GRAVITY before TEMPLATE is lost, one after it overrides the copy. The values are taken as they
// are now; later changes to the source don't follow. Naming the current entry itself is fatal,
// like naming an unknown number.
void CopyTemplate(const char *contents)
{
    int32_t number = 0;
    if (!DDFReadEntryNumber(contents, &number))
        DDFError("Bad sectortype number for template: %s\n", contents);
    const SectorType *source = sector_types.Lookup(number);
    if (source == nullptr || source == current_sector)
        DDFError("Unknown sector template: '%s'\n", contents);
    current_sector->CopyDetail(*source);
}

void DDFSectorParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    // TEMPLATE replaces the whole record, which a table row tied to one member can't do, so it is
    // handled ahead of the table.
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        CopyTemplate(contents);
        return;
    }
    // The plain forms crush with the standard damage whatever value they give.
    if (DDFLooseCompare(field, "CRUSH") == 0 || DDFLooseCompare(field, "CRUSH_DAMAGE") == 0)
    {
        // Both planes are set together, and contents is not looked at.
        current_sector->floor_.crush_damage_ = kCrushDamage;
        current_sector->ceiling_.crush_damage_ = kCrushDamage;
        return;
    }
    // Without strict_errors this only warns, and the remaining commands of the entry are still
    // read.
    if (!DDFParseCommand(kSectorCommands, field, contents, current_sector))
        DDFReportProblem("Unknown sectors.ddf command: %s\n", field);
}

void DDFSectorFinishEntry()
{
    // Done at the end of the entry so that it sees the final colourmap, whether FOG_COLOR, a
    // template or an extended entry supplied it. The colour is a copy. With no colourmap
    // fog_colour_ is left as it was.
    if (current_sector->fog_colourmap_ != nullptr)
        current_sector->fog_colour_ = current_sector->fog_colourmap_->gl_color_;
}

void DDFSectorClearAll()
{
    sector_types.Reset();
    // Cleared with the list, so that it doesn't keep naming a type that was removed.
    current_sector = nullptr;
}
}  // namespace

SectorType::SectorType()
{
    // The floor and the ceiling share one class but need different defaults, so the role is passed
    // in here. SetDefaults also comes through this constructor, by assigning a fresh SectorType.
    floor_.SetDefaults(kMoverSectorFloor);
    ceiling_.SetDefaults(kMoverSectorCeiling);
    damage_.SetDefaults(kDamageDefaultsSector);
}

void SectorType::SetDefaults()
{
    const int32_t number = number_;
    *this = SectorType();
    number_ = number;
}

void SectorType::CopyDetail(const SectorType &source)
{
    // The assignment overwrites number_ too, so it is saved and put back; without that two types
    // would claim the source's number. Colourmaps, sounds and the reverb are shared by pointer,
    // not duplicated.
    const int32_t number = number_;
    *this = source;
    number_ = number;
}

SectorType *SectorTypeContainer::FindByNumber(int32_t number)
{
    // Zero is answered before the list is searched, and gives null until DDFSectorInit has run.
    if (number == 0)
        return default_sector_type;
    return Lookup(number);
}

void DDFSectorGetSpecials(const char *contents, void *storage)
{
    if (!DDFApplyKeywordBits(contents, kSectorSpecials, static_cast<int32_t *>(storage), true))
        DDFReportProblem("Unknown sector special: %s", contents);
}

void AssignReverb(const char *contents, void *storage)
{
    const ReverbDefinition **reverb = static_cast<const ReverbDefinition **>(storage);
    *reverb = nullptr;
    if (contents[0] != 0)
    {
        const uint32_t hash = DDFCreateStringHash(contents);
        const auto found = ddf_reverbs.find(hash);
        // Case, blanks and '_' don't count in the hash, so a text of blanks alone passes the test
        // for an empty text above but has the hash of an empty name. It is refused here even if a
        // preset is stored under that hash.
        if (hash != kDDFEmptyNameHash && found != ddf_reverbs.end())
            *reverb = found->second.get();
    }
    if (*reverb == nullptr)
        DDFError("AssignReverb: No such reverb preset '%s'\n", contents);
}

void DDFReadSectors(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFSECT",
        "SECTORS",
        DDFSectorStartEntry,
        DDFSectorParseField,
        DDFSectorFinishEntry,
        DDFSectorClearAll,
    };
    DDFReadText(info, text);
}

void DDFSectorInit()
{
    DDFSectorClearAll();
    // Frees the previous default, so pointers to it end here; default_sector_type must be renewed
    // straight after.
    default_sector_type_holder.reset(new SectorType);
    default_sector_type = default_sector_type_holder.get();
}

void DDFSectorCleanUp() {}
