// The render backend's interface: starting OpenGL, beginning and ending frames, reading the
// screen back and setting up the projection and view matrices.
//
// The window, the texture upload and the test autopilot reach the backend through
// `render_backend`; the renderer's GL backend (render/gl/render_backend.h) implements it and
// sets the pointer to its one instance. Init runs once at start-up after the first screen
// mode is set and before any drawing; SetDefaultState runs again after every mode change,
// because a new GL context may have been made. Callbacks queued with OnFrameFinished run
// once, in order, at the end of the frame being drawn and before the buffers are swapped
// (screen-wipe captures, screenshots, save thumbnails). Main thread only.

#pragma once

#include <cstdint>
#include <functional>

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

extern RenderBackend *render_backend;
