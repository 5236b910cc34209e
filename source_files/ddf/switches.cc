// Switch definitions: the container, the switch.ddf reader and the SWITCHES lump converter.

#include "ddf/switches.h"

#include "ddf/command_table.h"
#include "ddf/lump_text.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/sources.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"

// Builds the switch definitions from switch.ddf text, and turns a binary SWITCHES lump into such
// text. The reader is handed four callbacks that share current_switch: the start callback selects
// or creates an entry, the field callback writes into it, and the finish callback validates and
// releases it. The lump converter makes no definitions itself; its text is queued and takes the
// same route as any other source.
SwitchDefinitionContainer switch_definitions;

namespace
{
// Set only between the start and the finish of an entry; the field callback relies on it being
// non-null.
SwitchDefinition *current_switch = nullptr;

// SOUND is another name for ON_SOUND.
const DDFCommand kSwitchCommands[] = {
    {"ON_TEXTURE", DDFMainGetLumpName, DDF_MEMBER(SwitchDefinition, on_texture_), nullptr},
    {"OFF_TEXTURE", DDFMainGetLumpName, DDF_MEMBER(SwitchDefinition, off_texture_), nullptr},
    {"ON_SOUND", DDFMainLookupSound, DDF_MEMBER(SwitchDefinition, on_sfx_), nullptr},
    {"OFF_SOUND", DDFMainLookupSound, DDF_MEMBER(SwitchDefinition, off_sfx_), nullptr},
    {"TIME", DDFMainGetTime, DDF_MEMBER(SwitchDefinition, time_), nullptr},
    {"SOUND", DDFMainLookupSound, DDF_MEMBER(SwitchDefinition, on_sfx_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Redefining a known name reuses its record, so pointers to it stay valid. Extending a known name
// keeps its present values, while extending an unknown one is an error.
void DDFSwitchStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New switch entry is missing a name!");
        name = "SWITCH_WITH_NO_NAME";
    }
    current_switch = switch_definitions.FindByName(name);
    if (current_switch != nullptr)
    {
        if (!extend)
            current_switch->SetDefaults();
        return;
    }
    if (extend)
        DDFError("Unknown switch to extend: %s\n", name);
    // A new record needs no SetDefaults call, since its initialisers already give the same values.
    current_switch = new SwitchDefinition;
    current_switch->name_ = name;
    switch_definitions.Add(current_switch);
}

void DDFSwitchParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kSwitchCommands, field, contents, current_switch))
        DDFReportProblem("Unknown switch.ddf command: %s\n", field);
}

// The checks wait until the end because the fields may come in any order and an extended entry may
// already hold them. A time of 0 is refused as well as a negative one.
void DDFSwitchFinishEntry()
{
    if (current_switch->on_texture_.empty())
        DDFError("Missing first name for switch.\n");
    if (current_switch->off_texture_.empty())
        DDFError("Missing last name for switch.\n");
    if (current_switch->time_ <= 0)
        DDFError("Bad time value for switch: %d\n", current_switch->time_);
    current_switch = nullptr;
}

// Also drops current_switch, which could otherwise point at a deleted entry.
void DDFSwitchClearAll()
{
    switch_definitions.Clear();
    current_switch = nullptr;
}

// The six lines of one switch.
void AppendSwitchEntry(const std::string &off_name, const std::string &on_name, std::string &text)
{
    // The entry is named after the on texture, so two records with the same on texture share one
    // entry name. No time is written, which leaves the default of 35 tics.
    text += "[" + on_name + "]\n";
    text += "on_texture  = \"" + on_name + "\";\n";
    text += "off_texture = \"" + off_name + "\";\n";
    text += "on_sound  = \"SWTCHN\";\n";
    text += "off_sound = \"SWTCHN\";\n";
    text += "\n";
}
}  // namespace

void SwitchDefinition::SetDefaults()
{
    on_texture_.clear();
    off_texture_.clear();
    on_sfx_ = nullptr;
    off_sfx_ = nullptr;
    time_ = kSwitchDefaultTime;
}

void DDFReadSwitches(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFSWTH",           "SWITCHES",           DDFSwitchStartEntry,
        DDFSwitchParseField, DDFSwitchFinishEntry, DDFSwitchClearAll,
    };
    DDFReadText(info, text);
}

void DDFSwitchInit()
{
    DDFSwitchClearAll();
}

bool DDFConvertSwitchesLump(const uint8_t *data, size_t size, std::string &text)
{
    // Cleared before the size test, so a refused lump leaves no old text behind.
    text.clear();
    if (size < kSwitchesRecordSize)
        return false;

    text = "<SWITCHES>\n\n";
    // The offset advances only when a whole record was left, so the unsigned subtraction cannot
    // wrap. With 50 bytes, records at 0 and 20 are read and the last 10 bytes are ignored.
    for (size_t offset = 0; size - offset >= kSwitchesRecordSize; offset += kSwitchesRecordSize)
    {
        const uint8_t *record = data + offset;
        // Only the low byte of the episode ends the list.
        if (record[18] == 0)
            break;
        const std::string off_name = DDFLumpNameFromBytes(record);
        const std::string on_name = DDFLumpNameFromBytes(record + 9);
        PrintDebug("- SWITCHES LUMP: off '%s' : on '%s'\n", DDFPrintableName(off_name).c_str(),
                   DDFPrintableName(on_name).c_str());
        if (off_name.empty() || on_name.empty())
            continue;
        // The names go into brackets and quotes without escaping, so one with unsuitable
        // characters must not reach the text.
        if (!DDFIsWritableName(off_name) || !DDFIsWritableName(on_name))
        {
            PrintWarning("SWITCHES lump: skipping switch '%s' : '%s' (unusable characters)\n",
                         DDFPrintableName(off_name).c_str(), DDFPrintableName(on_name).c_str());
            continue;
        }
        AppendSwitchEntry(off_name, on_name, text);
    }
    // True even when no record gave an entry; the text then holds just the section header.
    return true;
}

void DDFTranslateSwitchesLump(const uint8_t *data, size_t size)
{
    std::string text;
    if (DDFConvertSwitchesLump(data, size, text))
        DDFQueueSource(kDDFKindSwitches, text, "Boom SWITCHES lump");
}
