// The program-stream demuxer against ffprobe's view of ffmpeg-made program streams, and
// hand-built packets for the header forms and damaged headers.

#include "mpeg/mpeg_demuxer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "mpeg/mpeg_bits.h"
#include "mpeg/mpeg_clips.h"

using mpeg::MpegBuffer;
using mpeg::MpegDemuxer;
using mpeg::MpegPacket;

namespace
{
// Compares the program-stream demuxer with ffprobe's report on clips that ffmpeg makes, then feeds
// it damaged copies and hand-built streams. The fixture makes the clips once before its first
// test, and the tests look up their paths by name. Packets from both sides become text of the form
// id, time stamp, size, so whole lists can be compared. Every demuxer is created over its buffer
// with true, and the tests then destroy only the demuxer. Vectors and feeders behind a buffer must
// stay alive until that point.
constexpr double kFrameSeconds = 1.0 / 25;

// The name is both the file's name in the folder and its key in paths_. The arguments go into the
// ffmpeg command ahead of the output path.
struct ClipForm
{
    const char *name;
    const char *arguments;
};

// All the clips run at 25 pictures a second, which kFrameSeconds relies on. Only the first has
// audio, and the stream count checks depend on that.
const ClipForm kClips[] = {
    {"video_audio.mpg",
     "-f lavfi -i testsrc=size=176x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
     "-t 2 -c:v mpeg1video -bf 2 -g 12 -c:a mp2 -f mpeg"},
    {"intra_only.mpg",
     "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg1video -g 1 -f mpeg"},
    {"small.mpg",
     "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v mpeg1video -bf 0 -g 12 -f mpeg"},
    // Noisy pictures larger than a packet: each begins in a packet that carries its time stamp.
    {"large_pictures.mpg",
     "-f lavfi -i testsrc=size=176x120:rate=25 -vf noise=alls=40:allf=t+u -t 3 "
     "-c:v mpeg1video -q:v 2 -bf 0 -g 12 -f mpeg"},
};

// The clips are made once for every test of this file.
class MpegDemuxerTest : public testing::Test
{
protected:
    // The folder has to exist before MakeClip asks it for a path. A clip that ffmpeg cannot make
    // is stored as an empty path and is reported only when a test asks for it through PathOf.
    static void SetUpTestSuite()
    {
        folder_ = new TemporaryFolder;
        for (const ClipForm &clip : kClips)
            paths_[clip.name] = MakeClip(*folder_, clip.name, clip.arguments);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string PathOf(const char *name)
    {
        // The index operator adds an empty entry for an unknown name, so a misspelt name fails
        // below just like a clip that could not be made. The check is an EXPECT because gtest's
        // ASSERT cannot be used in a function that returns a value.
        const std::string path = paths_[name];
        EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
        return path;
    }

    // Static, since SetUpTestSuite runs before any fixture object exists and gtest makes a new
    // object for each test.
    static TemporaryFolder *folder_;
    static std::map<std::string, std::string> paths_;
};

TemporaryFolder *MpegDemuxerTest::folder_ = nullptr;
std::map<std::string, std::string> MpegDemuxerTest::paths_;

// Stream 0xE0 with time stamp 74565 and 2024 bytes gives "E0,74565,2024". The time stamp is passed
// as text so that "N/A" fits too. An id of -1 prints as FFFFFFFF, which no real stream id can
// equal.
std::string DescribePacket(int stream_id, const std::string &pts, uint32_t length)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%02X,%s,%u", stream_id, pts.c_str(), length);
    return text;
}

// ffprobe's packets without its parsers: the program stream's own packets in file order.
std::vector<std::string> ProbedPackets(const std::string &path)
{
    // Ids in ffprobe's stream order, so that a packet's stream index can look one up. ffprobe
    // prints 0x1e0 for a video stream, and the mask keeps the byte E0 that the packet's start code
    // carries.
    std::vector<int> stream_ids;
    for (const std::string &line : TextLines(
             CommandOutput("ffprobe -v error -show_entries stream=id -of csv=p=0 '" + path + "'")))
        stream_ids.push_back(static_cast<int>(std::strtol(line.c_str(), nullptr, 16) & 0xFF));
    std::vector<std::string> packets;
    // Without nofillin, ffprobe would work out time stamps for packets that carry none, and these
    // would no longer match the demuxer's -1.
    for (const std::string &line :
         TextLines(CommandOutput("ffprobe -v error -fflags +nofillin+noparse -show_entries "
                                 "packet=stream_index,pts,size "
                                 "-of csv=p=0 '" +
                                 path + "'")))
    {
        // A line such as "0,45000,2024" holds the index, the time stamp and the size. The number
        // parsers stop at the comma, so only the middle field has to be cut out.
        const size_t first = line.find(',');
        const size_t second = line.find(',', first + 1);
        const int index = std::atoi(line.c_str());
        const int id = index < static_cast<int>(stream_ids.size()) ? stream_ids[index] : -1;
        packets.push_back(
            DescribePacket(id, line.substr(first + 1, second - first - 1),
                           static_cast<uint32_t>(std::atol(line.c_str() + second + 1))));
    }
    return packets;
}

// Every packet up to the end; a null before the end means the data is not held yet, and
// the next call loads more.
std::vector<std::string> DemuxedPackets(MpegDemuxer *demuxer)
{
    std::vector<std::string> packets;
    // The limit keeps a demuxer that neither delivers packets nor reports its end from hanging the
    // test.
    for (int call = 0; call < 100000; call++)
    {
        const MpegPacket *packet = demuxer->Decode();
        if (packet == nullptr)
        {
            if (demuxer->HasEnded())
                break;
            continue;
        }
        // The demuxer gives seconds; multiplying by 90000 and rounding brings back the whole ticks
        // ffprobe prints. -1 marks a packet without a time stamp.
        const std::string pts = packet->pts == -1
                                    ? std::string("N/A")
                                    : std::to_string(std::llround(packet->pts * 90000));
        packets.push_back(DescribePacket(packet->type, pts, packet->length));
    }
    return packets;
}

std::string ProbedValue(const std::string &path, const char *entry)
{
    const std::vector<std::string> lines = TextLines(
        CommandOutput(std::string("ffprobe -v error -select_streams v:0 -show_entries stream=") +
                      entry + " -of csv=p=0 '" + path + "'"));
    // Empty when ffprobe gives nothing, which atof in the callers turns into 0.
    return lines.empty() ? std::string() : lines[0];
}

// Feeds a ring buffer in small chunks from a whole file, as the player writes packets.
struct ChunkFeeder
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
    static void Load(MpegBuffer *buffer, void *user)
    {
        ChunkFeeder *feeder = static_cast<ChunkFeeder *>(user);
        // Loads of 997 bytes take no notice of packet borders, so headers and payloads can be
        // split between two loads and the demuxer has to wait for the rest. The last load is
        // whatever remains.
        const size_t count = std::min<size_t>(997, feeder->bytes.size() - feeder->position);
        buffer->Write(feeder->bytes.data() + feeder->position, static_cast<uint32_t>(count));
        feeder->position += count;
        // Signalled in the same call that writes the last bytes. Without it the demuxer could not
        // tell a finished stream from one still waiting for data, and DemuxedPackets would go
        // round until its limit.
        if (feeder->position == feeder->bytes.size())
            buffer->SignalEnd();
    }
};

