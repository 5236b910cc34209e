// Sound effects in play on freedoom2.wad's MAP01 (the headless level runner on SDL's disk
// driver): the listener follows the console player, sector origins and map objects play
// from their places, freeing the level leaves no channel at a freed origin, sound does not
// change the simulation, and the reverb traces measure the map as its own lumps say.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "ddf/sound.h"
#include "morv/core/settings.h"
#include "morv/images/image_records.h"
#include "morv/level/level_setup.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/sound_data.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/reverb_update.h"
#include "morv/world/sound_effects.h"

namespace
{
constexpr double kBamToRadians = 2.0 * M_PI / 4294967296.0;

class SoundInPlayTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        if (!started_)
            return;
        capture_ = std::make_unique<DiskCapture>();
        capture_->Start();
        ASSERT_FALSE(no_sound);
        StartupSound();
    }
    void TearDown() override
    {
        SilenceAllChannels();
        FreeMixChannels();
        FlushSoundCache();
        capture_.reset();
    }

    const SoundEffect *AnySound() { return ddf_sounds.FindSound("PISTOL", false); }

    int ChannelFrom(const void *origin) const
    {
        for (int i = 0; i < MixChannelCount(); i++)
        {
            if (MixChannelAt(i)->state == kMixChannelPlaying && MixChannelAt(i)->position == origin)
                return i;
        }
        return -1;
    }

    std::unique_ptr<DiskCapture> capture_;
};

TEST_F(SoundInPlayTest, ObjectsToThePlayersRightAreLouderOnTheRight)
{
    LoadRunnerLevel("MAP01", 1);
    // The listener: the first of the map's things, facing as the map turns it.
    const MapObject *pmo = map_object_list_head;
    ASSERT_NE(pmo, nullptr);
    UpdateMixChannels(pmo, pmo->angle);
    const double t = pmo->angle * kBamToRadians;
    int right = 0, left = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        const double dx = mo->x - pmo->x, dy = mo->y - pmo->y;
        const double distance = std::hypot(dx, dy);
        if (mo == pmo || distance < 64.0 || distance > 3000.0)
            continue;
        // The side: the offset against the heading's right (sin t, -cos t), well off centre.
        const double side = (dx * std::sin(t) - dy * std::cos(t)) / distance;
        if (std::fabs(side) < 0.5)
            continue;
        StartSoundEffect(AnySound(), kCategoryMonster, mo, 0);
        const int index = ChannelFrom(mo);
        ASSERT_GE(index, 0);
        float gains[2];
        MixChannelAt(index)->sound.ComputeChannelGains(gains);
        if (side > 0)
        {
            EXPECT_GT(gains[1], gains[0]);
            right++;
        }
        else
        {
            EXPECT_GT(gains[0], gains[1]);
            left++;
        }
        SilenceAllChannels();
    }
    EXPECT_GT(right, 0);
    EXPECT_GT(left, 0);
}

TEST_F(SoundInPlayTest, FreeingTheLevelStopsEverySoundOfItsOrigins)
{
    LoadRunnerLevel("MAP01", 1);
    int started = 0;
    for (int i = 0; i < total_level_sectors; i += 3)
    {
        StartSoundEffect(AnySound(), kCategoryLevel, level_sectors[i].sfx_origin, 0);
        started++;
    }
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        StartSoundEffect(AnySound(), kCategoryThing, mo, kSoundFlagFullVolume);
    ASSERT_GT(started, 0);
    EXPECT_GE(ChannelFrom(level_sectors[0].sfx_origin), 0);
    for (int tic = 0; tic < 35; tic++)
    {
        RunRunnerTics(1);
        UpdateSoundListener();
    }
    FreeLevel();  // would stop the program if a channel still read a freed origin
    for (int i = 0; i < MixChannelCount(); i++)
        EXPECT_EQ(MixChannelAt(i)->state, kMixChannelFree) << i;
}

TEST_F(SoundInPlayTest, SoundLeavesTheSimulationAlone)
{
    uint32_t sums[2] = {};
    for (int run = 0; run < 2; run++)
    {
        // Sounds of the first run still play from its objects: stopped while sound is on.
        SilenceAllChannels();
        no_sound = run == 1;
        LoadRunnerLevel("MAP01", 1);
        for (int tic = 0; tic < 2100; tic++)
        {
            RunRunnerTics(1);
            UpdateSoundListener();
        }
        sums[run] = ComputeSimulationChecksum();
    }
    no_sound = false;
    EXPECT_EQ(sums[0], sums[1]);
}

// ---- The reverb traces against the map's own lumps ------------------------------------------

struct OwnLine
{
    double x1, y1, x2, y2;
    bool stops;  // a sky edge or no opening
};

