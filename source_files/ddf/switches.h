// Switch definitions: the two wall textures of a switch, its sounds and its press time.
//
// switch.ddf texts (kind Switches, lump DDFSWTH) fill switch_definitions; a Boom SWITCHES
// lump of a WAD becomes switch.ddf text through DDFTranslateSwitchesLump, which the data-file
// layer calls with the lump's bytes and which queues the text like any other source. The game
// rules cache the images of every switch and swap the textures when a line is used.
//
// Definitions live for the run and never move in memory.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ddf/definition_list.h"

class Image;
struct SoundEffect;

// The images of a switch's two textures, filled by the game rules.
struct SwitchImageCache
{
    const Image *on = nullptr;
    const Image *off = nullptr;
};

constexpr int kSwitchDefaultTime = 35;  // tics a button stays pressed

class SwitchDefinition
{
public:
    void SetDefaults();  // textures and sounds cleared, time 35; the name stays

    std::string name_;
    std::string on_texture_;   // required
    std::string off_texture_;  // required
    const SoundEffect *on_sfx_ = nullptr;
    const SoundEffect *off_sfx_ = nullptr;
    int32_t time_ = kSwitchDefaultTime;
    SwitchImageCache cache_;
};

class SwitchDefinitionContainer : public DDFDefinitionList<SwitchDefinition>
{
public:
    SwitchDefinition *FindByName(const char *name) const { return FindOldest(name); }
};

extern SwitchDefinitionContainer switch_definitions;

void DDFReadSwitches(const std::string &text);
void DDFSwitchInit();  // deletes every switch

// The size of one record of a Boom SWITCHES lump.
constexpr size_t kSwitchesRecordSize = 20;

// Turns the bytes of a SWITCHES lump into switch.ddf text; false (and no text) for a lump
// too small to hold one record.
bool DDFConvertSwitchesLump(const uint8_t *data, size_t size, std::string &text);
// Converts and queues the text as "Boom SWITCHES lump".
void DDFTranslateSwitchesLump(const uint8_t *data, size_t size);