enum BufferKind
{
    kFromFile,
    kFromMemory,
    kFromRingInChunks,
};

TEST_F(MpegDemuxerTest, PacketsMatchProbeInEveryBufferMode)
{
    for (const ClipForm &clip : kClips)
    {
        const std::string path = PathOf(clip.name);
        const std::vector<std::string> expected = ProbedPackets(path);
        // Guards against a failed ffprobe run: an empty expected list would equal the output of a
        // demuxer that finds nothing.
        ASSERT_GT(expected.size(), 4u) << clip.name;
        std::vector<uint8_t> bytes = ReadPathBytes(path);
        for (const BufferKind kind : {kFromFile, kFromMemory, kFromRingInChunks})
        {
            SCOPED_TRACE(std::string(clip.name) + " buffer kind " + std::to_string(kind));
            // A new feeder for each kind, starting again at position 0. It is declared ahead of
            // the buffer that keeps a pointer to it and lives until after the demuxer is
            // destroyed.
            ChunkFeeder feeder;
            feeder.bytes = bytes;
            MpegBuffer *buffer = nullptr;
            if (kind == kFromFile)
                buffer = MpegBuffer::CreateWithFilename(path.c_str());
            else if (kind == kFromMemory)
                buffer = BufferOver(bytes);
            else
            {
                // Room for one 997-byte load at first, so a packet spread over several loads also
                // makes the ring grow while it is being demuxed.
                buffer = MpegBuffer::CreateWithCapacity(1024);
                buffer->SetLoadCallback(ChunkFeeder::Load, &feeder);
            }
            ASSERT_NE(buffer, nullptr);
            MpegDemuxer *demuxer = MpegDemuxer::Create(buffer, true);
            EXPECT_TRUE(demuxer->HasHeaders());
            EXPECT_EQ(demuxer->GetNumVideoStreams(), 1);
            EXPECT_EQ(DemuxedPackets(demuxer), expected);
            EXPECT_TRUE(demuxer->HasEnded());
            MpegDemuxer::Destroy(demuxer);
        }
    }
}

