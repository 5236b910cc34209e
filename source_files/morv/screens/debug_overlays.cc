// The debug overlays: frame timing and the player's position.

#include "morv/screens/debug_overlays.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "ddf/font.h"
#include "kri/string_utilities.h"
#include "morv/core/console.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/system.h"
#include "morv/rules/player.h"
#include "morv/screens/console_drawing.h"
#include "morv/screens/hud_font.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// Draws two boxes of text at the right side of the screen: frame timing and the position of the
// displayed player. DrawFrameStats passes one clock reading per call to CountFrameTime, which
// collects about a second of frames in frame_time_statistics before publishing new figures for
// FrameStatsText. Frames are therefore counted only while debug_fps is not zero. The position box
// also reads debug_fps, to move down below the timing box.
ConsoleVariable debug_fps("debug_fps", "0", kConsoleVariableFlagArchive);
ConsoleVariable debug_position("debug_position", "0", kConsoleVariableFlagArchive);

FrameTimeStatistics frame_time_statistics;
uint64_t (*frame_statistics_clock)() = GetMicroseconds;

namespace
{
// In microseconds. Serves both as the longest gap accepted as a frame and as the sum that must be
// passed before figures are published.
constexpr uint32_t kLongestCountedGap = 999999;
// The low byte is the alpha, so the box is about half transparent.
constexpr PackedColour kBoxColour = 0x0000007F;
constexpr PackedColour kOverlayTextColour = 0x808080FF;
// About 360 / 2^32, as the 32-bit angle spans one full turn.
constexpr double kBAMToDegrees = 8.381902e-8;

bool TrueTypeConsoleFont()
{
    return console_font != nullptr && console_font->definition_->type_ == kFontTypeTrueType;
}

// Draws downward from first_y, one line height per entry, all in one batch.
void DrawLines(const std::vector<std::string> &lines, int x, float first_y)
{
    BeginConsoleTextUnit();
    float y = first_y;
    for (const std::string &line : lines)
    {
        DrawConsoleText(line.c_str(), x, static_cast<int>(y), kOverlayTextColour);
        y -= console_line_height;
    }
    EndConsoleTextUnit();
}
}  // namespace

void CountFrameTime(uint32_t now)
{
    FrameTimeStatistics &s = frame_time_statistics;
    // Unsigned subtraction stays right when the 32-bit clock wraps: from 4294967000 to 704 is
    // 1000.
    const uint32_t delta = now - s.last_time;
    s.last_time = now;
    // The time is already stored, so a long pause, such as the overlay being off, drops only this
    // one gap.
    if (delta > kLongestCountedGap)
        return;
    s.frame_count++;
    s.summed_time += delta;
    if (delta > s.worst_time)
        s.worst_time = delta;
    // 60 frames adding up to 1000000 microseconds give an average of 16.67 ms. The count is at
    // least 1 here, and the published figures stand until the next sum is complete.
    if (s.summed_time > kLongestCountedGap)
    {
        s.average_ms = s.summed_time / (s.frame_count * 1000.0f);
        s.worst_ms = s.worst_time / 1000.0f;
        s.frame_count = 0;
        s.summed_time = 0;
        s.worst_time = 0;
    }
}

// Height of the box in lines, one more than FrameStatsText normally returns, which leaves a
// margin.
int FrameStatsLines(int mode)
{
    if (mode >= 3 || mode <= -3)
        return 7;
    return std::abs(mode) == 2 ? 3 : 2;
}

// The sign picks the unit, milliseconds below zero and frames per second above; the magnitude
// picks how much is shown. An average of 20 ms reads as 50.00 fps.
std::vector<std::string> FrameStatsText(int d)
{
    const FrameTimeStatistics &s = frame_time_statistics;
    std::vector<std::string> text;
    text.push_back(d < 0 ? FormatText(" %6.2f ms", s.average_ms)
                         : FormatText(" %6.2f fps", 1000 / s.average_ms));
    if (std::abs(d) > 1)
    {
        if (d < 0)
            text.push_back(FormatText(" %6.2f max", s.worst_ms));
        else if (s.worst_ms > 0)
            text.push_back(FormatText(" %6.2f min", 1000 / s.worst_ms));
    }
    if (std::abs(d) >= 3)
    {
        text.push_back(FormatText("%i runit", frame_statistics.draw_render_units));
        text.push_back(FormatText("%i wall", frame_statistics.draw_walls));
        text.push_back(FormatText("%i plane", frame_statistics.draw_planes));
        text.push_back(FormatText("%i thing", frame_statistics.draw_things));
    }
    return text;
}

