// Defaults, resets and template copies of thing definitions.

#include "ddf/thing_definition.h"

#include <cstdlib>
#include <cstring>

#include "ddf/reader.h"

// Gives thing definitions their default values, resets them, fills them from a template and frees
// the lists they own. Plain values move in a single assignment, while states, lists and the pickup
// message are handled one by one, since each list has one owner. The constructor looks up a sound,
// so the sounds have to be read before the things.
MapObjectDefinitionValues::MapObjectDefinitionValues()
{
    explode_damage_.SetDefaults(kDamageDefaultsThing);
    choke_damage_.SetDefaults(kDamageDefaultsChoke);
    proj_damage_.SetDefaults(kDamageDefaultsThing);
    secret_sound_ = ddf_sounds.FindSound("SECRET", true);  // null, without a message, if none
}

MapObjectDefinition::~MapObjectDefinition()
{
    FreeLists();
}

void MapObjectDefinition::FreeLists()
{
    FreeBenefitList(lose_benefits_);
    FreeBenefitList(pickup_benefits_);
    FreeBenefitList(kill_benefits_);
    FreeBenefitList(initial_benefits_);
    FreePickupEffectList(pickup_effects_);
    lose_benefits_ = nullptr;
    pickup_benefits_ = nullptr;
    kill_benefits_ = nullptr;
    initial_benefits_ = nullptr;
    pickup_effects_ = nullptr;
}

void MapObjectDefinition::SetDefaults()
{
    static_cast<MapObjectDefinitionValues &>(*this) = MapObjectDefinitionValues();
    state_grp_.clear();
    FreeLists();
    pickup_message_.clear();
}

void MapObjectDefinition::CopyDetail(const MapObjectDefinition &source)
{
    state_grp_ = source.state_grp_;
    static_cast<MapObjectDefinitionValues &>(*this) =
        static_cast<const MapObjectDefinitionValues &>(source);

    // The old lists go before the new ones are built, so source must be another object: copying a
    // thing onto itself would free the nodes being read.
    FreeLists();
    for (const Benefit *node = source.initial_benefits_; node != nullptr; node = node->next)
        AddOrReplaceBenefit(&initial_benefits_, *node);
    pickup_effects_ = CopyPickupEffectList(source.pickup_effects_);
    if (!source.pickup_message_.empty())
        pickup_message_ = source.pickup_message_;
}

// Counts from the label's state: if PAIN is state 120, the director PAIN gives 120 and PAIN:3
// gives 122. A count of 1 or below, or text that is no number, gives the label's state itself.
int DDFStateNumberForDirector(const MapObjectDefinition *info, const char *director)
{
    const char *colon = std::strchr(director, ':');
    const std::string label =
        (colon != nullptr) ? std::string(director, colon - director) : std::string(director);
    if (label.empty())
        DDFError("Bad Director `%s' : Nothing after divide\n", director);
    const int32_t state = DDFStateIndexForLabel(info->state_grp_, label.c_str(), true);
    if (state == 0 || colon == nullptr)
        return state;
    const long count = std::strtol(colon + 1, nullptr, 10);
    return (count > 1) ? state + static_cast<int32_t>(count - 1) : state;
}
