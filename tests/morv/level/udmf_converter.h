// A converter from Doom-format map lumps to a UDMF TEXTMAP of namespace "doom", written from
// the text format and the Doom map lumps alone: every vertex, sector and thing as a block,
// one sidedef block per line side in line order (a sidedef that several lines share is
// written once for each), the Doom line flags as their keys and every thing with its skill
// and mode keys.

#pragma once

#include <string>
#include <vector>

#include "morv/data_file_fixture.h"

struct TestWad;

struct DoomMapLumps
{
    std::string things, linedefs, sidedefs, vertexes, sectors;
};

struct NamedMap
{
    std::string name;
    DoomMapLumps lumps;
};

// Every Doom-format map of the WAD (a marker followed by THINGS), in directory order.
std::vector<NamedMap> ReadDoomMaps(const TestWad &wad);

std::string ConvertToTextmap(const DoomMapLumps &map, const std::string &name_space = "doom");

// Marker, TEXTMAP, ENDMAP.
std::vector<FixtureLump> UdmfMapLumps(const std::string &name, const std::string &textmap);
