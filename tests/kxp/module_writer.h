// A test-side writer of tracker modules, written from the public descriptions of the formats:
// IT files (both instrument layouts; 8- and 16-bit, signed and unsigned, mono and stereo
// samples, stored or IT 2.14 / 2.15 compressed; packed patterns; message, edit history and an
// embedded MIDI configuration) and S3M files (packed patterns, parapointers, the default-pan
// table), with a reader of IT packed patterns to check what the loaders made. The loaders
// under test share no code with it.
//
// A song description starts from a small playable song; a test changes the fields it is about
// and may patch the written bytes (the offsets of the header fields are the formats' own).

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxp_test
{
// A pattern cell in the IT meaning: notes 0..119, 253 none, 254 cut, 255 off; volume column
// 255 none; commands 1..26 for A..Z.
struct ItCell
{
    int note = 253;
    int instrument = 0;
    int volume = 255;
    int command = 0;
    int parameter = 0;
    bool operator==(const ItCell &o) const
    {
        return note == o.note && instrument == o.instrument && volume == o.volume &&
               command == o.command && parameter == o.parameter;
    }
};

using ItGrid = std::vector<std::vector<ItCell>>;  // [row][channel], 64 channels

ItGrid EmptyItGrid(int rows);
// IT packed rows: a channel's mask is written when it changes, values equal to the channel's
// last ones use the reuse bits.
std::vector<uint8_t> PackItRows(const ItGrid &grid);
// Reads `rows` rows of IT packed data as the format describes them.
ItGrid ReadItRows(const std::vector<uint8_t> &data, int rows);

// An S3M cell as written: note and instrument, volume, command and parameter, each optional.
struct S3mCell
{
    int row;
    int channel;
    int note;  // -1: no note and instrument bytes
    int instrument;
    int volume;   // -1: no volume byte
    int command;  // -1: no command bytes
    int parameter;
};

// S3M packed rows of cells given in row order.
std::vector<uint8_t> PackS3mRows(const std::vector<S3mCell> &cells, int rows);

struct ItEnvelopeData
{
    uint8_t flags = 0;
    uint8_t loop_begin = 0;
    uint8_t loop_end = 0;
    uint8_t sustain_begin = 0;
    uint8_t sustain_end = 0;
    std::vector<std::pair<int, int>> nodes;  // {value, tick}
    int node_count = -1;                     // -1: the nodes' number
};

struct ItInstrumentData
{
    std::string filename = "INSTR.ITI";
    std::string name = "instrument";
    uint8_t new_note_action = 1;
    uint8_t duplicate_check_type = 0;
    uint8_t duplicate_check_action = 0;
    uint16_t fadeout = 256;
    int8_t pitch_pan_separation = 0;
    uint8_t pitch_pan_center = 60;
    uint8_t global_volume = 128;
    uint8_t default_pan = 32 | 128;
    uint8_t random_volume = 0;
    uint8_t random_pan = 0;
    uint8_t filter_cutoff = 0;
    uint8_t filter_resonance = 0;
    uint8_t midi_channel = 0;
    uint8_t midi_program = 0;
    uint16_t midi_bank = 0;
    uint8_t note_sample[120][2];  // {note, sample}: note n plays note n of sample 1
    ItEnvelopeData volume, pan, pitch;
    ItInstrumentData();
};

struct ItSampleData
{
    std::string filename = "SAMPLE.ITS";
    std::string name = "sample";
    uint8_t global_volume = 64;
    uint8_t flags = 0;  // ItSampleFlag; bit 0 is added when there are values
    uint8_t volume = 64;
    uint8_t convert = 1;  // bit 0 signed, bit 2 delta (IT 2.15)
    uint8_t default_pan = 32;
    uint32_t loop_begin = 0;
    uint32_t loop_end = 0;
    uint32_t c5_speed = 8363;
    uint32_t sustain_loop_begin = 0;
    uint32_t sustain_loop_end = 0;
    uint8_t vibrato[4] = {0, 0, 0, 0};
    std::vector<int32_t> left;   // signed values; the writer stores them as convert asks
    std::vector<int32_t> right;  // a stereo sample's right channel
    int64_t length = -1;         // the header's length; -1: the values' number
};

struct ItPatternData
{
    bool present = true;  // false: offset 0
    int rows = 64;
    ItGrid grid;                  // packed by the writer when `packed` is empty
    std::vector<uint8_t> packed;  // written as it is
};

struct ItSongData
{
    std::string name = "test song";
    std::vector<uint8_t> orders = {0, 255};  // as stored, the end mark included
    uint16_t created_with = 0x0214;
    uint16_t compatible_with = 0x0214;  // below 0x200: old instrument layout
    uint16_t flags = 1 | 8;             // stereo, linear slides
    uint8_t global_volume = 128;
    uint8_t mix_volume = 48;
    uint8_t initial_speed = 6;
    uint8_t initial_tempo = 125;
    uint8_t pan_separation = 128;
    uint8_t channel_pan[64];
    uint8_t channel_volume[64];
    std::string message;        // non-empty: special bit 0
    int edit_history = -1;      // entries; not -1: special bit 1
    std::vector<uint8_t> midi;  // 4896 bytes: special bit 3
    std::vector<ItInstrumentData> instruments;
    std::vector<ItSampleData> samples;
    std::vector<ItPatternData> patterns;
    ItSongData();
};

std::vector<uint8_t> WriteIt(const ItSongData &song);

struct S3mSampleData
{
    uint8_t type = 1;
    std::string filename = "SAMPLE.SMP";
    std::string name = "s3m sample";
    uint32_t loop_begin = 0;
    uint32_t loop_end = 0;
    uint8_t volume = 64;
    uint8_t flags = 0;  // 1 loop, 2 stereo, 4 16-bit
    uint32_t c2_speed = 8363;
    std::vector<int32_t> left;  // signed values, stored unsigned
    std::vector<int32_t> right;
    int64_t length = -1;  // -1: the values' number
};

struct S3mPatternData
{
    bool present = true;
    std::vector<S3mCell> cells;   // packed by the writer over 64 rows when `packed` is empty
    std::vector<uint8_t> packed;  // the bytes after the length word
};

struct S3mSongData
{
    std::string name = "s3m test song";
    std::vector<uint8_t> orders = {0, 255};
    uint16_t flags = 0;
    uint8_t global_volume = 64;
    uint8_t initial_speed = 6;
    uint8_t initial_tempo = 125;
    uint8_t master_volume = 0x80 | 48;  // stereo
    uint8_t default_pan_byte = 0;       // 252: the default-pan table follows
    uint8_t channel_settings[32];
    uint8_t default_pans[32];
    std::vector<S3mSampleData> samples;
    std::vector<S3mPatternData> patterns;
    S3mSongData();
};

std::vector<uint8_t> WriteS3m(const S3mSongData &song);

// A song for the replayer: `patterns` patterns of the given rows, one note on channel 0 at
// each pattern's first row, played by the orders given.
ItSongData PlayableItSong(const std::vector<int> &pattern_rows, const std::vector<uint8_t> &orders);
S3mSongData PlayableS3mSong(int patterns, const std::vector<uint8_t> &orders);

// An MMCMP image of `module`: the first half in one packed 8-bit block with a translation
// table, the rest stored.
std::vector<uint8_t> PackWithMmcmp(const std::vector<uint8_t> &module);
}  // namespace kxp_test