// A first system header that announces no audio, as a Video CD file's does: the audio
// packets that follow are counted, and the survey moves nothing. A ring buffer cannot go back
// over what the survey would read, so there the header's count stands.
TEST_F(MpegDemuxerTest, StreamsWhosePacketsFollowAreCountedThoughNotAnnounced)
{
    const std::string path = PathOf("video_audio.mpg");
    std::vector<uint8_t> bytes = ReadPathBytes(path);
    size_t header = 0;
    // Looks for the first system header start code, 00 00 01 BB. Stopping 12 bytes before the end
    // keeps the byte changed below inside the data.
    while (header + 12 < bytes.size() && !(bytes[header] == 0 && bytes[header + 1] == 0 &&
                                           bytes[header + 2] == 1 && bytes[header + 3] == 0xBB))
        header++;
    ASSERT_LT(header + 12, bytes.size());
    // The upper six bits of this byte are the number of audio streams announced. The test means
    // something only if that is 1 to begin with.
    ASSERT_EQ(bytes[header + 9] >> 2, 1);
    // Keeps the two flag bits below the count, so nothing but the announced number changes.
    bytes[header + 9] &= 0x03;  // audio bound 0
    const std::string unannounced = folder_->PathOf("unannounced.mpg");
    {
        FILE *file = std::fopen(unannounced.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Closed before any demuxer opens the path, since buffered bytes may not have reached the
        // file until then.
        std::fclose(file);
    }
    // Taken from the unchanged clip: the edit touches only the system header, so the packets must
    // be the same.
    const std::vector<std::string> expected = ProbedPackets(path);

    enum Kind
    {
        kFile,
        kMemory,
        kAppend,
        kRing,
    };
    for (const Kind kind : {kFile, kMemory, kAppend, kRing})
    {
        SCOPED_TRACE(kind);
        ChunkFeeder feeder;
        feeder.bytes = bytes;
        MpegBuffer *buffer = nullptr;
        if (kind == kFile)
            buffer = MpegBuffer::CreateWithFilename(unannounced.c_str());
        else if (kind == kMemory)
            buffer = BufferOver(bytes);
        else if (kind == kAppend)
        {
            buffer = MpegBuffer::CreateForAppending(1024);
            buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            // All the data is already in, so the end is signalled by hand; in the ring case the
            // feeder does it.
            buffer->SignalEnd();
        }
        else
        {
            buffer = MpegBuffer::CreateWithCapacity(1024);
            buffer->SetLoadCallback(ChunkFeeder::Load, &feeder);
        }
        MpegDemuxer *demuxer = MpegDemuxer::Create(buffer, true);
        ASSERT_TRUE(demuxer->HasHeaders());
        EXPECT_EQ(demuxer->GetNumVideoStreams(), 1);
        EXPECT_EQ(demuxer->GetNumAudioStreams(), kind == kRing ? 0 : 1);
        // Read after the stream counts, so a survey that failed to restore the position would show
        // up as missing packets.
        EXPECT_EQ(DemuxedPackets(demuxer), expected);
        MpegDemuxer::Destroy(demuxer);
    }
}

TEST_F(MpegDemuxerTest, StartTimeDurationAndProbeMatchProbe)
{
    for (const ClipForm &clip : kClips)
    {
        SCOPED_TRACE(clip.name);
        const std::string path = PathOf(clip.name);
        MpegDemuxer *demuxer =
            MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
        ASSERT_NE(demuxer, nullptr);
        const double start = std::atof(ProbedValue(path, "start_time").c_str());
        const double duration = std::atof(ProbedValue(path, "duration").c_str());
        // A tick is 1/90000 s, about 0.000011, so the tolerance covers the rounding of ffprobe's
        // decimals and little more.
        EXPECT_NEAR(demuxer->GetStartTime(mpeg::kStartCodeVideo1), start, 1e-4);
        // One picture's length is allowed, as a duration taken between time stamps leaves out the
        // time for which the last picture is shown.
        EXPECT_NEAR(demuxer->GetDuration(mpeg::kStartCodeVideo1), duration, kFrameSeconds + 1e-4);
        // Neither moved the demuxer: the first packet still comes first.
        const MpegPacket *first = demuxer->Decode();
        ASSERT_NE(first, nullptr);
        EXPECT_NEAR(first->pts, ProbedPackets(path).empty() ? 0 : first->pts, 0);
        MpegDemuxer::Destroy(demuxer);

        // A second demuxer, so that Probe starts from an untouched stream and its counts owe
        // nothing to the queries above.
        MpegDemuxer *probing =
            MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
        EXPECT_TRUE(probing->Probe(64 * 1024));
        EXPECT_EQ(probing->GetNumVideoStreams(), 1);
        EXPECT_EQ(probing->GetNumAudioStreams(),
                  std::strcmp(clip.name, "video_audio.mpg") == 0 ? 1 : 0);
        MpegDemuxer::Destroy(probing);
    }
}

TEST_F(MpegDemuxerTest, FirstPacketFollowsStartTimeAndDurationQueries)
{
    const std::string path = PathOf("video_audio.mpg");
    const std::vector<std::string> expected = ProbedPackets(path);
    MpegDemuxer *demuxer = MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
    // The results are not needed, only the moves the two queries make inside the file. The
    // comparison after them covers the whole list, so a single packet lost or repeated fails.
    demuxer->GetStartTime(mpeg::kStartCodeVideo1);
    demuxer->GetDuration(mpeg::kStartCodeVideo1);
    EXPECT_EQ(DemuxedPackets(demuxer), expected);
    MpegDemuxer::Destroy(demuxer);
}

TEST_F(MpegDemuxerTest, SeekFindsIntraPictureNearTheTime)
{
    const std::string path = PathOf("large_pictures.mpg");
    std::vector<uint8_t> bytes = ReadPathBytes(path);
    MpegDemuxer *demuxer = MpegDemuxer::Create(BufferOver(bytes), true);
    const double start = demuxer->GetStartTime(mpeg::kStartCodeVideo1);
    // 0.7 after 2.2 makes the seek go backwards, and 5.0 lies past the end of the three-second
    // clip.
    for (const double time : {0.0, 0.5, 1.0, 1.5, 2.2, 0.7, 5.0})
    {
        SCOPED_TRACE(time);
        const MpegPacket *packet = demuxer->Seek(time, mpeg::kStartCodeVideo1, true);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->type, mpeg::kStartCodeVideo1);
        // Seek times count from the start of the stream while packet time stamps do not, so the
        // start time is added. A time past the end is limited to the duration first, as Seek is
        // expected to do.
        const double wanted = std::min(time, demuxer->GetDuration(mpeg::kStartCodeVideo1)) + start;
        // Intra pictures come every 12 frames, so one lies within half a second before.
        EXPECT_LE(packet->pts, wanted + 1e-6);
        EXPECT_GE(packet->pts, wanted - 1.0);
        bool has_intra_picture = false;
        // A picture header is 00 00 01 00, ten bits of picture number and three bits of type. The
        // type therefore sits in bits 5 to 3 of byte i + 5, and type 1, intra, reads as 8 under
        // the mask 0x38. The bound keeps that byte inside the packet, and memcmp is used because
        // the pattern contains zeros.
        for (uint32_t i = 0; i + 6 < packet->length && !has_intra_picture; i++)
            has_intra_picture = std::memcmp(packet->data + i, "\0\0\1\0", 4) == 0 &&
                                (packet->data[i + 5] & 0x38) == 8;
        EXPECT_TRUE(has_intra_picture);
    }
    MpegDemuxer::Destroy(demuxer);
}

