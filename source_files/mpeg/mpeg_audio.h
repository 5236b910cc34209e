// The MPEG-1 audio Layer II decoder: reads an audio elementary stream from an MpegBuffer and
// hands out frames of 1152 stereo samples as 32-bit floats at a full scale of 1.0, with the time of
// each frame counted in samples at the stream's rate.
//
// Only MPEG-1 Layer II is decoded; all four channel modes are, and the output always has two
// channels (a single-channel stream gives two equal ones). The first accepted frame header
// fixes the sampling rate for the decoder's life; the bit rate and the channel mode may change
// from frame to frame. Frames of other layers, versions or sampling rates are passed over
// whole, and the first such format is kept for the caller to name. A returned MpegSamples
// stays valid until the next Decode. Nothing is reported: failures are null, false or 0.
// Damaged data is skipped by the search for the next frame, which takes a header only where
// the next header follows at the distance it gives (or the stream ends after its frame).

#pragma once

#include <cstdint>
#include <string>

#include "mpeg/mpeg_audio_tables.h"
#include "mpeg/mpeg_buffer.h"

namespace mpeg
{
constexpr int kMpegAudioSamplesPerFrame = 1152;

// One decoded frame: count sample pairs, left then right.
struct MpegSamples
{
    double time = 0;  // seconds, of the first sample
    unsigned int count = 0;
    float interleaved[kMpegAudioSamplesPerFrame * 2] = {};
};

enum MpegAudioVersion
{
    kMpegAudioVersion1 = 0,
    kMpegAudioVersion2 = 1,   // the lower sampling rates 16 to 24 kHz
    kMpegAudioVersion25 = 2,  // 8 to 12 kHz
};

// The kind of an MPEG audio stream as its frame headers give it.
struct MpegAudioFormat
{
    MpegAudioVersion version = kMpegAudioVersion1;
    int layer = 2;  // 1 to 3
    int sample_rate = 0;
};

// "MPEG-2 Layer II, 22050 Hz".
std::string DescribeMpegAudioFormat(const MpegAudioFormat &format);

struct MpegAudioFrameHeader;

class MpegAudioDecoder
{
public:
    // Takes the buffer (destroyed with the decoder when destroy_when_done) and reads the
    // first frame header when it is there; null when buffer is null or memory is short.
    static MpegAudioDecoder *Create(MpegBuffer *buffer, bool destroy_when_done);
    static void Destroy(MpegAudioDecoder *decoder);

    // True when a header was read, else tries to read one.
    bool HasHeader();
    // 44100, 48000 or 32000, reading a header when needed; 0 without one.
    int GetSampleRate();
    double GetTime() const { return time_; }
    // Counts the samples from seconds on (the stream's position is the caller's business).
    void SetTime(double seconds);
    // Rewinds the buffer and the time; the format read from the first header stays.
    void Rewind();
    bool HasEnded() const { return buffer_->HasEnded(); }
    // The next frame, or null when no whole frame is held or its header is refused.
    MpegSamples *Decode();
    // The format of the first frame that was passed over as not decodable; false when none
    // was met.
    bool GetRefusedFormat(MpegAudioFormat *format) const;

private:
    MpegAudioDecoder() = default;
    // The frame's data size in bytes after its header, or 0 when no header is accepted.
    int DecodeHeader();
    enum FrameSearch
    {
        kFrameSearchNone,      // no frame before the end of the data (or its rest not here yet)
        kFrameSearchAccepted,  // a frame to decode, its header at the read position
        kFrameSearchRefused,   // a frame of another kind, its header at the read position
    };
    // Moves to the header of the next frame, loading data as needed.
    FrameSearch FindFrame(MpegAudioFrameHeader *header);
    // Whether a load brought more bytes.
    bool LoadMore();
    void NoteRefusedFormat(const MpegAudioFrameHeader &header);
    void DecodeFrame();
    const MpegAllocationTable &ChooseAllocationTable() const;
    void ReadAllocation(const MpegAllocationTable &table);
    void ReadScaleFactors(int sblimit, int channels);
    // Reads the subband samples of one granule and dequantises them with the part's factors.
    void ReadGranule(int part, int sblimit);
    void ReadCodes(const MpegQuantizerClass *quantizer, int *codes);
    // Windows channel's synthesis buffer into U and writes 32 output samples from out on.
    void Synthesize(int channel, int out);
    // Matrixes 32 subband samples into the 64 values d[0] to d[63].
    static void TransformSubbands(const float *s, float *d);

    double time_ = 0;
    int samples_decoded_ = 0;
    int samplerate_index_ = 3;
    int bitrate_index_ = 0;
    int version_ = 0;
    int layer_ = 0;
    int mode_ = 0;
    int bound_ = 0;
    int v_pos_ = 0;
    int next_frame_data_size_ = 0;
    bool has_header_ = false;
    bool in_sync_ = false;  // the read position is where the last frame ended
    bool has_refused_format_ = false;
    MpegAudioFormat refused_format_;

    MpegBuffer *buffer_ = nullptr;
    bool destroy_buffer_when_done_ = false;

    const MpegQuantizerClass *allocation_[2][32] = {};
    uint8_t scale_factor_info_[2][32] = {};
    int scale_factor_[2][32][3] = {};
    int sample_[2][32][3] = {};

    MpegSamples samples_;
    // The synthesis window D[i] × 32768, stored twice so that the windowing never wraps.
    float D_[1024] = {};
    // Each channel's synthesis buffer: the matrixed values of the last 16 sample times,
    // newest at v_pos_.
    float V_[2][1024] = {};
    float U_[32] = {};  // the window sums of the last 32 output samples
};
}  // namespace mpeg
