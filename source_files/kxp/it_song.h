// The song model of the IT/S3M engine: one ItSong holds an IT module, or an S3M module
// converted into the IT model, with its instruments, samples and packed patterns, and
// MidiMacroConfig holds the MIDI macro texts the song may carry. The IT and S3M loaders fill
// them and the replayer reads them.
//
// Sample data lives in padded blocks: 16 zero bytes, the data, 16 more bytes behind it where
// the loader's finishing steps put the interpolation taps, so a mixer may read a few frames
// past either end. An empty song has all its orders at the end mark.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kxp
{
constexpr int kMaxItOrders = 256;
constexpr int kMaxItInstruments = 200;
constexpr int kMaxItSamples = 200;
constexpr int kMaxItPatterns = 200;
constexpr int kItChannels = 64;
constexpr int kItMessageLength = 8000;
constexpr int kItEnvelopeNodes = 25;
constexpr int kItNoteCount = 120;
constexpr uint8_t kItOrderEnd = 255;     // ends the order list, fills every unused entry
constexpr uint8_t kItOrderSkip = 254;    // an order the walk passes over
constexpr size_t kItSamplePadding = 16;  // zero bytes before and after sample data
constexpr uint8_t kItNoteNone = 253;     // pattern cells: no note
constexpr uint8_t kItNoteCut = 254;
constexpr uint8_t kItVolumeNone = 255;  // pattern cells: no volume

// ItSong::flags_
enum ItSongFlag : uint16_t
{
    kItSongStereo = 1 << 0,
    kItSongVolumeZeroMixing = 1 << 1,  // the zero-volume mixing optimisation
    kItSongInstruments = 1 << 2,       // play through instruments, else samples directly
    kItSongLinearSlides = 1 << 3,
    kItSongOldEffects = 1 << 4,
    kItSongOwnPortamentoMemory = 1 << 5,  // G keeps its own memory, else shares E and F's
    kItSongMidiPitchController = 1 << 6,
    kItSongMidiConfigRequested = 1 << 7,
};

// ItSong::special_
enum ItSongSpecial : uint16_t
{
    kItSpecialMessage = 1 << 0,
    kItSpecialEditHistory = 1 << 1,
    kItSpecialMidiConfig = 1 << 3,
};

// ItSample::flags_
enum ItSampleFlag : uint8_t
{
    kItSampleHasData = 1 << 0,
    kItSample16Bit = 1 << 1,
    kItSampleStereo = 1 << 2,
    kItSampleCompressed = 1 << 3,
    kItSampleLoop = 1 << 4,
    kItSampleSustainLoop = 1 << 5,
    kItSamplePingPongLoop = 1 << 6,
    kItSamplePingPongSustainLoop = 1 << 7,
};

// ItSample::convert_
enum ItSampleConvert : uint8_t
{
    kItConvertSigned = 1 << 0,
    kItConvertDelta = 1 << 2,  // IT 2.15 compression: decoded blocks are integrated once more
};

// ItEnvelope::flags_
enum ItEnvelopeFlag : uint8_t
{
    kItEnvelopeOn = 1 << 0,
    kItEnvelopeLoop = 1 << 1,
    kItEnvelopeSustainLoop = 1 << 2,
    kItEnvelopeCarry = 1 << 3,   // a new voice of the instrument carries the last one's state on
    kItEnvelopeFilter = 1 << 7,  // of the pitch envelope: it drives the filter instead
};

// The MIDI macro texts, laid out exactly as an IT file stores its MIDI configuration.
struct MidiMacroConfig
{
    static constexpr int kTextLength = 32;
    char global_[9]
                [kTextLength];  // start, stop, tick, note on, note off, volume, pan, bank, program
    char filter_[16][kTextLength];  // SF0..SFF
    char fixed_[128][kTextLength];  // Z80..ZFF
};
static_assert(sizeof(MidiMacroConfig) == 4896, "the file's layout");

struct ItEnvelopeNode
{
    int8_t value_ = 0;  // volume 0..64, pan and pitch -32..32
    uint16_t tick_ = 0;
};

struct ItEnvelope
{
    uint8_t flags_ = 0;
    uint8_t node_count_ = 0;
    uint8_t loop_begin_ = 0;
    uint8_t loop_end_ = 0;
    uint8_t sustain_begin_ = 0;
    uint8_t sustain_end_ = 0;
    ItEnvelopeNode nodes_[kItEnvelopeNodes];
};

struct ItNoteSample
{
    uint8_t note = 0;
    uint8_t sample = 0;
};

struct ItInstrument
{
    char dos_filename_[13] = {};
    uint8_t new_note_action_ = 0;
    uint8_t duplicate_check_type_ = 0;
    uint8_t duplicate_check_action_ = 0;
    uint16_t fadeout_ = 0;
    int8_t pitch_pan_separation_ = 0;
    uint8_t pitch_pan_center_ = 0;
    uint8_t global_volume_ = 0;  // 0..128
    uint8_t default_pan_ = 0;    // bit 7: the pan is not used
    uint8_t random_volume_ = 0;
    uint8_t random_pan_ = 0;
    char name_[26] = {};
    uint8_t filter_cutoff_ = 0;
    uint8_t filter_resonance_ = 0;
    uint8_t midi_channel_ = 0;
    uint8_t midi_program_ = 0;
    uint16_t midi_bank_ = 0;
    ItNoteSample note_sample_table_[kItNoteCount];
    ItEnvelope volume_envelope_;
    ItEnvelope pan_envelope_;
    ItEnvelope pitch_envelope_;
};

struct ItSample
{
    char dos_filename_[13] = {};
    uint8_t global_volume_ = 0;  // 0..64
    uint8_t flags_ = 0;          // ItSampleFlag
    uint8_t volume_ = 0;         // 0..64
    char name_[26] = {};
    uint8_t convert_ = 0;  // ItSampleConvert
    uint8_t default_pan_ = 0;
    uint32_t length_ = 0;  // frames: one value per channel
    uint32_t loop_begin_ = 0;
    uint32_t loop_end_ = 0;
    uint32_t c5_speed_ = 0;  // Hz of middle C
    uint32_t sustain_loop_begin_ = 0;
    uint32_t sustain_loop_end_ = 0;
    uint32_t file_offset_ = 0;
    uint8_t vibrato_speed_ = 0;
    uint8_t vibrato_depth_ = 0;
    uint8_t vibrato_rate_ = 0;
    uint8_t vibrato_waveform_ = 0;
    void *data_ = nullptr;  // first frame of the left (or mono) channel, signed 8- or 16-bit
    std::unique_ptr<uint8_t[]> data_block_;
    void *data_right_ = nullptr;  // first frame of a stereo sample's right channel
    std::unique_ptr<uint8_t[]> data_right_block_;
};

struct ItPattern
{
    uint16_t rows_ = 0;
    // The pattern in IT packed form. Its size is kept so that reading rows stops at its end.
    std::vector<uint8_t> packed_data_;
};

struct ItSong
{
    char song_name_[26] = {};
    uint16_t order_count_ = 0;
    uint16_t instrument_count_ = 0;
    uint16_t sample_count_ = 0;
    uint16_t pattern_count_ = 0;
    uint16_t created_with_ = 0;
    uint16_t compatible_with_ = 0;  // below 0x200: instruments in the old layout
    uint16_t flags_ = 0;            // ItSongFlag
    uint16_t special_ = 0;          // ItSongSpecial
    uint8_t global_volume_ = 0;     // 0..128
    uint8_t mix_volume_ = 0;
    uint8_t initial_speed_ = 0;  // ticks per row
    uint8_t initial_tempo_ = 0;  // 31 and above
    uint8_t pan_separation_ = 0;
    uint16_t message_length_ = 0;
    uint32_t message_offset_ = 0;
    uint8_t channel_pan_[kItChannels] = {};  // 0..64, 100 surround, +128 disabled
    uint8_t channel_volume_[kItChannels] = {};
    uint8_t orders_[kMaxItOrders] = {};
    ItInstrument instruments_[kMaxItInstruments];
    ItSample samples_[kMaxItSamples];
    ItPattern patterns_[kMaxItPatterns];
    char message_[kItMessageLength + 1] = {};
    bool song_loaded_ = false;  // the player's position (ItPosition) is cleared with it
};

// Clears the table and gives it the defaults every IT and S3M load starts from.
void ResetMidiMacroConfig(MidiMacroConfig *config);

// Allocate a sample's padded left or right block for `frames` frames of its width (flags bit
// 1) and point data_ or data_right_ at it; the left block also sets kItSampleHasData. False,
// the sample unchanged, when the block cannot be allocated.
bool AllocItSampleData(ItSample *sample, uint32_t frames);
bool AllocItSampleDataRight(ItSample *sample, uint32_t frames);

// Rebuilds `song` empty in place (it is too large for a temporary), its orders all end marks.
void ClearItSong(ItSong *song);
}  // namespace kxp
