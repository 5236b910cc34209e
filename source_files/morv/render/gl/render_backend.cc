// The render backend over fixed-function OpenGL.

#include "morv/render/gl/render_backend.h"

#include <SDL2/SDL_opengl.h>

#include <cstring>
#include <utility>

#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/render/draw_pools.h"

// Sets up OpenGL's fixed-function state and loads the projection and view matrices for the 2D
// screen, the view window, the 3D world and the sky. GLRenderBackend::Init logs the driver,
// fetches the entry points and then runs the base Init, which sets the default state, makes the
// draw pools and leaves 2D matrices loaded. SetupMatrices picks a setup by kind. The 2D and world
// setups overwrite the current matrices, while the sky setup saves them first and needs
// FinishSkyMatrices afterwards.
SkyMatrixSettings sky_matrix_settings = {false, 0, 0};

namespace
{
GLRenderBackend gl_render_backend;

// Just under 360 / 2^32 (bits 0x33B3FFFE).
constexpr float kDegreesPerBAMUnit = 8.381902e-8f;

const char *GLString(GLenum name)
{
    const GLubyte *text = glGetString(name);
    // glGetString gives null on an error; the empty text keeps the %s prints in Init valid.
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

bool IsFlipped()
{
    return fliplevels.value_ != 0;
}

struct Frustum
{
    float left, right, bottom, top;
};

// The 3D view's frustum at the near plane, left and right swapped while levels are flipped.
Frustum ViewFrustum(float near_clip)
{
    // The slopes are half extents per unit of depth, so a slope of 0.75 at a near plane of 4 gives
    // a half width of 3.
    const float half_width = view_state.x_slope_ * near_clip;
    const float half_height = view_state.y_slope_ * near_clip;
    Frustum frustum = {-half_width, half_width, -half_height, half_height};
    if (IsFlipped())
        std::swap(frustum.left, frustum.right);
    return frustum;
}

void LoadFrustum(const Frustum &frustum, float near_clip, float far_clip)
{
    // Leaves GL_PROJECTION as the current matrix mode, so callers must select GL_MODELVIEW before
    // they add view rotations.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(frustum.left, frustum.right, frustum.bottom, frustum.top, near_clip, far_clip);
}

void LoadOrthographic(float left, float right, float bottom, float top)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool HasRoll()
{
    return !AlmostEqualFloats(view_roll, 0.0f);
}

void RotateSkyBoxView(float pitch, float yaw)
{
    if (HasRoll())
        glRotatef(view_roll, 0.0f, 0.0f, 1.0f);
    // World z points up while OpenGL looks along -z with y up. At pitch 0 the 270 degree turn maps
    // one to the other, and pitch is taken off that.
    glRotatef(270.0f - pitch, 1.0f, 0.0f, 0.0f);
    // The yaw is positive here but negated for the cylinder and the world, because the box's
    // frustum has left and right swapped, which reverses the sense of a horizontal turn.
    glRotatef(yaw, 0.0f, 0.0f, 1.0f);
}

void RotateSkyCylinderView(float pitch)
{
    if (HasRoll())
        glRotatef(-view_roll, 0.0f, 0.0f, 1.0f);
    glRotatef(270.0f - pitch, 1.0f, 0.0f, 0.0f);
    const BAMAngle yaw = view_state.angle_ + sky_matrix_settings.transfer_yaw;
    glRotatef(-BAMAngleToDegrees(yaw), 0.0f, 0.0f, 1.0f);
    const float lift = 0.3f * renderer_far_clip.float_value_;
    // The last matrix call acts on the vertices first, so the cylinder slides along its vertical
    // axis before it is turned. A far clip of 4000 shifts it by 1200.
    glTranslatef(0.0f, 0.0f, sky_matrix_settings.stretch == 2 ? lift : -lift);
}
}  // namespace

RenderBackend *render_backend = &gl_render_backend;

float BAMAngleToDegrees(BAMAngle angle)
{
    // A quarter turn, 0x40000000, gives about 90. As the factor is slightly small, even an angle
    // that rounds up to 2^32 as a float stays below 360.
    return static_cast<float>(angle) * kDegreesPerBAMUnit;
}

void RenderBackend::SetDefaultState()
{
    for (GLenum capability : {GL_BLEND, GL_LIGHTING, GL_COLOR_MATERIAL, GL_CULL_FACE, GL_DEPTH_TEST,
                              GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH})
        render_state->Disable(capability);
    render_state->Enable(GL_NORMALIZE);
    render_state->ShadeModel(GL_SMOOTH);
    // Accepting equal depth lets a surface be drawn again over itself in a further pass.
    render_state->DepthFunction(GL_LEQUAL);
    render_state->AlphaFunction(GL_GREATER, 0);
    render_state->FrontFace(GL_CW);
    render_state->CullFace(GL_BACK);
    render_state->Disable(GL_CULL_FACE);
    render_state->Hint(GL_FOG_HINT, GL_NICEST);
    render_state->Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void RenderBackend::Init()
{
    SetDefaultState();
    // AllocateDrawPools asserts that no pools exist, so Init can't run a second time until
    // FreeDrawPools has been called.
    AllocateDrawPools();
    SetupScreenMatrices2D(false);
}

void GLRenderBackend::Init()
{
    PrintMessage("OpenGL: Initialising...\n");
    PrintMessage("OpenGL: Version: %s\n", GLString(GL_VERSION));
    PrintMessage("OpenGL: Renderer: %s\n", GLString(GL_RENDERER));
    PrintMessage("OpenGL: Vendor: %s\n", GLString(GL_VENDOR));
    GetOpenGLEntryPoints();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size_);
    PrintMessage("OpenGL Max Texture Size: %d\n", max_texture_size_);
    RenderBackend::Init();
}

void GLRenderBackend::StartFrame(int, int) {}

void GLRenderBackend::SwapBuffers() {}

void GLRenderBackend::FinishFrame()
{
    // A callback may queue another; it runs at the end of the next frame.
    std::vector<std::function<void()>> callbacks;
    // Emptying the member before the loop also keeps the iteration valid: a callback that calls
    // OnFrameFinished would otherwise grow the vector being walked.
    callbacks.swap(frame_end_callbacks_);
    for (const std::function<void()> &callback : callbacks)
        callback();
}

void GLRenderBackend::PrepareWorldView() {}

void GLRenderBackend::SetupMatrices(int kind, bool clear_depth)
{
    switch (kind)
    {
        case kMatrixSetupScreen2D:
            SetupScreenMatrices2D(false);
            break;
        case kMatrixSetupSky:
            SetupSkyMatrices();
            break;
        case kMatrixSetupViewWindow2D:
            SetupViewWindowMatrices2D();
            break;
        // Kinds not listed above also get the world matrices.
        default:
            SetupWorldMatrices3D();
            break;
    }
    if (clear_depth)
        glClear(GL_DEPTH_BUFFER_BIT);
}

void GLRenderBackend::Resize(int, int) {}

void GLRenderBackend::Shutdown() {}

void GLRenderBackend::ReadScreen(int width, int height, int stride, uint8_t *pixels)
{
    render_state->Flush();
    render_state->PixelZoom(1.0f, 1.0f);
    render_state->PixelStore(GL_PACK_ALIGNMENT, 1);
    // Rows are read one at a time because stride, in bytes, may exceed width * 4: with width 3 and
    // stride 16, each row fills 12 bytes and leaves 4 untouched. OpenGL counts rows from the
    // bottom, so the first row stored is the lowest.
    for (int row = 0; row < height; row++)
        render_state->ReadPixels(0, row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                 pixels + static_cast<size_t>(row) * stride);
}

void GLRenderBackend::SetupScreenMatrices2D(bool flip)
{
    glViewport(0, 0, screenwidth, screenheight);
    const float width = static_cast<float>(screenwidth);
    if (flip)
        LoadOrthographic(width, 0.0f, 0.0f, static_cast<float>(screenheight));
    else
        LoadOrthographic(0.0f, width, 0.0f, static_cast<float>(screenheight));
}

void GLRenderBackend::SetupViewWindowMatrices2D()
{
    const ViewWindow &window = view_state.view_window_;
    glViewport(window.x, window.y, window.width, window.height);
    // The coordinates stay those of the whole screen: a window at x 100 and 400 wide spans
    // 100..500, so x 100 falls on its left edge, or on its right edge while levels are flipped.
    float left = static_cast<float>(window.x);
    float right = static_cast<float>(window.x + window.width);
    if (IsFlipped())
        std::swap(left, right);
    LoadOrthographic(left, right, static_cast<float>(window.y),
                     static_cast<float>(window.y + window.height));
}

void GLRenderBackend::SetupWorldMatrices3D()
{
    const ViewWindow &window = view_state.view_window_;
    glViewport(window.x, window.y, window.width, window.height);
    const float near_clip = renderer_near_clip.float_value_;
    LoadFrustum(ViewFrustum(near_clip), near_clip, renderer_far_clip.float_value_);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(270.0f - BAMAngleToDegrees(view_state.vertical_angle_), 1.0f, 0.0f, 0.0f);
    // At angle 0 the view looks along +x, and the 90 degree turn brings that direction to +y,
    // which the rotation above makes the forward direction.
    glRotatef(90.0f - BAMAngleToDegrees(view_state.angle_), 0.0f, 0.0f, 1.0f);
    // Issued after the yaw and pitch, the roll acts on vertices still in world directions, so its
    // axis is the world-space forward vector.
    if (HasRoll())
        glRotatef(view_roll, view_state.forward_[0], view_state.forward_[1],
                  view_state.forward_[2]);
    // Issued last and so applied first: the eye has to be at the origin before anything turns
    // around it.
    glTranslatef(-view_state.x_, -view_state.y_, -view_state.z_);
}

void GLRenderBackend::OnFrameFinished(std::function<void()> callback)
{
    frame_end_callbacks_.push_back(std::move(callback));
}

void SetupSkyMatrices()
{
    glMatrixMode(GL_PROJECTION);
    // OpenGL guarantees only two levels on the projection stack, so sky setups must not be nested.
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const float near_clip = renderer_near_clip.float_value_;
    const float far_clip = renderer_far_clip.float_value_;
    const float pitch = BAMAngleToDegrees(view_state.vertical_angle_);
    Frustum frustum = ViewFrustum(near_clip);
    if (sky_matrix_settings.box_active)
    {
        // While levels are flipped, ViewFrustum has already swapped the sides, and this second
        // swap cancels the first.
        std::swap(frustum.left, frustum.right);  // the box is seen from inside
        LoadFrustum(frustum, near_clip, far_clip);
        glMatrixMode(GL_MODELVIEW);
        RotateSkyBoxView(pitch, BAMAngleToDegrees(view_state.angle_));
        return;
    }
    // The far plane is moved out to four times the world's, giving the shifted cylinder room
    // before it is clipped.
    LoadFrustum(frustum, near_clip, 4.0f * far_clip);
    glMatrixMode(GL_MODELVIEW);
    RotateSkyCylinderView(pitch);
}

void FinishSkyMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Ending on GL_MODELVIEW leaves the matrix mode as the other setups leave it.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
