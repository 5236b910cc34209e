// The shared sub-records: defaults, deep copies, sub-tables and their parsers.

#include "ddf/sub_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "ddf/reader.h"

// Parses the damage, light and weakness blocks that larger definitions embed, and gives damage and
// light records their defaults and copies. A command table pairs a field name with a parser and a
// member; the parser gets that member as an untyped pointer and casts it, so parser and member
// type must agree in a row. A row of nulls marks a table's end. A damage record owns two benefit
// lists: its destructor, SetDefaults and CopyDetail free them, and a copy duplicates them. A
// light's cache pointer is left out of copies.
const DDFCommand ddf_damage_commands[] = {
    {"VAL", DDFMainGetFloat, DDF_MEMBER(DamageDefinition, value_), nullptr},
    {"MAX", DDFMainGetFloat, DDF_MEMBER(DamageDefinition, max_), nullptr},
    {"ERROR", DDFMainGetFloat, DDF_MEMBER(DamageDefinition, error_), nullptr},
    {"DELAY", DDFMainGetTime, DDF_MEMBER(DamageDefinition, delay_), nullptr},
    {"BYPASS_ALL", DDFMainGetBoolean, DDF_MEMBER(DamageDefinition, bypass_all_), nullptr},
    {"INSTAKILL", DDFMainGetBoolean, DDF_MEMBER(DamageDefinition, instakill_), nullptr},
    {"DAMAGE_UNLESS_BENEFIT", DDFReadBenefitList, DDF_MEMBER(DamageDefinition, unless_benefit_),
     nullptr},
    {"DAMAGE_IF_BENEFIT", DDFReadBenefitList, DDF_MEMBER(DamageDefinition, if_benefit_), nullptr},
    {"ALL_PLAYERS", DDFMainGetBoolean, DDF_MEMBER(DamageDefinition, all_players_), nullptr},
    {"ONLY_AFFECTS", DDFMainGetBitSet, DDF_MEMBER(DamageDefinition, only_affects_), nullptr},
    {"FLASH_COLOUR", DDFMainGetRGB, DDF_MEMBER(DamageDefinition, flash_colour_), nullptr},
    {"OBITUARY", DDFMainGetString, DDF_MEMBER(DamageDefinition, obituary_), nullptr},
    {"PAIN_STATE", DDFReadStateTarget, DDF_MEMBER(DamageDefinition, pain_state_), nullptr},
    {"DEATH_STATE", DDFReadStateTarget, DDF_MEMBER(DamageDefinition, death_state_), nullptr},
    {"OVERKILL_STATE", DDFReadStateTarget, DDF_MEMBER(DamageDefinition, overkill_state_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const DDFCommand ddf_dynamic_light_commands[] = {
    {"TYPE", DDFMobjGetDLightType, DDF_MEMBER(DynamicLightDefinition, type_), nullptr},
    {"GRAPHIC", DDFMainGetString, DDF_MEMBER(DynamicLightDefinition, shape_), nullptr},
    {"RADIUS", DDFMainGetFloat, DDF_MEMBER(DynamicLightDefinition, radius_), nullptr},
    {"COLOUR", DDFMainGetRGB, DDF_MEMBER(DynamicLightDefinition, colour_), nullptr},
    {"HEIGHT", DDFMainGetPercent, DDF_MEMBER(DynamicLightDefinition, height_), nullptr},
    {"LEAKY", DDFMainGetBoolean, DDF_MEMBER(DynamicLightDefinition, leaky_), nullptr},
    {"AUTOCOLOUR", DDFMainGetString, DDF_MEMBER(DynamicLightDefinition, autocolour_), nullptr},
    {"INTENSITY", DDFMainGetFloat, DDF_MEMBER(DynamicLightDefinition, radius_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// HEIGHTS and ANGLES each fill both elements of a two-element array from one text, so those
// members must stay arrays with the low bound first.
const DDFCommand ddf_weakness_commands[] = {
    {"CLASS", DDFMainGetBitSet, DDF_MEMBER(WeaknessDefinition, classes_), nullptr},
    {"HEIGHTS", DDFMobjGetPercentRange, DDF_MEMBER(WeaknessDefinition, height_), nullptr},
    {"ANGLES", DDFMobjGetAngleRange, DDF_MEMBER(WeaknessDefinition, angle_), nullptr},
    {"MULTIPLY", DDFMainGetFloat, DDF_MEMBER(WeaknessDefinition, multiply_), nullptr},
    {"PAINCHANCE", DDFMainGetPercent, DDF_MEMBER(WeaknessDefinition, painchance_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

namespace
{
const DDFSpecialFlag kDynamicLightTypes[] = {
    {"NONE", kDynamicLightTypeNone, false},
    {"MODULATE", kDynamicLightTypeModulate, false},
    {"ADD", kDynamicLightTypeAdd, false},
    {"LINEAR", kDynamicLightTypeLinear, false},
    {"QUADRATIC", kDynamicLightTypeQuadratic, false},
    {"CONSTANT", kDynamicLightTypeLinear, false},
    {nullptr, 0, false},
};

// Holds only the defaults that differ between uses; SetDefaults gives the remaining fields the
// same values for every use.
struct DamageDefaultValues
{
    float value;
    float max;
    int32_t delay;
    // A plain pointer rather than a std::string, so that the table can be constexpr.
    const char *obituary;
    bool ignores_armour;
};

// Indexed by DamageDefaults; error_ is -1 in every use.
constexpr DamageDefaultValues kDamageDefaultValues[] = {
    {0.0f, -1.0f, 0, "", false},          // attack
    {0.0f, -1.0f, 0, "", false},          // thing
    {6.0f, 14.0f, 70, "OB_DROWN", true},  // choke
    {0.0f, -1.0f, 31, "", false},         // sector
};
}  // namespace

DamageDefinition::~DamageDefinition()
{
    FreeBenefitList(unless_benefit_);
    FreeBenefitList(if_benefit_);
}

DamageDefinition::DamageDefinition(const DamageDefinition &source)
{
    // The in-class initialisers have already set both list pointers to null, so CopyDetail finds
    // no stray pointers to free.
    CopyDetail(source);
}

DamageDefinition &DamageDefinition::operator=(const DamageDefinition &source)
{
    // Self-assignment has to stop here, because CopyDetail frees this record's lists before it
    // reads the source's.
    if (&source != this)
        CopyDetail(source);
    return *this;
}

void DamageDefinition::SetDefaults(DamageDefaults use)
{
    // The enum value is the row index and is not range-checked, so enumerators and rows must keep
    // the same order. kDamageDefaultsChoke is 2, which picks value 6, max 14, a delay of 70 tics
    // and ignored armour.
    const DamageDefaultValues &values = kDamageDefaultValues[use];
    value_ = values.value;
    max_ = values.max;
    error_ = -1.0f;
    delay_ = values.delay;
    obituary_ = values.obituary;
    ignores_armour_ = values.ignores_armour;

    bypass_all_ = false;
    instakill_ = false;
    all_players_ = false;
    only_affects_ = 0;
    flash_colour_ = kPackedColourNone;
    pain_state_.Reset();
    death_state_.Reset();
    overkill_state_.Reset();
    // The lists are freed while the pointers still reach them, then the pointers are cleared so
    // that the destructor does not free the same lists again.
    FreeBenefitList(unless_benefit_);
    FreeBenefitList(if_benefit_);
    unless_benefit_ = nullptr;
    if_benefit_ = nullptr;
}

// The copy constructor and the assignment both rely on this method, so a new member must be added
// here or copies will lack it.
void DamageDefinition::CopyDetail(const DamageDefinition &source)
{
    value_ = source.value_;
    max_ = source.max_;
    error_ = source.error_;
    delay_ = source.delay_;
    obituary_ = source.obituary_;
    pain_state_ = source.pain_state_;
    death_state_ = source.death_state_;
    overkill_state_ = source.overkill_state_;
    ignores_armour_ = source.ignores_armour_;
    flash_colour_ = source.flash_colour_;
    bypass_all_ = source.bypass_all_;
    instakill_ = source.instakill_;
    all_players_ = source.all_players_;
    only_affects_ = source.only_affects_;

    FreeBenefitList(unless_benefit_);
    FreeBenefitList(if_benefit_);
    unless_benefit_ = CopyBenefitList(source.unless_benefit_);
    if_benefit_ = CopyBenefitList(source.if_benefit_);
}

// Members take their in-class defaults first and the assignment then overwrites them, which keeps
// the list of copied fields in one place.
DynamicLightDefinition::DynamicLightDefinition(const DynamicLightDefinition &source)
{
    *this = source;
}

DynamicLightDefinition &DynamicLightDefinition::operator=(const DynamicLightDefinition &source)
{
    if (&source == this)
        return *this;
    type_ = source.type_;
    shape_ = source.shape_;
    radius_ = source.radius_;
    colour_ = source.colour_;
    height_ = source.height_;
    leaky_ = source.leaky_;
    autocolour_ = source.autocolour_;
    autocolour_reference_ = source.autocolour_reference_;
    cache_ = nullptr;  // the renderer makes its own for the copy
    return *this;
}

// The defaults come from the in-class initialisers by way of a fresh object, so a changed
// initialiser takes effect here too.
void DynamicLightDefinition::SetDefaults()
{
    *this = DynamicLightDefinition();
    cache_ = nullptr;
}

// Splits at the first colon and turns the one-based number after it into a zero-based offset:
// "IDLE:3" gives label IDLE and offset 2, plain "IDLE" gives offset 0.
void DDFReadStateTarget(const char *contents, void *storage)
{
    StateTarget *target = static_cast<StateTarget *>(storage);
    const char *colon = std::strchr(contents, ':');
    const size_t length = (colon != nullptr) ? colon - contents : std::strlen(contents);
    // Catches an empty text and also one that starts with the colon, such as ":3".
    if (length == 0)
        DDFError("Bad State `%s'.\n", contents);
    target->label_.assign(contents, length);
    target->offset_ = 0;
    if (colon != nullptr)
    {
        const long number = std::strtol(colon + 1, nullptr, 10);
        // Numbers of 1 or less, and text without digits (strtol gives 0), leave the offset at 0.
        if (number > 1)
            target->offset_ = static_cast<int32_t>(number - 1);
    }
}

void DDFMobjGetDLightType(const char *contents, void *storage)
{
    // Left unset until the lookup succeeds, so it must not be read on the failure path, where the
    // stored type stays as it was.
    uint32_t value;
    if (DDFLookupSpecialFlag(contents, kDynamicLightTypes, &value, false, false) != kFlagPositive)
    {
        DDFReportProblem("Unknown dlight type '%s'\n", contents);
        return;
    }
    *static_cast<DynamicLightType *>(storage) = static_cast<DynamicLightType>(value);
}

void DDFMobjGetPercentRange(const char *contents, void *storage)
{
    float *range = static_cast<float *>(storage);
    float low, high;
    // The first percent sign and the colon must match before the second number is read. "25%:75%"
    // gives the count 2 and is stored as 0.25 and 0.75.
    if (std::sscanf(contents, "%f%%:%f%%", &low, &high) != 2)
        DDFError("Bad percentage range: %s\n", contents);
    range[0] = low / 100.0f;
    range[1] = high / 100.0f;
    // Equal bounds pass; only a reversed range is an error.
    if (range[0] > range[1])
        DDFError("Bad percent range (low > high) : %s\n", contents);
}

void DDFMobjGetAngleRange(const char *contents, void *storage)
{
    BAMAngle *range = static_cast<BAMAngle *>(storage);
    float low, high;
    // Unlike the percent range, the order of the two angles is not tested, so "315:45" is stored
    // as given.
    if (std::sscanf(contents, "%f:%f", &low, &high) != 2)
        DDFError("Bad angle range: %s\n", contents);
    range[0] = DDFDegreesToAngle(low);
    range[1] = DDFDegreesToAngle(high);
}
