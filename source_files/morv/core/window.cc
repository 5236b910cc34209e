// The window, the GL context, frame start and end, and the clocks.

#include "morv/core/console.h"
#include "morv/core/window.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_backend_interface.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/program_variables.h"
#include "morv/core/system.h"
#include "morv/core/test_plan_flag.h"
#include "morv/core/view_state.h"

// Owns the SDL window, its GL context and the clock that frame timing reads. StartupGraphics
// prepares video and the list of modes but opens no window; the first successful SetScreenSize
// creates window and context, and later calls change that window. Each frame then runs from
// StartFrame to FinishFrame, which swaps, keeps the mouse state, waits for the frame limit and
// applies changed console variables. ShutdownGraphics ends it all once, and its flag makes the
// mouse code do nothing afterwards.
SDL_Window *sdl_window = nullptr;
SDL_GLContext gl_context = nullptr;
bool graphics_shutdown = false;
bool mouse_grabbed = false;
bool ignore_mouse = false;
uint64_t last_frame_time = 0;
// How far the clock is into the current tic, from 0 to just below 1; FinishFrame sets exactly 1
// under a test plan.
float fractional_tic = 0;
ScreenMode borderless_mode = {0, 0, 0, kWindowModeBorderless};

ConsoleVariable grab_mouse("grab_mouse", "1", kConsoleVariableFlagArchive);
ConsoleVariable vsync("vsync", "1", kConsoleVariableFlagArchive);
ConsoleVariable gamma_correction("gamma_correction", "0", kConsoleVariableFlagArchive, nullptr, -1,
                                 1);
ConsoleVariable monitor_aspect_ratio("monitor_aspect_ratio", "1.77777",
                                     kConsoleVariableFlagArchive);
ConsoleVariable desktop_resolution_width("desktop_resolution_width", "0",
                                         kConsoleVariableFlagReadOnly);
ConsoleVariable desktop_resolution_height("desktop_resolution_height", "0",
                                          kConsoleVariableFlagReadOnly);
ConsoleVariable pixel_aspect_ratio("pixel_aspect_ratio", "1.0", kConsoleVariableFlagReadOnly);
ConsoleVariable forced_pixel_aspect_ratio("forced_pixel_aspect_ratio", "0",
                                          kConsoleVariableFlagArchive);
ConsoleVariable framerate_limit("framerate_limit", "500", kConsoleVariableFlagArchive);