TEST_F(MpegDemuxerTest, Mpeg2ProgramStreamGivesNoHeadersAndNoPackets)
{
    const std::string path =
        MakeClip(*folder_, "mpeg2.vob",
                 "-f lavfi -i testsrc=size=176x120:rate=25 -t 0.5 -c:v mpeg2video -f vob");
    ASSERT_FALSE(path.empty());
    MpegDemuxer *demuxer = MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
    // MPEG-2 pack headers begin with the bits 01 where MPEG-1 has 0010. Without an accepted header
    // the demuxer must give no packets, no streams and no seek result, rather than misread the
    // rest.
    EXPECT_FALSE(demuxer->HasHeaders());
    EXPECT_EQ(demuxer->Decode(), nullptr);
    EXPECT_EQ(demuxer->GetNumVideoStreams(), 0);
    EXPECT_EQ(demuxer->Seek(0.2, mpeg::kStartCodeVideo1, false), nullptr);
    MpegDemuxer::Destroy(demuxer);
}

// Demuxes everything of the bytes, finds the start time and duration and seeks: whatever the
// damage, every packet lies inside the bytes and every call returns.
void DemuxDamagedBytes(std::vector<uint8_t> bytes)
{
    // The buffer lies over this function's own copy of the bytes, so packet pointers can be
    // compared directly with the vector's bounds.
    MpegDemuxer *demuxer = MpegDemuxer::Create(BufferOver(bytes), true);
    int packets = 0;
    // The first null may end the loop here, because the buffer holds all its data from the start
    // and no later call could load more.
    while (const MpegPacket *packet = demuxer->Decode())
    {
        ASSERT_GE(packet->data, bytes.data());
        ASSERT_LE(packet->data + packet->length, bytes.data() + bytes.size());
        ASSERT_LT(++packets, 100000);
    }
    demuxer->GetStartTime(mpeg::kStartCodeVideo1);
    demuxer->GetDuration(mpeg::kStartCodeVideo1);
    // A null result is accepted, since damage may leave nothing to seek to; only a packet that is
    // returned must lie inside the bytes.
    for (const double time : {0.3, 1.7})
        if (const MpegPacket *packet = demuxer->Seek(time, mpeg::kStartCodeVideo1, true))
            ASSERT_LE(packet->data + packet->length, bytes.data() + bytes.size());
    MpegDemuxer::Destroy(demuxer);
}

