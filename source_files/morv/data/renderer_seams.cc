// The renderer seams: their routine slots and the calls through them.

#include "morv/data/renderer_seams.h"

#include "morv/core/seam_names.h"

// Each call function tests its slot in renderer_seams and either forwards its arguments unchanged
// to the routine bound there or gives a neutral result: null for a model, -1 for a number, false
// for a written file. The slots are shared by the whole program and read afresh on each call, so
// binding or unbinding takes effect at the next call. The table of names stands beside the slots
// only so that the unbound ones can be listed.
RendererSeams renderer_seams = {};

namespace
{
// Each row ties a printable name to one slot of renderer_seams, so ListUnboundRendererSeams can
// report callers' names such as FlushScreenWipe for the slot end_screen_wipe.
#define SEAM_ROW(name, member) MORV_SEAM_ROW(renderer_seams, name, member)
const SeamName kSeamNames[] = {
    SEAM_ROW("ReadMD2Model", read_md2_model),
    SEAM_ROW("ReadMD3Model", read_md3_model),
    SEAM_ROW("ReadMDLModel", read_mdl_model),
    SEAM_ROW("FindMD2ModelFrame", find_md2_model_frame),
    SEAM_ROW("FindMDLModelFrame", find_mdl_model_frame),
    SEAM_ROW("DeleteMD2Model", delete_md2_model),
    SEAM_ROW("DeleteMDLModel", delete_mdl_model),
    SEAM_ROW("FlushSkyTextures", delete_sky_textures),
    SEAM_ROW("FlushColourmapTextures", delete_colourmap_textures),
    SEAM_ROW("FlushLightImages", free_light_images),
    SEAM_ROW("FlushCrosshairs", free_crosshairs),
    SEAM_ROW("FlushScreenWipe", end_screen_wipe),
    SEAM_ROW("MakeSkyCircleTable", build_sky_circle_table),
    SEAM_ROW("RefreshLevelSkyBox", refresh_sky_box),
    SEAM_ROW("ResetRendererState", reset_renderer_for_level),
    SEAM_ROW("WriteScreenshotFile", capture_screen_to_file),
};
#undef SEAM_ROW
// Dividing the record's size by that of one function pointer gives the number of slots, which
// holds only while every member is a function pointer. A new slot without a row stops the build;
// the test compares counts, not which member a row names.
static_assert(sizeof(kSeamNames) / sizeof(kSeamNames[0]) ==
                  sizeof(RendererSeams) / sizeof(void (*)()),
              "every seam has a name row");
}  // namespace

void UnbindAllRendererSeams()
{
    // Assigning an empty record nulls each pointer, so a slot added later is covered without a
    // change here.
    renderer_seams = {};
}

std::vector<std::string> ListUnboundRendererSeams()
{
    return ListUnboundSeamNames(kSeamNames);
}

MD2Model *ReadMD2Model(File *file, float *radius)
{
    if (renderer_seams.read_md2_model == nullptr)
        return nullptr;
    return renderer_seams.read_md2_model(file, radius);
}

MD2Model *ReadMD3Model(File *file, float *radius)
{
    // An MD3 model comes back as an MD2Model, and the record has no MD3 slot for frames or
    // deletion, so FindMD2ModelFrame and DeleteMD2Model serve it too.
    if (renderer_seams.read_md3_model == nullptr)
        return nullptr;
    return renderer_seams.read_md3_model(file, radius);
}

MDLModel *ReadMDLModel(File *file, float *radius)
{
    if (renderer_seams.read_mdl_model == nullptr)
        return nullptr;
    return renderer_seams.read_mdl_model(file, radius);
}

int FindMD2ModelFrame(const MD2Model *model, const char *name)
{
    if (renderer_seams.find_md2_model_frame == nullptr)
        return -1;
    return renderer_seams.find_md2_model_frame(model, name);
}

int FindMDLModelFrame(const MDLModel *model, const char *name)
{
    if (renderer_seams.find_mdl_model_frame == nullptr)
        return -1;
    return renderer_seams.find_mdl_model_frame(model, name);
}

void DeleteMD2Model(MD2Model *model)
{
    // While the slot is unbound the model is left untouched, not freed by other means.
    if (renderer_seams.delete_md2_model != nullptr)
        renderer_seams.delete_md2_model(model);
}

void DeleteMDLModel(MDLModel *model)
{
    if (renderer_seams.delete_mdl_model != nullptr)
        renderer_seams.delete_mdl_model(model);
}

void FlushSkyTextures()
{
    if (renderer_seams.delete_sky_textures != nullptr)
        renderer_seams.delete_sky_textures();
}

void FlushColourmapTextures()
{
    if (renderer_seams.delete_colourmap_textures != nullptr)
        renderer_seams.delete_colourmap_textures();
}

void FlushLightImages()
{
    if (renderer_seams.free_light_images != nullptr)
        renderer_seams.free_light_images();
}

void FlushCrosshairs()
{
    if (renderer_seams.free_crosshairs != nullptr)
        renderer_seams.free_crosshairs();
}

void FlushScreenWipe()
{
    if (renderer_seams.end_screen_wipe != nullptr)
        renderer_seams.end_screen_wipe();
}

void MakeSkyCircleTable()
{
    if (renderer_seams.build_sky_circle_table != nullptr)
        renderer_seams.build_sky_circle_table();
}

int RefreshLevelSkyBox()
{
    if (renderer_seams.refresh_sky_box == nullptr)
        return -1;
    return renderer_seams.refresh_sky_box();
}

void ResetRendererState()
{
    if (renderer_seams.reset_renderer_for_level != nullptr)
        renderer_seams.reset_renderer_for_level();
}

bool WriteScreenshotFile(const std::string &path)
{
    if (renderer_seams.capture_screen_to_file == nullptr)
        return false;
    return renderer_seams.capture_screen_to_file(path);
}
