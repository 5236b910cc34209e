// Reverb presets: the reverbs.ddf reader and the built-in presets.

#include "ddf/reverb.h"

#include "ddf/name_hash.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"

// Reads reverb presets from text and holds the four fixed ones. DDFReadReverbs hands four
// callbacks to DDFReadText: the start of an entry picks or makes a preset in ddf_reverbs, its
// fields fill that preset through current_reverb, and the end of the entry scales a newly read
// gain. current_reverb and gain_read_in_entry matter only between the start and the end of one
// entry.
std::unordered_map<uint32_t, std::unique_ptr<ReverbDefinition>> ddf_reverbs;

namespace
{
// Takes the values as they are stored, so the gain must already carry the factor 0.1: 0.015 here
// equals a REVERB_GAIN of 15% in a text.
ReverbDefinition MakePreset(float room, float damping, float wet, float dry, float width,
                            float gain)
{
    ReverbDefinition preset;
    preset.room_size_ = room;
    preset.damping_level_ = damping;
    preset.wet_level_ = wet;
    preset.dry_level_ = dry;
    preset.reverb_width_ = width;
    preset.reverb_gain_ = gain;
    return preset;
}
}  // namespace

const ReverbDefinition ddf_builtin_reverbs[kTotalBuiltinReverbs] = {
    MakePreset(0.3f, 0.35f, 0.25f, 0.5f, 0.15f, 0.015f),  // sky, first choice
    MakePreset(0.4f, 0.35f, 0.35f, 0.5f, 0.65f, 0.015f),  // solid ceiling, first choice
    MakePreset(0.3f, 0.45f, 0.2f, 0.65f, 0.15f, 0.01f),   // sky, second choice
    MakePreset(0.4f, 0.5f, 0.2f, 0.7f, 0.5f, 0.01f),      // solid ceiling, second choice
};

namespace
{
ReverbDefinition *current_reverb = nullptr;
// The gain is stored scaled; only a gain read in the entry now being read is scaled at its
// end, so extending a preset never shrinks the gain it already has.
bool gain_read_in_entry = false;

struct ReverbCommand
{
    const char *name;
    float ReverbDefinition::*member;
};

constexpr ReverbCommand kReverbCommands[] = {
    {"ROOM_SIZE", &ReverbDefinition::room_size_},
    {"DAMPING_LEVEL", &ReverbDefinition::damping_level_},
    {"WET_LEVEL", &ReverbDefinition::wet_level_},
    {"DRY_LEVEL", &ReverbDefinition::dry_level_},
    {"REVERB_WIDTH", &ReverbDefinition::reverb_width_},
    {"REVERB_GAIN", &ReverbDefinition::reverb_gain_},
};

void DDFReverbStartEntry(const char *name, bool extend)
{
    gain_read_in_entry = false;
    const uint32_t hash = DDFCreateStringHash(name);
    auto found = ddf_reverbs.find(hash);
    if (found != ddf_reverbs.end())
    {
        // Working on the existing object keeps its address, so a sector type that already points
        // at this preset sees the new values.
        current_reverb = found->second.get();
        if (!extend)
            current_reverb->Reset();
        return;
    }
    if (extend)
        DDFError("Unknown REVERB to extend: %s\n", name);
    std::unique_ptr<ReverbDefinition> preset(new ReverbDefinition);
    current_reverb = preset.get();
    // Moving the unique_ptr leaves the preset itself where it is, so current_reverb stays valid.
    ddf_reverbs[hash] = std::move(preset);
}

void DDFReverbParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    const uint32_t hash = DDFCreateStringHash(field);
    for (const ReverbCommand &command : kReverbCommands)
    {
        if (DDFCreateStringHash(command.name) != hash)
            continue;
        // A repeated command overwrites the member. The gain stays unscaled until the entry ends,
        // so two gains in one entry are still scaled once.
        DDFMainGetPercent(contents, &(current_reverb->*command.member));
        if (command.member == &ReverbDefinition::reverb_gain_)
            gain_read_in_entry = true;
        return;
    }
    DDFError("Unknown reverbs.ddf command: %s\n", field);
}

void DDFReverbFinishEntry()
{
    // A gain of 50% was stored as 0.5 and becomes 0.05; an extension that gives no gain keeps its
    // 0.05.
    if (current_reverb != nullptr && gain_read_in_entry)
        current_reverb->reverb_gain_ *= 0.1f;
    gain_read_in_entry = false;
    current_reverb = nullptr;
}

void DDFReverbClearAll()
{
    PrintWarning("Ignoring #CLEARALL in reverbs.ddf\n");
}
}  // namespace

void DDFReadReverbs(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFVERB",
        "REVERBS",
        DDFReverbStartEntry,
        DDFReverbParseField,
        DDFReverbFinishEntry,
        DDFReverbClearAll,
    };
    DDFReadText(info, text);
}