// The player must have a map object; DrawPositionStats checks that first.
std::vector<std::string> PositionStatsText(const Player &player_record)
{
    const Player *player = &player_record;
    const MapObject *mo = player->map_object_;
    const Subsector *subsector = mo->subsector_;
    // Indices come from the distance to the start of the level arrays; -1 means no subsector is
    // set.
    const int sector = subsector != nullptr ? static_cast<int>(subsector->sector - level_sectors) : -1;
    const int sub = subsector != nullptr ? static_cast<int>(subsector - level_subsectors) : -1;
    const std::vector<std::string> text = {
        FormatText("    x: %d", static_cast<int>(mo->x)),
        FormatText("    y: %d", static_cast<int>(mo->y)),
        FormatText("    z: %d", static_cast<int>(mo->z)),
        FormatText("angle: %d", static_cast<int>(mo->angle * kBAMToDegrees)),
        FormatText("x mom: %.4f", mo->mom[0]),
        FormatText("y mom: %.4f", mo->mom[1]),
        FormatText("z mom: %.4f", mo->mom[2]),
        FormatText("speed: %.4f", player->actual_speed_),
        FormatText("  sec: %d", sector),
        FormatText("  sub: %d", sub),
    };
    return text;
}

void DrawFrameStats()
{
    const int d = debug_fps.value_;
    if (d == 0)
        return;
    // Must come before the metrics are read, as it computes them.
    SetupConsoleFont();
    const int line_height = console_line_height;
    const int char_width = console_char_width;
    const int w = screenwidth;
    const int h = screenheight;
    CountFrameTime(static_cast<uint32_t>(frame_statistics_clock()));

    const int width = d >= 3 ? 20 : 16;
    const int lines = FrameStatsLines(d);
    const int left = w - width * char_width;
    DrawConsoleBox(static_cast<float>(left), static_cast<float>(h - lines * line_height),
                   static_cast<float>(w), static_cast<float>(h), kBoxColour);

    const std::vector<std::string> text = FrameStatsText(d);
    // An image font's y is the bottom of its cell, so 1.5 lines down leaves half a line free
    // above. TrueType glyphs hang below y and start a line higher.
    const float first = h - (TrueTypeConsoleFont() ? 0.5f : 1.5f) * line_height;
    DrawLines(text, left + char_width, first);
}

void DrawPositionStats()
{
    if (debug_position.value_ < 1 || display_player < 0 || display_player >= kMaximumPlayers)
        return;
    const Player *player = players[display_player];
    if (player == nullptr || player->map_object_ == nullptr)
        return;
    SetupConsoleFont();
    const int line_height = console_line_height;
    const int char_width = console_char_width;
    const int w = screenwidth;
    int top = screenheight;
    // The timing box is 2 lines tall at 1 and 3 at 2, so one free line separates the boxes.
    if (debug_fps.value_ == 1)
        top -= 3 * line_height;
    else if (debug_fps.value_ == 2)
        top -= 4 * line_height;
    else if (debug_fps.value_ >= 3)
        top -= 15 * line_height;
    // Eleven lines hold the ten lines of text with room to spare.
    DrawConsoleBox(static_cast<float>(w - 16 * char_width),
                   static_cast<float>(top - 11 * line_height), static_cast<float>(w),
                   static_cast<float>(top + 2), kBoxColour);

    const std::vector<std::string> text = PositionStatsText(*player);
    const float first = top - (TrueTypeConsoleFont() ? 0.25f : 1.25f) * line_height;
    DrawLines(text, w - 15 * char_width, first);
}
