/*
 * Turns a MOD module image into the XM song held in the shared xm_song, so the XM side needs no
 * separate MOD format. The header is read whole, and its tag picks one of two layouts and the
 * channel count. Patterns are then converted cell by cell, and the sample data is read last. The
 * order matters: pattern size depends on the channel count already stored, and sample data is
 * taken from wherever the reader stands after the last pattern. Each way out of the load goes
 * through FinishXmLoad.
 */
#include "kxp/mod_loader.h"

#include <cstring>
#include <new>
#include <vector>

#include "kxp/xm_song.h"

namespace kxp
{
// Must stay in descending order, because ModPeriodToNote stops at the first entry not above the
// period. Twelve entries make an octave, so index 36 holds 856 and index 48 holds 428.
const uint16_t kModPeriods[kModPeriodCount] = {
    6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3624, 3424, 3232, 3048, 2880,
    2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812, 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140,
    1076, 1016, 960,  906,  856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,  214,  202,  190,  180,
    170,  160,  151,  143,  135,  127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,
    67,   63,   60,   56,   53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,   28};

namespace
{
constexpr int kModRows = 64;
constexpr uint32_t kModSampleHeaderBytes = 30;
constexpr uint32_t kModSampleHeadersOffset = 20;

// Where the orders and patterns of the two layouts sit.
struct ModLayout
{
    int sample_count;
    uint32_t song_length_offset;  // the restart byte follows, then 128 orders
    uint32_t patterns_offset;
};
// The offsets follow from the header sizes: 20 + 15 * 30 = 470, and 2 + 128 bytes later the
// patterns start at 600. With 31 samples the same sum gives 950 and 1080, where the four tag bytes
// push the patterns to 1084.
constexpr ModLayout kModUntagged = {15, 470, 600};
constexpr ModLayout kModTagged = {31, 950, 1084};
constexpr int kModOrders = 128;

struct ModTag
{
    char tag[5];
    int channels;
};
constexpr ModTag kModFixedTags[] = {
    {"2CHN", 2}, {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8},
};

enum ModEffect : uint8_t
{
    kModPortaUp = 1,
    kModPortaDown = 2,
    kModTonePortaVolumeSlide = 5,
    kModVibratoVolumeSlide = 6,
    kModVolumeSlide = 10,
    kModSetVolume = 12,
};

uint16_t ReadBe16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Unpacks four bytes: a 12-bit period, an instrument number split over two high nibbles, an effect
// and its parameter. For example 11 AC 2C 50 (hex) gives period 428 and so note 49, instrument 18,
// and effect 12 with its parameter 80 cut to 64.
XmCell ConvertModCell(const uint8_t *bytes)
{
    XmCell cell = {};
    cell.note_ = ModPeriodToNote((bytes[0] & 15) * 256 + bytes[1]);
    cell.instrument_ = static_cast<uint8_t>((bytes[0] & 0xF0) | (bytes[2] >> 4));
    cell.effect_ = bytes[2] & 15;
    cell.parameter_ = bytes[3];
    // In XM a zero parameter on these effects repeats the last one used, while in MOD it means no
    // slide. The plain slides are therefore dropped, and the two combined effects keep only their
    // tone portamento (3) or vibrato (4) half.
    if (cell.parameter_ == 0)
    {
        switch (cell.effect_)
        {
            case kModPortaUp:
            case kModPortaDown:
            case kModVolumeSlide:
                cell.effect_ = 0;
                break;
            case kModTonePortaVolumeSlide:
                cell.effect_ = 3;
                break;
            case kModVibratoVolumeSlide:
                cell.effect_ = 4;
                break;
            default:
                break;
        }
    }
    if (cell.effect_ == kModSetVolume && cell.parameter_ > 64)
    {
        cell.parameter_ = 64;
    }
    return cell;
}

bool LoadModPatterns(ModuleReader *reader, const ModLayout &layout, const uint8_t *orders)
{
    int pattern_count = 0;
    // The header holds no pattern count, so it is the highest order plus one. All 128 entries are
    // searched, even those past the song length, since a pattern missed here would shift the start
    // of the sample data.
    for (int i = 0; i < kModOrders; ++i)
    {
        if (orders[i] + 1 > pattern_count)
        {
            pattern_count = orders[i] + 1;
        }
    }
    const size_t channels = xm_song.channel_count_;
    const size_t cell_count = kModRows * channels;
    std::vector<uint8_t> bytes(cell_count * 4);
    // The header read has already gone past offset 600, so the untagged layout has to move back.
    reader->ReaderSeek(layout.patterns_offset);
    for (int pattern = 0; pattern < pattern_count; ++pattern)
    {
        if (!reader->ReaderRead(bytes.data(), static_cast<uint32_t>(bytes.size())) ||
            reader->at_end())
        {
            return false;
        }
        std::unique_ptr<XmCell[]> cells(new (std::nothrow) XmCell[cell_count]());
        if (!cells)
        {
            return false;
        }
        bool any = false;
        for (size_t i = 0; i < cell_count; ++i)
        {
            cells[i] = ConvertModCell(&bytes[i * 4]);
            any = any || cells[i].note_ || cells[i].instrument_ || cells[i].effect_ ||
                  cells[i].parameter_;
        }
        xm_song.pattern_rows_[pattern] = kModRows;
        // A pattern with no content gets its row count but no cells, so its entry in patterns_ is
        // left as it was.
        if (any)
        {
            xm_song.patterns_[pattern] = std::move(cells);
        }
    }
    return true;
}

// Fills the first sample of slot i + 1 from a 30-byte MOD sample header; false when an
// allocation fails. A sample of length 0 is skipped.
bool LoadModSample(ModuleReader *reader, const uint8_t *header, int index)
{
    const int32_t length = ReadBe16(header + 22) * 2;
    if (length == 0)
    {
        return true;
    }
    XmInstrument *instrument = EnsureXmInstrument(index + 1);
    if (instrument == nullptr)
    {
        return false;
    }
    XmSample &sample = instrument->samples_[0];
    std::memcpy(sample.name_, header, 22);
    sample.name_[22] = '\0';
    sample.length_ = length;
    sample.volume_ = header[25] > 64 ? 64 : header[25];
    // The low nibble is a signed value from -8 to 7, scaled to XM's range: 7 becomes 112, while 15
    // becomes 240, which wraps to -16.
    sample.finetune_ = static_cast<int8_t>((header[24] & 15) * 16);
    const uint16_t loop_words = ReadBe16(header + 28);
    sample.type_ = 0;
    sample.loop_start_ = 0;
    sample.loop_length_ = 0;
    // Lengths count 16-bit words, and a loop of one word or none marks an unlooped sample.
    if (loop_words > 1)
    {
        int32_t loop_start = ReadBe16(header + 26) * 2;
        int32_t loop_length = loop_words * 2;
        bool looped = true;
        if (loop_start + loop_length > length)
        {
            if (loop_start >= length)
            {
                looped = false;
            }
            else
            {
                // A loop running past the end is cut to fit: start 600 and length 600 in a
                // 1000-byte sample leave 400. If only 2 bytes remain, the loop is dropped.
                loop_length = length - loop_start;
                looped = loop_length > 2;
            }
        }
        if (looped)
        {
            sample.loop_start_ = loop_start;
            sample.loop_length_ = loop_length;
            sample.type_ = kXmLoopForward;
        }
    }
    // No sample takes more bytes than the image still holds; FixXmSampleLoops then holds the
    // loop to what is left.
    if (static_cast<uint32_t>(sample.length_) > reader->remaining())
    {
        sample.length_ = static_cast<int32_t>(reader->remaining());
    }
    if (sample.length_ == 0)
    {
        return true;
    }
    if (!AllocateXmSampleData(&sample, sample.length_))
    {
        return false;
    }
    reader->ReaderReadUpTo(sample.MutableBytes(), static_cast<uint32_t>(sample.length_));
    return true;
}
}  // namespace

// Gives the 1-based note of the first table entry not above the period, so a period between two
// entries takes the higher note: 428 to 452 give 49, and 427 gives 50. Periods under 28, including
// the 0 of an empty cell, give 0 for no note.
uint8_t ModPeriodToNote(int period)
{
    for (int i = 0; i < kModPeriodCount; ++i)
    {
        if (period >= kModPeriods[i])
        {
            return static_cast<uint8_t>(i + 1);
        }
    }
    return 0;
}

// Returns 0 for an unknown tag, which the loader takes as the 15-sample layout with four channels.
// Two-digit tags count only when even and from 10 up, so "12CH" gives 12 but "11CH" and "08CH"
// give 0.
int ModTagChannels(const uint8_t tag[4])
{
    for (const ModTag &known : kModFixedTags)
    {
        if (std::memcmp(tag, known.tag, 4) == 0)
        {
            return known.channels;
        }
    }
    const bool two_digits = tag[0] >= '0' && tag[0] <= '9' && tag[1] >= '0' && tag[1] <= '9';
    if (two_digits && tag[2] == 'C' && tag[3] == 'H')
    {
        const int channels = (tag[0] - '0') * 10 + (tag[1] - '0');
        if (channels >= 10 && channels <= kXmMaxChannels && channels % 2 == 0)
        {
            return channels;
        }
    }
    return 0;
}

bool LoadModModule(ModuleReader *reader)
{
    xm_song.pattern_loop_carries_ = false;
    uint8_t header[kModHeaderBytes];
    if (!reader->ReaderRead(header, kModHeaderBytes) || reader->at_end())
    {
        return FinishXmLoad(false);
    }
    const int tagged_channels = ModTagChannels(header + 1080);
    const ModLayout &layout = tagged_channels > 0 ? kModTagged : kModUntagged;
    xm_song.channel_count_ = static_cast<uint8_t>(tagged_channels > 0 ? tagged_channels : 4);
    std::memcpy(xm_song.name_, header, 20);
    xm_song.name_[20] = '\0';
    xm_song.instrument_count_ = static_cast<uint16_t>(layout.sample_count);
    xm_song.song_length_ = header[layout.song_length_offset];
    xm_song.restart_position_ = header[layout.song_length_offset + 1];
    const uint8_t *orders = header + layout.song_length_offset + 2;
    std::memcpy(xm_song.orders_, orders, kModOrders);
    if (!LoadModPatterns(reader, layout, orders))
    {
        return FinishXmLoad(false);
    }
    for (int i = 0; i < layout.sample_count; ++i)
    {
        const uint8_t *sample_header = header + kModSampleHeadersOffset + i * kModSampleHeaderBytes;
        if (!LoadModSample(reader, sample_header, i))
        {
            return FinishXmLoad(false);
        }
    }
    return FinishXmLoad(true);
}
}  // namespace kxp
