// The drawing both model formats share: the 3D view's lit, fogged, multi-pass drawing of an
// interpolated frame, and the flat drawing of one frame on the screen for the cast call.
//
// MD2RenderModel and MDLRenderModel (md2_models.h, mdl_models.h) describe their model and
// how it is textured in a ModelDrawing and hand it here; everything else (light, fog, the
// passes, the vertex transform) is the same for both. GL state goes through render_state,
// the primitives straight through gl_functions in immediate mode; the drawing ends in the
// cache's Reset. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <vector>

#include "kri/bam_angle.h"

class Image;
class MapObjectDefinition;
struct MapObject;
struct ModelFrame;
struct ModelPoint;
struct ModelStrip;
struct region_properties_t;

// What the format gives the shared drawing.
struct ModelGeometry
{
    const std::vector<ModelFrame> *frames;
    const std::vector<ModelPoint> *points;
    // MD2 and MD3: the strips; null for an MDL, which draws triangle_indices (three points
    // from each triangle's first).
    const std::vector<ModelStrip> *strips;
    const std::vector<int32_t> *triangle_indices;
};

struct ModelDrawing
{
    ModelGeometry geometry;
    bool is_mdl;         // MDL blending and fuzz rules, the model's own skin texture
    Image *skin_image;   // MD2 and MD3
    GLuint mdl_texture;  // MDL: the skin chosen by the caller (0: missing skins, fatal)
    bool is_weapon;
    int frame1, frame2;
    float lerp;
    float x, y, z;
    MapObject *mo;
    region_properties_t *properties;
    float scale, aspect, bias;
    BAMAngle rotation;
};

void DrawModelInView(const ModelDrawing &drawing);

// One frame flat on the screen; the texture is already chosen. fx is not used.
void DrawModelFrameOnScreen(const ModelGeometry &geometry, GLuint texture, int frame, float x,
                            float y, float fy, const MapObjectDefinition *definition);
