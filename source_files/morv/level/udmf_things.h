// The thing pass of the UDMF TEXTMAP reader (udmf_map_reader.h has the walk): every thing
// block with a known type is placed through PlaceMapThing (level_things.h) with its skill,
// mode, ambush and friend keys as an options word, then given its alpha, health and scale;
// unknown types are reported (unknown_things.h). The level set-up runs it after the GL nodes,
// the line specials and MUSINFO. Main thread only.

#pragma once

#include "kri/bam_angle.h"

// A thing block's angle in degrees: degrees x 11930464 + degrees x 7 / 10, wrapping in 32
// bits.
BAMAngle UdmfThingAngle(int degrees);

void LoadUDMFThings();
