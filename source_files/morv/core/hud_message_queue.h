// The HUD messages' queue and the important message: the records the HUD messages
// (screens/hud_messages.h) keep, count down and draw, and the test plan dumps. Main thread
// only.

#pragma once

#include <cstdint>
#include <deque>
#include <string>

constexpr int kHudMessageTics = 140;
constexpr int kHudMessageFadeTics = 34;

struct HudMessage
{
    std::string text;
    int32_t tics_left;
};

struct ImportantMessage
{
    std::string text;
    bool shown = false;
    int32_t tics_left = 0;
};

extern std::deque<HudMessage> hud_messages;  // newest at the front
extern ImportantMessage important_message;
