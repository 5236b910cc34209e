// The lighting of walls, planes and flood fills: the vertex callbacks through which a light
// shader learns each vertex of a surface, and the per-light callbacks that decide whether a
// dynamic light or glow may touch the surface and emit its extra pass.
//
// The surface code fills a descriptor (WallSurface, PlaneSurface, FloodSurface) and hands it
// as the data of EmitWorldUnits (light_shader.h): the colourmap shader of the region emits the
// base pass, and every light that the world's light iterators find adds one more additive
// unit over the same vertices through the light callbacks below. A descriptor must outlive
// the calls it is handed to; nothing here keeps it. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include "kri/bam_angle.h"
#include "kri/colour.h"

struct MapObject;
struct SlopePlane;

// The liquid swirl of the surface being drawn, shared by walls and planes: 0 off, 1 the first
// or only swirl layer, 2 the second (parallax) layer. thick_liquid: the image is THICK.
extern int swirl_mode;
extern bool thick_liquid;

// What every surface kind hands its light passes: the surface's own texture and opacity, its
// blending bits and whether it is see-through, and the pass counter of EmitWorldUnits.
struct SurfacePass
{
    GLuint texture;
    float alpha;  // 0..1
    int blending;
    bool masked;
    int *pass;
};

// A wall polygon. s runs along the wall from the reference point in the direction given
// (the larger of the two direction components decides which coordinate is used), t with
// height.
struct WallSurface
{
    const float (*vertices)[3];  // x, y, z after the mirror transforms
    int vertex_count;
    GLenum shape;
    PackedColour base_colour;  // red, green, blue used; white for the world's surfaces
    float normal[3];
    float reference_x, reference_y;  // the line's reference point
    float direction_x, direction_y;  // the line's direction
    float s_scale, s_offset;
    float t_scale, t_offset;
    bool skip_side_test;  // light passes without the front-side test (as a LEAKY light)
    SurfacePass pass;
};

// A floor or ceiling polygon with its flat mapping.
struct PlaneSurface
{
    const float (*vertices)[3];
    int vertex_count;
    GLenum shape;
    PackedColour base_colour;
    float normal[3];      // (0, 0, +1) below the eye, (0, 0, -1) above it
    float width, height;  // image width x x scale, height x y scale
    float matrix[4];      // x_mat.x, x_mat.y, y_mat.x, y_mat.y over the mirror scales
    float x_offset, y_offset;
    BAMAngle rotation;
    float plane_height;       // the flat height the light side test uses
    const SlopePlane *slope;  // its plane slope, or null
    float bob_amplitude;      // the vertices rise by amplitude x swirl_sine_ when positive
    SurfacePass pass;
};

constexpr int kMaximumFloodVertices = 16;  // columns of one flood strip

// A flood fill: a grid of vertical quad strips along a seg, mapped onto the flat at
// plane_height as seen from the eye. BuildFloodStrip fills vertices for one row.
struct FloodSurface
{
    float x1, y1, x2, y2;  // the seg
    float bottom, top;     // the gap
    int columns, rows;
    float plane_height;
    float eye_x, eye_y, eye_z;
    PackedColour base_colour;
    float normal[3];
    float width, height;
    float matrix[4];
    float x_offset, y_offset;
    float vertices[2 * (kMaximumFloodVertices + 1)][3];
    int vertex_count;
    SurfacePass pass;
};

// Vertex callbacks of EmitWorldUnits; data is the surface's descriptor.
void WallVertexCallback(void *data, int vertex_index, float *position, PackedColour *colour,
                        float *texture_coordinates, float *normal, float *lit_position);
void PlaneVertexCallback(void *data, int vertex_index, float *position, PackedColour *colour,
                         float *texture_coordinates, float *normal, float *lit_position);
void FloodVertexCallback(void *data, int vertex_index, float *position, PackedColour *colour,
                         float *texture_coordinates, float *normal, float *lit_position);

// The quad strip of one row of a flood fill: 2 x (columns + 1) vertices, evenly spaced
// along the seg between the row's bottom and top.
void BuildFloodStrip(FloodSurface *flood, int row);

// Light callbacks, for the world's light iterators (a light object and the descriptor). Each
// emits one additive pass with the light's shader when the light may reach the surface and
// light passes are wanted this frame; a light without a shader is a fatal assertion.
void WallLightCallback(MapObject *light, void *data);
void PlaneLightCallback(MapObject *light, void *data);
void FloodLightCallback(MapObject *light, void *data);
void WallGlowCallback(MapObject *glow, void *data);
void PlaneGlowCallback(MapObject *glow, void *data);

// True when light passes are drawn this frame: dlights on and the view not fullbright
// (view_extra_light_ at most 249).
bool DynamicLightPassesWanted();
