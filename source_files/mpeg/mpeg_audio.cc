#include "mpeg/mpeg_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace mpeg
{
namespace
{
constexpr int kSampleRates[3] = {44100, 48000, 32000};
constexpr int kBitRates[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

// The version and layer codes of a frame header.
enum MpegAudioVersionCode
{
    kVersionCodeMpeg25 = 0,
    kVersionCodeReserved = 1,
    kVersionCodeMpeg2 = 2,
    kVersionCodeMpeg1 = 3,
};
enum MpegAudioLayerCode
{
    kLayerCodeReserved = 0,
    kLayerCodeIII = 1,
    kLayerCodeII = 2,
    kLayerCodeI = 3,
};

// What every MPEG audio frame header says of its frame: only MPEG-1 Layer II frames are
// decoded, but the others are known by their length, so that a stream of them is passed
// over frame by frame instead of searched for sync-like bytes inside their data.
}  // namespace

struct MpegAudioFrameHeader
{
    int version_code;
    int layer_code;
    bool has_crc;
    int bitrate_code;  // 1 to 14
    int samplerate_code;
    int padding;
    int mode;
    int mode_extension;
    int frame_bytes;  // the whole frame, header included
};

namespace
{

// Sampling rates by version code and rate code.
constexpr int kAllSampleRates[4][3] = {
    {11025, 12000, 8000},   // MPEG-2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
};
// Bit rates in kbit/s by bit rate code 1 to 14: MPEG-1 Layers I, II, III, then the lower
// sampling rates' Layer I and Layers II and III.
constexpr int kAllBitRates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Whether the four bytes are a valid frame header: the sync, a version and a layer that are
// not reserved, a bit rate code other than 15 and a sampling rate code other than 3. Free
// format (bit rate code 0) is valid, but its frames have no length the header gives.
bool IsValidFrameHeader(const uint8_t *bytes)
{
    const int version_code = (bytes[1] >> 3) & 3;
    const int layer_code = (bytes[1] >> 1) & 3;
    const int bitrate_code = bytes[2] >> 4;
    const int samplerate_code = (bytes[2] >> 2) & 3;
    return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && version_code != kVersionCodeReserved &&
           layer_code != kLayerCodeReserved && bitrate_code != 15 && samplerate_code != 3;
}

// Reads the four header bytes at bytes; false when they are no valid frame header of a
// known length.
bool ReadFrameHeader(const uint8_t *bytes, MpegAudioFrameHeader *header)
{
    if (!IsValidFrameHeader(bytes) || (bytes[2] >> 4) == 0)
        return false;
    header->version_code = (bytes[1] >> 3) & 3;
    header->layer_code = (bytes[1] >> 1) & 3;
    header->has_crc = (bytes[1] & 1) == 0;
    header->bitrate_code = bytes[2] >> 4;
    header->samplerate_code = (bytes[2] >> 2) & 3;
    header->padding = (bytes[2] >> 1) & 1;
    header->mode = bytes[3] >> 6;
    header->mode_extension = (bytes[3] >> 4) & 3;
    const bool mpeg1 = header->version_code == kVersionCodeMpeg1;
    int rates_row;
    if (mpeg1)
        rates_row = kLayerCodeI - header->layer_code;  // I, II, III
    else
        rates_row = header->layer_code == kLayerCodeI ? 3 : 4;
    const int64_t bits_a_second = kAllBitRates[rates_row][header->bitrate_code - 1] * 1000LL;
    const int rate = kAllSampleRates[header->version_code][header->samplerate_code];
    if (header->layer_code == kLayerCodeI)
        header->frame_bytes = static_cast<int>((12 * bits_a_second / rate + header->padding) * 4);
    else
    {
        // Layer III at the lower rates has frames of 576 samples, the others of 1152.
        const int bytes_a_sample_frame = header->layer_code == kLayerCodeIII && !mpeg1 ? 72 : 144;
        header->frame_bytes =
            static_cast<int>(bytes_a_sample_frame * bits_a_second / rate + header->padding);
    }
    return true;
}

enum MpegAudioMode
{
    kModeStereo = 0,
    kModeJointStereo = 1,
    kModeDualChannel = 2,
    kModeSingleChannel = 3,
};

// The rate class by channels class (single channel, two channels) and bit rate index: 0
// picks the low-rate tables, 1 the 27-subband table, 2 the tables of 30, 27 and 30 subbands.
constexpr int8_t kRateClass[2][14] = {
    {0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2},
};
// The allocation table by rate class and sampling rate index (44100, 48000, 32000).
constexpr MpegAllocationTableIndex kTableChoice[3][3] = {
    {kAllocationTable8, kAllocationTable8, kAllocationTable12},
    {kAllocationTable27, kAllocationTable27, kAllocationTable27},
    {kAllocationTable30, kAllocationTable27, kAllocationTable30},
};

// Scale factor index 63 is not in the standard's table: it gives 0 and silences the part.
constexpr int kScaleFactorSilent = 63;

// The scale factors 2^(1 - f/3) in units of 2^-24: 2, 2^(2/3) and 2^(1/3) shifted down by
// whole thirds of the index.
struct ScaleFactorTable
{
    int32_t factor[64];
    ScaleFactorTable()
    {
        constexpr int32_t kBase[3] = {0x2000000, 0x1965FEA, 0x1428A30};
        for (int f = 0; f < kScaleFactorSilent; f++)
        {
            const int shift = f / 3;
            factor[f] = (kBase[f % 3] + ((1 << shift) >> 1)) >> shift;
        }
        factor[kScaleFactorSilent] = 0;
    }
};
const ScaleFactorTable kScaleFactors;

// For each subband of a 32-point inverse-cosine step of size n, 1 / (2 cos((2k + 1)π / 2n)):
// the odd half of the fast factorisation divides by it.
struct HalfSecantTable
{
    float by_size[6][16];  // by log2 of the size, 2 to 32
    HalfSecantTable()
    {
        for (int level = 1; level <= 5; level++)
        {
            const int n = 1 << level;
            for (int k = 0; k < n / 2; k++)
                by_size[level][k] =
                    static_cast<float>(0.5 / std::cos((2 * k + 1) * M_PI / (2.0 * n)));
        }
    }
};
const HalfSecantTable kHalfSecants;

constexpr int Log2(int n)
{
    return n <= 1 ? 0 : 1 + Log2(n / 2);
}

// X[m] = Σ x[k] cos(m (2k + 1) π / 2N), split into an even and an odd half of size N / 2
// at each step.
template <int N>
struct CosineTransform
{
    static void Run(const float *in, float *out)
    {
        constexpr int kHalf = N / 2;
        const float *secant = kHalfSecants.by_size[Log2(N)];
        float sums[kHalf], differences[kHalf], even[kHalf], odd[kHalf];
        for (int k = 0; k < kHalf; k++)
        {
            sums[k] = in[k] + in[N - 1 - k];
            differences[k] = (in[k] - in[N - 1 - k]) * secant[k];
        }
        CosineTransform<kHalf>::Run(sums, even);
        CosineTransform<kHalf>::Run(differences, odd);
        for (int m = 0; m < kHalf - 1; m++)
        {
            out[2 * m] = even[m];
            out[2 * m + 1] = odd[m] + odd[m + 1];
        }
        out[N - 2] = even[kHalf - 1];
        out[N - 1] = odd[kHalf - 1];
    }
};

template <>
struct CosineTransform<1>
{
    static void Run(const float *in, float *out) { out[0] = in[0]; }
};

// The window holds D[i] × 32768 and the subband samples are in units of 2^-27, so the sums
// are in units of 2^-42. The samples come out of the dequantisation with their sign turned,
// which the negative scale turns back.
constexpr float kOutputScale = -1.0f / 4398046511104.0f;  // 2^-42
}  // namespace

MpegAudioDecoder *MpegAudioDecoder::Create(MpegBuffer *buffer, bool destroy_when_done)
{
    if (buffer == nullptr)
        return nullptr;
    MpegAudioDecoder *decoder = new (std::nothrow) MpegAudioDecoder();
    if (decoder == nullptr)
        return nullptr;
    decoder->buffer_ = buffer;
    decoder->destroy_buffer_when_done_ = destroy_when_done;
    decoder->samples_.count = kMpegAudioSamplesPerFrame;
    for (int i = 0; i < 512; i++)
    {
        const float coefficient = static_cast<float>(kSynthesisWindow[i]) * 0.5f;
        decoder->D_[i] = coefficient;
        decoder->D_[i + 512] = coefficient;
    }
    decoder->next_frame_data_size_ = decoder->DecodeHeader();
    return decoder;
}

void MpegAudioDecoder::Destroy(MpegAudioDecoder *decoder)
{
    if (decoder == nullptr)
        return;
    if (decoder->destroy_buffer_when_done_)
        MpegBuffer::Destroy(decoder->buffer_);
    delete decoder;
}

bool MpegAudioDecoder::HasHeader()
{
    if (has_header_)
        return true;
    next_frame_data_size_ = DecodeHeader();
    return has_header_;
}

int MpegAudioDecoder::GetSampleRate()
{
    return HasHeader() ? kSampleRates[samplerate_index_] : 0;
}

void MpegAudioDecoder::SetTime(double seconds)
{
    samples_decoded_ = static_cast<int>(GetSampleRate() * seconds);
    time_ = seconds;
}

void MpegAudioDecoder::Rewind()
{
    buffer_->Rewind();
    time_ = 0;
    samples_decoded_ = 0;
    next_frame_data_size_ = 0;
    in_sync_ = false;
}

MpegSamples *MpegAudioDecoder::Decode()
{
    if (next_frame_data_size_ == 0)
    {
        if (!buffer_->Has(48))
            return nullptr;
        next_frame_data_size_ = DecodeHeader();
    }
    if (next_frame_data_size_ == 0 ||
        !buffer_->Has(static_cast<uint32_t>(next_frame_data_size_) * 8))
        return nullptr;
    const uint32_t frame_end =
        buffer_->bit_index() + static_cast<uint32_t>(next_frame_data_size_) * 8;
    DecodeFrame();
    // Ancillary data and padding up to the frame's end are passed over, and a damaged frame
    // that read beyond its end is taken back to it: the next header is expected there.
    buffer_->MoveTo(frame_end);
    in_sync_ = true;
    next_frame_data_size_ = 0;
    samples_.time = time_;
    samples_decoded_ += kMpegAudioSamplesPerFrame;
    time_ = static_cast<double>(samples_decoded_) / kSampleRates[samplerate_index_];
    return &samples_;
}

bool MpegAudioDecoder::LoadMore()
{
    const uint32_t held = buffer_->GetRemaining();
    buffer_->Has((held + 1) * 8);
    return buffer_->GetRemaining() > held;
}

MpegAudioDecoder::FrameSearch MpegAudioDecoder::FindFrame(MpegAudioFrameHeader *header)
{
    constexpr uint32_t kHeaderBytes = 4;
    for (;;)
    {
        const uint8_t *bytes = buffer_->CurrentBytes();
        const uint32_t held = buffer_->GetRemaining();
        uint32_t at = 0;
        while (at + kHeaderBytes <= held && !ReadFrameHeader(bytes + at, header))
            at++;
        if (at + kHeaderBytes > held)
        {
            // The last bytes may begin a header whose rest comes with the next packet.
            if (held >= kHeaderBytes)
                buffer_->Skip((held - kHeaderBytes + 1) * 8);
            in_sync_ = false;
            if (!LoadMore())
                return kFrameSearchNone;
            continue;
        }
        if (at > 0)
        {
            buffer_->Skip(at * 8);
            in_sync_ = false;
        }

        const bool accepted = header->version_code == kVersionCodeMpeg1 &&
                              header->layer_code == kLayerCodeII &&
                              (!has_header_ || header->samplerate_code == samplerate_index_);
        // Right after a frame its successor is where that frame ended.
        if (accepted && in_sync_)
            return kFrameSearchAccepted;

        // Elsewhere a frame counts only when the next header follows at the distance it
        // gives, or when it is the last frame of the stream.
        const uint32_t frame_bytes = static_cast<uint32_t>(header->frame_bytes);
        while (buffer_->GetRemaining() < frame_bytes + kHeaderBytes && LoadMore())
        {
        }
        bool confirmed;
        if (buffer_->GetRemaining() >= frame_bytes + kHeaderBytes)
            confirmed = IsValidFrameHeader(buffer_->CurrentBytes() + frame_bytes);
        else if (buffer_->HasEnded())
            confirmed = buffer_->GetRemaining() >= frame_bytes;
        else
            return kFrameSearchNone;  // waits here for more data
        if (!confirmed)
        {
            buffer_->Skip(8);
            in_sync_ = false;
            continue;
        }
        return accepted ? kFrameSearchAccepted : kFrameSearchRefused;
    }
}

void MpegAudioDecoder::NoteRefusedFormat(const MpegAudioFrameHeader &header)
{
    if (has_refused_format_)
        return;
    has_refused_format_ = true;
    constexpr MpegAudioVersion kVersions[4] = {kMpegAudioVersion25, kMpegAudioVersion25,
                                               kMpegAudioVersion2, kMpegAudioVersion1};
    refused_format_.version = kVersions[header.version_code];
    refused_format_.layer = 4 - header.layer_code;
    refused_format_.sample_rate = kAllSampleRates[header.version_code][header.samplerate_code];
}

int MpegAudioDecoder::DecodeHeader()
{
    if (!buffer_->Has(64))
        return 0;
    if (buffer_->SkipBytes(0x00) > 0)
        in_sync_ = false;

    MpegAudioFrameHeader header;
    const FrameSearch search = FindFrame(&header);
    if (search == kFrameSearchNone)
        return 0;
    if (search == kFrameSearchRefused)
    {
        // Another layer, version or sampling rate: the whole frame is passed over.
        NoteRefusedFormat(header);
        buffer_->Skip(static_cast<uint32_t>(header.frame_bytes) * 8);
        in_sync_ = true;
        return 0;
    }

    // Only the layer and the sampling rate hold for a whole stream: the bit rate and the
    // channel mode may change from frame to frame.
    version_ = header.version_code;
    layer_ = header.layer_code;
    mode_ = header.mode;
    has_header_ = true;
    bitrate_index_ = header.bitrate_code - 1;
    samplerate_index_ = header.samplerate_code;
    if (mode_ == kModeJointStereo)
        bound_ = (header.mode_extension + 1) * 4;
    else
        bound_ = mode_ == kModeSingleChannel ? 0 : 32;
    buffer_->Skip(32);
    if (header.has_crc)
        buffer_->Skip(16);  // not verified
    return header.frame_bytes - (header.has_crc ? 6 : 4);
}

bool MpegAudioDecoder::GetRefusedFormat(MpegAudioFormat *format) const
{
    if (has_refused_format_)
        *format = refused_format_;
    return has_refused_format_;
}

std::string DescribeMpegAudioFormat(const MpegAudioFormat &format)
{
    static const char *const kVersionNames[] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};
    static const char *const kLayerNames[] = {"I", "II", "III"};
    const int layer = std::clamp(format.layer, 1, 3);
    return std::string(kVersionNames[format.version]) + " Layer " + kLayerNames[layer - 1] + ", " +
           std::to_string(format.sample_rate) + " Hz";
}

const MpegAllocationTable &MpegAudioDecoder::ChooseAllocationTable() const
{
    const int channels_class = mode_ == kModeSingleChannel ? 0 : 1;
    const int rate_class = kRateClass[channels_class][bitrate_index_];
    return kAllocationTables[kTableChoice[rate_class][samplerate_index_]];
}

void MpegAudioDecoder::ReadAllocation(const MpegAllocationTable &table)
{
    for (int sb = 0; sb < table.sblimit; sb++)
    {
        const int bits = table.field_bits[sb];
        for (int ch = 0; ch < 2; ch++)
        {
            const int value = buffer_->Read(bits);
            const int class_index = table.classes[sb][value];
            allocation_[ch][sb] = class_index < 0 ? nullptr : &kQuantizerClasses[class_index];
            if (sb >= bound_)
            {
                // From the bound on one field serves both channels.
                allocation_[1][sb] = allocation_[0][sb];
                break;
            }
        }
    }
}

void MpegAudioDecoder::ReadScaleFactors(int sblimit, int channels)
{
    for (int sb = 0; sb < sblimit; sb++)
        for (int ch = 0; ch < channels; ch++)
            if (allocation_[ch][sb] != nullptr)
                scale_factor_info_[ch][sb] = static_cast<uint8_t>(buffer_->Read(2));

    enum Selection
    {
        kThreeFactors = 0,
        kFirstForTwoParts = 1,
        kOneFactor = 2,
        kSecondForTwoParts = 3,
    };
    for (int sb = 0; sb < sblimit; sb++)
    {
        for (int ch = 0; ch < channels; ch++)
        {
            if (allocation_[ch][sb] == nullptr)
                continue;
            int *factor = scale_factor_[ch][sb];
            switch (scale_factor_info_[ch][sb])
            {
                case kThreeFactors:
                    factor[0] = buffer_->Read(6);
                    factor[1] = buffer_->Read(6);
                    factor[2] = buffer_->Read(6);
                    break;
                case kFirstForTwoParts:
                    factor[0] = factor[1] = buffer_->Read(6);
                    factor[2] = buffer_->Read(6);
                    break;
                case kOneFactor:
                    factor[0] = factor[1] = factor[2] = buffer_->Read(6);
                    break;
                case kSecondForTwoParts:
                    factor[0] = buffer_->Read(6);
                    factor[1] = factor[2] = buffer_->Read(6);
                    break;
            }
        }
        if (channels == 1)
        {
            std::memcpy(scale_factor_[1][sb], scale_factor_[0][sb], sizeof(scale_factor_[0][sb]));
            scale_factor_info_[1][sb] = scale_factor_info_[0][sb];
        }
    }
}

void MpegAudioDecoder::ReadCodes(const MpegQuantizerClass *quantizer, int *codes)
{
    if (quantizer->grouped)
    {
        const int levels = quantizer->levels;
        int word = buffer_->Read(quantizer->bits);
        codes[0] = word % levels;
        word /= levels;
        codes[1] = word % levels;
        codes[2] = word / levels;
        return;
    }
    codes[0] = buffer_->Read(quantizer->bits);
    codes[1] = buffer_->Read(quantizer->bits);
    codes[2] = buffer_->Read(quantizer->bits);
}

namespace
{
// The code s of a class of L levels stands for the fraction 2 (m − s) / L around the middle
// code m = (L − 1) / 2 (its sign turned, which the output scale turns back). Times the scale
// factor F (units of 2^-24) it is kept in units of 2^-27: 1/32768 with a 12-bit fraction. The
// level spacing 2^28 / L is rounded to an integer; the product needs 52 bits.
int32_t LevelSpacing(int levels)
{
    return static_cast<int32_t>(((1 << 28) + levels / 2) / levels);
}

void Dequantise(const MpegQuantizerClass *quantizer, int32_t factor, const int *codes, int *samples)
{
    const int levels = quantizer->levels;
    const int64_t spacing = LevelSpacing(levels);
    const int middle = (levels - 1) >> 1;
    for (int i = 0; i < 3; i++)
    {
        const int64_t x = (middle - codes[i]) * spacing;
        samples[i] = static_cast<int>((x * factor + (1 << 23)) >> 24);
    }
}
}  // namespace

void MpegAudioDecoder::ReadGranule(int part, int sblimit)
{
    int codes[3];
    for (int sb = 0; sb < sblimit; sb++)
    {
        for (int ch = 0; ch < 2; ch++)
        {
            const MpegQuantizerClass *quantizer = allocation_[ch][sb];
            if (quantizer == nullptr)
            {
                sample_[ch][sb][0] = sample_[ch][sb][1] = sample_[ch][sb][2] = 0;
                continue;
            }
            // From the bound on the channels share the codes, each with its own factor.
            if (ch == 0 || sb < bound_)
                ReadCodes(quantizer, codes);
            Dequantise(quantizer, kScaleFactors.factor[scale_factor_[ch][sb][part]], codes,
                       sample_[ch][sb]);
        }
    }
    for (int sb = sblimit; sb < 32; sb++)
        for (int ch = 0; ch < 2; ch++)
            sample_[ch][sb][0] = sample_[ch][sb][1] = sample_[ch][sb][2] = 0;
}

void MpegAudioDecoder::TransformSubbands(const float *s, float *d)
{
    float x[32];
    CosineTransform<32>::Run(s, x);
    // V[i] is X[16 + i] of the 32-point transform, continued by its symmetries:
    // X[32] = 0 and X[64 − m] = X[64 + m] = −X[m].
    for (int i = 0; i < 16; i++)
        d[i] = x[16 + i];
    d[16] = 0;
    for (int i = 17; i < 48; i++)
        d[i] = -x[48 - i];
    for (int i = 48; i < 64; i++)
        d[i] = -x[i - 48];
}

void MpegAudioDecoder::Synthesize(int channel, int out)
{
    const float *V = V_[channel];
    float U[32] = {};
    int d = 512 - (v_pos_ >> 1);
    int v = (v_pos_ % 128) >> 1;
    while (v < 1024)
    {
        for (int i = 0; i < 32; i++)
            U[i] += D_[d + i] * V[v + i];
        v += 128;
        d += 64;
    }
    d -= 480;
    v = 1120 - v;
    while (v < 1024)
    {
        for (int i = 0; i < 32; i++)
            U[i] += D_[d + i] * V[v + i];
        v += 128;
        d += 64;
    }
    float *output = samples_.interleaved + out * 2 + channel;
    for (int j = 0; j < 32; j++)
        output[j * 2] = U[j] * kOutputScale;
    std::memcpy(U_, U, sizeof(U_));
}

void MpegAudioDecoder::DecodeFrame()
{
    const MpegAllocationTable &table = ChooseAllocationTable();
    const int sblimit = table.sblimit;
    if (bound_ > sblimit)
        bound_ = sblimit;
    const int channels = mode_ == kModeSingleChannel ? 1 : 2;

    ReadAllocation(table);
    ReadScaleFactors(sblimit, channels);

    int out = 0;
    for (int part = 0; part < 3; part++)
    {
        for (int granule = 0; granule < 4; granule++)
        {
            ReadGranule(part, sblimit);
            for (int i = 0; i < 3; i++)
            {
                v_pos_ = (v_pos_ - 64) & 1023;
                for (int ch = 0; ch < 2; ch++)
                {
                    float subbands[32];
                    for (int sb = 0; sb < 32; sb++)
                        subbands[sb] = static_cast<float>(sample_[ch][sb][i]);
                    TransformSubbands(subbands, V_[ch] + v_pos_);
                    Synthesize(ch, out);
                }
                out += 32;
            }
        }
    }
    buffer_->Align();
}
}  // namespace mpeg
