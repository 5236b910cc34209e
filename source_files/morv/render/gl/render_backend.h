// The render backend: starting OpenGL, beginning and ending frames, reading the screen back
// and setting up the projection and view matrices.
//
// RenderBackend is the interface the frame loop, the screen-mode code and the renderer use;
// GLRenderBackend is its one implementation, reached through `render_backend`. Init runs
// once at start-up after the first screen mode is set and before any drawing; SetDefaultState
// runs again after every mode change, because a new GL context may have been made. Callbacks
// queued with OnFrameFinished run once, in order, at the end of the frame being drawn and
// before the buffers are swapped (screen-wipe captures, screenshots, save thumbnails).
// Main thread only.

#pragma once

#include <functional>
#include <vector>

#include "kri/bam_angle.h"

// SetupMatrices kinds.
enum MatrixSetup
{
    kMatrixSetupScreen2D = 0,    // whole-screen 2D, never mirrored
    kMatrixSetupSky = 2,         // the sky's own set-up
    kMatrixSetupWorldSolid = 3,  // the 3D view (any other kind gives it too)
    kMatrixSetupWorldTranslucent = 4,
    kMatrixSetupViewWindow2D = 5,  // 2D over the view window
};

class RenderBackend
{
public:
    virtual void StartFrame(int width, int height) = 0;
    virtual void SwapBuffers() = 0;  // right after FinishFrame, before the buffer swap
    virtual void FinishFrame() = 0;  // runs the frame-end callbacks
    virtual void PrepareWorldView() = 0;
    virtual void SetupMatrices(int kind, bool clear_depth = false) = 0;
    virtual void Resize(int width, int height) = 0;
    virtual void Shutdown() = 0;  // before the GL context is deleted
    virtual void SetDefaultState();
    virtual void Init();  // the default state, the draw pools, the 2D matrices
    // Rows from the bottom of the screen up, row r at pixels + r x stride, RGBA bytes.
    virtual void ReadScreen(int width, int height, int stride, uint8_t *pixels) = 0;
    virtual void SetupScreenMatrices2D(bool flip) = 0;  // origin at the bottom left
    virtual void SetupViewWindowMatrices2D() = 0;
    virtual void SetupWorldMatrices3D() = 0;
    // Queues a callback for the end of this frame; an empty callback stops the program when
    // its turn comes, so callers queue only callbacks with a target.
    virtual void OnFrameFinished(std::function<void()> callback) = 0;
    virtual int GetMaxTextureSize() const = 0;
};

class GLRenderBackend : public RenderBackend
{
public:
    void StartFrame(int width, int height) override;
    void SwapBuffers() override;
    void FinishFrame() override;
    void PrepareWorldView() override;
    void SetupMatrices(int kind, bool clear_depth) override;
    void Resize(int width, int height) override;
    void Shutdown() override;
    void Init() override;
    void ReadScreen(int width, int height, int stride, uint8_t *pixels) override;
    void SetupScreenMatrices2D(bool flip) override;
    void SetupViewWindowMatrices2D() override;
    void SetupWorldMatrices3D() override;
    void OnFrameFinished(std::function<void()> callback) override;
    int GetMaxTextureSize() const override { return max_texture_size_; }

private:
    int max_texture_size_ = 0;  // GL_MAX_TEXTURE_SIZE, queried by Init
    std::vector<std::function<void()>> frame_end_callbacks_;
};

extern RenderBackend *render_backend;

// What the sky code decides for the sky's matrices; it sets these before it draws the sky.
struct SkyMatrixSettings
{
    bool box_active;        // a sky box is drawn rather than the cylinder
    int stretch;            // the sky's stretch state: 2 moves the cylinder upwards
    BAMAngle transfer_yaw;  // the turn a sky-transfer side's texture offset adds
};
extern SkyMatrixSettings sky_matrix_settings;

// Pushes both matrices and sets up the sky's projection and view; FinishSkyMatrices pops.
void SetupSkyMatrices();
void FinishSkyMatrices();

// Degrees of a BAM angle, in single precision as the matrices take them.
float BAMAngleToDegrees(BAMAngle angle);