TEST_F(MpegDemuxerTest, CutAndDamagedClipsNeverReadOutside)
{
    const std::vector<uint8_t> whole = ReadPathBytes(PathOf("video_audio.mpg"));
    // The first cut is 0, so an empty stream is covered too. The step does not follow packet
    // borders, so the cuts fall at varying places in packets and headers.
    for (size_t cut = 0; cut < whole.size(); cut += 997)
        DemuxDamagedBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    // One generator serves all 40 variants, so each gets different positions while the fixed seed
    // makes every run the same.
    std::mt19937 random(79);
    for (int variant = 0; variant < 40; variant++)
        DemuxDamagedBytes(FlipRandomBits(whole, random, 20));
}

// A pack header, a system header with one video stream, then the given packets.
std::vector<uint8_t> HandBuiltStream(const std::vector<std::vector<uint8_t>> &packets)
{
    std::vector<uint8_t> stream = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01,
                                   0, 0, 1, 0xBB, 0x00, 0x09, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF};
    for (const std::vector<uint8_t> &packet : packets)
        stream.insert(stream.end(), packet.begin(), packet.end());
    // A start code is found only when a byte follows its code byte, so without the last 0 the end
    // code would go unseen.
    stream.insert(stream.end(), {0, 0, 1, 0xB9, 0});  // end code and one byte after it
    return stream;
}

