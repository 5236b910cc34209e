// Fixtures of the renderer tests.

#include "morv/render/gl_test_fixture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/window.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/screen_modes.h"
#include "morv/render/screen_wipe.h"
#include "test_file_text.h"

namespace
{
// Swaps the global table of GL functions for lambdas that log each call, and opens a real window
// for tests that need pixels. GLRecorder installs the logging table when it is made and puts the
// old one back when it ends; what the lambdas log goes into this one vector, so two recorders
// alive at once would share and clear the same log. The window side runs in a fixed order:
// OpenTestWindow, drawing and reading, then CloseTestWindow, with GLContextTest adding a log file
// around them. Both sides drop the cached render state when they end, because it describes a GL
// state that no longer holds.
std::vector<GLCall> recorded;

void Record(const char *name, std::vector<long> arguments, std::vector<float> floats = {})
{
    recorded.push_back(GLCall{name, std::move(arguments), std::move(floats)});
}

// The entries are matched to the members of GLFunctionTable by position, not by name, so a
// function added to the table needs its lambda at the same place here.
const GLFunctionTable kRecordingFunctions = {
    [](GLenum c) { Record("glEnable", {static_cast<long>(c)}); },
    [](GLenum c) { Record("glDisable", {static_cast<long>(c)}); },
    [](GLboolean f) { Record("glDepthMask", {f}); },
    [](GLenum f) { Record("glDepthFunc", {static_cast<long>(f)}); },
    [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
        Record("glColorMask", {r, g, b, a});
    },
    [](GLenum m) { Record("glCullFace", {static_cast<long>(m)}); },
    [](GLenum f, GLclampf r) { Record("glAlphaFunc", {static_cast<long>(f)}, {r}); },
    [](GLenum u) { Record("glActiveTexture", {static_cast<long>(u)}); },
    [](GLenum t, GLuint n) {
        Record("glBindTexture", {static_cast<long>(t), n});
    },
    [](GLenum p, const GLdouble *e) {
        // The plane's four doubles are narrowed to float, the only fractional type GLCall holds,
        // so expected values have to be compared as floats.
        Record("glClipPlane", {static_cast<long>(p)},
               {static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2]),
                static_cast<float>(e[3])});
    },
    [](GLfloat f, GLfloat u) {
        Record("glPolygonOffset", {}, {f, u});
    },
    [](GLbitfield m) { Record("glClear", {static_cast<long>(m)}); },
    [](GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
        Record("glClearColor", {}, {r, g, b, a});
    },
    [](GLenum n, GLint v) {
        Record("glFogi", {static_cast<long>(n), v});
    },
    [](GLenum n, GLfloat v) { Record("glFogf", {static_cast<long>(n)}, {v}); },
    [](GLenum n, const GLfloat *v) {
        Record("glFogfv", {static_cast<long>(n)}, {v[0], v[1], v[2], v[3]});
    },
    [](GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
        Record("glColor4ub", {r, g, b, a});
    },
    [](GLenum s, GLenum d) {
        Record("glBlendFunc", {static_cast<long>(s), static_cast<long>(d)});
    },
    [](GLenum t, GLenum n, GLint v) {
        Record("glTexEnvi", {static_cast<long>(t), static_cast<long>(n), v});
    },
    [](GLenum t, GLenum n, GLint v) {
        Record("glTexParameteri", {static_cast<long>(t), static_cast<long>(n), v});
    },
    [](const GLfloat *c) {
        Record("glTexCoord2fv", {}, {c[0], c[1]});
    },
    [](GLenum u, const GLfloat *c) {
        Record("glMultiTexCoord2fv", {static_cast<long>(u)}, {c[0], c[1]});
    },
    [](GLenum t, GLenum m) {
        Record("glHint", {static_cast<long>(t), static_cast<long>(m)});
    },
    [](GLfloat w) { Record("glLineWidth", {}, {w}); },
    [](GLsizei n, const GLuint *t) {
        // Only the count and the first name are kept. The first name is read whatever the count
        // is, so the array needs at least one element.
        Record("glDeleteTextures", {n, static_cast<long>(t[0])});
    },
    [](GLenum m) { Record("glFrontFace", {static_cast<long>(m)}); },
    [](GLenum m) { Record("glShadeModel", {static_cast<long>(m)}); },
    [](GLint x, GLint y, GLsizei w, GLsizei h) {
        Record("glScissor", {x, y, w, h});
    },
    [](GLsizei n, GLuint *t)
    {
        // The counter is static and runs on from one recorder to the next, so a test can't count
        // on a particular name. Starting at 1000 keeps generated names apart from small ones
        // written by hand, such as the 55 of the light tests.
        static GLuint next_name = 1000;
        for (GLsizei i = 0; i < n; i++)
            t[i] = next_name++;
        Record("glGenTextures", {n});
    },
    [](GLenum, GLint level, GLint format, GLsizei w, GLsizei h, GLint, GLenum, GLenum,
       const GLvoid *) {
        // The width comes first, not the target, so Count with a first argument selects uploads by
        // width.
        Record("glTexImage2D", {w, h, level, format});
    },
    [](GLenum n, GLint v) {
        Record("glPixelStorei", {static_cast<long>(n), v});
    },
    [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, GLvoid *) {
        // The caller's buffer is left untouched: code that reads pixels back under the recorder
        // sees what the buffer held before.
        Record("glReadPixels", {x, y, w, h});
    },
    [](GLfloat x, GLfloat y) {
        Record("glPixelZoom", {}, {x, y});
    },
    []() { Record("glFlush", {}); },
    [](GLenum s) { Record("glBegin", {static_cast<long>(s)}); },
    []() { Record("glEnd", {}); },
    [](const GLfloat *p) {
        Record("glVertex3fv", {}, {p[0], p[1], p[2]});
    },
};
}  // namespace

