// The services that the code below the renderer calls in the renderer: the model table's
// model readers, the texture cache's flush, the level precache and set-up, and the test
// autopilot's screenshots.
//
// Those callers sit below the renderer, so they reach it only through these seams: each is a
// routine slot in renderer_seams, bound once at start-up by the renderer (BindRendererSeams
// of render/renderer_bindings.h; tests bind it in their fixtures), and a call function that
// the callers use. A call through an unbound seam does nothing and gives the result that means
// nothing happened (named at each seam). ListUnboundRendererSeams names the seams no code has
// bound yet. Main thread only.

#pragma once

#include <string>
#include <vector>

class File;
class MD2Model;
class MDLModel;

// A routine slot for each seam; null while unbound.
struct RendererSeams
{
    MD2Model *(*read_md2_model)(File *file, float *radius);
    MD2Model *(*read_md3_model)(File *file, float *radius);
    MDLModel *(*read_mdl_model)(File *file, float *radius);
    int (*find_md2_model_frame)(const MD2Model *model, const char *name);
    int (*find_mdl_model_frame)(const MDLModel *model, const char *name);
    void (*delete_md2_model)(MD2Model *model);
    void (*delete_mdl_model)(MDLModel *model);
    void (*delete_sky_textures)();
    void (*delete_colourmap_textures)();
    void (*free_light_images)();
    void (*free_crosshairs)();
    void (*end_screen_wipe)();
    void (*build_sky_circle_table)();
    int (*refresh_sky_box)();
    void (*reset_renderer_for_level)();
    bool (*capture_screen_to_file)(const std::string &path);
};

extern RendererSeams renderer_seams;

// Every seam back to unbound.
void UnbindAllRendererSeams();
// The names of the seams still unbound, in the order of the record.
std::vector<std::string> ListUnboundRendererSeams();

// The model readers (MD2LoadModel, MD3LoadModel, MDL_LoadModel): the model read from the file
// with its radius. Unbound: null, no model read.
MD2Model *ReadMD2Model(File *file, float *radius);
MD2Model *ReadMD3Model(File *file, float *radius);
MDLModel *ReadMDLModel(File *file, float *radius);
// The frame number of the frame name (MD2LookupFrame, MDL_LookupFrame). Unbound: -1, no such
// frame.
int FindMD2ModelFrame(const MD2Model *model, const char *name);
int FindMDLModelFrame(const MDLModel *model, const char *name);
// Deletes a model the readers made. Unbound: nothing.
void DeleteMD2Model(MD2Model *model);
void DeleteMDLModel(MDLModel *model);

// The renderer's parts of a texture flush, at their places in FlushImageTextures: the sky
// box textures (DeleteSkyTextures) and the colourmap textures (DeleteColourmapTextures) on
// every flush; the light images (FreeLightImages), the crosshairs (FreeCrosshairs) and the
// screen wipe (EndScreenWipe) on a full one. Unbound: nothing.
void FlushSkyTextures();
void FlushColourmapTextures();
void FlushLightImages();
void FlushCrosshairs();
void FlushScreenWipe();

// The level precache's sky circle (BuildSkyCircleTable). Unbound: nothing.
void MakeSkyCircleTable();
// The level set-up's sky box (RefreshSkyBox): the record index of the sky box, or -1 when
// the sky has none. Unbound: -1, no sky box.
int RefreshLevelSkyBox();
// The renderer's per-level state, reset when a level is freed (ResetRendererForLevel).
// Unbound: nothing.
void ResetRendererState();

// Writes the current screen to the file (CaptureScreenToFile): false when it was not written.
// Unbound: false, nothing written.
bool WriteScreenshotFile(const std::string &path);