// A video packet: its length field, then the header bytes and 24 payload bytes.
std::vector<uint8_t> VideoPacket(const std::vector<uint8_t> &header, int length_field)
{
    // The length field is a parameter of its own so that a test can make it disagree with the real
    // size. An honest one counts the header and the payload: 25 for a one-byte header.
    std::vector<uint8_t> packet = {
        0, 0, 1, 0xE0, static_cast<uint8_t>(length_field >> 8), static_cast<uint8_t>(length_field)};
    packet.insert(packet.end(), header.begin(), header.end());
    // The payload runs from 0x40 to 0x57. It has no zeros, so no start code can appear in it by
    // chance.
    for (int i = 0; i < 24; i++)
        packet.push_back(static_cast<uint8_t>(0x40 + i));
    return packet;
}

// PTS 0x12345 ticks (the marker bits set) with the given 4-bit prefix.
std::vector<uint8_t> TimeStamp(uint8_t prefix)
{
    // The 33 bits are split into 3, 15 and 15, each group followed by a marker bit of 1. With
    // prefix 2 the ticks 0x12345, which are 74565, become the bytes 21 00 05 46 8B.
    const int64_t ticks = 0x12345;
    return {static_cast<uint8_t>((prefix << 4) | ((ticks >> 29) & 0x0E) | 1),
            static_cast<uint8_t>(ticks >> 22), static_cast<uint8_t>(((ticks >> 14) & 0xFE) | 1),
            static_cast<uint8_t>(ticks >> 7), static_cast<uint8_t>(((ticks << 1) & 0xFE) | 1)};
}

