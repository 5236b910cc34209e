/*
 * Supplies the default MIDI macro texts, the padded sample blocks and the in-place reset of a
 * song. The allocation functions build a block before they touch the sample, so a failure leaves
 * its old data in place. The raw data pointers lead into the owned blocks just past the front
 * padding, so block and pointer have to change together.
 */
#include "kxp/it_song.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace kxp
{
namespace
{
struct DefaultMacro
{
    int global_index;
    const char *text;
};

constexpr DefaultMacro kDefaultGlobalMacros[] = {
    {0, "FF"},           // start
    {1, "FC"},           // stop
    {3, "9c n v"},       // note on
    {4, "9c n 0"},       // note off
    {7, "Bc 0 a 20 b"},  // bank change
    {8, "Cc p"},         // program change
};

constexpr int kDefaultResonantFilterMacros = 16;  // Z80..Z8F

// A padded block for `frames` frames: 16 zero bytes, the data, 16 zero bytes.
std::unique_ptr<uint8_t[]> AllocPaddedBlock(const ItSample &sample, uint32_t frames)
{
    const uint64_t bytes =
        static_cast<uint64_t>(frames) * ((sample.flags_ & kItSample16Bit) ? 2 : 1);
    // Matters where size_t has 32 bits: there the sum below could wrap and yield a block far too
    // small.
    if (bytes > SIZE_MAX - 2 * kItSamplePadding)
    {
        return nullptr;
    }
    // The empty parentheses zero the whole block, which the padding and any frames the file does
    // not fill rely on.
    return std::unique_ptr<uint8_t[]>(
        new (std::nothrow) uint8_t[static_cast<size_t>(bytes) + 2 * kItSamplePadding]());
}
}  // namespace

void ResetMidiMacroConfig(MidiMacroConfig *config)
{
    std::memset(config, 0, sizeof(*config));
    for (const DefaultMacro &macro : kDefaultGlobalMacros)
    {
        std::snprintf(config->global_[macro.global_index], MidiMacroConfig::kTextLength, "%s",
                      macro.text);
    }
    std::snprintf(config->filter_[0], MidiMacroConfig::kTextLength, "F0F000z");
    for (int k = 0; k < kDefaultResonantFilterMacros; ++k)
    {
        // Runs from F0F00100 for k = 0 to F0F00178 for k = 15.
        std::snprintf(config->fixed_[k], MidiMacroConfig::kTextLength, "F0F001%02X", 8 * k);
    }
}

bool AllocItSampleData(ItSample *sample, uint32_t frames)
{
    std::unique_ptr<uint8_t[]> block = AllocPaddedBlock(*sample, frames);
    if (!block)
    {
        return false;
    }
    sample->data_block_ = std::move(block);
    sample->data_ = sample->data_block_.get() + kItSamplePadding;
    sample->flags_ |= kItSampleHasData;
    return true;
}

bool AllocItSampleDataRight(ItSample *sample, uint32_t frames)
{
    std::unique_ptr<uint8_t[]> block = AllocPaddedBlock(*sample, frames);
    if (!block)
    {
        return false;
    }
    sample->data_right_block_ = std::move(block);
    sample->data_right_ = sample->data_right_block_.get() + kItSamplePadding;
    return true;
}

void ClearItSong(ItSong *song)
{
    // The destructor frees sample blocks and patterns. The new song has the same address, but
    // pointers into the old sample data are dead.
    song->~ItSong();
    new (song) ItSong();
    std::memset(song->orders_, kItOrderEnd, sizeof(song->orders_));
}
}  // namespace kxp
