// Reverb presets: the six parameters of the reverb node, by name.
//
// reverbs.ddf texts (kind Reverbs, lump DDFVERB) define presets, kept in ddf_reverbs under the
// DDF name hash of their names (ddf/name_hash.h), so case, blanks and '_' never matter and
// the names themselves are not kept. Sector types find a preset through the hash of the name
// they give. ddf_builtin_reverbs holds the four presets of the automatic reverb of the player
// code.
//
// Presets live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class ReverbDefinition
{
public:
    // Hands the six values to a reverb node, in the order room size, damping, wet, dry,
    // width, gain (the node offers SetParameters with six floats).
    template <typename Node>
    void ApplyTo(Node &node) const
    {
        node.SetParameters(room_size_, damping_level_, wet_level_, dry_level_, reverb_width_,
                           reverb_gain_);
    }

    void Reset() { *this = ReverbDefinition(); }

    // Each a fraction read from a percentage.
    float room_size_ = 0;
    float damping_level_ = 0;
    float wet_level_ = 0;
    float dry_level_ = 0;
    float reverb_width_ = 0;
    float reverb_gain_ = 0;  // stored times 0.1: 100% gives 0.1
};

// Keyed by DDFCreateStringHash of the preset's name; two names of one hash are one preset.
extern std::unordered_map<uint32_t, std::unique_ptr<ReverbDefinition>> ddf_reverbs;

// The automatic reverb presets; the player code takes the first or the third under a sky
// ceiling, the second or the fourth under a solid one.
constexpr int kTotalBuiltinReverbs = 4;
extern const ReverbDefinition ddf_builtin_reverbs[kTotalBuiltinReverbs];

void DDFReadReverbs(const std::string &text);
