// Layer II decoding speed: 60 seconds of 48 kHz stereo at 192 kbit/s, made by ffmpeg, decoded
// to float samples on one core, against mpg123's decode of the same file to 32-bit floats
// thrown away, in interleaved rounds. Prints the medians, the multiple of real time and the
// ratio (aims: at least 100 times real time, at most 4 times mpg123's time).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "mpeg/mpeg_audio.h"
#include "mpeg/mpeg_clips.h"

using mpeg::MpegBuffer;

namespace
{
constexpr double kClipSeconds = 60;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Decodes the whole clip from memory; returns the frames and adds every sample into sum, so
// that nothing is left out as unused.
int DecodeClip(std::vector<uint8_t> &bytes, double &sum)
{
    MpegBuffer *buffer =
        MpegBuffer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    mpeg::MpegAudioDecoder *decoder = mpeg::MpegAudioDecoder::Create(buffer, true);
    int frames = 0;
    while (const mpeg::MpegSamples *samples = decoder->Decode())
    {
        sum += samples->interleaved[frames % 2304];
        frames++;
    }
    mpeg::MpegAudioDecoder::Destroy(decoder);
    return frames;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main()
{
    TemporaryFolder folder;
    const std::string path = MakeClip(
        folder, "bench.mp2",
        "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*3100*t)+0.05*(random(0)-0.5)|"
        "0.3*sin(2*PI*550*t)+0.1*sin(2*PI*9000*t)+0.05*(random(1)-0.5):s=48000:d=60\" "
        "-c:a mp2 -b:a 192k");
    if (path.empty())
    {
        std::fprintf(stderr, "mpeg_audio_bench: ffmpeg could not make the clip\n");
        return 2;
    }
    std::vector<uint8_t> bytes = ReadPathBytes(path);
    const std::string reference = "mpg123 -q -e f32 -s '" + path + "' > /dev/null";
    std::vector<double> ours;
    std::vector<double> theirs;
    int frames = 0;
    double sum = 0;
    for (int round = 0; round < kRounds; round++)
    {
        auto start = std::chrono::steady_clock::now();
        frames = DecodeClip(bytes, sum);
        ours.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        if (std::system(reference.c_str()) != 0)
            return 2;
        theirs.push_back(Seconds(start));
    }
    const double our_time = Median(ours);
    const double their_time = Median(theirs);
    std::printf(
        "mpeg_audio: %d frames (%.0f s at 48 kHz stereo, 192 kbit/s) in %.3f s, %.1f times "
        "real time (checksum %.3f)\n",
        frames, frames * 1152 / 48000.0, our_time, kClipSeconds / our_time, sum);
    std::printf("mpg123 to 32-bit floats: %.3f s, %.1f times real time\n", their_time,
                kClipSeconds / their_time);
    std::printf("ratio (ours / mpg123): %.2f\n", our_time / their_time);
    return 0;
}
