// A check for work on the video decoder's speed: decodes a table of ffmpeg-made clips (the
// benchmark's clip, the test clips, and damaged copies of some: cut every 997th byte and
// with fixed-seed byte flips) and prints one hash line for every picture handed out, over
// its three planes and its six packed conversions. Two builds that print the same lines
// decode every sample the same way.
//
// Usage: mpeg_video_hashes > hashes.txt   (then diff against an earlier build's file)

#include <cstdio>
#include <string>
#include <vector>

#include "mpeg/mpeg_clips.h"
#include "mpeg/mpeg_demuxer.h"
#include "mpeg/mpeg_video.h"

using mpeg::MpegBuffer;
using mpeg::MpegFrame;
using mpeg::MpegVideoDecoder;

namespace
{
// One row of the table. The name becomes the clip's file name and the first word of each line
// printed for it, so renaming a row makes its lines differ from an earlier build's file even when
// decoding is unchanged.
struct HashedClip
{
    const char *name;
    const char *arguments;
    bool damaged;  // also decode cut and byte-flipped copies
};

// Rows are decoded and printed in table order, and main appends " -f mpeg" to the arguments.
// Changing a row's encoding changes its pictures and so its hashes, so a comparison needs both
// builds to use the same table and the same ffmpeg.
const HashedClip kHashedClips[] = {
    {"bench", "-f lavfi -i testsrc2=size=640x480:rate=25 -t 10 -c:v mpeg1video -b:v 3M -bf 2 -g 12",
     false},
    {"ipb", "-f lavfi -i testsrc=size=176x120:rate=25 -t 1.2 -c:v mpeg1video -bf 2 -g 12", true},
    {"intra_only", "-f lavfi -i testsrc=size=176x120:rate=25 -t 1.2 -c:v mpeg1video -g 1", false},
    {"escapes", "-f lavfi -i testsrc=size=176x120:rate=25 -t 1.2 -c:v mpeg1video -q:v 2 -bf 2",
     false},
    {"still",
     "-f lavfi -i color=c=0x408060:size=176x120:rate=25,drawbox=x=40:y=30:w=50:h=40:c=white "
     "-t 1.2 -c:v mpeg1video -bf 2 -g 25",
     false},
    {"scrolling",
     "-f lavfi -i testsrc=size=176x120:rate=25,scroll=h=0.013:v=0.007 -t 1.2 -c:v mpeg1video "
     "-bf 2 -g 25",
     true},
    {"odd_size", "-f lavfi -i testsrc=size=100x60:rate=25 -t 1.2 -c:v mpeg1video -bf 2", true},
    {"large", "-f lavfi -i testsrc=size=720x576:rate=25 -t 1.2 -c:v mpeg1video -bf 2 -g 12",
     false},
    {"matrices",
     "-f lavfi -i testsrc=size=176x120:rate=25 -t 1.2 -c:v mpeg1video -bf 2 -intra_matrix "
     "8,15,22,29,36,43,10,17,24,31,38,45,12,19,26,33,40,47,14,21,28,35,42,9,16,23,30,37,44,11,18,"
     "25,32,39,46,13,20,27,34,41,8,15,22,29,36,43,10,17,24,31,38,45,12,19,26,33,40,47,14,21,28,35,"
     "42,9 -inter_matrix "
     "12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,"
     "17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,"
     "22,27",
     false},
    {"slices", "-f lavfi -i testsrc=size=176x120:rate=25 -t 1.2 -c:v mpeg1video -bf 2 -slices 4",
     false},
    {"low_rate",
     "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v mpeg1video -b:v 200k -bf 2 -g 50", true},
};

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64, so byte
// order matters. The running hash is passed in and returned, which lets HashFrame chain several
// blocks; a count of 0 returns it unchanged.
uint64_t HashBytes(uint64_t hash, const uint8_t *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The order of planes and conversions is part of the result, so reordering them changes every
// hash. Planes are hashed over their own stored width and height, which can exceed the picture's,
// so samples outside the visible area count too.
uint64_t HashFrame(const MpegFrame &frame)
{
    uint64_t hash = 14695981039346656037ull;
    hash = HashBytes(hash, frame.y.bytes, static_cast<size_t>(frame.y.width) * frame.y.height);
    hash = HashBytes(hash, frame.cb.bytes, static_cast<size_t>(frame.cb.width) * frame.cb.height);
    hash = HashBytes(hash, frame.cr.bytes, static_cast<size_t>(frame.cr.width) * frame.cr.height);
    using Conversion = void (MpegFrame::*)(uint8_t *, int) const;
    const Conversion conversions[] = {&MpegFrame::ToRgb,  &MpegFrame::ToBgr,  &MpegFrame::ToRgba,
                                      &MpegFrame::ToBgra, &MpegFrame::ToArgb, &MpegFrame::ToAbgr};
    for (const Conversion conversion : conversions)
    {
        // The buffer size and stride follow from this choice. Another three-byte conversion added
        // to the list must be named here as well, or it would be given a four-byte stride.
        const int pixel_bytes = conversion == &MpegFrame::ToRgb || conversion == &MpegFrame::ToBgr
                                    ? 3
                                    : 4;
        // One spare byte a row and a fill, so untouched bytes are part of the hash too.
        const int stride = static_cast<int>(frame.width) * pixel_bytes + 1;
        // A new buffer for each conversion keeps one conversion's output out of the next one's
        // hash. A 176x120 picture in RGB has a stride of 176 * 3 + 1 = 529 and takes 529 * 120 =
        // 63480 bytes.
        std::vector<uint8_t> packed(static_cast<size_t>(stride) * frame.height, 0xA5);
        (frame.*conversion)(packed.data(), stride);
        hash = HashBytes(hash, packed.data(), packed.size());
    }
    return hash;
}

// Joins the payloads of the first video stream's packets in file order and drops those of other
// types. The bytes are copied out, so the result outlives the demuxer.
std::vector<uint8_t> VideoBytes(const std::string &path)
{
    mpeg::MpegDemuxer *demuxer =
        mpeg::MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
    std::vector<uint8_t> bytes;
    while (const mpeg::MpegPacket *packet = demuxer->Decode())
        if (packet->type == mpeg::kStartCodeVideo1)
            bytes.insert(bytes.end(), packet->data, packet->data + packet->length);
    mpeg::MpegDemuxer::Destroy(demuxer);
    return bytes;
}

// The bytes come by value and live until the function returns, so the memory handed to the decoder
// stays valid until after Destroy.
void PrintStreamHashes(const std::string &name, std::vector<uint8_t> bytes)
{
    MpegVideoDecoder *decoder = MpegVideoDecoder::Create(
        MpegBuffer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false),
        true);
    int pictures = 0;
    // The cap bounds the work on a damaged stream. It must stay above the longest clip's count,
    // which is bench with 10 s * 25 = 250 pictures.
    for (; pictures < 400; pictures++)
    {
        const MpegFrame *frame = decoder->Decode();
        if (frame == nullptr)
            break;
        // The time is printed beside the hash, so a changed timestamp shows up as a difference
        // even when the samples agree.
        std::printf("%s %d %.4f %016llx\n", name.c_str(), pictures, frame->time,
                    static_cast<unsigned long long>(HashFrame(*frame)));
    }
    // Printed even for a stream that yields no picture, so every decoded copy leaves at least one
    // line.
    std::printf("%s pictures %d\n", name.c_str(), pictures);
    MpegVideoDecoder::Destroy(decoder);
}
}  // namespace

