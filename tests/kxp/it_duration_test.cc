// Song lengths against an independent player: songs the test writer makes (several orders
// with skips and an early end mark, patterns of 1 to 200 rows, speeds 1 to 31, tempos 31 to
// 255; IT and S3M, plain and MMCMP-packed) are played tick by tick to the song-ended flag,
// and the time those ticks take must match the duration the openmpt123 program reports for
// the same file within one tick.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/module_kind.h"
#include "kxp/module_writer.h"
#include "kxp/reference_player.h"

namespace
{
constexpr int kMostTicks = 200000;
constexpr int kReferenceRate = 48000;

// The reference player's tick at its rate: whole frames, 2.5 / tempo seconds rounded down.
double ReferenceTickSeconds(int tempo)
{
    return static_cast<double>(kReferenceRate * 5 / 2 / tempo) / kReferenceRate;
}

// The ticks until the song-ended flag, the tick that finds the end not counted; -1 when the
// file does not load or does not end.
int TicksToEnd(const std::vector<uint8_t> &file)
{
    if (!kxp::PrepareItEngine(44100) || !kxp::LoadItModule(file.data(), file.size()))
    {
        return -1;
    }
    kxp::StartItModule(false);
    for (int tick = 1; tick <= kMostTicks; ++tick)
    {
        kxp::RunItTick();
        if (kxp::TheModuleFrontEnd().module_ended_)
        {
            return tick - 1;
        }
    }
    return -1;
}

struct SongShape
{
    int speed;
    int tempo;
    std::vector<int> rows;        // per pattern (S3M patterns have 64)
    std::vector<uint8_t> orders;  // as stored
};

// Orders over the patterns with skips in between, an end mark and entries after it.
SongShape MakeShape(std::mt19937 *random, int index)
{
    SongShape shape;
    const int speeds[] = {1, 31, 2, 6, 3, 17};
    const int tempos[] = {31, 255, 125, 32, 200, 77};
    shape.speed = speeds[index % 6];
    shape.tempo = tempos[(index / 2) % 6];
    const int patterns = 1 + index % 4;
    for (int i = 0; i < patterns; ++i)
    {
        const int choices[] = {1, 200, 64, 2, 33, 128, 7};
        shape.rows.push_back(choices[(*random)() % 7]);
    }
    const int played = 1 + (*random)() % 6;
    for (int i = 0; i < played; ++i)
    {
        if ((*random)() % 3 == 0)
        {
            shape.orders.push_back(254);
        }
        shape.orders.push_back(static_cast<uint8_t>((*random)() % patterns));
    }
    shape.orders.push_back(255);
    shape.orders.push_back(static_cast<uint8_t>((*random)() % patterns));  // past the end
    shape.orders.push_back(255);
    return shape;
}

std::vector<uint8_t> ItFileOf(const SongShape &shape)
{
    kxp_test::ItSongData song = kxp_test::PlayableItSong(shape.rows, shape.orders);
    song.initial_speed = static_cast<uint8_t>(shape.speed);
    song.initial_tempo = static_cast<uint8_t>(shape.tempo);
    return kxp_test::WriteIt(song);
}

std::vector<uint8_t> S3mFileOf(const SongShape &shape)
{
    kxp_test::S3mSongData song =
        kxp_test::PlayableS3mSong(static_cast<int>(shape.rows.size()), shape.orders);
    song.initial_speed = static_cast<uint8_t>(shape.speed);
    // The reference plays an S3M tempo of 31 at 32, where this engine keeps the 31 the file
    // asks for (as for IT); the S3M forms start at 32.
    song.initial_tempo = static_cast<uint8_t>(shape.tempo < 32 ? 32 : shape.tempo);
    return kxp_test::WriteS3m(song);
}

TEST(ItDuration, SongLengthsMatchTheReferencePlayer)
{
    ASSERT_TRUE(kxp_test::HaveReferencePlayer())
        << "openmpt123 is not installed (scripts/install-deps.sh)";
    const kxp_test::TemporaryFolder folder;
    std::mt19937 random(123);
    for (int index = 0; index < 12; ++index)
    {
        const SongShape shape = MakeShape(&random, index);
        const std::vector<uint8_t> it = ItFileOf(shape);
        const std::vector<uint8_t> s3m = S3mFileOf(shape);
        struct Form
        {
            const char *name;
            std::vector<uint8_t> bytes;
        };
        const Form forms[] = {
            {"song.it", it},
            {"song.s3m", s3m},
            {"packed.it", kxp_test::PackWithMmcmp(it)},
            {"packed.s3m", kxp_test::PackWithMmcmp(s3m)},
        };
        for (const Form &form : forms)
        {
            const bool is_s3m = std::string(form.name).find("s3m") != std::string::npos;
            const int tempo = is_s3m && shape.tempo < 32 ? 32 : shape.tempo;
            SCOPED_TRACE(std::string(form.name) + " song " + std::to_string(index) + ", speed " +
                         std::to_string(shape.speed) + ", tempo " + std::to_string(tempo));
            const int ticks = TicksToEnd(form.bytes);
            ASSERT_GT(ticks, 0);
            const double reference =
                kxp_test::ReferenceSeconds(folder.Write(form.name, form.bytes), kReferenceRate);
            ASSERT_GE(reference, 0);
            // Within one tick, plus the millisecond the reference rounds to.
            const double tick_seconds = ReferenceTickSeconds(tempo);
            EXPECT_NEAR(ticks, reference / tick_seconds, 1 + 0.001 / tick_seconds);
        }
    }
}
}  // namespace
