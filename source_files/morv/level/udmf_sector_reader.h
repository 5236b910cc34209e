// The sector pass of the UDMF TEXTMAP reader (udmf_map_reader.h has the walk): every sector
// block, in text order, becomes one sector_t with its heights, planes (flats, panning,
// scales, rotation, translucency), light, type, fog, tinted colour map, reverb preset and
// tag chain. Runs after the vertex pass and before the linedef pass. The colour maps made
// for light colours are added to the global colour map container and reused by later
// sectors and later loads. Main thread only.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"

// A plane rotation in degrees as a BAM angle (negative degrees taken 360 up first); 0 for a
// rotation nearly 0 and for one that is not finite.
BAMAngle UdmfPlaneRotation(float degrees);

void LoadUDMFSectors();
