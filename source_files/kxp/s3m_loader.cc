// LoadS3mModule: a Scream Tracker 3 module read into the IT model (declared in it_loader.h).

#include <cstring>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_sample_data.h"
#include "kxp/module_fields.h"
#include "kxp/s3m_pattern.h"

namespace kxp
{
namespace
{
// Just long enough for the 25-byte song name that is read first; a file that ends later in the
// header is caught by the ok() check instead.
constexpr uint32_t kS3mShortestFile = 25;
constexpr uint16_t kMaxS3mCount = 100;
constexpr int kS3mChannels = 32;
constexpr uint16_t kS3mZeroVolumeFlag = 1 << 3;
constexpr uint16_t kS3mFlagsZeroVolume = 2;  // the IT flags an S3M song gets
constexpr uint16_t kS3mFlagsPlain = 16;
constexpr uint8_t kS3mStereo = 0x80;  // of the master volume
// This value of the header's pan byte says that 32 pan bytes follow the pattern pointers.
constexpr uint8_t kS3mDefaultPanTable = 252;
constexpr uint8_t kS3mDefaultPanGiven = 1 << 5;
constexpr uint8_t kS3mChannelDisabled = 128;
// The centre pan 32 with bit 7 set, the bit that ReadS3mDefaultPans carries over.
constexpr uint8_t kPanDisabledCentre = 160;
constexpr uint8_t kPanLeft = 0;
constexpr uint8_t kPanRight = 64;
constexpr uint8_t kPanCentre = 32;
constexpr uint8_t kS3mFullVolume = 64;
// File pointers count units of 16 bytes, so a pointer of 0x20 means offset 512.
constexpr uint32_t kParagraph = 16;
constexpr uint8_t kS3mSampleType = 1;
constexpr uint8_t kS3mSampleLoop = 1 << 0;
constexpr uint8_t kS3mSampleStereo = 1 << 1;
constexpr uint8_t kS3mSample16Bit = 1 << 2;
constexpr uint8_t kS3mSampleGlobalVolume = 64;
constexpr uint8_t kS3mSamplePan = 32;
constexpr uint8_t kUnsetTempo = 0;

// Kept apart from the song's own counts, which are capped: the table reader needs the full numbers
// to step over each entry.
struct S3mCounts
{
    uint16_t orders = 0;
    uint16_t samples = 0;  // as the file gives them, before holding to 100
    uint16_t patterns = 0;
};

// Bit 7 wins over the rest, then 0 to 7 go hard left, 8 to 15 hard right and 16 to 127 to the
// centre. A setting of 3 gives 0, 9 gives 64 and 0x83 gives 160.
uint8_t ChannelPan(uint8_t setting)
{
    if (setting >= kS3mChannelDisabled)
    {
        return kPanDisabledCentre;
    }
    if (setting <= 7)
    {
        return kPanLeft;
    }
    return setting <= 15 ? kPanRight : kPanCentre;
}

// Steps 1 to 3: header, flags and channel pans.
bool ReadS3mHeader(ModuleFieldReader *in, ItSong *song, S3mCounts *counts, uint8_t *pan_byte)
{
    if (in->reader()->size() < kS3mShortestFile)
    {
        return false;
    }
    in->Seek(0);
    in->Bytes(song->song_name_, 25);
    in->Seek(32);
    uint16_t s3m_flags = 0;
    in->U16(&counts->orders);
    in->U16(&counts->samples);
    in->U16(&counts->patterns);
    in->U16(&s3m_flags);
    in->Seek(48);
    uint8_t master_volume = 0;
    in->U8(&song->global_volume_);
    in->U8(&song->initial_speed_);
    in->U8(&song->initial_tempo_);
    in->U8(&master_volume);
    in->Skip(1);  // ultra-click removal
    in->U8(pan_byte);
    uint8_t settings[kS3mChannels] = {};
    in->Seek(64);
    in->Bytes(settings, kS3mChannels);
    // One check answers for the reads above, before their values are turned into IT terms. The
    // song may already hold some of them when this fails.
    if (!in->ok())
    {
        return false;
    }
    song->song_name_[25] = 0;
    song->sample_count_ = counts->samples > kMaxS3mCount ? kMaxS3mCount : counts->samples;
    song->pattern_count_ = counts->patterns > kMaxS3mCount ? kMaxS3mCount : counts->patterns;
    song->pan_separation_ = 128;
    // S3M's global volume runs to 64 and IT's to 128, so 64 becomes 128.
    song->global_volume_ = static_cast<uint8_t>(song->global_volume_ * 2);
    // The tick buffer holds one tick at tempo 31: an unset tempo plays at the default, a
    // slower one at 31, as IT's header does.
    if (song->initial_tempo_ == kUnsetTempo)
    {
        song->initial_tempo_ = kItDefaultTempo;
    }
    else if (song->initial_tempo_ < kItSlowestTempo)
    {
        song->initial_tempo_ = kItSlowestTempo;
    }
    song->flags_ = (s3m_flags & kS3mZeroVolumeFlag) ? kS3mFlagsZeroVolume : kS3mFlagsPlain;
    if (master_volume & kS3mStereo)
    {
        song->flags_ |= kItSongStereo;
    }
    // Bit 7 was the stereo switch tested above; only the low seven bits are a volume.
    song->mix_volume_ = master_volume & 0x7F;
    for (int i = 0; i < kItChannels; ++i)
    {
        // S3M has settings for 32 channels, so the model's remaining ones are marked disabled.
        song->channel_pan_[i] = i < kS3mChannels ? ChannelPan(settings[i]) : kPanDisabledCentre;
        song->channel_volume_[i] = kS3mFullVolume;
    }
    return true;
}

// Step 4: orders and parapointers. Orders past 256 and pointers past 100 are read over and
// dropped, so the pointers behind them stay in place.
bool ReadS3mTables(ModuleFieldReader *in, ItSong *song, const S3mCounts &counts,
                   std::vector<uint16_t> *sample_pointers, std::vector<uint16_t> *pattern_pointers)
{
    // Slots behind the kept orders stay end markers, so a short list is terminated without a
    // further write.
    std::memset(song->orders_, kItOrderEnd, sizeof(song->orders_));
    const uint16_t kept_orders = counts.orders > kMaxItOrders ? kMaxItOrders : counts.orders;
    song->order_count_ = kept_orders;
    in->Bytes(song->orders_, kept_orders);
    // With 300 orders, 256 are kept and 44 bytes passed over here; otherwise the sample pointers
    // would be read out of the order list.
    in->Skip(counts.orders - kept_orders);
    for (std::vector<uint16_t> *pointers : {sample_pointers, pattern_pointers})
    {
        const uint16_t count = pointers == sample_pointers ? counts.samples : counts.patterns;
        pointers->assign(count, 0);
        for (uint16_t &pointer : *pointers)
        {
            in->U16(&pointer);
        }
        // Cut only after the full table has been read. The cap also keeps the indexes used on the
        // song's samples and patterns below 100.
        pointers->resize(pointers->size() > kMaxS3mCount ? kMaxS3mCount : pointers->size());
    }
    return in->ok();
}

// Step 5: the default-pan table.
bool ReadS3mDefaultPans(ModuleFieldReader *in, ItSong *song)
{
    // Reads on from where ReadS3mTables stopped, so it must run before anything seeks elsewhere.
    uint8_t pans[kS3mChannels] = {};
    in->Bytes(pans, kS3mChannels);
    if (!in->ok())
    {
        return false;
    }
    for (int i = 0; i < kS3mChannels; ++i)
    {
        if (pans[i] & kS3mDefaultPanGiven)
        {
            // Bit 7 is kept, so a disabled channel stays disabled. The low nibble spreads over 2
            // to 62: a byte of 0x23 gives 3 * 4 + 2 = 14.
            song->channel_pan_[i] =
                static_cast<uint8_t>((song->channel_pan_[i] & 0x80) | ((pans[i] & 15) * 4 + 2));
        }
    }
    return true;
}

// Step 6: a sample header, its reads unchecked as the format's readers always took them.
void ReadS3mSampleHeader(ModuleFieldReader *in, uint16_t pointer, ItSample *sample)
{
    in->Seek(pointer * kParagraph);
    uint8_t type = 0;
    uint8_t segment_high = 0;
    uint16_t segment_low = 0;
    uint8_t s3m_flags = 0;
    in->U8(&type);
    in->Bytes(sample->dos_filename_, 12);
    in->U8(&segment_high);
    in->U16(&segment_low);
    in->U32(&sample->length_);
    in->U32(&sample->loop_begin_);
    in->U32(&sample->loop_end_);
    in->U8(&sample->volume_);
    in->Skip(2);
    in->U8(&s3m_flags);
    in->U32(&sample->c5_speed_);
    in->Skip(12);
    in->Bytes(sample->name_, 25);
    // Clears a failure from a header that runs past the end of the file, so it cannot trip the
    // ok() checks made later for the patterns.
    in->ResetOk();
    sample->dos_filename_[12] = 0;
    sample->name_[25] = 0;
    // Other types keep their names and numbers but get neither a data flag nor an offset here.
    // Flags are only ever added in this method, so the sample must come in with them cleared.
    if (type == kS3mSampleType)
    {
        if (s3m_flags & kS3mSampleStereo)
        {
            sample->flags_ |= kItSampleStereo;
        }
        if (sample->length_ != 0)
        {
            sample->flags_ |= kItSampleHasData;
        }
        // The high byte and low word form a 24-bit paragraph number: 1 and 0x0002 give 0x10002,
        // offset 0x100020. Times 16 it still fits 32 bits.
        sample->file_offset_ =
            ((static_cast<uint32_t>(segment_high) << 16) | segment_low) * kParagraph;
    }
    if (s3m_flags & kS3mSampleLoop)
    {
        sample->flags_ |= kItSampleLoop;
    }
    if (s3m_flags & kS3mSample16Bit)
    {
        sample->flags_ |= kItSample16Bit;
    }
    sample->global_volume_ = kS3mSampleGlobalVolume;
    sample->default_pan_ = kS3mSamplePan;
}

// Each sample stays at its pointer's index, so the instrument numbers in the patterns still match
// when a pointer is 0 and its slot is passed over.
bool ReadS3mSamples(ModuleFieldReader *in, ItSong *song, const std::vector<uint16_t> &pointers)
{
    for (size_t i = 0; i < pointers.size(); ++i)
    {
        if (pointers[i] == 0)
        {
            continue;
        }
        ItSample *sample = &song->samples_[i];
        ReadS3mSampleHeader(in, pointers[i], sample);
        // Step 7: unsigned, uncompressed data, the left block before the right, as an IT
        // sample's; no more frames than the image holds from the offset.
        if ((sample->flags_ & kItSampleHasData) && sample->file_offset_ != 0 &&
            !ReadItSampleData(in->reader(), sample))
        {
            return false;
        }
    }
    return true;
}

// Step 8: each pattern converted into IT packed form.
bool ReadS3mPatterns(ModuleFieldReader *in, ItSong *song, const std::vector<uint16_t> &pointers)
{
    // Shared by the loop's passes and resized for each pattern.
    std::vector<uint8_t> packed;
    for (size_t i = 0; i < pointers.size(); ++i)
    {
        // A zero pointer means no pattern is stored; the slot is left as it was.
        if (pointers[i] == 0)
        {
            continue;
        }
        in->Seek(pointers[i] * kParagraph);
        uint16_t length = 0;
        in->U16(&length);
        // Unlike a sample header, a pattern that cannot be read in full fails the load.
        if (!in->ok())
        {
            return false;
        }
        if (length < 2)
        {
            continue;  // the length counts its own two bytes: nothing follows
        }
        packed.resize(length - 2u);
        in->Bytes(packed.data(), length - 2u);
        if (!in->ok() || !ConvertS3mPattern(packed.data(), packed.size(), &song->patterns_[i]))
        {
            return false;
        }
    }
    return true;
}
}  // namespace

// Fills the engine's own song in place, so a false return can leave it partly written. The header,
// tables and pans must be read in this order, since each later step needs the counts or the reader
// position left by the one before; samples and patterns seek for themselves.
bool LoadS3mModule(ModuleReader *reader)
{
    ItSong *song = &TheItEngine().song_;
    ModuleFieldReader in(reader);
    S3mCounts counts;
    uint8_t pan_byte = 0;
    std::vector<uint16_t> sample_pointers;
    std::vector<uint16_t> pattern_pointers;
    if (!ReadS3mHeader(&in, song, &counts, &pan_byte) ||
        !ReadS3mTables(&in, song, counts, &sample_pointers, &pattern_pointers))
    {
        return false;
    }
    if (pan_byte == kS3mDefaultPanTable && !ReadS3mDefaultPans(&in, song))
    {
        return false;
    }
    return ReadS3mSamples(&in, song, sample_pointers) &&
           ReadS3mPatterns(&in, song, pattern_pointers);
}
}  // namespace kxp
