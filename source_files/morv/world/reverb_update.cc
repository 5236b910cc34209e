// The per-tic reverb update and its eight traces.

#include "morv/world/reverb_update.h"

#include <cmath>

#include "morv/core/settings.h"
#include "morv/images/image_records.h"
#include "morv/sound/audio_graph.h"
#include "morv/world/level_records.h"
#include "morv/world/path_traversal.h"

ConsoleVariable dynamic_reverb("dynamic_reverb", "0", kConsoleVariableFlagArchive, nullptr, 0, 2);
bool sector_reverb = false;

namespace
{
constexpr float kTraceReach = 32768.0f;
constexpr float kOpenDistance = 700.0f;
constexpr float kMiddleDistance = 350.0f;
constexpr float kTraceAverage = 0.125f;

// Built-in presets in ddf_builtin_reverbs.
constexpr int kOutdoorSpeakers = 0;
constexpr int kIndoorSpeakers = 1;
constexpr int kOutdoorHeadphones = 2;
constexpr int kIndoorHeadphones = 3;

enum DynamicReverbMode
{
    kDynamicReverbOff = 0,
    kDynamicReverbHeadphones = 1,
    kDynamicReverbSpeakers = 2,
};

// A trace's end: each coordinate is either the reach itself (absolute) or the player's
// coordinate plus the reach times a factor.
struct ReverbTrace
{
    bool x_absolute;
    float x_factor;
    bool y_absolute;
    float y_factor;
    ReverbTraceMeasure measure;
};

constexpr ReverbTrace kReverbTraces[8] = {
    {false, 0.0f, true, 1.0f, kReverbTraceVertical},     // north
    {false, 1.0f, false, 1.0f, kReverbTraceDiagonal},    // north-east
    {false, -1.0f, false, 1.0f, kReverbTraceDiagonal},   // north-west
    {false, 0.0f, true, -1.0f, kReverbTraceVertical},    // south
    {false, -1.0f, false, -1.0f, kReverbTraceDiagonal},  // south-west
    {false, 1.0f, false, -1.0f, kReverbTraceDiagonal},   // south-east
    {true, -1.0f, false, 0.0f, kReverbTraceHorizontal},  // west
    {true, 1.0f, false, 0.0f, kReverbTraceHorizontal},   // east
};

float TraceEnd(bool absolute, float factor, float from)
{
    return absolute ? factor * kTraceReach : from + factor * kTraceReach;
}

struct TraceHit
{
    float x;
    float y;
};

// A trace stops at a line between two sectors of which exactly one has the sky as ceiling,
// or at a blocked line; the hit is that line's midpoint.
bool ReverbTraceCallback(PathCrossing *crossing, void *data)
{
    const line_t *line = crossing->line;
    if (line == nullptr)
        return true;
    const bool sky_edge = line->front_sector != nullptr && line->back_sector != nullptr &&
                          ((line->front_sector->ceil.image == sky_flat_image) !=
                           (line->back_sector->ceil.image == sky_flat_image));
    if (!sky_edge && !line->blocked)
        return true;
    TraceHit *hit = static_cast<TraceHit *>(data);
    hit->x = (line->vert1->x + line->vert2->x) * 0.5f;
    hit->y = (line->vert1->y + line->vert2->y) * 0.5f;
    return false;
}

// Where a trace from (x, y) to its end stops; one that meets no stopping line (outside the
// map's outer walls) ends at its end point.
TraceHit TraceToStoppingLine(float x, float y, float end_x, float end_y)
{
    TraceHit hit{end_x, end_y};
    TracePath(x, y, end_x, end_y, kPathAddLines, ReverbTraceCallback, &hit);
    return hit;
}
}  // namespace

float ReverbTraceDistance(ReverbTraceMeasure measure, float x, float y, float hit_x, float hit_y)
{
    switch (measure)
    {
        case kReverbTraceVertical:
            return std::fabs(hit_y - y);
        case kReverbTraceHorizontal:
            return std::fabs(hit_x - x);
        default:
            return std::hypot(hit_x - x, hit_y - y);
    }
}

float MeasureOpenSpace(float x, float y)
{
    float sum = 0.0f;
    for (const ReverbTrace &trace : kReverbTraces)
    {
        const float end_x = TraceEnd(trace.x_absolute, trace.x_factor, x);
        const float end_y = TraceEnd(trace.y_absolute, trace.y_factor, y);
        const TraceHit hit = TraceToStoppingLine(x, y, end_x, end_y);
        sum += ReverbTraceDistance(trace.measure, x, y, hit.x, hit.y);
    }
    return sum * kTraceAverage;
}

float RoomSizeForOpenSpace(bool sky_ceiling, float average)
{
    if (average >= kOpenDistance)
        return 0.0f;
    const bool middle = average > kMiddleDistance;
    if (sky_ceiling)
        return middle ? 0.3f : 0.2f;
    return middle ? 0.2f : 0.1f;
}

void UpdateReverb(const ReverbPlace &place)
{
    // 1
    if (pc_speaker_mode)
    {
        sector_reverb = false;
        return;
    }
    // 2
    if (place.sector_preset != nullptr)
    {
        sector_reverb = true;
        place.sector_preset->ApplyTo(reverb_node);
        return;
    }
    // 3
    if (dynamic_reverb.value_ == kDynamicReverbOff)
    {
        sector_reverb = false;
        return;
    }
    // 4
    sector_reverb = false;
    const float average = MeasureOpenSpace(place.x, place.y);
    // 5 and 6
    const bool headphones = dynamic_reverb.value_ == kDynamicReverbHeadphones;
    int preset = 0;
    if (place.sky_ceiling)
        preset = headphones ? kOutdoorHeadphones : kOutdoorSpeakers;
    else
        preset = headphones ? kIndoorHeadphones : kIndoorSpeakers;
    ddf_builtin_reverbs[preset].ApplyTo(reverb_node);
    const float room_size = RoomSizeForOpenSpace(place.sky_ceiling, average);
    if (room_size > 0.0f)
        ReverbNode::SetParameters(&reverb_node, &room_size, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
}