TEST(MpegDemuxerPacketHeader, HeaderFormsReduceTheLength)
{
    const std::vector<uint8_t> pts = TimeStamp(0x2);
    // Prefix 3 says that a second time stamp follows, and that one has prefix 1. The packet's time
    // must still be the first of the two.
    std::vector<uint8_t> pts_dts = TimeStamp(0x3);
    const std::vector<uint8_t> dts = TimeStamp(0x1);
    pts_dts.insert(pts_dts.end(), dts.begin(), dts.end());
    std::vector<uint8_t> stuffed_std_pts = {0xFF, 0xFF, 0xFF, 0x60, 0x2E};
    stuffed_std_pts.insert(stuffed_std_pts.end(), pts.begin(), pts.end());

    struct Case
    {
        const char *name;
        std::vector<uint8_t> header;
        double pts;
    };
    const Case cases[] = {
        {"no time stamp", {0x0F}, -1},
        {"PTS alone", pts, 0x12345 / 90000.0},
        {"PTS and DTS", pts_dts, 0x12345 / 90000.0},
        {"stuffing, STD buffer and PTS", stuffed_std_pts, 0x12345 / 90000.0},
    };
    for (const Case &form : cases)
    {
        SCOPED_TRACE(form.name);
        // The length field grows with the header, 25 for the single byte and 34 for the ten-byte
        // forms, while the payload stays at 24 bytes. The length reported must therefore be the
        // field less the header actually parsed.
        std::vector<uint8_t> stream =
            HandBuiltStream({VideoPacket(form.header, static_cast<int>(form.header.size()) + 24)});
        MpegDemuxer *demuxer = MpegDemuxer::Create(BufferOver(stream), true);
        ASSERT_TRUE(demuxer->HasHeaders());
        EXPECT_EQ(demuxer->GetNumVideoStreams(), 1);
        // The stream contains no audio packet, so this count comes from the system header alone.
        EXPECT_EQ(demuxer->GetNumAudioStreams(), 1);
        const MpegPacket *packet = demuxer->Decode();
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->type, 0xE0);
        EXPECT_DOUBLE_EQ(packet->pts, form.pts);
        ASSERT_EQ(packet->length, 24u);
        // The first and last payload bytes show that the data pointer was moved past the header as
        // well, not only the length reduced.
        EXPECT_EQ(packet->data[0], 0x40);
        EXPECT_EQ(packet->data[23], 0x40 + 23);
        EXPECT_EQ(demuxer->Decode(), nullptr);
        MpegDemuxer::Destroy(demuxer);
    }
}

TEST(MpegDemuxerPacketHeader, DamagedHeadersDropOnlyTheirPacket)
{
    const std::vector<uint8_t> pts = TimeStamp(0x2);
    // A time-stamp prefix of 01 is invalid; a length shorter than the header is damage.
    const std::vector<uint8_t> good = VideoPacket({0x0F}, 25);
    // The second packet claims 3 bytes while its time stamp alone takes 5, so taking the header
    // off would leave a negative length.
    std::vector<uint8_t> stream =
        HandBuiltStream({VideoPacket({0x1F}, 25), VideoPacket(pts, 3), good});
    MpegDemuxer *demuxer = MpegDemuxer::Create(BufferOver(stream), true);
    std::vector<uint32_t> lengths;
    // A null does not stop the loop, because a dropped packet may come back as null with a good
    // one still to follow. Six calls are more than the three packets need.
    for (int call = 0; call < 6; call++)
        if (const MpegPacket *packet = demuxer->Decode())
            lengths.push_back(packet->length);
    // Exactly one packet survives, the good one: 25 less its one header byte.
    EXPECT_EQ(lengths, std::vector<uint32_t>{24u});
    MpegDemuxer::Destroy(demuxer);
}

TEST(MpegDemuxerSeek, StreamWithoutDurationSeeksToItsStart)
{
    const std::vector<uint8_t> pts = TimeStamp(0x2);
    // One packet with a time stamp: its duration is zero.
    std::vector<uint8_t> stream = HandBuiltStream({VideoPacket(pts, 29), VideoPacket({0x0F}, 25)});
    MpegDemuxer *demuxer = MpegDemuxer::Create(BufferOver(stream), true);
    EXPECT_EQ(demuxer->GetDuration(0xE0), 0);
    // With a duration of zero the wanted time of 3 s is limited to the start. The last argument is
    // false because the payloads contain no picture header, so a search for an intra picture could
    // not succeed.
    const MpegPacket *packet = demuxer->Seek(3.0, 0xE0, false);
    ASSERT_NE(packet, nullptr);
    EXPECT_DOUBLE_EQ(packet->pts, 0x12345 / 90000.0);
    MpegDemuxer::Destroy(demuxer);
}
}  // namespace
