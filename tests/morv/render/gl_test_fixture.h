// Fixtures of the renderer tests: a recorder of every GL call the render-state cache and the
// render units send (no context needed), and a real window with its GL context made by the
// program's own window code under the test run's virtual display.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morv/core/gl/render_state.h"

// One recorded GL call: its name and up to four integer arguments (floats are kept apart).
struct GLCall
{
    std::string name;
    std::vector<long> arguments;
    std::vector<float> floats;
};

// While it lives, every GL function of gl_functions records into calls() instead of reaching
// GL, and render_state starts from an empty cache; both are put back afterwards.
class GLRecorder
{
public:
    GLRecorder();
    ~GLRecorder();
    const std::vector<GLCall> &calls() const;
    void Clear();
    int Count(const std::string &name) const;
    int Count(const std::string &name, long first_argument) const;
    // The calls' names in order, joined by blanks, for failure messages.
    std::string Names() const;

private:
    GLFunctionTable saved_;
};

// Appends an entry that is not a GL call (a RenderState operation seen by a test subclass).
void RecordGLCall(const std::string &name, std::vector<long> arguments = {},
                  std::vector<float> floats = {});

// Keeps the screen mode settings (screenwidth, screenheight, screendepth, displaymode) as they
// were at its making and puts them back at its end, with the windowed-size settings that
// window creation records back at their defaults.
class ScreenSettingsKeeper
{
public:
    ScreenSettingsKeeper();
    ~ScreenSettingsKeeper();

private:
    int saved_[4];
};

// A windowed mode of the given size on the virtual display with its GL context, the render
// backend started and the default state sent, as GLContextTest makes it, for drivers that
// are no test (benchmarks); false when no context could be made. CloseTestWindow shuts
// graphics and SDL down and empties the draw pools.
bool OpenTestWindow(int width, int height);
void CloseTestWindow();

// A windowed mode of the given size on the virtual display, made through StartupGraphics and
// SetInitialResolution, with the render backend started (Init) and the default state sent.
// The log goes to a temporary file; TearDown shuts graphics and SDL down, empties the draw
// pools and puts back the screen mode and the windowed-size settings the window changed, so
// every test starts from nothing.
class GLContextTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual int ScreenWidth() const { return 320; }
    virtual int ScreenHeight() const { return 200; }
    std::string Log() const;
    ScreenSettingsKeeper screen_settings_;

    // The pixel at (x, y), y from the bottom, read through the backend.
    uint32_t ReadPixel(int x, int y) const;  // 0xRRGGBBAA

    // Draws an untextured quad from (x1, y1) to (x2, y2) in screen pixels in one batch.
    void DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour, int blending = 0);
};

// Packed colour channels differ by at most the tolerance.
::testing::AssertionResult ColoursNear(uint32_t actual, uint32_t expected, int tolerance);
