// The song model's own operations: the MIDI macro defaults, the padded sample blocks and
// freeing a song.

#include "kxp/it_song.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kxp/it_engine.h"

namespace
{
// A song's MIDI macros come in three tables: global texts, filter texts and fixed ones. The
// expected values are written out in full here, so changing a default means changing this test
// too.
TEST(ItSongModel, MidiMacroDefaults)
{
    kxp::MidiMacroConfig config;
    // Filling each byte with 'x' first means that a zero found below was written by the reset and
    // not left over from a fresh object.
    std::memset(&config, 'x', sizeof(config));
    kxp::ResetMidiMacroConfig(&config);
    const char *const globals[9] = {"FF", "FC",          "",    "9c n v", "9c n 0", "",
                                    "",   "Bc 0 a 20 b", "Cc p"};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(std::string(config.global_[i]), globals[i]) << i;
    }
    EXPECT_EQ(std::string(config.filter_[0]), "F0F000z");
    for (int i = 1; i < 16; ++i)
    {
        EXPECT_EQ(config.filter_[i][0], 0) << i;
    }
    // The last two digits are the entry's index times 8 in hex: 3 gives 24, so 18, and 15 gives
    // 120, so 78. Entries from 16 on stay empty.
    EXPECT_EQ(std::string(config.fixed_[0]), "F0F00100");
    EXPECT_EQ(std::string(config.fixed_[1]), "F0F00108");
    EXPECT_EQ(std::string(config.fixed_[3]), "F0F00118");
    EXPECT_EQ(std::string(config.fixed_[15]), "F0F00178");
    for (int i = 16; i < 128; ++i)
    {
        EXPECT_EQ(config.fixed_[i][0], 0) << i;
    }
    // Every byte past each text's end is cleared too: the table is stored as it is.
    EXPECT_EQ(config.global_[0][2], 0);
    EXPECT_EQ(config.global_[0][31], 0);
    EXPECT_EQ(reinterpret_cast<const char *>(&config)[sizeof(config) - 1], 0);
}

TEST(ItSongModel, SampleBlocksArePaddedWithZeros)
{
    struct Case
    {
        uint8_t flags;
        uint32_t frames;
        size_t bytes;
    };
    // Zero frames is still a successful allocation: the block then holds the padding alone.
    for (const Case c : {Case{0, 1000, 1000}, Case{kxp::kItSample16Bit, 1000, 2000}, Case{0, 0, 0}})
    {
        kxp::ItSample sample;
        sample.flags_ = c.flags;
        ASSERT_TRUE(kxp::AllocItSampleData(&sample, c.frames));
        EXPECT_EQ(sample.flags_, c.flags | kxp::kItSampleHasData);
        const uint8_t *block = sample.data_block_.get();
        // The data pointer lies 16 bytes inside the block and another 16 follow the samples, so
        // 1000 frames of 16 bits take 2000 + 32 bytes.
        EXPECT_EQ(static_cast<const uint8_t *>(sample.data_), block + 16);
        for (size_t i = 0; i < c.bytes + 32; ++i)
        {
            ASSERT_EQ(block[i], 0) << i;
        }
        ASSERT_TRUE(kxp::AllocItSampleDataRight(&sample, c.frames));
        EXPECT_EQ(static_cast<const uint8_t *>(sample.data_right_),
                  sample.data_right_block_.get() + 16);
        // Adding the right side leaves the flags as the left side set them.
        EXPECT_EQ(sample.flags_, c.flags | kxp::kItSampleHasData);
    }
}

TEST(ItSongModel, FreeingLeavesAnEmptySongOfEndMarks)
{
    // The engine holds a single song shared by the whole process, so the test dirties one item of
    // each sort, well inside the arrays, and then looks at those same items.
    kxp::ItSong *song = &kxp::TheItEngine().song_;
    song->song_loaded_ = true;
    song->order_count_ = 3;
    song->orders_[0] = 1;
    song->samples_[7].flags_ = kxp::kItSample16Bit;
    ASSERT_TRUE(kxp::AllocItSampleData(&song->samples_[7], 10));
    song->patterns_[4].rows_ = 64;
    song->patterns_[4].packed_data_.assign(100, 1);
    song->instruments_[199].fadeout_ = 5;
    song->message_[0] = 'a';
    kxp::TheItEngine().player_.order_index_ = 7;
    kxp::FreeItSong();
    EXPECT_EQ(kxp::TheItEngine().player_.order_index_, 0);
    EXPECT_FALSE(song->song_loaded_);
    EXPECT_EQ(song->order_count_, 0);
    // Zero would be a real entry naming pattern 0, so an emptied order list has to be filled with
    // end marks.
    for (const uint8_t order : song->orders_)
    {
        EXPECT_EQ(order, kxp::kItOrderEnd);
    }
    // The raw pointer aims into the block, so both have to go together or it would dangle.
    EXPECT_EQ(song->samples_[7].data_, nullptr);
    EXPECT_EQ(song->samples_[7].data_block_, nullptr);
    EXPECT_EQ(song->samples_[7].flags_, 0);
    EXPECT_EQ(song->patterns_[4].rows_, 0);
    EXPECT_TRUE(song->patterns_[4].packed_data_.empty());
    EXPECT_EQ(song->instruments_[199].fadeout_, 0);
    EXPECT_EQ(song->message_[0], 0);
}
}  // namespace
