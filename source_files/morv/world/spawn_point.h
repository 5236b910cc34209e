// The placement a map object came from: a map thing or a player start, kept by the object
// for item respawn and stored by the savegame (spawnpoint_t).

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"

class MapObjectDefinition;

struct spawnpoint_t
{
    float x = 0, y = 0, z = 0;
    BAMAngle angle = 0;
    BAMAngle vertical_angle = 0;  // savegame field "slope"; copied into an object's vertangle
    const MapObjectDefinition *info = nullptr;
    int32_t flags = 0;  // placement flags
    int32_t tag = 0;    // a hub start carries its sector's tag here
    int32_t tid = 0;
};