void RecordGLCall(const std::string &name, std::vector<long> arguments, std::vector<float> floats)
{
    recorded.push_back(GLCall{name, std::move(arguments), std::move(floats)});
}

GLRecorder::GLRecorder() : saved_(gl_functions)
{
    gl_functions = kRecordingFunctions;
    // A state the cache believes to be set already would not be sent again, and so would be
    // missing from the log.
    render_state->ForgetCachedState();
    recorded.clear();
}

GLRecorder::~GLRecorder()
{
    gl_functions = saved_;
    render_state->ForgetCachedState();
    texture_wrap_s_table.clear();
    texture_wrap_t_table.clear();
    recorded.clear();
}

// The reference is to the live log: it grows with later calls, and a reference to one of its
// elements may dangle after the next recorded call.
const std::vector<GLCall> &GLRecorder::calls() const
{
    return recorded;
}

void GLRecorder::Clear()
{
    recorded.clear();
}

int GLRecorder::Count(const std::string &name) const
{
    int count = 0;
    for (const GLCall &call : recorded)
        count += call.name == name;
    return count;
}

// A call without integer arguments, such as glFlush or glClearColor, never matches; the check for
// emptiness has to come before the element is read.
int GLRecorder::Count(const std::string &name, long first_argument) const
{
    int count = 0;
    for (const GLCall &call : recorded)
        count +=
            call.name == name && !call.arguments.empty() && call.arguments[0] == first_argument;
    return count;
}

std::string GLRecorder::Names() const
{
    std::string names;
    for (const GLCall &call : recorded)
        names += call.name + " ";
    return names;
}

ScreenSettingsKeeper::ScreenSettingsKeeper()
    : saved_{screenwidth, screenheight, screendepth, displaymode}
{
}

// As a member of GLContextTest the keeper is made before SetUp and destroyed after TearDown, so it
// saves the mode before OpenTestWindow overwrites it and restores it once the window is gone. The
// indices follow the order of the constructor's list.
ScreenSettingsKeeper::~ScreenSettingsKeeper()
{
    screenwidth = saved_[0];
    screenheight = saved_[1];
    screendepth = saved_[2];
    displaymode = saved_[3];
    for (ConsoleVariable *variable : {&toggle_windowed_width, &toggle_windowed_height,
                                      &toggle_windowed_depth, &toggle_windowed_window_mode})
        variable->ResetToDefault();
}

// The screen globals are set before the startup calls, so they stay changed when no context could
// be made; a caller that needs the old mode must hold a ScreenSettingsKeeper. The backend is
// started only after the context check.
bool OpenTestWindow(int width, int height)
{
    graphics_shutdown = false;
    if (SDL_Init(0) != 0)
        return false;
    displaymode = kWindowModeWindowed;
    screenwidth = width;
    screenheight = height;
    screendepth = 32;
    StartupGraphics();
    SetInitialResolution();
    if (gl_context == nullptr)
        return false;
    render_backend->Init();
    SoftInitializeResolution();
    return true;
}

// The wipe and the draw pools go first, while the GL context still exists, and SDL goes last
// because the window belongs to it.
void CloseTestWindow()
{
    EndScreenWipe();
    FreeDrawPools();
    ShutdownGraphics();
    SDL_Quit();
}

void GLContextTest::SetUp()
{
    const char *arguments[] = {"morvane"};
    InitializeArguments(1, arguments);
    // The log file is opened before the window, so that messages of the startup have somewhere to
    // go. If an assertion here fails, the test body is skipped but TearDown still runs.
    log_file = std::tmpfile();
    ASSERT_TRUE(OpenTestWindow(ScreenWidth(), ScreenHeight()));
    ASSERT_EQ(screenwidth, ScreenWidth());
}

void GLContextTest::TearDown()
{
    CloseTestWindow();
    // Closed only after the window, so that the shutdown can still write to it.
    std::fclose(log_file);
    log_file = nullptr;
    render_state->ForgetCachedState();
    texture_wrap_s_table.clear();
    texture_wrap_t_table.clear();
}

std::string GLContextTest::Log() const
{
    return ReadFileText(log_file);
}

// Reads the whole screen for each pixel, so it is slow in loops, and x and y must lie inside the
// screen. With a width of 320, the pixel (2, 1) starts at byte (1 * 320 + 2) * 4 = 1288.
uint32_t GLContextTest::ReadPixel(int x, int y) const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(screenwidth) * screenheight * 4);
    render_backend->ReadScreen(screenwidth, screenheight, screenwidth * 4, pixels.data());
    const uint8_t *p = pixels.data() + (static_cast<size_t>(y) * screenwidth + x) * 4;
    // The first byte is widened to unsigned before the shift; as a plain int, a value of 128 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void GLContextTest::DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour, int blending)
{
    StartUnitBatch(false);
    UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0, blending);
    // The corners go round the edge, as GL_QUADS expects; swapping the last two would make the
    // outline cross itself.
    const float corners[4][2] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    for (int i = 0; i < 4; i++)
        v[i] = UnitVertex{colour, {corners[i][0], corners[i][1], 0}, {{0, 0}, {0, 0}}, {0, 0, 1}};
    EndRenderUnit(4);
    FinishUnitBatch();
}

::testing::AssertionResult ColoursNear(uint32_t actual, uint32_t expected, int tolerance)
{
    // Starting at bit 8 leaves the alpha byte out of the comparison. With a tolerance of 2, a
    // channel of 0x80 matches 0x82 but not 0x83.
    for (int shift = 8; shift < 32; shift += 8)
    {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X is not 0x%08X within %d", actual, expected,
                          tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}
