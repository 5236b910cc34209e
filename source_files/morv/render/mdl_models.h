// MDL models: reading them with their own paletted skins (turned into GL textures at load
// time) and drawing them in the 3D view and flat on the screen, by the MD2 drawing procedure
// (md2_models.h) with an MDL's own skins and one list of triangles.
//
// The model table (data/model_table.h) loads the models; the thing drawing and the weapon
// model drawing call MDLRenderModel. As for MD2, every count and offset of a file is checked
// against its size before anything is read, and a file that does not fit stops with the
// format's error message. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <vector>

#include "morv/render/md2_models.h"

class MDLModel
{
public:
    int32_t total_frames_ = 0;
    int32_t total_points_ = 0;  // 3 x total_triangles_
    int32_t total_triangles_ = 0;
    int32_t skin_width_ = 0;
    int32_t skin_height_ = 0;
    std::vector<ModelFrame> frames_;
    std::vector<ModelPoint> points_;         // three per triangle
    std::vector<int32_t> triangle_indices_;  // per triangle the index of its first point
    int32_t vertices_per_frame_ = 0;
    std::vector<GLuint> skins_;  // one texture per skin, in file order
};

// The 256 colours MDL skins index: red, green, blue.
extern const uint8_t kMDLSkinPalette[256][3];

MDLModel *MDL_LoadModel(File *file, float *radius);
// As MD2LookupFrame.
int MDL_LookupFrame(const MDLModel *md, const char *name);

// The skin texture an MDL draws with for a model skin number: 1 and up select skins_[n - 1],
// 0 or less the first, a number beyond the skins the last; 0 when the model has no skin.
GLuint MDLSkinTexture(const MDLModel *md, int skin_number);

// As MD2RenderModel, with the model's own skin: the skin number of the player's ready
// weapon for a weapon, else the object's model skin.
void MDLRenderModel(MDLModel *md, bool is_weapon, int frame1, int frame2, float lerp, float x,
                    float y, float z, MapObject *mo, region_properties_t *properties, float scale,
                    float aspect, float bias, BAMAngle rotation);
void MDL_DrawModelOnScreen(MDLModel *md, int frame, float x, float y, float fx, float fy,
                           const MapObjectDefinition *definition);
