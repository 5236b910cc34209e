// Fuzz target: the reference texts of the savegame tables, one a line, each read by every
// reader of references that needs no level: mover, light, sliding-door, line and sector type
// references over one line type and one sector type, and thing and weapon state references
// over a thing and a weapon with labelled states. The generated Boom types made by a line
// are discarded after every input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ddf/boom_types.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/weapon.h"
#include "fuzz_support.h"
#include "morv/flow/savegame_player_tables.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_mover_tables.h"
#include "morv/flow/savegame_thing_tables.h"
#include "morv/world/map_object.h"

namespace
{
MapObject fuzz_object;

// States 1..5 the thing's (SPAWN at 1, MISSILE at 4), 6..9 the weapon's (READY at 6, UP
// at 8).
void AddStates()
{
    DDFStatesStartup();
    const char *labels[] = {"SPAWN", "", "", "MISSILE", "", "READY", "", "UP", ""};
    for (const char *label : labels)
    {
        ddf_states.emplace_back();
        ddf_states.back().label = label;
    }
    ddf_state_count = static_cast<int32_t>(ddf_states.size());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    AddStates();
    MapObjectDefinition *thing = new MapObjectDefinition;
    thing->name_ = "FUZZ_THING";
    thing->state_grp_.push_back(StateRange{1, 5});
    thing->spawn_state_ = 1;
    mapobject_definitions.Append(thing);
    fuzz_object.info_ = thing;
    WeaponDefinition *weapon = ddf_weapons.Append("PISTOL");
    weapon->state_grp_.push_back(StateRange{6, 9});
    weapon->ready_state_ = 6;
    default_line_type = new LineType;
    default_sector_type = new SectorType;
    LineType *line = new LineType;
    line->number_ = 1;
    line_types.Append(line);
    SectorType *sector = new SectorType;
    sector->number_ = 1;
    sector_types.Append(sector);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= input.size())
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        const char *text = line.c_str();
        RunReader([&] { SV_FindMoverTypeByReference(text); });
        RunReader([&] { SV_FindLightTypeByReference(text); });
        RunReader([&] { SV_FindSliderByReference(text); });
        RunReader([&] { SV_FindLineTypeByReference(text); });
        RunReader([&] { SV_FindSectorTypeByReference(text); });
        RunReader([&] { SV_FindThingState(&fuzz_object, text); });
        RunReader([&] { SV_FindWeaponState(text); });
        start = end + 1;
    }
    DDFDiscardBoomTypes();
    return 0;
}
