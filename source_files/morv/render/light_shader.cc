// Light shaders and light images.

#include "morv/render/light_shader.h"

#include "morv/render/gl/render_backend.h"
#include "morv/render/gl/render_state.h"

void ClearScreenToBlack()
{
    render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    render_state->ClearColor(0);
    render_state->Clear(GL_COLOR_BUFFER_BIT);
}