std::vector<OwnLine> ReadOwnLines(const std::string &path, const std::string &map,
                                  std::vector<bool> *sky_sectors)
{
    std::ifstream in(path, std::ios::binary);
    const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&wad](size_t at) {
        uint32_t value = 0;
        for (int b = 3; b >= 0; b--)
            value = value << 8 | static_cast<uint8_t>(wad[at + b]);
        return value;
    };
    auto s16 = [](const std::string &lump, size_t at) {
        return static_cast<int16_t>(static_cast<uint8_t>(lump[at]) | static_cast<uint8_t>(lump[at + 1]) << 8);
    };
    std::string vertexes, linedefs, sidedefs, sectors;
    bool in_map = false;
    for (uint32_t i = 0; i < u32(4); i++)
    {
        const size_t entry = u32(8) + size_t{i} * 16;
        std::string name = wad.substr(entry + 8, 8);
        name = name.substr(0, name.find('\0'));
        const std::string bytes = wad.substr(u32(entry), u32(entry + 4));
        if (name == map)
            in_map = true;
        else if (in_map && name == "VERTEXES")
            vertexes = bytes;
        else if (in_map && name == "LINEDEFS")
            linedefs = bytes;
        else if (in_map && name == "SIDEDEFS")
            sidedefs = bytes;
        else if (in_map && name == "SECTORS")
        {
            sectors = bytes;
            break;
        }
    }
    auto sector_of = [&](int side) { return s16(sidedefs, static_cast<size_t>(side) * 30 + 28); };
    auto is_sky = [&](int sector) { return sectors.compare(static_cast<size_t>(sector) * 26 + 12, 6, "F_SKY1") == 0; };
    for (size_t sector = 0; sector * 26 + 26 <= sectors.size(); sector++)
        sky_sectors->push_back(is_sky(static_cast<int>(sector)));
    std::vector<OwnLine> lines;
    for (size_t at = 0; at + 14 <= linedefs.size(); at += 14)
    {
        const int v1 = static_cast<uint16_t>(s16(linedefs, at)), v2 = static_cast<uint16_t>(s16(linedefs, at + 2));
        const int front = static_cast<uint16_t>(s16(linedefs, at + 10));
        const int back = static_cast<uint16_t>(s16(linedefs, at + 12));
        OwnLine line{static_cast<double>(s16(vertexes, v1 * 4u)), static_cast<double>(s16(vertexes, v1 * 4u + 2)),
                     static_cast<double>(s16(vertexes, v2 * 4u)), static_cast<double>(s16(vertexes, v2 * 4u + 2)),
                     true};
        if (back != 0xFFFF)
        {
            const int fs = sector_of(front), bs = sector_of(back);
            const int ff = s16(sectors, fs * 26u), fc = s16(sectors, fs * 26u + 2);
            const int bf = s16(sectors, bs * 26u), bc = s16(sectors, bs * 26u + 2);
            const bool closed = ff >= bc || bf >= fc;
            line.stops = closed || is_sky(fs) != is_sky(bs);
        }
        lines.push_back(line);
    }
    return lines;
}

// The trace's stop by the test's own rule: the nearest stopping line it crosses; its midpoint.
// False when it meets none, or when it passes through a stopping line's end point, where the
// walk's nudge of the start off a block boundary may decide either way.
bool OwnTrace(const std::vector<OwnLine> &lines, double x, double y, double ex, double ey,
              double *hx, double *hy)
{
    bool through_vertex = false;
    double best = 2.0;
    for (const OwnLine &line : lines)
    {
        if (!line.stops)
            continue;
        const double rx = ex - x, ry = ey - y, sx = line.x2 - line.x1, sy = line.y2 - line.y1;
        const double denominator = rx * sy - ry * sx;
        if (std::fabs(denominator) < 1e-9)
            continue;
        const double t = ((line.x1 - x) * sy - (line.y1 - y) * sx) / denominator;
        const double u = ((line.x1 - x) * ry - (line.y1 - y) * rx) / denominator;
        const double length = std::hypot(sx, sy);
        if (t >= 0 && t <= 1 && (std::fabs(u) * length < 0.5 || std::fabs(1 - u) * length < 0.5))
            through_vertex = true;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1 && t < best)
        {
            best = t;
            *hx = (line.x1 + line.x2) / 2;
            *hy = (line.y1 + line.y2) / 2;
        }
    }
    return best <= 1.0 && !through_vertex;
}

TEST_F(SoundInPlayTest, ReverbTracesMeasureTheMapAsItsLumpsSay)
{
    LoadRunnerLevel("MAP01", 1);
    std::vector<bool> sky_sectors;
    const std::vector<OwnLine> lines =
        ReadOwnLines(std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad", "MAP01", &sky_sectors);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(static_cast<int>(sky_sectors.size()), total_level_sectors);
    // The runner loads no pictures: the ceilings get the sky image (or, without one, a
    // stand-in mark) where the map's own SECTORS name F_SKY1.
    static uint8_t sky_mark;
    Image *const saved_sky = sky_flat_image;
    if (sky_flat_image == nullptr)
        sky_flat_image = reinterpret_cast<Image *>(&sky_mark);
    for (int i = 0; i < total_level_sectors; i++)
        level_sectors[i].ceil.image = sky_sectors[static_cast<size_t>(i)] ? sky_flat_image : nullptr;
    const double reach = 32768.0;
    int measured = 0;
    // Near each thing, off the map's grid so that few traces run through vertices.
    for (MapObject *mo = map_object_list_head; mo != nullptr && measured < 40; mo = mo->next_)
    {
        const float px = mo->x + 3.25f, py = mo->y + 7.75f;
        const double x = px, y = py;
        const double ends[8][2] = {{x, reach},          {x + reach, y + reach}, {x - reach, y + reach},
                                   {x, -reach},         {x - reach, y - reach}, {x + reach, y - reach},
                                   {-reach, y},         {reach, y}};
        double sum = 0.0;
        bool all_hit = true;
        for (int k = 0; k < 8 && all_hit; k++)
        {
            double hx = 0, hy = 0;
            all_hit = OwnTrace(lines, x, y, ends[k][0], ends[k][1], &hx, &hy) &&
                      std::hypot(hx - x, hy - y) < 4000.0;
            if (k == 0 || k == 3)
                sum += std::fabs(hy - y);
            else if (k >= 6)
                sum += std::fabs(hx - x);
            else
                sum += std::hypot(hx - x, hy - y);
        }
        if (!all_hit)
            continue;
        EXPECT_NEAR(MeasureOpenSpace(px, py), sum * 0.125, 1.0) << x << ", " << y;
        measured++;
    }
    sky_flat_image = saved_sky;
    EXPECT_GT(measured, 10);
}
}  // namespace
