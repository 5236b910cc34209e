/*
 * Turns interleaved float samples into complete WAV, Ogg Vorbis, MP3 and FLAC files held in
 * strings, decodes Ogg bytes back to floats, and damages encoded bytes on purpose. WAV is
 * assembled by hand from little-endian writers, while the other formats go through their
 * libraries. WAV's integer formats and FLAC share one rounding and clamping step, so both quantise
 * a sample alike. No file on disk is involved: FLAC output arrives through a callback that appends
 * to a string, and the Ogg decoder reads from a memory stream. The channel count must not be zero,
 * since frame counts are found by dividing by it.
 */
#include "morv/sound/encoded_audio.h"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

namespace
{
// Writes the low byte first, as WAV needs, whatever the host's byte order; bits above the lowest
// 16 are dropped. 0x1234 becomes 34 12.
void PutU16(std::string &out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string &out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Scales full range to the signed range of that width and clamps, because the positive side is one
// step shorter. With 16 bits, 0.5 gives 16384, -1.0 gives -32768, and 1.0 would be 32768 but
// becomes 32767. The work is in double since a float cannot hold the 32-bit maximum exactly.
int32_t ToInteger(float sample, int bits)
{
    const double scale = std::ldexp(1.0, bits - 1);
    double value = std::round(static_cast<double>(sample) * scale);
    value = std::fmin(std::fmax(value, -scale), scale - 1.0);
    return static_cast<int32_t>(value);
}
}  // namespace

std::vector<float> MakeStereoTone(double frequency, double amplitude, uint32_t rate,
                                  double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> out(frames * 2);
    for (size_t i = 0; i < frames; i++)
    {
        const float value = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
        out[i * 2] = out[i * 2 + 1] = value;
    }
    return out;
}

std::string EncodeWav(const std::vector<float> &frames, uint32_t channels, uint32_t rate,
                      int bits, bool is_float)
{
    // The samples are encoded before the header because the header carries their size in bytes.
    std::string data;
    for (float sample : frames)
    {
        if (is_float)
        {
            // The float's bit pattern is copied unchanged into an integer so that it can be
            // written low byte first.
            uint32_t raw;
            std::memcpy(&raw, &sample, 4);
            PutU32(data, raw);
        }
        else if (bits == 8)
            data.push_back(static_cast<char>(ToInteger(sample, 8) + 128));
        else
        {
            const uint32_t value = static_cast<uint32_t>(ToInteger(sample, bits));
            // Writes only the low bytes of the two's complement value. For 24 bits the top byte is
            // left out, which merely repeats the sign after the clamping.
            for (int b = 0; b < bits / 8; b++)
                data.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
        }
    }
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36.
    PutU32(out, static_cast<uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, is_float ? 3 : 1);
    PutU16(out, channels);
    PutU32(out, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 48000 gives 192000 and 4.
    PutU32(out, rate * channels * (bits / 8));
    PutU16(out, channels * (bits / 8));
    PutU16(out, static_cast<uint32_t>(bits));
    out += "data";
    PutU32(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

std::string EncodeOgg(const std::vector<float> &frames, uint32_t channels, uint32_t rate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), 0.6f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::string out;
    ogg_page page;
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    // Flushing forces the three header packets out even if their page is not full, so the audio
    // begins on a fresh page, as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        out.append(reinterpret_cast<char *>(page.header), page.header_len);
        out.append(reinterpret_cast<char *>(page.body), page.body_len);
    }
    const size_t total = frames.size() / channels;
    size_t done = 0;
    bool finished = false;
    while (!finished)
    {
        // Feeds at most 1024 frames per round: 2500 frames go in as 1024, 1024 and 452, and the
        // next round has a piece of 0.
        const size_t piece = total - done < 1024 ? total - done : 1024;
        // Writing zero frames tells the encoder that the input has ended; it then releases the
        // remaining blocks and marks the last packet as end of stream.
        if (piece == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(piece));
            for (size_t i = 0; i < piece; i++)
                for (uint32_t c = 0; c < channels; c++)
                    buffer[c][i] = frames[(done + i) * channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(piece));
            done += piece;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    out.append(reinterpret_cast<char *>(page.header), page.header_len);
                    out.append(reinterpret_cast<char *>(page.body), page.body_len);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        // The loop ends after the end-of-input round even if pageout held back the last page for
        // not being full; the flush below writes it.
        if (piece == 0)
            finished = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        out.append(reinterpret_cast<char *>(page.header), page.header_len);
        out.append(reinterpret_cast<char *>(page.body), page.body_len);
    }
    // The block and the analysis state rest on the info structure, so that is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string EncodeMp3(const std::vector<float> &frames, uint32_t channels, uint32_t rate)
{
    lame_global_flags *lame = lame_init();
    lame_set_num_channels(lame, static_cast<int>(channels));
    lame_set_in_samplerate(lame, static_cast<int>(rate));
    // The output rate is fixed to the input rate because LAME may otherwise choose to resample for
    // the bitrate.
    lame_set_out_samplerate(lame, static_cast<int>(rate));
    lame_set_brate(lame, 192);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame, 5);
    lame_init_params(lame);
    const int total = static_cast<int>(frames.size() / channels);
    // LAME's worst case for one encode call is 1.25 times the samples plus 7200 bytes; the rest
    // leaves room for the flush, which writes into the same buffer.
    std::vector<unsigned char> buffer(static_cast<size_t>(total) * 5 / 4 + 7200 + 16384);
    std::vector<float> left(total), right(total);
    for (int i = 0; i < total; i++)
    {
        left[i] = frames[static_cast<size_t>(i) * channels] * 32768.0f;
        // LAME's float input is scaled to the 16-bit range, not to 1. With one channel, channels -
        // 1 is 0 and the right side repeats the left; with two it is the second channel.
        right[i] = frames[static_cast<size_t>(i) * channels + (channels - 1)] * 32768.0f;
    }
    int written = lame_encode_buffer_float(lame, left.data(), right.data(), total, buffer.data(),
                                           static_cast<int>(buffer.size()));
    // The encoder still holds samples of unfinished frames, so the flush adds its bytes right
    // after those already written.
    written += lame_encode_flush(lame, buffer.data() + written,
                                 static_cast<int>(buffer.size()) - written);
    lame_close(lame);
    return std::string(reinterpret_cast<char *>(buffer.data()), static_cast<size_t>(written));
}

namespace
{
// The client pointer is the output string given to init_stream. The encoder calls this in stream
// order, so appending is enough.
FLAC__StreamEncoderWriteStatus WriteFlac(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                         size_t bytes, uint32_t, uint32_t, void *client)
{
    static_cast<std::string *>(client)->append(reinterpret_cast<const char *>(buffer), bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
}  // namespace

std::string EncodeFlac(const std::vector<float> &frames, uint32_t channels, uint32_t rate)
{
    std::string out;
    FLAC__StreamEncoder *encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, frames.size() / channels);
    FLAC__stream_encoder_init_stream(encoder, WriteFlac, nullptr, nullptr, nullptr, &out);
    std::vector<FLAC__int32> samples(frames.size());
    for (size_t i = 0; i < frames.size(); i++)
        samples[i] = ToInteger(frames[i], 16);
    FLAC__stream_encoder_process_interleaved(encoder, samples.data(),
                                             static_cast<uint32_t>(frames.size() / channels));
    // Finishing encodes the last partial block and hands it to the callback, so it has to come
    // before the delete and before the output is patched.
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    // Without seek callbacks the encoder cannot go back to the stream information: the
    // sample count is written there by hand (the low nibble of byte 21, then bytes 22 to 25).
    const uint64_t total = frames.size() / channels;
    // The marker (4 bytes), block header (4) and stream information (34) take 42 bytes. The count
    // is a 36-bit big-endian field, and the high nibble of byte 21 belongs to the sample size and
    // is kept. 48000 frames are 0xBB80, so bytes 22 to 25 become 00 00 BB 80.
    if (out.size() > 42)
    {
        out[21] = static_cast<char>((out[21] & 0xF0) | ((total >> 32) & 0x0F));
        out[22] = static_cast<char>((total >> 24) & 0xFF);
        out[23] = static_cast<char>((total >> 16) & 0xFF);
        out[24] = static_cast<char>((total >> 8) & 0xFF);
        out[25] = static_cast<char>(total & 0xFF);
    }
    return out;
}

std::vector<float> DecodeOggReference(const std::string &bytes, uint32_t *channels, uint32_t *rate)
{
    std::vector<float> out;
    FILE *file = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    OggVorbis_File vorbis;
    // When ov_open fails, the file still belongs to the caller and is closed here; the result is
    // then empty, and channels and rate are left unwritten.
    if (file == nullptr || ov_open(file, &vorbis, nullptr, 0) != 0)
    {
        if (file != nullptr)
            fclose(file);
        return out;
    }
    vorbis_info *info = ov_info(&vorbis, -1);
    *channels = static_cast<uint32_t>(info->channels);
    *rate = static_cast<uint32_t>(info->rate);
    for (;;)
    {
        float **pcm = nullptr;
        int link = 0;
        // Gives frames per channel, with one array for each channel, which the loops below
        // interleave. Zero is the end and a negative value an error; both stop the decode with
        // what was read so far.
        const long got = ov_read_float(&vorbis, &pcm, 4096, &link);
        if (got < 1)
            break;
        for (long j = 0; j < got; j++)
            for (uint32_t c = 0; c < *channels; c++)
                out.push_back(pcm[c][j]);
    }
    ov_clear(&vorbis);  // closes the file
    return out;
}

std::string Truncated(const std::string &bytes, double share)
{
    // The length is rounded down: half of 1001 bytes keeps 500.
    return bytes.substr(0, static_cast<size_t>(bytes.size() * share));
}

std::string ByteFlipped(const std::string &bytes, size_t from, size_t every)
{
    std::string out = bytes;
    // Inverting all bits guarantees that each chosen byte changes. From 10 with every 5 this hits
    // bytes 10, 15, 20 and so on; every must not be zero, and an offset past the end changes
    // nothing.
    for (size_t i = from; i < out.size(); i += every)
        out[i] = static_cast<char>(~out[i]);
    return out;
}
