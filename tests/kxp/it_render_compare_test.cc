// The engine's sound against an independent player: IT songs in instrument mode and S3M songs
// in sample mode with Amiga slides, written by the test writer with notes spaced by silence,
// are rendered to WAV files by the render tool and by openmpt123 (stereo, linear
// interpolation, no ramping, no looping). The durations agree within one tick, every note
// onset (found by an envelope threshold) within one tick, and every held note's pitch within
// 5 cents. The waveforms are not compared: this engine mixes with inverted polarity, no filter
// and no ramps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kxp/it_test_support.h"
#include "kxp/module_writer.h"
#include "kxp/reference_player.h"

namespace
{
using namespace kxp_test;  // the commands, Player() and Start()
using kxp_test::ItCell;
using kxp_test::ItGrid;

constexpr int kRate = 48000;
constexpr int kBlock = 48;              // 1 ms envelope blocks
constexpr double kOnsetLevel = 0.25;    // of the render's peak: the two players differ in gain
constexpr double kSilenceLevel = 0.03;  // the envelope before an onset
constexpr int kSilentBlocksBefore = 8;  // blocks of silence an onset needs before it
constexpr int kPhraseRows = 16;
constexpr int kCutRow = 10;
constexpr int kNoteC5 = 60;
constexpr int kNoteOff = 255;
constexpr int kNoteCut = 254;

struct Wav
{
    std::vector<int16_t> left, right;
    bool ok = false;
};

uint32_t Little(const std::vector<uint8_t> &b, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
    {
        value |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    }
    return value;
}

// A 16-bit stereo PCM WAV file, its chunks walked as the format gives them.
Wav ReadWav(const std::string &path)
{
    Wav wav;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return wav;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
    {
        return wav;
    }
    int channels = 0;
    int bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string tag(bytes.begin() + at, bytes.begin() + at + 4);
        const size_t size = std::min<size_t>(Little(bytes, at + 4, 4), bytes.size() - at - 8);
        if (tag == "fmt ")
        {
            channels = static_cast<int>(Little(bytes, at + 10, 2));
            bits = static_cast<int>(Little(bytes, at + 22, 2));
        }
        else if (tag == "data" && channels == 2 && bits == 16)
        {
            for (size_t i = 0; i + 4 <= size; i += 4)
            {
                wav.left.push_back(static_cast<int16_t>(Little(bytes, at + 8 + i, 2)));
                wav.right.push_back(static_cast<int16_t>(Little(bytes, at + 10 + i, 2)));
            }
            wav.ok = true;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

Wav RenderWithTool(const std::string &module, const std::string &wav)
{
    const std::string command = std::string(MORV_BINARY_DIR) + "/tools/render_module '" + module +
                                "' '" + wav + "' " + std::to_string(kRate);
    return std::system(command.c_str()) == 0 ? ReadWav(wav) : Wav();
}

Wav RenderWithReference(const std::string &module, const std::string &wav)
{
    const std::string command =
        "openmpt123 --batch --quiet --force --samplerate " + std::to_string(kRate) +
        " --channels 2 --no-float --filter 2 --ramping 0 --dither 0 --repeat 0 -o '" + wav + "' '" +
        module + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? ReadWav(wav) : Wav();
}

// The envelope: the largest magnitude of either channel in each block.
std::vector<int> Envelope(const Wav &wav)
{
    std::vector<int> envelope;
    for (size_t at = 0; at < wav.left.size(); at += kBlock)
    {
        int peak = 0;
        for (size_t i = at; i < std::min(at + kBlock, wav.left.size()); ++i)
        {
            peak = std::max({peak, std::abs(wav.left[i]), std::abs(wav.right[i])});
        }
        envelope.push_back(peak);
    }
    return envelope;
}

struct Note
{
    double onset;  // seconds
    double end;    // seconds, where the envelope falls silent again
};

std::vector<Note> FindNotes(const Wav &wav)
{
    const std::vector<int> envelope = Envelope(wav);
    const int peak = envelope.empty() ? 0 : *std::max_element(envelope.begin(), envelope.end());
    const int onset_level = static_cast<int>(peak * kOnsetLevel);
    const int silence_level = static_cast<int>(peak * kSilenceLevel);
    std::vector<Note> notes;
    int quiet = kSilentBlocksBefore;
    for (size_t block = 0; block < envelope.size(); ++block)
    {
        if (envelope[block] >= onset_level && quiet >= kSilentBlocksBefore)
        {
            notes.push_back({block * kBlock / double(kRate), 0});
        }
        quiet = envelope[block] < silence_level ? quiet + 1 : 0;
        if (!notes.empty() && quiet == 1)
        {
            notes.back().end = block * kBlock / double(kRate);
        }
    }
    return notes;
}

// The frequency of the louder channel between two times, from its rising zero crossings placed
// between samples; 0 without at least a few periods.
double Frequency(const Wav &wav, double from, double to)
{
    const size_t first = static_cast<size_t>(from * kRate);
    const size_t last = std::min(static_cast<size_t>(to * kRate), wav.left.size());
    double left_energy = 0, right_energy = 0;
    for (size_t i = first; i < last; ++i)
    {
        left_energy += std::abs(wav.left[i]);
        right_energy += std::abs(wav.right[i]);
    }
    const std::vector<int16_t> &data = left_energy >= right_energy ? wav.left : wav.right;
    double first_crossing = -1, last_crossing = -1;
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
    {
        if (data[i - 1] < 0 && data[i] >= 0)
        {
            const double t = (i - 1) + double(-data[i - 1]) / (data[i] - data[i - 1]);
            if (first_crossing < 0)
            {
                first_crossing = t;
            }
            last_crossing = t;
            ++crossings;
        }
    }
    if (crossings < 8)
    {
        return 0;
    }
    return (crossings - 1) * double(kRate) / (last_crossing - first_crossing);
}

double Cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

// A loud sine of 64 frames a period, looped over 32 periods.
std::vector<int32_t> SineValues(int scale)
{
    std::vector<int32_t> values(2048);
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<int32_t>(std::lround(scale * std::sin(2 * M_PI * i / 64.0)));
    }
    return values;
}

struct Comparison
{
    std::string name;
    int fastest_tempo;  // the shortest tick is the tolerance
    int steady_notes;   // held notes whose pitch must be compared, at least
};

void Compare(const Comparison &what, const std::vector<uint8_t> &module, const char *suffix)
{
    SCOPED_TRACE(what.name);
    const kxp_test::TemporaryFolder folder;
    const std::string path = folder.Write(what.name + suffix, module);
    const Wav ours = RenderWithTool(path, folder.PathOf("ours.wav"));
    const Wav theirs = RenderWithReference(path, folder.PathOf("theirs.wav"));
    ASSERT_TRUE(ours.ok);
    ASSERT_TRUE(theirs.ok);
    const double tick = 2.5 / what.fastest_tempo;
    // The reference's render runs on past the song for its own tail; its reported duration is
    // the song's (to the millisecond).
    EXPECT_NEAR(ours.left.size() / double(kRate), kxp_test::ReferenceSeconds(path, kRate),
                tick + 0.001);

    const std::vector<Note> our_notes = FindNotes(ours);
    const std::vector<Note> their_notes = FindNotes(theirs);
    ASSERT_EQ(our_notes.size(), their_notes.size());
    int steady = 0;
    for (size_t i = 0; i < our_notes.size(); ++i)
    {
        SCOPED_TRACE("note " + std::to_string(i) + " at " + std::to_string(our_notes[i].onset) +
                     " s");
        EXPECT_NEAR(our_notes[i].onset, their_notes[i].onset, tick + 0.002);
        // A held note: the two halves of its middle agree in our render.
        const double length = our_notes[i].end - our_notes[i].onset;
        const double a = our_notes[i].onset + 0.3 * length;
        const double b = our_notes[i].onset + 0.5 * length;
        const double c = our_notes[i].onset + 0.7 * length;
        const double first = Frequency(ours, a, b);
        const double second = Frequency(ours, b, c);
        if (length < 0.15 || first <= 0 || second <= 0 || std::abs(Cents(first, second)) > 1)
        {
            continue;
        }
        ++steady;
        const double reference = Frequency(theirs, a, c);
        ASSERT_GT(reference, 0);
        EXPECT_NEAR(Cents(Frequency(ours, a, c), reference), 0, 5);
    }
    EXPECT_GE(steady, what.steady_notes);
}

// ---------------------------------------------------------------------------------------------
// The IT song: instrument mode, linear slides, one phrase of 16 rows per feature.

class ItComposer
{
public:
    ItComposer()
    {
        song_.flags = 1 | 4 | 8;  // stereo, instruments, linear slides
        song_.initial_speed = 6;
        song_.initial_tempo = 125;
        song_.mix_volume = 48;
        kxp_test::ItSampleData sine;
        sine.left = SineValues(12000);
        sine.flags = 1 << 1 | 1 << 4;  // 16-bit, looped
        sine.loop_begin = 0;
        sine.loop_end = 2048;
        song_.samples.push_back(sine);
        kxp_test::ItSampleData wobbly = sine;  // with automatic vibrato
        wobbly.vibrato[0] = 8;
        wobbly.vibrato[1] = 12;
        wobbly.vibrato[2] = 64;
        wobbly.vibrato[3] = 0;
        song_.samples.push_back(wobbly);
    }

    // A new instrument; its number.
    int Instrument(const kxp_test::ItInstrumentData &instrument)
    {
        song_.instruments.push_back(instrument);
        return static_cast<int>(song_.instruments.size());
    }

    // Starts a phrase on the next free rows; cells are put relative to it.
    void Phrase()
    {
        if (rows_used_ + kPhraseRows > 192 || song_.patterns.empty())
        {
            kxp_test::ItPatternData pattern;
            pattern.rows = 192;
            pattern.grid = kxp_test::EmptyItGrid(192);
            song_.patterns.push_back(pattern);
            rows_used_ = 0;
        }
        phrase_row_ = rows_used_;
        rows_used_ += kPhraseRows;
    }
    void Put(int row, int channel, ItCell cell)
    {
        song_.patterns.back().grid[phrase_row_ + row][channel] = cell;
    }
    // A note held to the cut row.
    void Note(int instrument, int note = kNoteC5, int volume = 255)
    {
        Put(0, 0, ItCell{note, instrument, volume, 0, 0});
        Put(kCutRow, 0, ItCell{kNoteCut, 0, 255, 0, 0});
    }
    void Command(int row, int channel, int command, int parameter)
    {
        ItCell &cell = song_.patterns.back().grid[phrase_row_ + row][channel];
        cell.command = command;
        cell.parameter = parameter;
    }

    std::vector<uint8_t> Write()
    {
        song_.orders.clear();
        for (size_t i = 0; i < song_.patterns.size(); ++i)
        {
            song_.orders.push_back(static_cast<uint8_t>(i));
        }
        song_.orders.push_back(255);
        return kxp_test::WriteIt(song_);
    }

    kxp_test::ItSongData song_;

private:
    int rows_used_ = 0;
    int phrase_row_ = 0;
};

kxp_test::ItInstrumentData PlainInstrument(int sample = 1)
{
    kxp_test::ItInstrumentData instrument;
    instrument.new_note_action = 0;
    instrument.fadeout = 256;
    for (int n = 0; n < 120; ++n)
    {
        instrument.note_sample[n][0] = static_cast<uint8_t>(n);
        instrument.note_sample[n][1] = static_cast<uint8_t>(sample);
    }
    return instrument;
}

kxp_test::ItEnvelopeData Envelope(uint8_t flags, std::vector<std::pair<int, int>> nodes, int begin,
                                  int end)
{
    kxp_test::ItEnvelopeData envelope;
    envelope.flags = flags;
    envelope.nodes = std::move(nodes);
    envelope.loop_begin = envelope.sustain_begin = static_cast<uint8_t>(begin);
    envelope.loop_end = envelope.sustain_end = static_cast<uint8_t>(end);
    return envelope;
}

constexpr uint8_t kEnvelopeOn = 1, kEnvelopeLoop = 2, kEnvelopeSustain = 4;

std::vector<uint8_t> ComposeItSong()
{
    ItComposer it;
    const int plain = it.Instrument(PlainInstrument());
    kxp_test::ItInstrumentData sustained = PlainInstrument();
    sustained.volume =
        Envelope(kEnvelopeOn | kEnvelopeSustain, {{64, 0}, {32, 10}, {48, 20}, {0, 40}}, 1, 2);
    const int sustain_to_end = it.Instrument(sustained);
    kxp_test::ItInstrumentData looped = PlainInstrument();
    looped.fadeout = 128;
    looped.volume =
        Envelope(kEnvelopeOn | kEnvelopeLoop, {{16, 0}, {64, 4}, {40, 12}, {64, 20}}, 1, 3);
    const int loop_then_fade = it.Instrument(looped);
    kxp_test::ItInstrumentData panned = PlainInstrument();
    panned.pan = Envelope(kEnvelopeOn | kEnvelopeLoop, {{-32, 0}, {32, 16}, {-32, 32}}, 0, 2);
    const int pan_envelope = it.Instrument(panned);
    kxp_test::ItInstrumentData pitched = PlainInstrument();
    pitched.pitch = Envelope(kEnvelopeOn, {{0, 0}, {8, 10}, {8, 20}}, 0, 0);
    const int pitch_envelope = it.Instrument(pitched);
    kxp_test::ItInstrumentData checked = PlainInstrument();
    checked.new_note_action = 1;
    checked.duplicate_check_type = 1;
    checked.duplicate_check_action = 1;
    const int duplicate_check = it.Instrument(checked);
    kxp_test::ItInstrumentData released = PlainInstrument();
    released.new_note_action = 2;
    released.volume = Envelope(kEnvelopeOn | kEnvelopeSustain, {{64, 0}, {64, 4}, {0, 8}}, 1, 1);
    const int note_off_action = it.Instrument(released);
    kxp_test::ItInstrumentData faded = PlainInstrument();
    faded.new_note_action = 3;
    const int fade_action = it.Instrument(faded);
    kxp_test::ItInstrumentData continued = PlainInstrument();
    continued.new_note_action = 1;
    const int continue_action = it.Instrument(continued);
    const int auto_vibrato = it.Instrument(PlainInstrument(2));

    it.Phrase();  // a plain held note
    it.Note(plain);
    it.Phrase();  // vibrato
    it.Note(plain, kNoteC5, 40);
    for (int row = 1; row < kCutRow; ++row)
    {
        it.Command(row, 0, kH, row == 1 ? 0x44 : 0);
    }
    it.Phrase();  // tone portamento to E-5, then held
    it.Note(plain);
    it.Put(1, 0, ItCell{64, plain, 255, kG, 0x40});
    it.Command(2, 0, kG, 0);
    it.Phrase();  // arpeggio
    it.Note(plain);
    for (int row = 0; row < kCutRow; ++row)
    {
        it.Command(row, 0, kJ, 0x47);
    }
    it.Phrase();  // retrigger with volume changes
    it.Note(plain);
    for (int row = 0; row < kCutRow; ++row)
    {
        it.Command(row, 0, kQ, 0x13);
    }
    it.Phrase();  // note delay
    it.Note(plain);
    it.Command(0, 0, kS, 0xD3);
    it.Phrase();  // note cut, then another note
    it.Note(plain);
    it.Command(0, 0, kS, 0xC3);
    it.Put(5, 0, ItCell{67, plain, 255, 0, 0});
    it.Phrase();  // tremolo
    it.Note(plain);
    for (int row = 0; row < kCutRow; ++row)
    {
        it.Command(row, 0, kR, row == 0 ? 0x46 : 0);
    }
    it.Phrase();  // a sustain loop left at note off; the envelope runs to 0
    it.Note(sustain_to_end);
    it.Put(6, 0, ItCell{kNoteOff, 0, 255, 0, 0});
    it.Phrase();  // a looped envelope, then the fade-out from note off
    it.Note(loop_then_fade);
    it.Put(6, 0, ItCell{kNoteOff, 0, 255, 0, 0});
    it.Phrase();  // pan envelope
    it.Note(pan_envelope);
    it.Phrase();  // pitch envelope: four semitones up, then held
    it.Note(pitch_envelope);
    it.Phrase();  // duplicate check: the earlier C-5s go to note off and fade
    it.Note(duplicate_check);
    it.Put(2, 0, ItCell{kNoteC5, duplicate_check, 255, 0, 0});
    it.Put(4, 0, ItCell{kNoteC5, duplicate_check, 255, 0, 0});
    it.Phrase();  // new-note action note off over a sustained envelope
    it.Note(note_off_action);
    it.Put(3, 0, ItCell{67, note_off_action, 255, 0, 0});
    it.Phrase();  // new-note action fade
    it.Note(fade_action);
    it.Put(2, 0, ItCell{64, fade_action, 255, 0, 0});
    it.Phrase();  // new-note action continue, both cut at the end
    it.Note(continue_action);
    it.Put(2, 0, ItCell{67, continue_action, 255, 0, 0});
    it.Command(kCutRow, 0, kS, 0x70);
    it.Phrase();  // automatic vibrato
    it.Note(auto_vibrato);
    it.Phrase();  // volume column: slide up, vibrato, portamento
    it.Note(plain, kNoteC5, 30);
    it.Put(1, 0, ItCell{253, 0, 86, 0, 0});
    it.Put(3, 0, ItCell{253, 0, 206, 0, 0});
    it.Put(5, 0, ItCell{64, plain, 195, 0, 0});
    it.Phrase();  // linear slides: up over one row, fine down, extra fine up, then held
    it.Note(plain);
    it.Command(1, 0, kF, 0x08);
    it.Command(2, 0, kE, 0xF6);
    it.Command(3, 0, kF, 0xE9);
    it.Phrase();  // pattern loop: the phrase three times
    it.Note(plain);
    it.Command(0, 1, kS, 0xB0);
    it.Command(kPhraseRows - 1, 1, kS, 0xB2);
    it.Phrase();  // pattern delay, and channel, global and pan changes
    it.Note(plain);
    it.Command(1, 1, kS, 0xE3);
    it.Command(2, 0, kM, 0x30);
    it.Command(3, 0, kN, 0x02);
    it.Command(4, 1, kW, 0xF2);
    it.Command(5, 0, kX, 0x20);
    it.Command(6, 0, kP, 0x04);
    it.Command(7, 0, kY, 0x44);
    it.Command(9, 1, kV, 0x80);
    it.Phrase();  // speed and tempo
    it.Note(plain);
    it.Command(0, 1, kA, 3);
    it.Command(1, 1, kT, 150);
    it.Command(3, 1, kT, 0x12);
    it.Command(4, 1, kT, 0x03);
    it.Command(kPhraseRows - 1, 1, kA, 6);
    it.Phrase();
    it.Note(plain);
    it.Command(0, 1, kT, 125);
    it.Command(kPhraseRows - 1, 1, kC, 0);  // the rest of the pattern is skipped
    it.Phrase();
    it.Note(plain);  // never played
    it.Phrase();     // the jump over the next pattern
    it.Note(plain);
    it.Command(kPhraseRows - 1, 1, kB, static_cast<int>(it.song_.patterns.size()) + 1);
    return it.Write();
}
// ---------------------------------------------------------------------------------------------
// The S3M song: sample mode, Amiga slides, four phrases of 16 rows a pattern.

class S3mComposer
{
public:
    S3mComposer()
    {
        song_.initial_speed = 6;
        song_.initial_tempo = 125;
        kxp_test::S3mSampleData sine;
        sine.left = SineValues(100);  // 8-bit
        sine.flags = 1;               // looped
        sine.loop_begin = 0;
        sine.loop_end = 2048;
        song_.samples.push_back(sine);
    }

    void Phrase()
    {
        if (rows_used_ + kPhraseRows > 64 || song_.patterns.empty())
        {
            song_.patterns.emplace_back();
            rows_used_ = 0;
        }
        phrase_row_ = rows_used_;
        rows_used_ += kPhraseRows;
    }
    // An S3M note byte: octave in the high nibble; IT note 60 is 0x40.
    void Put(int row, int channel, int it_note, int volume, int command, int parameter)
    {
        const int note = it_note < 0      ? -1
                         : it_note >= 254 ? it_note
                                          : ((it_note / 12 - 1) << 4) | (it_note % 12);
        song_.patterns.back().cells.push_back({phrase_row_ + row, channel, note,
                                               note >= 0 && note < 254 ? 1 : 0, volume, command,
                                               parameter});
    }
    void Note(int command = -1, int parameter = 0)
    {
        Put(0, 0, kNoteC5, -1, command, parameter);
        Put(kCutRow, 0, kNoteCut, -1, -1, 0);
    }

    std::vector<uint8_t> Write()
    {
        song_.orders.clear();
        for (size_t i = 0; i < song_.patterns.size(); ++i)
        {
            song_.orders.push_back(static_cast<uint8_t>(i));
        }
        song_.orders.push_back(255);
        return kxp_test::WriteS3m(song_);
    }

private:
    kxp_test::S3mSongData song_;
    int rows_used_ = 0;
    int phrase_row_ = 0;
};

std::vector<uint8_t> ComposeS3mSong()
{
    S3mComposer s3m;
    s3m.Phrase();  // a plain held note
    s3m.Note();
    s3m.Phrase();  // Amiga slide up over a row, then held
    s3m.Note();
    s3m.Put(1, 0, -1, -1, kF, 0x08);
    s3m.Phrase();  // slide down
    s3m.Note();
    s3m.Put(1, 0, -1, -1, kE, 0x10);
    s3m.Phrase();  // fine up, extra fine down
    s3m.Note();
    s3m.Put(1, 0, -1, -1, kF, 0xF4);
    s3m.Put(2, 0, -1, -1, kE, 0xE8);
    s3m.Phrase();  // tone portamento
    s3m.Note();
    s3m.Put(1, 0, 67, -1, kG, 0x30);
    for (int row = 2; row < 6; ++row)
    {
        s3m.Put(row, 0, -1, -1, kG, 0);
    }
    s3m.Phrase();  // vibrato
    s3m.Note(kH, 0x46);
    s3m.Put(1, 0, -1, -1, kH, 0);
    s3m.Phrase();  // volume slide
    s3m.Note();
    s3m.Put(1, 0, -1, -1, kD, 0x04);
    s3m.Put(2, 0, -1, -1, kD, 0);
    s3m.Phrase();  // retrigger
    s3m.Note(kQ, 0x03);
    s3m.Put(1, 0, -1, -1, kQ, 0);
    s3m.Phrase();  // note delay
    s3m.Note(kS, 0xD2);
    s3m.Phrase();  // arpeggio
    s3m.Note(kJ, 0x37);
    s3m.Put(1, 0, -1, -1, kJ, 0);
    s3m.Phrase();  // note cut, another note
    s3m.Note(kS, 0xC4);
    s3m.Put(5, 0, 64, -1, -1, 0);
    s3m.Phrase();  // speed and tempo
    s3m.Note(kA, 4);
    s3m.Put(1, 1, -1, -1, kT, 0x90);
    s3m.Put(kPhraseRows - 1, 1, -1, -1, kA, 6);
    return s3m.Write();
}
}  // namespace

TEST(ItRenderCompare, S3mSampleModeSongMatchesTheReferencePlayer)
{
    ASSERT_TRUE(kxp_test::HaveReferencePlayer()) << "openmpt123 is not installed";
    Compare({"samples", 144, 5}, ComposeS3mSong(), ".s3m");
}

TEST(ItRenderCompare, InstrumentModeSongMatchesTheReferencePlayer)
{
    ASSERT_TRUE(kxp_test::HaveReferencePlayer()) << "openmpt123 is not installed";
    Compare({"instruments", 156, 13}, ComposeItSong(), ".it");
}
