// Savegame tables of the active level specials: sliding doors, moving floors and ceilings,
// lights and pressed switches (the structs slider_move_t, plane_move_t, light_t and button_t
// and the arrays active_sliders, plane_movers, lights and buttonlist).
//
// Unlike the level records these are destroyed and made anew by the loader, then filled
// from the file. Definitions are referred to by type letters and numbers, never by address:
//   sliding door  ":%d"            the line type whose sliding-door record it is
//   mover         "S|L|D:F|C:%d"   a sector type, line type or one of the two built-in
//                                  donut movers; its floor or ceiling record
//   light         "L:%d" | "S:%d"  a line or sector type's light record
// The generated Boom types are searched as well as the defined ones, so every number read
// back through the type lookups names the record written. Main thread only.

#pragma once

#include <string>

class LineType;
class PlaneMoverDefinition;
class SliderDefinition;
class lightdef_c;
struct SaveArrayDef;
struct SaveStructDef;

extern SaveStructDef sv_struct_slider_move;
extern SaveStructDef sv_struct_plane_move;
extern SaveStructDef sv_struct_light;
extern SaveStructDef sv_struct_button;

extern SaveArrayDef sv_array_active_sliders;
extern SaveArrayDef sv_array_plane_movers;
extern SaveArrayDef sv_array_lights;
extern SaveArrayDef sv_array_buttonlist;

// The reference texts and their readers (a text the writer cannot have made is fatal).
std::string SV_SliderReference(const SliderDefinition *slider);
const SliderDefinition *SV_FindSliderByReference(const char *text);
std::string SV_MoverTypeReference(const PlaneMoverDefinition *mover);
const PlaneMoverDefinition *SV_FindMoverTypeByReference(const char *text);
std::string SV_LightTypeReference(const lightdef_c *light);
const lightdef_c *SV_FindLightTypeByReference(const char *text);
