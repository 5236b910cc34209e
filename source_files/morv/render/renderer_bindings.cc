// The renderer's side of the seams that code below it calls.

#include "morv/render/renderer_bindings.h"

#include "morv/data/renderer_seams.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/crosshairs.h"
#include "morv/render/light_shader.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/screen_modes.h"
#include "morv/render/screen_wipe.h"
#include "morv/render/screenshots.h"
#include "morv/render/sky.h"
#include "morv/render/world_view.h"

namespace
{
void BindModelReaderSeams()
{
    renderer_seams.read_md2_model = MD2LoadModel;
    renderer_seams.read_md3_model = MD3LoadModel;
    renderer_seams.read_mdl_model = MDL_LoadModel;
    renderer_seams.find_md2_model_frame = MD2LookupFrame;
    renderer_seams.find_mdl_model_frame = MDL_LookupFrame;
    renderer_seams.delete_md2_model = [](MD2Model *model) { delete model; };
    renderer_seams.delete_mdl_model = [](MDLModel *model) { delete model; };
}

void BindTextureFlushSeams()
{
    renderer_seams.delete_sky_textures = DeleteSkyTextures;
    renderer_seams.delete_colourmap_textures = DeleteColourmapTextures;
    renderer_seams.free_light_images = FreeLightImages;
    renderer_seams.free_crosshairs = FreeCrosshairs;
    renderer_seams.end_screen_wipe = EndScreenWipe;
}

void BindLevelSeams()
{
    renderer_seams.build_sky_circle_table = BuildSkyCircleTable;
    renderer_seams.refresh_sky_box = RefreshSkyBox;
    renderer_seams.reset_renderer_for_level = ResetRendererForLevel;
}

void BindScreenshotSeam()
{
    renderer_seams.capture_screen_to_file = CaptureScreenToFile;
}

struct BindingStep
{
    void (*run)();
};

const BindingStep kRendererBindingSteps[] = {
    {BindScreenModeSeams},    // Alt + Enter reaches the borderless toggle
    {BindModelReaderSeams},   // the model table's readers
    {BindTextureFlushSeams},  // the renderer's parts of a texture flush
    {BindLevelSeams},         // the level precache's sky circle, the level set-up's sky box, reset
    {BindScreenshotSeam},     // the test autopilot's screenshots
};
}  // namespace

void BindRendererSeams()
{
    for (const BindingStep &step : kRendererBindingSteps)
        step.run();
}
