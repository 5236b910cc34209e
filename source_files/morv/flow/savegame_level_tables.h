// Savegame tables of the level records that change during play: sectors with their floor
// and ceiling surfaces and region properties, extrafloors, lines and sides (the structs
// sector_t, surface_t, region_properties_t, extrafloor_t, line_t and side_t and the arrays
// sectors, extrafloors, lines and sides).
//
// The level set-up builds these records from the map before any savegame data is read, so
// the arrays never create records: the loader checks that the counts match the level and
// overwrites the saved fields; the finish routines rebuild what the fields do not carry
// (gaps, region properties, the scrolling lists and the links of the active movers and
// sliding doors). Main thread only.

#pragma once

struct SaveArrayDef;
struct SaveStructDef;

extern SaveStructDef sv_struct_sector;
extern SaveStructDef sv_struct_extrafloor;
extern SaveStructDef sv_struct_region_properties;
extern SaveStructDef sv_struct_line;
extern SaveStructDef sv_struct_side;
extern SaveStructDef sv_struct_surface;

extern SaveArrayDef sv_array_sectors;
extern SaveArrayDef sv_array_extrafloors;
extern SaveArrayDef sv_array_lines;
extern SaveArrayDef sv_array_sides;