int main()
{
    TemporaryFolder folder;
    for (const HashedClip &clip : kHashedClips)
    {
        const std::string path = MakeClip(folder, std::string(clip.name) + ".mpg",
                                          std::string(clip.arguments) + " -f mpeg");
        if (path.empty())
        {
            // The message goes to stderr, which keeps it out of the redirected hash file. Lines of
            // earlier clips are already written by then, so the exit code 2 is what marks that
            // file as incomplete.
            std::fprintf(stderr, "mpeg_video_hashes: ffmpeg could not make %s\n", clip.name);
            return 2;
        }
        const std::vector<uint8_t> whole = VideoBytes(path);
        PrintStreamHashes(clip.name, whole);
        if (!clip.damaged)
            continue;
        // Each cut is the length of a kept prefix: 997, then 7976, then 14955 and so on, while it
        // is shorter than the whole stream.
        for (size_t cut = 997; cut < whole.size(); cut += 997 * 7)
            PrintStreamHashes(std::string(clip.name) + "_cut" + std::to_string(cut),
                              std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        // Seeded afresh for each clip, so adding or removing a table row leaves the other clips'
        // flips as they were. The twelve variants draw from one generator in turn, so their order
        // matters.
        std::mt19937 random(79);
        for (int variant = 0; variant < 12; variant++)
            PrintStreamHashes(std::string(clip.name) + "_flip" + std::to_string(variant),
                              FlipRandomBits(whole, random, 10));
    }
    return 0;
}
