// Sub-records that several DDF kinds embed, with their command sub-tables.
//
// DamageDefinition is the DAMAGE sub-record of attacks and sectors and the EXPLODE_DAMAGE,
// CHOKE_DAMAGE and PROJECTILE_DAMAGE of things; DynamicLightDefinition and
// WeaknessDefinition are the DLIGHT and WEAKNESS of things; StateTarget is a label with an
// offset; MapObjectReference names a thing that is looked up on first use. A kind's command
// table reaches a sub-record with a sub-table row:
//   {"*DAMAGE", nullptr, DDF_MEMBER(AttackDefinition, damage_), ddf_damage_commands}
// Copies are deep: a copied damage record owns its own benefit lists.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/benefit.h"
#include "ddf/command_table.h"
#include "ddf/value_parsers.h"
#include "kri/colour.h"

class MapObjectDefinition;

// A state label and an offset from the labelled state.
class StateTarget
{
public:
    void Reset()
    {
        label_.clear();
        offset_ = 0;
    }

    std::string label_;   // empty: none
    int32_t offset_ = 0;  // 0: the labelled state itself
};

// Which defaults a damage record takes.
enum DamageDefaults
{
    kDamageDefaultsAttack = 0,
    kDamageDefaultsThing = 1,  // explode and projectile damage of things
    kDamageDefaultsChoke = 2,  // drowning
    kDamageDefaultsSector = 3,
};

class DamageDefinition
{
public:
    DamageDefinition() = default;
    ~DamageDefinition();
    DamageDefinition(const DamageDefinition &source);
    DamageDefinition &operator=(const DamageDefinition &source);

    void SetDefaults(DamageDefaults use);
    void CopyDetail(const DamageDefinition &source);

    float value_ = 0;    // base damage
    float max_ = 0;      // upper end of a linear range, -1 none
    float error_ = 0;    // random spread, -1 none
    int32_t delay_ = 0;  // tics between repeated damage
    std::string obituary_;
    StateTarget pain_state_;
    StateTarget death_state_;
    StateTarget overkill_state_;
    bool ignores_armour_ = false;
    PackedColour flash_colour_ = kPackedColourNone;
    bool bypass_all_ = false;
    bool instakill_ = false;
    bool all_players_ = false;
    Benefit *unless_benefit_ = nullptr;  // no damage while the victim has these
    Benefit *if_benefit_ = nullptr;      // damage only while the victim has these
    uint32_t only_affects_ = 0;          // classes it can hurt, 0 all
};

enum DynamicLightType : int32_t
{
    kDynamicLightTypeNone = 0,
    kDynamicLightTypeModulate = 1,
    kDynamicLightTypeAdd = 2,
    kDynamicLightTypeLinear = 3,  // old types, turned into MODULATE when a thing is finished
    kDynamicLightTypeQuadratic = 4,
};

class DynamicLightDefinition
{
public:
    DynamicLightDefinition() = default;
    DynamicLightDefinition(const DynamicLightDefinition &source);
    DynamicLightDefinition &operator=(const DynamicLightDefinition &source);

    void SetDefaults();

    DynamicLightType type_ = kDynamicLightTypeNone;
    std::string shape_ = "DLIGHT_EXP";
    float radius_ = 32.0f;
    PackedColour colour_ = 0xFFFFFFFF;
    float height_ = 0.5f;
    bool leaky_ = false;
    std::string autocolour_;
    int16_t autocolour_reference_ = -1;  // a sprite number set by the attack link pass
    void *cache_ = nullptr;              // the renderer's, never copied
};

class WeaknessDefinition
{
public:
    void SetDefaults() { *this = WeaknessDefinition(); }

    float height_[2] = {0.0f, 1.0f};  // lowest, highest, as fractions of the height
    BAMAngle angle_[2] = {0, 0xFFFFFFFF};
    uint32_t classes_ = 0;
    float multiply_ = 2.5f;
    float painchance_ = -1.0f;  // unset
};

// A thing named in a definition, found the first time it is used.
class MapObjectReference
{
public:
    // The definition, looked up once a use asks (built with the thing container).
    const MapObjectDefinition *Resolve();

    std::string name_;
    const MapObjectDefinition *definition_ = nullptr;
};

extern const DDFCommand ddf_damage_commands[];
extern const DDFCommand ddf_dynamic_light_commands[];
extern const DDFCommand ddf_weakness_commands[];

// The parsers of the sub-records' own members.
void DDFReadStateTarget(const char *contents, void *storage);      // StateTarget, LABEL[:N]
void DDFMobjGetDLightType(const char *contents, void *storage);    // DynamicLightType
void DDFMobjGetPercentRange(const char *contents, void *storage);  // float[2], "A%:B%"
void DDFMobjGetAngleRange(const char *contents, void *storage);    // BAMAngle[2], "A:B"

// The state number for a label with an optional ":offset" (built with the state table).
int DDFStateNumberForDirector(const MapObjectDefinition *info, const char *director);
