// Dynamic light and glow walks: the lights and glows the renderer lights walls, planes,
// sprites and models with, found through the 512-unit light cells (every light object
// without a glow type, chained by the cell of its centre) and each sector's glow_things.
//
// A walk passes on only lights that shine (a lit state, or FORCE_FULLBRIGHT), skips those
// beyond renderer_far_clip with draw_culling on, caps every radius at
// 2^(max_dynamic_light_radius + 5) and gives each light a shader of its kind with that radius
// (made on first use, owned by the object) before calling back. Main thread only.

#pragma once

class ConsoleVariable;
struct MapObject;
struct sector_t;

extern ConsoleVariable max_dynamic_light_radius;

using DynamicLightCallback = void (*)(MapObject *mo, void *data);

// The radius any light or glow is drawn with: min(its dlight_qty, the cap).
float CappedLightRadius(const MapObject *mo);

void ForEachDynamicLightInBox(float x1, float y1, float z1, float x2, float y2, float z2,
                              DynamicLightCallback callback, void *data);
// x1, y1, x2 and y2 are not used: a sector's glows light all of it.
void ForEachSectorGlow(sector_t *sector, float x1, float y1, float z1, float x2, float y2,
                       float z2, DynamicLightCallback callback, void *data);
// The change callback of max_dynamic_light_radius: resizes every existing shader.
void ApplyMaxDynamicLightRadius(ConsoleVariable *variable);
