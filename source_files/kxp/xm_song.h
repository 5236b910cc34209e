// The song model of the XM/MOD engine: one static XmSong holds a FastTracker 2 (XM) module,
// or an Amiga-style MOD converted into the XM model (each MOD sample a one-sample instrument,
// periods turned into notes, cells in the 5-byte XM layout), so the replayer sees one model.
// The loaders (xm_loader, mod_loader) fill it; the replayer, the voices and the front end read
// it. A load frees the song held before; FreeXmSong also resets the replayer's defaults.
//
// Sample data carries two bytes past its length: the interpolation tap FixXmSampleLoops writes,
// so a mixer may read the frame after the last one.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kxp
{
constexpr int kXmMaxChannels = 32;
constexpr int kXmMaxOrders = 256;
constexpr int kXmMaxPatterns = 256;
constexpr int kXmMaxInstruments = 128;
constexpr int kXmInstrumentSlots = kXmMaxInstruments + 1;  // slot 0 and slots 1..128
constexpr int kXmMaxSamples = 16;
constexpr int kXmEnvelopePoints = 12;
constexpr int kXmEmptyPatternRows = 64;
constexpr int kXmMaxPatternRows = 256;
constexpr int kXmNoteCount = 96;
constexpr uint8_t kXmNoteKeyOff = 97;
constexpr uint16_t kXmDefaultTempo = 125;
constexpr uint16_t kXmDefaultSpeed = 6;
// Zero words before and after sample data: a mixer's last frame may read a frame or two past
// the tap, or before the first frame when a ping-pong loop turns at frame 0.
constexpr size_t kXmSamplePadWords = 4;

// XmSample::type_
enum XmSampleType : uint8_t
{
    kXmLoopForward = 1 << 0,
    kXmLoopPingPong = 1 << 1,
    kXmLoopMask = 3,  // 3 counts as forward
    kXmSample16Bit = 1 << 4,
};

// XmInstrument::volume_type_ and pan_type_
enum XmEnvelopeType : uint8_t
{
    kXmEnvelopeOn = 1 << 0,
    kXmEnvelopeSustain = 1 << 1,
    kXmEnvelopeLoop = 1 << 2,
};

// One pattern cell in the XM layout.
struct XmCell
{
    uint8_t note_;        // 0 none, 1..96 C-0..B-7, 97 key off
    uint8_t instrument_;  // 0 none
    uint8_t volume_;      // the volume-column byte
    uint8_t effect_;      // 0..35 for 0-9, A-Z
    uint8_t parameter_;
};
static_assert(sizeof(XmCell) == 5, "cells keep the 5-byte file layout");

struct XmEnvelopePoint
{
    uint16_t tick_;
    uint16_t value_;
};

struct XmSample
{
    char name_[23];
    int32_t length_;  // bytes (two a frame for 16-bit data)
    int32_t loop_start_;
    int32_t loop_length_;
    uint8_t volume_;
    int8_t finetune_;  // 128ths of a semitone
    uint8_t type_;     // XmSampleType
    uint8_t panning_;  // 128 centre
    int8_t relative_note_;
    // length_ + 2 bytes of signed 8- or 16-bit frames between zero pads; null without data.
    // Held as 16-bit words so that 16-bit frames are aligned.
    std::unique_ptr<int16_t[]> data_;

    bool Is16Bit() const { return (type_ & kXmSample16Bit) != 0; }
    const int8_t *Bytes() const
    {
        return reinterpret_cast<const int8_t *>(data_.get() + kXmSamplePadWords);
    }
    int8_t *MutableBytes() { return reinterpret_cast<int8_t *>(data_.get() + kXmSamplePadWords); }
};

struct XmInstrument
{
    char name_[23];
    uint8_t key_map_[kXmNoteCount];  // sample number per note
    XmEnvelopePoint volume_points_[kXmEnvelopePoints];
    XmEnvelopePoint pan_points_[kXmEnvelopePoints];
    uint8_t volume_point_count_;
    uint8_t pan_point_count_;
    uint8_t volume_sustain_;
    uint8_t volume_loop_start_;
    uint8_t volume_loop_end_;
    uint8_t pan_sustain_;
    uint8_t pan_loop_start_;
    uint8_t pan_loop_end_;
    uint8_t volume_type_;  // XmEnvelopeType
    uint8_t pan_type_;
    uint8_t vibrato_type_;
    uint8_t vibrato_sweep_;
    uint8_t vibrato_depth_;
    uint8_t vibrato_rate_;
    uint16_t fadeout_;
    bool muted_;
    uint16_t sample_count_;  // 0 for instruments made from MOD samples
    XmSample samples_[kXmMaxSamples];
};

struct XmSong
{
    char name_[21];
    uint8_t channel_count_;
    uint8_t orders_[kXmMaxOrders];
    uint16_t song_length_;
    uint16_t restart_position_;
    uint16_t version_;
    uint16_t instrument_count_;
    bool linear_frequencies_;
    std::unique_ptr<XmInstrument> instruments_[kXmInstrumentSlots];
    std::unique_ptr<XmCell[]> patterns_[kXmMaxPatterns];  // rows x channel_count_ cells
    uint16_t pattern_rows_[kXmMaxPatterns];
    bool song_loaded_;
    // After a pattern loop (E6y) the next pattern starts at the loop's row in XM songs; a
    // song from a MOD file starts every pattern it enters by playing on at row 0.
    bool pattern_loop_carries_;
    // The file's speed and tempo, for a looping song that F00 ended: its restart takes them
    // again instead of restarting at speed 0 and ending at once.
    uint16_t initial_speed_;
    uint16_t initial_tempo_;
};

extern XmSong xm_song;

// Frees every instrument and pattern, sets every row count to 64 and resets the replayer's
// defaults (global volume 64, tempo 125, speed 6, linear frequencies, channels and position);
// frees the mix buffer with rendering held silent.
void FreeXmSong();
// Holds a sample's loop inside its length; a loop shorter than one frame is no loop.
void ClampXmSampleLoop(XmSample *sample);
// Clamps every sample's loop to its data and writes the interpolation tap after each loop or
// sample end. Run once after every successful load.
void FixXmSampleLoops();

// Creates the instrument of a slot when missing: cleared, every sample at panning 128 and
// volume 64.
XmInstrument *EnsureXmInstrument(int slot);
// Gives a sample zeroed data for `length` bytes (plus the tap and the pads); false when the
// allocation fails.
bool AllocateXmSampleData(XmSample *sample, int32_t length);
// Frees the instruments, the patterns and sets the row counts to 64: what a failed load leaves.
void ClearXmSongData();
// The ending steps both loaders share: on success the restart is held to the song length, the
// playback is reset, the loops fixed and song_loaded_ set; on failure the song data is freed.
bool FinishXmLoad(bool loaded);
}  // namespace kxp
