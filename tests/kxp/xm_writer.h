// The tests' writer of XM and MOD files, from the public format descriptions: XM in the
// layouts of versions 0x0102 to 0x0104 (instruments with envelopes, delta-coded 8- and 16-bit
// samples, packed patterns) and MOD with a tag or in the untagged 15-sample layout. The
// records say what a file holds in the file's own terms; the writers lay out the bytes.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xm_test
{
struct Cell
{
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct Pattern
{
    int rows = 64;
    std::vector<Cell> cells;     // rows x channels, row-major; empty writes no data
    uint32_t header_length = 0;  // 0: the version's own length
};

struct Envelope
{
    std::vector<std::pair<uint16_t, uint16_t>> points;  // tick, value
    uint8_t sustain = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    uint8_t type = 0;         // bit 0 on, bit 1 sustain, bit 2 loop
    int count_override = -1;  // a point count to write in place of the points' number
};

struct Sample
{
    std::vector<int16_t> pcm;  // frames (8-bit samples keep -128..127)
    bool sixteen_bit = false;
    uint32_t loop_start = 0;   // frames
    uint32_t loop_length = 0;  // frames
    uint8_t loop_type = 0;     // 0 none, 1 forward, 2 ping-pong
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
    std::string name;
    int64_t length_override = -1;  // a length field in bytes in place of the data's
};

struct Instrument
{
    std::string name;
    std::vector<Sample> samples;
    uint8_t key_map[96] = {};
    Envelope volume;
    Envelope pan;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;
    uint8_t mute = 0;
};

struct XmFile
{
    std::string name = "test song";
    uint16_t version = 0x0104;
    int channels = 4;
    int song_length = 1;
    int restart = 0;
    std::vector<uint8_t> orders = {0};
    bool linear = true;
    int speed = 6;
    int tempo = 125;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    int pattern_count_override = -1;
};

std::vector<uint8_t> WriteXm(const XmFile &file);

struct ModCell
{
    int period = 0;
    uint8_t sample = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct ModSample
{
    std::string name;
    std::vector<int8_t> pcm;  // even length
    uint8_t finetune = 0;     // the nibble
    uint8_t volume = 64;
    uint16_t loop_start_words = 0;
    uint16_t loop_length_words = 0;
    int length_words_override = -1;
};

struct ModFile
{
    std::string name = "mod song";
    std::string tag = "M.K.";  // empty: the untagged 15-sample layout
    int channels = 4;
    int song_length = 1;
    int restart = 0;
    std::vector<uint8_t> orders = {0};
    std::vector<std::vector<ModCell>> patterns;  // 64 x channels each
    std::vector<ModSample> samples;              // up to 31 (15 untagged)
};

std::vector<uint8_t> WriteMod(const ModFile &file);

// A pattern of `rows` empty rows for `channels` channels.
Pattern EmptyPattern(int rows, int channels);
// The cell of a pattern at a row and channel.
Cell &CellAt(Pattern *pattern, int channels, int row, int channel);
// One instrument of one sample mapped to every note.
Instrument OneSampleInstrument(const Sample &sample);
}  // namespace xm_test
