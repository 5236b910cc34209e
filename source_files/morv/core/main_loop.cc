// The main loop and the frame display.

#include "morv/core/main_loop.h"

#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/settings.h"
#include "morv/core/startup.h"
#include "morv/core/system.h"
#include "morv/core/tic_loop.h"
#include "morv/core/window.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/test_plan.h"
#include "morv/images/image_animations.h"
#include "morv/render/screen_wipe.h"
#include "morv/screens/hud_draw_state.h"
#include "morv/screens/hud_messages.h"
#include "morv/sound/music_switch.h"
#include "morv/sound/sound_effects.h"

bool screenshot_requested = false;
bool save_thumbnail_requested = false;
bool screen_wipe_pending = false;
bool screen_wipe_active = false;

namespace
{
constexpr int kInactiveSleepMilliseconds = 5;

// Commands keep being built during a long run of tics.
void PollTicCommandsStep()
{
    PollTicCommands();
}
}  // namespace

// Order of a tic: the game ticker, then the movie ticker, the console ticker and the menu
// ticker (which join here as their subsystems are built), the sound listener update and
// the music ticker, in front of the command poll.
const TicStep kTicSteps[] = {
    {"GameTicker", GameTicker},
    {"UpdateSoundListener", UpdateSoundListener},
    {"UpdateMusicPlayback", UpdateMusicPlayback},
    {"PollTicCommands", PollTicCommandsStep},
};
const int kTicStepCount = static_cast<int>(sizeof(kTicSteps) / sizeof(kTicSteps[0]));

void RunTics(int count)
{
    for (int tic = 0; tic < count; tic++)
    {
        for (int step = 0; step < kTicStepCount; step++)
            kTicSteps[step].run();
    }
}

namespace
{
// The wipe over the screen just drawn: a running wipe steps (and ends when it is over); a
// requested one captures this frame as its starting picture.
void DrawScreenWipeLayer()
{
    if (screen_wipe_active && DrawScreenWipeStep())
    {
        EndScreenWipe();
        screen_wipe_active = false;
    }
    if (screen_wipe_pending)
    {
        screen_wipe_pending = false;
        screen_wipe_active = true;
        ScheduleScreenWipe(wipe_method);
    }
}
}  // namespace

void DisplayScreen()
{
    StartFrame();
    BeginDrawFrame();
    // The layers of a frame join here as their subsystems are built, in this order: a playing
    // movie alone, or the screen of the game state (title picture, level with its HUD, save
    // thumbnail, HUD messages and RTS overlay, intermission, finale); then the screen wipe.
    if (game_state == kGameStateLevel)
        DrawHudMessages();  // after the level's own drawing; the RTS overlay follows
    DrawScreenWipeLayer();
    // Then the pause picture and the menus.
    PollTicCommands();
    // Then the console, the video overlay, the brightness quad of gamma_correction and the
    // queued screenshots.
    FinishFrame();
}

void RunMainLoopPass()
{
    PumpEvents();
    // A test plan runs on without the window's focus: other windows may take it.
    if ((app_state & kApplicationActive) || test_plan_active)
    {
        RunTestPlanPass();
        if (app_state & kApplicationQuit)
            return;
        DoBigGameStuff();  // pending game actions, between frames
        DisplayScreen();
        RunTics(GetTicsToRun());
        return;
    }
    if (busy_wait.value_ == 0)
        SleepMilliseconds(kInactiveSleepMilliseconds);
}

void RunMainLoop()
{
    while (!(app_state & kApplicationQuit))
        RunMainLoopPass();
}
