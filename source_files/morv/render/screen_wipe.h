// Screen wipes: the last picture of the old screen vanishing over 40 tics over the new one.
//
// ScheduleScreenWipe queues the capture of the frame being drawn at its end (before the swap);
// from then on the display loop calls DrawScreenWipeStep after drawing each new frame, and
// EndScreenWipe once it returns true. One wipe at a time; a new request restarts it with a new
// picture. Mode changes and texture flushes end a running wipe. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>

// The kinds as the option menu lists them; values above 9 draw like Crossfade.
enum ScreenWipeKind
{
    kScreenWipeNone = 0,
    kScreenWipeMelt = 1,       // 129 columns slide down at their own speeds
    kScreenWipeCrossfade = 2,  // fades out
    kScreenWipePixelfade = 3,  // pixels vanish in random order
    kScreenWipeTop = 4,        // slides up off the screen
    kScreenWipeBottom = 5,
    kScreenWipeLeft = 6,
    kScreenWipeRight = 7,
    kScreenWipeSpooky = 8,  // vanishes in growing circles
    kScreenWipeDoors = 9,   // two halves swing open
};

constexpr int kScreenWipeTics = 40;
constexpr int kMeltColumns = 129;

struct ScreenWipeState
{
    GLuint texture;  // the captured picture, 0 when none
    int last_tic;    // tic of the previous drawn step, -1 before the first
    int step;        // tics elapsed, 0 to 40
    int kind;        // ScreenWipeKind
    float s_max, t_max;
    // Melt offsets in 1/200 of the screen height; <= 0: not falling yet.
    int melt_current[kMeltColumns];
    int melt_previous[kMeltColumns];
};

extern ScreenWipeState screen_wipe;

void ScheduleScreenWipe(int kind);
void CaptureWipeScreen(int kind);
bool DrawScreenWipeStep();  // true when there is nothing (more) to draw
void EndScreenWipe();
void MakeBlankWipeTexture();  // the old picture becomes black; kind and step stay
void DrawWipeSlide(float progress, float dx, float dy);

// The alpha bytes that decide the order in which Pixelfade and Spooky pixels vanish, written
// into an RGBA picture of rows from the bottom up; other kinds keep the screen's alpha.
void ApplyWipeAlphaPattern(int kind, uint8_t *pixels, int width, int height);
int CrossfadeAlpha(float progress);  // 255 at 0.01 down to 5 at 0.99
void AdvanceMeltColumns(int tics);
