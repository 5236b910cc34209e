// The sky: its shape written into the depth buffer during the walk, then the sky itself
// drawn behind it, and the level's sky heights, sky-box faces, sky colours and scrolling.
//
// While the BSP walk meets sky planes and sky walls it only adds their shape to one batch of
// white untextured triangles drawn with colour writes off (BeginSky, AddSkyPlane,
// AddSkyWall, FinishSkyUnits). After the walk DrawSky draws a sky box of six images or a
// cylinder textured with the level's sky far away, with a depth test that lets it through
// only where those shapes were written; the world drawn afterwards covers the rest.
// The sky heights of the sectors and the sky transfer are the map's (world/level_sky.h).
// Main thread only.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"
#include "kri/colour.h"
#include "morv/world/level_sky.h"

class ConsoleVariable;
class Image;
class Colourmap;
struct Seg;
struct side_t;
struct Subsector;

extern ConsoleVariable sky_stretch_mode;

constexpr int kSkyCirclePoints = 32;
constexpr int kSkyBoxFaces = 6;  // north, east, south, west, top, bottom
constexpr int kSkyBatchFlushVertices = 16383;

// One cached sky box: the sky image and view colourmap it was made for, the face size (256
// without a box), the faces and their textures.
struct SkyBoxRecord
{
    const Image *sky;
    const Colourmap *colourmap;
    bool made;  // sky and colourmap are valid
    bool has_box;
    int face_size;
    Image *faces[kSkyBoxFaces];
    uint32_t textures[kSkyBoxFaces];
};

// Record 0 serves views without a view colourmap, record 1 views with one.
extern SkyBoxRecord sky_box_records[2];
extern bool sky_box_active;
// The sky's two average colours (sky_top_colour lives with the view state).
extern PackedColour sky_bottom_colour;
extern float sky_circle[kSkyCirclePoints][2];

// The record index of the current sky box, or -1 when the sky has no box.
int RefreshSkyBox();
// Forgets the sky-box faces' textures and the records' sky and colourmap (the image flush).
void DeleteSkyTextures();

void BeginSky();
// The subsector's polygon at height / the quad of the seg between the heights.
void AddSkyPlane(Subsector *subsector, float height);
void AddSkyWall(Seg *seg, float top, float bottom);
void FinishSkyUnits();
// depth_mode 0: depth writes off; otherwise the depth test GL_GREATER.
void DrawSky(int depth_mode);

// The sky box (record from RefreshSkyBox) or the cylinder in the stretch mode, as units of
// the open batch under the sky matrices (DrawSky's drawing step).
void EmitSkyUnits(int record, int stretch);

// Zeroes the scroll, forgets the sky-transfer side (per-level renderer reset).
void ResetSkyState();
void BuildSkyCircleTable();

// True when any sky plane or wall was added since BeginSky.
bool IsSkyNeeded();
// The stretch mode the cylinder uses now: the level's SKY_STRETCH, else sky_stretch_mode
// with mouse look on, else VANILLA (3).
int ChooseSkyStretchMode();
// The turn the sky-transfer side's x offset adds to the sky cylinder's yaw.
BAMAngle SkyTransferYaw();
// The scroll offsets drawn this frame (advancing them once per game tic).
void SkyScrollOffsets(float *s_offset, float *t_offset);
