// The render backend on OpenGL: starting OpenGL, beginning and ending frames, reading the
// screen back and setting up the projection and view matrices, and the sky's matrices.
//
// GLRenderBackend is the one implementation of RenderBackend (render_backend_interface.h),
// the interface the frame loop, the screen-mode code and the renderer use; this module
// defines `render_backend`, which points at its one instance. Main thread only.

#pragma once

#include <functional>
#include <vector>

#include "kri/bam_angle.h"
#include "morv/core/gl/render_backend_interface.h"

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
