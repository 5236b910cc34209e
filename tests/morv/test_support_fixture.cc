// Shared helpers of the engine tests.

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/controllers.h"
#include "morv/core/window.h"
#include "morv/test_support.h"

namespace
{
// Console text reaches the tests through one string shared by the whole program: a capture's
// constructor empties it and installs the sink that appends to it, and its destructor takes the
// sink away, so a second capture started inside a first would wipe the first one's text. The
// folder and file helpers work on the real file system. The two reset functions call their
// module's own shutdown first and then put its global variables back by hand.
std::string captured;
void Capture(const char *text)
{
    captured += text;
}
}  // namespace

MessageCapture::MessageCapture()
{
    captured.clear();
    SetConsoleMessageSink(Capture);
}

MessageCapture::~MessageCapture()
{
    SetConsoleMessageSink(nullptr);
}

const std::string &MessageCapture::Text() const
{
    return captured;
}

void MessageCapture::Clear()
{
    captured.clear();
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array; its result
    // points into the array and is copied to path_ before the array goes.
    char pattern[] = "/tmp/morvane_test_XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
}

TemporaryFolder::~TemporaryFolder()
{
    // The constructor falls back to /tmp itself when no folder could be made, and that shared
    // folder must stay.
    if (path_ != "/tmp")
        std::system(("rm -rf '" + path_ + "'").c_str());
}

void WriteTextFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string ReadTextFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that can't be opened gives an empty string, the same as an empty file.
    return text.str();
}

bool TestPathExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void SetArguments(const std::vector<std::string> &words)
{
    // These pointers borrow the text of the caller's words.
    std::vector<const char *> pointers;
    for (const std::string &word : words)
        pointers.push_back(word.c_str());
    InitializeArguments(static_cast<int>(pointers.size()), pointers.data());
}

void ResetWindowState()
{
    ShutdownGraphics();
    graphics_shutdown = false;
    mouse_grabbed = false;
    ignore_mouse = false;
    grab_mouse.SetText(grab_mouse.default_text_);
}

void ResetControllerState()
{
    ShutdownControl();
    // Handles a test opened by hand are closed here; once their subsystem is gone SDL has
    // closed them itself.
    if (gamepad != nullptr && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0)
        SDL_GameControllerClose(gamepad);
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0)
    {
        if (joystick != nullptr)
            SDL_JoystickClose(joystick);
        // Detaching a device moves the later ones down an index, so counting up would skip the
        // second of two neighbouring virtual pads.
        for (int index = SDL_NumJoysticks() - 1; index >= 0; index--)
        {
            if (SDL_JoystickIsVirtual(index))
                SDL_JoystickDetachVirtual(index);
        }
    }
    gamepad = nullptr;
    joystick = nullptr;
    total_joysticks = selected_gamepad = current_gamepad = 0;
    gamepad_instance_id = -1;
    gamepad_disabled = false;
    alt_down = skip_next_motion = false;
    left_trigger_down = right_trigger_down = false;
    app_state = kApplicationActive;
}
