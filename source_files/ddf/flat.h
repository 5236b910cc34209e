// Flat definitions: behaviour attached to a floor texture by name.
//
// flats.ddf texts (kind Flats, lump DDFFLAT) say whether a flat is a liquid, its footstep
// sound, its splash, and the things spawned on impact or as a glow, with sink and bob
// depths. The world, the game rules, the renderer and level loading look a flat up with
// flat_definitions.FindByName. The thing names are turned into thing pointers by the
// clean-up pass after every source is read.
//
// Definitions live for the run and never move in memory.

#pragma once

#include <string>

#include "ddf/definition_list.h"

class MapObjectDefinition;
struct SoundEffect;

class FlatDefinition
{
public:
    void SetDefaults();  // every member but the name

    std::string name_;  // the flat's name
    std::string liquid_;
    const SoundEffect *footstep_ = nullptr;
    std::string splash_;
    MapObjectDefinition *impact_object_ = nullptr;  // from impact_object_name_ at clean-up
    std::string impact_object_name_;
    MapObjectDefinition *glow_object_ = nullptr;  // from glow_object_name_ at clean-up
    std::string glow_object_name_;
    float sink_depth_ = 0;  // 0..1
    float bob_depth_ = 0;   // 0..1
};

class FlatDefinitionContainer : public DDFDefinitionList<FlatDefinition>
{
public:
    // The oldest definition of that name; null for a null or empty name or none.
    FlatDefinition *FindByName(const char *name) const { return FindOldest(name); }
};

extern FlatDefinitionContainer flat_definitions;

void DDFReadFlats(const std::string &text);
void DDFFlatInit();     // deletes every flat definition
void DDFFlatCleanUp();  // resolves the impact and glow things
