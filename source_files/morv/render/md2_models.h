// MD2 and MD3 models: reading them into one in-memory model and drawing it in the 3D view
// (with frame interpolation, sector and dynamic light, fog, translucency and fuzz) or flat
// on the screen for the finale's cast call.
//
// The model table (data/model_table.h) opens the files and calls the loaders once per
// model; the thing drawing and the weapon model drawing call MD2RenderModel every frame.
// Loaders never read outside the file: every count and offset of the header is checked
// against the file's size first, and a file that does not fit (or whose primitives name a
// vertex the frames lack) stops the program with its format's error message, as every
// other format error does. Models draw in immediate mode
// through the render-state cache and end in its Reset. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kri/bam_angle.h"

class File;
class Image;
class MapObjectDefinition;
struct MapObject;
struct region_properties_t;

// One vertex of a decoded frame, in model units.
struct ModelVertex
{
    float x, y, z;
    int16_t normal_index;  // 0..161, into kModelNormals
};

struct ModelFrame
{
    std::vector<ModelVertex> vertices;  // vertices_per_frame_ of them
    std::string name;                   // at most 16 characters
    std::vector<int16_t> used_normals;  // the normal indices that occur, ascending
};

// One corner of a drawn primitive: texture coordinates (t counted from the bottom) and the
// frame vertex it shows.
struct ModelPoint
{
    float s, t;
    int32_t vert_idx;
};

struct ModelStrip
{
    GLenum mode;    // GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, or GL_TRIANGLES (MD3)
    int32_t count;  // points
    int32_t first;  // index of its first point in points_
};

class MD2Model
{
public:
    int32_t total_frames_ = 0;
    int32_t total_points_ = 0;
    int32_t total_strips_ = 0;
    std::vector<ModelFrame> frames_;
    std::vector<ModelPoint> points_;  // every strip's points in order
    std::vector<ModelStrip> strips_;
    int32_t vertices_per_frame_ = 0;
};

// The loaders. *radius becomes the largest distance of a frame vertex from the model's
// origin, at least 1. Format errors are fatal.
MD2Model *MD2LoadModel(File *file, float *radius);
// The first surface of an MD3 model (more: one warning).
MD2Model *MD3LoadModel(File *file, float *radius);

// The first frame whose name matches by DDFLooseCompare; -1 when none. An empty name is an
// internal error.
int MD2LookupFrame(const MD2Model *md, const char *name);

// The blend between a model state's previous frame and its own (things and the weapon
// model): (tics - tics_left + 1) / tics, or with the tic fraction in place of the 1 while
// interpolating, clamped to 0..1. A state of one tic or less (or one that lasts for ever)
// shows its own frame: blend 1.
float ModelFrameBlend(int tics, int tics_left, bool interpolating, float tic_fraction);

// Draws the model in the 3D view at (x, y, z) for the map object (for a weapon: the view
// player's object), blending frame1 into frame2 by lerp. scale, aspect, bias and rotation
// are the definition's MODEL_SCALE (times the object's), MODEL_ASPECT, MODEL_BIAS and
// MODEL_ROTATE. A frame outside the model only prints a debug line.
void MD2RenderModel(MD2Model *md, Image *skin_image, bool is_weapon, int frame1, int frame2,
                    float lerp, float x, float y, float z, MapObject *mo,
                    region_properties_t *properties, float scale, float aspect, float bias,
                    BAMAngle rotation);

// Draws one frame flat on the screen (the finale's cast call) at screen (x, y) with size fy;
// fx is not used.
void MD2DrawModelOnScreen(MD2Model *md, Image *skin_image, int frame, float x, float y, float fx,
                          float fy, const MapObjectDefinition *definition);