namespace
{
constexpr int kTicsPerSecond = 35;
constexpr int kLowestFramerateLimit = 35;
constexpr uint32_t kClearColourBlack = 0x000000FF;
constexpr float kUnculledFarClip = 64000.0f;

// Unlike GetMicroseconds this clock does not jump when the system time is set, so frame waits stay
// correct.
uint64_t MonotonicMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint32_t SdlMilliseconds()
{
    return SDL_GetTicks();
}

const ClockSource kSystemClock = {SdlMilliseconds, MonotonicMicroseconds, SleepMilliseconds};
// Time readings and sleeps in this file go through this record, so SetClockSource replaces them
// together and a substitute clock never mixes with real sleeping.
ClockSource clock_source = kSystemClock;

bool HasWindow()
{
    return sdl_window != nullptr && !graphics_shutdown;
}

void ApplyRelativeMouse(bool relative)
{
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

void ReleaseMouse()
{
    mouse_grabbed = false;
    ignore_mouse = true;
    ApplyRelativeMouse(false);
}

// mouse_grabbed becomes true even when grab_mouse is 0; the variable decides only whether SDL's
// relative mode goes on.
void GrabMouse()
{
    mouse_grabbed = true;
    ignore_mouse = false;
    ApplyRelativeMouse(grab_mouse.value_ != 0);
}

void ClearToColour(uint32_t rgba)
{
    render_state->ClearColor(rgba);
    render_state->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A vsync of 2 asks for adaptive sync, which SDL takes as interval -1. Where the driver refuses,
// the variable itself is set to 1, so the setting shows what is in force. Needs a current GL
// context.
void ApplySwapInterval()
{
    if (vsync.value_ != 2)
    {
        SDL_GL_SetSwapInterval(vsync.value_);
        return;
    }
    if (SDL_GL_SetSwapInterval(-1) != 0)
    {
        vsync.SetInt(1);
        SDL_GL_SetSwapInterval(1);
    }
}

// Needs a current context, without which glGetString gives no version. Only the leading two
// numbers count: "2.1 Mesa" reads as 2 and 1 and passes, while "1.2" ends the program.
void CheckOpenGLVersion()
{
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        ExitWithError("Failed to determine system OpenGL version!\n");
    if (major < 1 || (major == 1 && minor < 3))
        ExitWithError("System only supports GL %d.%d. Minimum GL version 1.3 required!\n", major,
                      minor);
    if (!SDL_GL_ExtensionSupported("GL_ARB_texture_non_power_of_two"))
        ExitWithError("System GL implementation does not support non-power-of-two textures!\n");
}

// The command-line argument wins over the environment. The choice must be in the environment
// before SDL_InitSubSystem, which reads it there; "default" leaves the environment as it is.
void ChooseVideoDriver()
{
    std::string driver = GetArgumentValue("videodriver");
    if (driver.empty())
    {
        const char *environment = std::getenv("SDL_VIDEODRIVER");
        if (environment != nullptr)
            driver = environment;
    }
    if (driver.empty())
        driver = "default";
    if (SDL_strcasecmp(driver.c_str(), "default") != 0)
        setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    PrintMessage("SDL_Video_Driver: %s\n", driver.c_str());
}

// SDL applies these when a window and context are created, so they must be set before
// SetScreenSize first runs.
void SetGLAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

bool IsCandidateDepth(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Offers only modes smaller than the desktop in both directions and with a width divisible by 16.
// On a 1920x1080 desktop 1280x720 is kept, but 1366x768 is not, as 1366 leaves a remainder of 6.
void OfferDisplayModes(const SDL_DisplayMode &desktop)
{
    const int count = SDL_GetNumDisplayModes(0);
    for (int index = 0; index < count; index++)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, index, &mode) != 0)
            continue;
        const int bits = SDL_BITSPERPIXEL(mode.format);
        if (mode.w < desktop.w && mode.h < desktop.h && mode.w % 16 == 0 && IsCandidateDepth(bits))
            RegisterScreenMode(ScreenMode{mode.w, mode.h, bits, kWindowModeWindowed});
    }
}

// A value of -1 means no windowed mode has been remembered yet; anything else is kept. The modes
// must be registered before this runs.
void RememberFirstWindowedMode()
{
    if (toggle_windowed_window_mode.value_ != -1)
        return;
    for (const ScreenMode *mode : screen_modes)
    {
        if (mode->window_mode != kWindowModeWindowed)
            continue;
        toggle_windowed_window_mode.SetInt(kWindowModeWindowed);
        toggle_windowed_height.SetInt(mode->height);
        toggle_windowed_width.SetInt(mode->width);
        toggle_windowed_depth.SetInt(mode->depth);
        return;
    }
}

void RememberWindowedSize(const ScreenMode &mode)
{
    toggle_windowed_depth.SetInt(mode.depth);
    toggle_windowed_height.SetInt(mode.height);
    toggle_windowed_width.SetInt(mode.width);
    toggle_windowed_window_mode.SetInt(kWindowModeWindowed);
}

void ReadBorderlessSize()
{
    SDL_GetWindowSize(sdl_window, &borderless_mode.width, &borderless_mode.height);
}

// Fullscreen is left before the size is set, so that the size and the centring apply to an
// ordinary window. Going borderless takes the size SDL really gave, not the one in the mode.
void ChangeExistingWindow(const ScreenMode &mode)
{
    if (mode.window_mode == kWindowModeBorderless)
    {
        SDL_SetWindowFullscreen(sdl_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        ReadBorderlessSize();
    }
    else
    {
        SDL_SetWindowFullscreen(sdl_window, 0);
        SDL_SetWindowSize(sdl_window, mode.width, mode.height);
        SDL_SetWindowPosition(sdl_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    PrintMessage("SetScreenSize: mode now %dx%d %dbpp\n", mode.width, mode.height, mode.depth);
}

// Returns false only if the window cannot be made, so a caller may try another mode; a missing
// context or too old a GL ends the program.
bool CreateWindowAndContext(const ScreenMode &mode)
{
    const std::string title = window_title.text_ + " " + morv_version.text_;
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (mode.window_mode == kWindowModeBorderless)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  mode.width, mode.height, flags);
    if (sdl_window == nullptr)
    {
        PrintMessage("Failed to create window: %s\n", SDL_GetError());
        return false;
    }
    if (mode.window_mode == kWindowModeBorderless)
        ReadBorderlessSize();
    else
        RememberWindowedSize(mode);

    gl_context = SDL_GL_CreateContext(sdl_window);
    if (gl_context == nullptr)
        ExitWithError("Failed to create OpenGL context.\n");
    // A new context starts at GL's defaults: whatever the cache held was another context's.
    render_state->ForgetCachedState();
    // Creating the context made it current, which the swap interval and the version check both
    // rely on.
    ApplySwapInterval();
    CheckOpenGLVersion();
    return true;
}

// Runs after each frame, so the mouse is grabbed again on the first frame after the console
// closes, without the console having to ask.
void KeepMouseGrab()
{
    // While the console is visible the mouse stays released.
    if (IsConsoleVisible())
    {
        SetMouseGrab(false);
    }
    else if (grab_mouse.modified_ != 0)
    {
        grab_mouse.modified_ = 0;
        SetMouseGrab(mouse_grabbed);
    }
    else
    {
        GrabMouse();
    }
}

// The remainder of the sum in TicsFromMilliseconds: at 1040 ms, 40 * 35 = 1400 gives one whole tic
// and 400 left over, so 0.4.
void UpdateFractionalTic()
{
    const uint32_t milliseconds = clock_source.milliseconds();
    fractional_tic = static_cast<float>(((milliseconds % 1000) * kTicsPerSecond) % 1000) / 1000.0f;
}
}  // namespace

void SetClockSource(const ClockSource &source)
{
    clock_source = source;
}

void ResetClockSource()
{
    clock_source = kSystemClock;
}

// Whole seconds and the rest are converted apart because milliseconds * 35 would overflow 32 bits
// after about 34 hours. For 1500 ms: 35 + 17500 / 1000 = 52 tics.
int TicsFromMilliseconds(uint32_t milliseconds)
{
    return static_cast<int>((milliseconds / 1000) * kTicsPerSecond +
                            ((milliseconds % 1000) * kTicsPerSecond) / 1000);
}

int GetTimeInTics()
{
    return TicsFromMilliseconds(clock_source.milliseconds());
}

uint32_t GetTimeInMilliseconds()
{
    return clock_source.milliseconds();
}

void StartupGraphics()
{
    ChooseVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
        ExitWithError("Couldn't init SDL VIDEO!\n%s\n", SDL_GetError());
    if (FindArgument("nograb") > 0)
        grab_mouse.SetInt(0);
    SetGLAttributes();

    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        ExitWithError("Couldn't init SDL VIDEO!\n%s\n", SDL_GetError());
    desktop_resolution_width.SetInt(desktop.w);
    desktop_resolution_height.SetInt(desktop.h);
    // Lowers the configured size to the desktop's but never raises it.
    if (screenwidth > desktop.w)
        screenwidth = desktop.w;
    if (screenheight > desktop.h)
        screenheight = desktop.h;
    PrintMessage("Desktop resolution: %dx%d\n", desktop.w, desktop.h);

    OfferDisplayModes(desktop);
    RememberFirstWindowedMode();
    borderless_mode =
        ScreenMode{desktop.w, desktop.h, static_cast<int>(SDL_BITSPERPIXEL(desktop.format)),
                   kWindowModeBorderless};
    PrintMessage("StartupGraphics: initialisation OK\n");
}

// Creates the window on the first call and changes it on later ones. The mouse is released during
// the change and grabbed again after it; when creation fails, false is returned with no window.
bool SetScreenSize(const ScreenMode &mode)
{
    if (HasWindow())
        ReleaseMouse();
    PrintMessage("SetScreenSize: trying %dx%d %dbpp (%s)\n", mode.width, mode.height, mode.depth,
                 mode.window_mode == kWindowModeBorderless ? "borderless" : "windowed");
    if (sdl_window != nullptr)
        ChangeExistingWindow(mode);
    else if (!CreateWindowAndContext(mode))
        return false;
    // The backend gets the size the window really has, which can differ from the requested mode.
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl_window, &width, &height);
    render_backend->Resize(width, height);

    if (HasWindow())
        GrabMouse();
    ClearToColour(kClearColourBlack);
    SDL_GL_SwapWindow(sdl_window);
    return true;
}

uint32_t frame_clear_colour = kClearColourBlack;

void StartFrame()
{
    frame_statistics = FrameStatistics{0, 0, 0, 0};
    ClearToColour(frame_clear_colour);
    // Only the float value is written, and anew each frame, so switching draw_culling takes effect
    // on the next frame.
    renderer_far_clip.float_value_ =
        draw_culling.value_ != 0 ? draw_culling_distance.float_value_ : kUnculledFarClip;
    render_backend->StartFrame(screenwidth, screenheight);
}

// The frame is shown before the wait, so the limiter delays the next frame and not this one. The
// tic fraction is read after the wait, to be as fresh as possible for the next frame.
void FinishFrame()
{
    render_backend->FinishFrame();
    render_backend->SwapBuffers();
    if (sdl_window != nullptr)
        SDL_GL_SwapWindow(sdl_window);
    if (HasWindow())
        KeepMouseGrab();
    if (!single_tics)
        LimitFrameRate();
    // A test plan's frames are the same every run: each shows its tic's own state, as a
    // frame does while interpolation is held, never a clock-chosen point between two tics.
    if (test_plan_active)
        fractional_tic = 1;
    else
        UpdateFractionalTic();
    // The flag is cleared before the change is applied, so each change is handled once.
    if (vsync.modified_ != 0)
    {
        vsync.modified_ = 0;
        ApplySwapInterval();
    }
    if (monitor_aspect_ratio.modified_ != 0)
    {
        monitor_aspect_ratio.modified_ = 0;
        ComputePixelAspectRatio();
    }
    else if (forced_pixel_aspect_ratio.modified_ != 0)
    {
        forced_pixel_aspect_ratio.modified_ = 0;
        ComputePixelAspectRatio();
    }
}

// A limit below 35 turns the wait off. At 60 the period is 16666 microseconds; with 4000 gone,
// 12666 remain, so it sleeps 11 ms and polls the clock for the rest. Sleeping a millisecond short
// leaves room for a late wake-up.
void LimitFrameRate()
{
    if (framerate_limit.value_ < kLowestFramerateLimit)
        return;
    const uint32_t period = 1000000u / static_cast<uint32_t>(framerate_limit.value_);
    const uint32_t last = static_cast<uint32_t>(last_frame_time);
    uint32_t now;
    for (;;)
    {
        now = static_cast<uint32_t>(clock_source.microseconds());
        // A reading below the last one means the 32-bit clock wrapped: the period is over.
        if (now < last || now - last >= period)
            break;
        const uint32_t remaining = period - (now - last);
        if (remaining > 1000)
            clock_source.sleep_milliseconds(static_cast<int>((remaining - 1000) / 1000));
    }
    last_frame_time = now;
}

void SetMouseGrab(bool grab)
{
    if (!HasWindow())
        return;
    if (grab)
        GrabMouse();
    else
        ReleaseMouse();
}

// A forced ratio above 0.1 wins. Otherwise borderless mode, or a desktop narrower than 7:5,
// derives it from the monitor: 1.25 on a 1280x1024 screen gives 1.25 * 1024 / 1280 = 1. Other
// windowed cases use square pixels. The float comes first in the product, so nothing is lost to
// integer division.
void ComputePixelAspectRatio()
{
    float ratio;
    if (forced_pixel_aspect_ratio.float_value_ > 0.1f)
        ratio = forced_pixel_aspect_ratio.float_value_;
    else if (displaymode == kWindowModeBorderless ||
             desktop_resolution_width.value_ < desktop_resolution_height.value_ * 7 / 5)
        ratio = monitor_aspect_ratio.float_value_ * screenheight / screenwidth;
    else
        ratio = 1.0f;
    pixel_aspect_ratio.SetFloat(ratio);
}

void ShutdownGraphics()
{
    if (graphics_shutdown)
        return;
    // Set before the teardown, so a second call returns at once and HasWindow is already false.
    graphics_shutdown = true;
    // The backend goes while the context still exists, then the context before the window it was
    // made for.
    render_backend->Shutdown();
    if (gl_context != nullptr)
        SDL_GL_DeleteContext(gl_context);
    gl_context = nullptr;
    if (sdl_window != nullptr)
        SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
    ClearScreenModes();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
