/*
 * Turns a byte stream into packets by a small resumable state machine: a start code, then a packet
 * header, then the packet's data. When the buffer runs short, the step reached is kept in
 * start_code_ or next_packet_, and the next Decode goes on from there, which lets written streams
 * arrive in pieces. The duration and seek searches run the same packet reader from other
 * positions. They go through BufferSeek, which clears that state, since it belongs to the position
 * being left.
 */
#include "mpeg/mpeg_demuxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mpeg
{
namespace
{
constexpr double kSystemClockHz = 90000.0;
// The bits after the start code: 4 for the version, 36 for the clock and 24 for the mux rate with
// its markers.
constexpr uint32_t kPackHeaderBits = 64;
constexpr uint32_t kSystemHeaderBits = 56;
constexpr uint32_t kPacketHeaderBytes = 20;
// The tail searched for the last time stamp doubles from 64 KB up to 4 MB, seven tries at most.
constexpr int64_t kFirstDurationRange = 64 * 1024;
constexpr int64_t kLastDurationRange = 4 * 1024 * 1024;
constexpr int kSeekRounds = 32;
constexpr int64_t kSeekTailBytes = 256;
constexpr uint32_t kStreamSurveyBytes = 1024 * 1024;
constexpr int kPictureTypeMask = 0x38;
constexpr int kIntraPictureBits = 0x08;

bool IsWantedPacketType(int code)
{
    return code == kStartCodePrivate1 || (code >= kStartCodeAudio1 && code <= kStartCodeAudio4) ||
           code == kStartCodeVideo1;
}

// Whether the packet's data holds a picture start code of an I picture.
bool HoldsIntraPicture(const MpegPacket &packet)
{
    if (packet.length < 6)
        return false;
    const uint32_t scan = packet.length - 6;
    for (uint32_t i = 0; i < scan; i++)
    {
        const uint8_t *p = packet.data + i;
        // The first picture start code decides; later pictures in the same packet are not looked
        // at. The scan limit keeps p[5] inside the packet.
        if (p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0)
            return (p[5] & kPictureTypeMask) == kIntraPictureBits;
    }
    return false;
}
}  // namespace

MpegDemuxer *MpegDemuxer::Create(MpegBuffer *buffer, bool destroy_when_done)
{
    if (buffer == nullptr)
        return nullptr;
    MpegDemuxer *demuxer = new MpegDemuxer;
    demuxer->buffer_ = buffer;
    demuxer->destroy_buffer_when_done_ = destroy_when_done;
    // Failure is no error here: a buffer that has no data yet gets its headers on a later call, as
    // Decode asks again.
    demuxer->HasHeaders();
    return demuxer;
}

void MpegDemuxer::Destroy(MpegDemuxer *demuxer)
{
    if (demuxer == nullptr)
        return;
    if (demuxer->destroy_buffer_when_done_)
        MpegBuffer::Destroy(demuxer->buffer_);
    delete demuxer;
}

// The fields are 3, 15 and 15 bits, each followed by a marker bit. The first needs 64 bits once
// shifted by 30. Fields of 0, 2 and 24464 give 2 × 32768 + 24464 = 90000, which is one second.
double MpegDemuxer::DecodeTime()
{
    int64_t clock = static_cast<int64_t>(buffer_->Read(3)) << 30;
    buffer_->Skip(1);
    clock |= static_cast<int64_t>(buffer_->Read(15)) << 15;
    buffer_->Skip(1);
    clock |= buffer_->Read(15);
    buffer_->Skip(1);
    return static_cast<double>(clock) / kSystemClockHz;
}

bool MpegDemuxer::ReadPackHeader()
{
    // A pending code means that an earlier call consumed the start code but lacked the bits after
    // it. Searching again would pass over this header.
    if (start_code_ != kStartCodePack && buffer_->FindStartCode(kStartCodePack) == -1)
        return false;
    start_code_ = kStartCodePack;
    if (!buffer_->Has(kPackHeaderBits))
        return false;
    // Cleared before the version check, so after a rejected pack the next call searches for
    // another one.
    start_code_ = -1;
    if (buffer_->Read(4) != 0x2)  // '0010': an MPEG-1 pack
        return false;
    system_clock_reference_ = DecodeTime();
    buffer_->Skip(1);
    buffer_->Skip(22);  // mux rate
    buffer_->Skip(1);
    has_pack_header_ = true;
    return true;
}

bool MpegDemuxer::ReadSystemHeader()
{
    if (start_code_ != kStartCodeSystem && buffer_->FindStartCode(kStartCodeSystem) == -1)
        return false;
    start_code_ = kStartCodeSystem;
    // The start code stays pending on a short buffer, as in ReadPackHeader.
    if (!buffer_->Has(kSystemHeaderBits))
        return false;
    start_code_ = -1;
    buffer_->Skip(16);  // header length
    buffer_->Skip(24);  // rate bound with its markers
    number_of_audio_streams_ = buffer_->Read(6);
    buffer_->Skip(5);  // fixed, CSPS, audio lock, video lock, marker
    number_of_video_streams_ = buffer_->Read(5);
    has_system_header_ = true;
    return true;
}

bool MpegDemuxer::HasHeaders()
{
    if (has_headers_)
        return true;
    // Each header has its own flag, so a call that got only the pack header is followed by one
    // that goes straight to the system header.
    if (!has_pack_header_ && !ReadPackHeader())
        return false;
    if (!has_system_header_ && !ReadSystemHeader())
        return false;
    // Set before the survey, because the survey's Decode calls HasHeaders again and would
    // otherwise start a survey inside the survey.
    has_headers_ = true;
    SurveyStreams();
    return true;
}

void MpegDemuxer::SurveyStreams()
{
    // A ring buffer cannot go back to where the survey began.
    if (buffer_->mode() == MpegBuffer::kModeRing)
        return;
    const uint32_t start = buffer_->Tell();
    // Seek starts its estimate from this time together with the buffer position, so both are put
    // back.
    const double last_decoded_pts = last_decoded_pts_;
    bool has_video = false;
    bool has_audio[4] = {false, false, false, false};
    while (const MpegPacket *packet = Decode())
    {
        if (packet->type == kStartCodeVideo1)
            has_video = true;
        else if (packet->type >= kStartCodeAudio1 && packet->type <= kStartCodeAudio4)
            has_audio[packet->type - kStartCodeAudio1] = true;
        if (buffer_->Tell() - start >= kStreamSurveyBytes)
            break;
    }
    const int audio_streams = static_cast<int>(std::count(has_audio, has_audio + 4, true));
    // Counts are only raised, so a stream that is announced but sends its first packet later still
    // counts.
    number_of_video_streams_ = std::max(number_of_video_streams_, has_video ? 1 : 0);
    number_of_audio_streams_ = std::max(number_of_audio_streams_, audio_streams);
    BufferSeek(start);
    last_decoded_pts_ = last_decoded_pts;
}

bool MpegDemuxer::Probe(uint32_t size)
{
    const uint32_t previous = buffer_->Tell();
    bool has_video = false;
    bool has_audio[4] = {false, false, false, false};
    for (;;)
    {
        const int code = buffer_->NextStartCode();
        if (code == -1)
            break;
        if (code == kStartCodeVideo1)
            has_video = true;
        else if (code >= kStartCodeAudio1 && code <= kStartCodeAudio4)
            has_audio[code - kStartCodeAudio1] = true;
        if (buffer_->Tell() - previous >= size)
            break;
    }
    // Unlike the survey, this replaces the counts, even with 0. The getters still give 0 until the
    // headers have been read.
    number_of_video_streams_ = has_video ? 1 : 0;
    number_of_audio_streams_ = static_cast<int>(std::count(has_audio, has_audio + 4, true));
    BufferSeek(previous);
    return number_of_video_streams_ + number_of_audio_streams_ > 0;
}

void MpegDemuxer::Rewind()
{
    BufferSeek(0);
}

void MpegDemuxer::BufferSeek(uint32_t position)
{
    buffer_->Seek(position);
    // A length left over from the old position would make Decode skip that many bytes at the new
    // one.
    current_packet_.length = 0;
    next_packet_.length = 0;
    start_code_ = -1;
}

MpegPacket *MpegDemuxer::Decode()
{
    if (!HasHeaders())
        return nullptr;
    // The bytes of the packet last handed out are passed over only now, which is what kept its
    // data pointer valid until this call.
    if (current_packet_.length > 0)
    {
        const uint32_t bits = current_packet_.length * 8;
        if (!buffer_->Has(bits))
            return nullptr;
        buffer_->Skip(bits);
        current_packet_.length = 0;
    }
    // The header was read earlier but the data was not all held; only the data is awaited.
    if (next_packet_.length > 0)
        return GetPacket();
    if (start_code_ != -1)
        return DecodePacket(start_code_);
    int code;
    // Other start codes, such as further pack and system headers, are passed over.
    do
    {
        code = buffer_->NextStartCode();
        if (code == -1)
            return nullptr;
    } while (!IsWantedPacketType(code));
    return DecodePacket(code);
}

MpegPacket *MpegDemuxer::DecodePacket(int type)
{
    // The check comes before anything is consumed, so that the header can be read again from its
    // first byte.
    if (!buffer_->Has(kPacketHeaderBytes * 8))
    {
        start_code_ = type;
        return nullptr;
    }
    start_code_ = -1;
    next_packet_.type = type;
    // The length counts everything after its own field, so each header part is taken off: 2000
    // with 3 stuffing bytes, the STD field and a lone PTS leaves 2000 - 3 - 2 - 5 = 1990 bytes of
    // data.
    int length = buffer_->Read(16);
    length -= buffer_->SkipBytes(0xFF);
    if (buffer_->Read(2) == 0x1)  // the STD buffer field
    {
        // The two bits already read belong to the 16-bit STD field, so this skip ends two bits
        // into the next one. Without an STD field those two bits were that field's own first two,
        // and both ways meet at the switch below.
        buffer_->Skip(16);
        length -= 2;
    }
    switch (buffer_->Read(2))
    {
        case 0x3:  // PTS and DTS: the DTS is not used
            next_packet_.pts = DecodeTime();
            last_decoded_pts_ = next_packet_.pts;
            buffer_->Skip(40);
            length -= 10;
            break;
        case 0x2:
            next_packet_.pts = DecodeTime();
            last_decoded_pts_ = next_packet_.pts;
            length -= 5;
            break;
        case 0x0:
            next_packet_.pts = -1;
            buffer_->Skip(4);
            length -= 1;
            break;
        // With the length at 0, the next Decode searches for a new start code.
        default:
            next_packet_.length = 0;
            return nullptr;
    }
    // A damaged header can claim more than the packet's length: drop that packet.
    if (length < 0)
    {
        next_packet_.length = 0;
        return nullptr;
    }
    next_packet_.length = static_cast<uint32_t>(length);
    return GetPacket();
}

MpegPacket *MpegDemuxer::GetPacket()
{
    // next_packet_ is left as it is, so a later Decode tries again without reading the header
    // twice.
    if (!buffer_->Has(next_packet_.length * 8))
        return nullptr;
    current_packet_.type = next_packet_.type;
    current_packet_.pts = next_packet_.pts;
    current_packet_.length = next_packet_.length;
    // Taken after Has, since loading may move or reallocate the bytes.
    current_packet_.data = buffer_->CurrentBytes();
    next_packet_.length = 0;
    return &current_packet_;
}

double MpegDemuxer::GetStartTime(int type)
{
    // -1 stands for not found yet, so a failed search is repeated on the next call.
    if (start_time_ != -1)
        return start_time_;
    const uint32_t previous_position = buffer_->Tell();
    const int previous_start_code = start_code_;
    Rewind();
    for (;;)
    {
        const MpegPacket *packet = Decode();
        if (packet == nullptr)
            break;
        if (packet->type == type && packet->pts != -1)
        {
            start_time_ = packet->pts;
            break;
        }
    }
    BufferSeek(previous_position);
    start_code_ = previous_start_code;
    return start_time_;
}

double MpegDemuxer::GetDuration(int type)
{
    const uint32_t file_size = buffer_->GetSize();
    // The result is kept until the size changes, as it does when a written stream grows.
    if (duration_ != -1 && last_file_size_ == file_size)
        return duration_;
    const uint32_t previous_position = buffer_->Tell();
    const int previous_start_code = start_code_;
    for (int64_t range = kFirstDurationRange; range <= kLastDurationRange; range *= 2)
    {
        int64_t seek_position = static_cast<int64_t>(file_size) - range;
        if (seek_position < 0)
        {
            seek_position = 0;
            // The whole file is about to be read, so this try is made the last one. A 100 KB file
            // is searched over its last 64 KB and then from its start.
            range = kLastDurationRange;
        }
        BufferSeek(static_cast<uint32_t>(seek_position));
        double last_pts = -1;
        for (;;)
        {
            const MpegPacket *packet = Decode();
            if (packet == nullptr)
                break;
            if (packet->type == type && packet->pts != -1)
                last_pts = packet->pts;
        }
        if (last_pts != -1)
        {
            // GetStartTime moves the buffer too; the position saved at the top is what gets
            // restored.
            duration_ = last_pts - GetStartTime(type);
            break;
        }
    }
    BufferSeek(previous_position);
    start_code_ = previous_start_code;
    last_file_size_ = file_size;
    return duration_;
}

MpegPacket *MpegDemuxer::SeekToStart(int type)
{
    Rewind();
    for (;;)
    {
        MpegPacket *packet = Decode();
        if (packet == nullptr || packet->type == type)
            return packet;
    }
}

MpegPacket *MpegDemuxer::Seek(double time, int type, bool intra)
{
    if (!HasHeaders())
        return nullptr;
    const double duration = GetDuration(type);
    const int64_t file_size = buffer_->GetSize();
    // Byte rates are divided by the duration and by time differences: a zero one has no
    // rate to go by, so the stream seeks to its start instead.
    if (!(duration > 0))
        return SeekToStart(type);
    // A first guess in bytes per second from the averages of the file; each miss below replaces it
    // with a measured rate.
    int64_t byte_rate = static_cast<int64_t>(file_size / duration);
    double current_time = last_decoded_pts_;
    double scan_span = 1;
    // From here on time is on the scale of the stream's own time stamps, which need not begin at
    // 0.
    time = std::clamp(time, 0.0, duration) + GetStartTime(type);

    for (int round = 0; round < kSeekRounds; round++)
    {
        bool found_packet_with_pts = false;
        bool found_packet_in_span = false;
        double first_pts_in_span = 0;
        int64_t candidate_position = -1;

        const int64_t current_position = buffer_->Tell();
        // Aims one span before the target, so that the scan runs forward into it. At 200000 bytes
        // a second, from 10 s to 40 s with a span of 1, the jump is 29 × 200000 = 5800000 bytes.
        int64_t seek_position =
            current_position + static_cast<int64_t>((time - current_time - scan_span) * byte_rate);
        seek_position = std::max<int64_t>(0, std::min(seek_position, file_size - kSeekTailBytes));
        BufferSeek(static_cast<uint32_t>(seek_position));

        while (buffer_->FindStartCode(type) != -1)
        {
            const int64_t packet_start = buffer_->Tell();
            const MpegPacket *packet = DecodePacket(type);
            if (packet == nullptr || packet->pts == -1)
                continue;
            found_packet_with_pts = true;
            // Outside the window from time - scan_span to time, the packet serves as a
            // measurement: a jump of 5800000 bytes that lands at 45 s instead, coming from 10 s,
            // gives 5800000 / 35, about 165714 bytes a second. Equal times would divide by zero,
            // hence the return to the start.
            if (packet->pts > time || packet->pts < time - scan_span)
            {
                if (packet->pts == current_time)
                    return SeekToStart(type);
                byte_rate = static_cast<int64_t>((seek_position - current_position) /
                                                 (packet->pts - current_time));
                current_time = packet->pts;
                break;
            }
            if (!found_packet_in_span)
            {
                found_packet_in_span = true;
                first_pts_in_span = packet->pts;
            }
            // Later matches replace earlier ones, so the candidate is the last suitable packet at
            // or before the target.
            if (!intra || HoldsIntraPicture(*packet))
                candidate_position = packet_start;
        }

        if (candidate_position != -1)
        {
            // The scan has moved on, so the packet is read again from just after its start code.
            BufferSeek(static_cast<uint32_t>(candidate_position));
            return DecodePacket(type);
        }
        if (found_packet_in_span)
        {
            scan_span *= 2;
            time = first_pts_in_span;
        }
        else if (!found_packet_with_pts)
        {
            if (duration == current_time)
                return SeekToStart(type);
            // No time stamp followed the landing point, so that point is taken to lie at the
            // duration and the rate is worked out from there.
            byte_rate = static_cast<int64_t>((seek_position - current_position) /
                                             (duration - current_time));
            current_time = duration;
        }
    }
    // The rounds are limited because the estimates need not settle.
    return nullptr;
}
}  // namespace mpeg
