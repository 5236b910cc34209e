// Flat definitions: the container, the flats.ddf reader and the clean-up pass.

#include "ddf/flat.h"

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "ddf/value_parsers.h"

// Fills flat_definitions from flats.ddf text, then links the flats to things. DDFReadFlats hands
// DDFReadText a set of callbacks: the start callback finds or creates an entry and leaves it in
// current_flat, where the field callback writes through kFlatCommands. Impact and glow things stay
// plain names during reading, so DDFFlatCleanUp must run once the things exist to fill in the
// pointers.
FlatDefinitionContainer flat_definitions;

namespace
{
FlatDefinition *current_flat = nullptr;

// The thing of a name (fatal when no thing has it, unless lax); null for no name.
MapObjectDefinition *FindThing(const std::string &name)
{
    if (name.empty())
        return nullptr;
    return mapobject_definitions.FindByName(name.c_str());
}

const DDFCommand kFlatCommands[] = {
    {"LIQUID", DDFMainGetString, DDF_MEMBER(FlatDefinition, liquid_), nullptr},
    {"FOOTSTEP", DDFMainLookupSound, DDF_MEMBER(FlatDefinition, footstep_), nullptr},
    {"SPLASH", DDFMainGetLumpName, DDF_MEMBER(FlatDefinition, splash_), nullptr},
    {"IMPACT_OBJECT", DDFMainGetString, DDF_MEMBER(FlatDefinition, impact_object_name_), nullptr},
    {"GLOW_OBJECT", DDFMainGetString, DDF_MEMBER(FlatDefinition, glow_object_name_), nullptr},
    {"SINK_DEPTH", DDFMainGetPercent, DDF_MEMBER(FlatDefinition, sink_depth_), nullptr},
    {"BOB_DEPTH", DDFMainGetPercent, DDF_MEMBER(FlatDefinition, bob_depth_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void DDFFlatStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New flat entry is missing a name!");
        name = "FLAT_WITH_NO_NAME";
    }
    current_flat = flat_definitions.FindByName(name);
    if (current_flat != nullptr)
    {
        // A redefined flat is reset in place, so pointers to it stay valid; an extended one keeps
        // the values its new fields don't touch.
        if (!extend)
            current_flat->SetDefaults();
        return;
    }
    if (extend)
        DDFError("Unknown flat to extend: %s\n", name);
    current_flat = new FlatDefinition;
    current_flat->name_ = name;
    flat_definitions.Add(current_flat);
}

void DDFFlatParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kFlatCommands, field, contents, current_flat))
        DDFReportProblem("Unknown flat.ddf command: %s\n", field);
}

void DDFFlatFinishEntry() {}

void DDFFlatClearAll()
{
    // Clear deletes the entry current_flat may point to, so the pointer is dropped with it.
    flat_definitions.Clear();
    current_flat = nullptr;
}
}  // namespace

// A member added to the class must be reset here too, or a redefined flat would carry over its old
// value.
void FlatDefinition::SetDefaults()
{
    liquid_.clear();
    footstep_ = nullptr;
    splash_.clear();
    impact_object_ = nullptr;
    impact_object_name_.clear();
    glow_object_ = nullptr;
    glow_object_name_.clear();
    sink_depth_ = 0;
    bob_depth_ = 0;
}

void DDFReadFlats(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFFLAT",          "FLATS",         DDFFlatStartEntry, DDFFlatParseField,
        DDFFlatFinishEntry, DDFFlatClearAll,
    };
    DDFReadText(info, text);
}

void DDFFlatInit()
{
    DDFFlatClearAll();
}

void DDFFlatCleanUp()
{
    for (FlatDefinition *flat : flat_definitions)
    {
        // Set before the lookups so that it names the flat at hand if one fails: LAVA1 gives
        // "[LAVA1]  (flats.ddf)".
        ddf_entry_name = "[" + flat->name_ + "]  (flats.ddf)";
        flat->impact_object_ = FindThing(flat->impact_object_name_);
        flat->glow_object_ = FindThing(flat->glow_object_name_);
    }
    ddf_entry_name.clear();
}
