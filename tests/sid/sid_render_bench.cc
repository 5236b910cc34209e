// SID rendering speed (bench/sid_render): two tunes of its own rendered at 48000 Hz on one
// core, a busy three-voice PSID with pulse and filter sweeps on one chip and the same music
// on four chips, beside sidplayfp's render of the same tunes to a WAV file in the same run
// (sidplayfp plays at most three chips: the four-chip tune goes to it with its first three).
// Interleaved rounds, medians. Aims: at least 20 times real time for the one-chip tune, and
// no slower than sidplayfp.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sid/sid_emulator.h"
#include "sid/sid_test_support.h"

namespace
{
// Times the emulator and sidplayfp on tunes generated as 6502 source text, one block of init code
// and one of play code for each chip base address. BusyTune joins the blocks and has them
// assembled, WriteTune turns the result into file bytes, and main feeds those bytes to RenderOurs
// directly and to sidplayfp through a file on disk. The tune file must therefore exist before the
// first round. All chips of a tune share one counter at $02, which drives both the sweeps and the
// gating.
constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kRounds = 5;

// Pads to four digits because the assembler chooses the operand size by digit count: 0xD404
// becomes "$d404", an absolute operand.
std::string Hex(int value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "$%04x", value);
    return text;
}

// One chip's part: three voices stepping in pitch, pulse widths and the cutoff sweeping,
// notes gated every fourth call.
std::string ChipInit(int base)
{
    // Registers are given relative to the base, so the same text serves each chip: offset 0x18 at
    // base 0xD420 gives "$d438".
    auto reg = [&](int offset) { return Hex(base + offset); };
    // The accumulator is reused across a run of stores, so the order matters: $22 goes to three
    // attack/decay registers and $a4 to three sustain/release registers. $f7 routes all three
    // voices through the filter at full resonance, and $1f selects low-pass at volume 15.
    return "  lda #$10\n  sta " + reg(1) + "\n  lda #$18\n  sta " + reg(8) + "\n  lda #$20\n  sta " + reg(15) +
           "\n  lda #$22\n  sta " + reg(5) + "\n  sta " + reg(12) + "\n  sta " + reg(19) + "\n  lda #$a4\n  sta " +
           reg(6) + "\n  sta " + reg(13) + "\n  sta " + reg(20) + "\n  lda #$f7\n  sta " + reg(0x17) +
           "\n  lda #$1f\n  sta " + reg(0x18) + "\n";
}

// The index keeps the labels of each chip's block apart (skip0, done0, skip1). With shared names
// the last definition would win and earlier blocks would branch into it.
std::string ChipPlay(int base, int index)
{
    auto reg = [&](int offset) { return Hex(base + offset); };
    const std::string skip = "skip" + std::to_string(index);
    const std::string done = "done" + std::to_string(index);
    // The counter is doubled for the second voice and doubled again for the third, so 4 gives 4, 8
    // and 16. Its low two bits then pick the gate action: 0 sets the gates, 2 clears them, and 1
    // and 3 leave the control registers alone.
    return "  lda $02\n  sta " + reg(0) + "\n  sta " + reg(0x16) + "\n  sta " + reg(2) + "\n  asl a\n  sta " +
           reg(7) + "\n  sta " + reg(9) + "\n  asl a\n  sta " + reg(14) + "\n  sta " + reg(16) +
           "\n  lda $02\n  and #$03\n  bne " + skip + "\n  lda #$41\n  sta " + reg(4) + "\n  lda #$21\n  sta " +
           reg(11) + "\n  lda #$11\n  sta " + reg(18) + "\n  jmp " + done + "\n" + skip + ":\n  cmp #$02\n  bne " +
           done + "\n  lda #$40\n  sta " + reg(4) + "\n  lda #$20\n  sta " + reg(11) + "\n  lda #$10\n  sta " +
           reg(18) + "\n" + done + ":\n";
}

sid_test::TuneSpec BusyTune(const std::vector<int> &bases)
{
    std::string source = "init:\n";
    for (const int base : bases)
        source += ChipInit(base);
    // The counter advances once a call, ahead of all blocks, so each chip sees the same value. The
    // blocks fall through into one another, and a single rts ends the routine.
    source += "  rts\nplay:\n  inc $02\n";
    for (size_t index = 0; index < bases.size(); ++index)
        source += ChipPlay(bases[index], int(index));
    source += "  rts\n";
    sid_test::TuneSpec spec = sid_test::TuneFromSource(source);
    spec.flags_low = 0x04 | 0x10;  // PAL, 6581
    return spec;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty; five values
// give the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The clock also covers creating the emulator and loading the tune, as the other program's time
// covers its start-up. A tune that fails to load gives -1.
double RenderOurs(const std::vector<uint8_t> &bytes)
{
    const auto start = std::chrono::steady_clock::now();
    sid::SidEmulator *emulator = sid::CreateSidEmulator(kRate, false);
    const uint8_t *tune = emulator->LoadSidTune(bytes.data(), bytes.size());
    if (!tune)
        return -1;
    emulator->InitSidTune(tune, 0);
    // 1024 stereo frames of 16-bit samples take 4096 bytes, which fits the 16-bit length argument.
    std::vector<uint8_t> frames(4 * 1024);
    for (int done = 0; done < kRate * kSeconds; done += 1024)
        emulator->RenderSid(frames.data(), uint16_t(frames.size()));
    return Seconds(start);
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}
}  // namespace

int main()
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> ours;
        std::vector<uint8_t> theirs;  // what sidplayfp gets
    };
    sid_test::TuneSpec four = BusyTune({0xD400, 0xD420, 0xD440, 0xDE00});
    four.version = 0x4E;
    // Each nonzero byte holds the middle two digits of a chip address: 0x42 stands for 0xD420,
    // 0x44 for 0xD440 and 0xE0 for 0xDE00.
    const uint8_t layout[6] = {0x42, 0x00, 0x44, 0x00, 0xE0, 0x00};
    std::copy(layout, layout + 6, four.extra);
    sid_test::TuneSpec three = BusyTune({0xD400, 0xD420, 0xD440});
    three.version = 3;
    three.extra[0] = 0x42;
    three.extra[1] = 0x44;
    const std::vector<uint8_t> one = sid_test::WriteTune(BusyTune({0xD400}));
    std::vector<Case> cases = {{"one chip, three busy voices", one, one},
                               {"four chips", sid_test::WriteTune(four), sid_test::WriteTune(three)}};

    const bool have_reference = std::system("command -v sidplayfp >/dev/null 2>&1") == 0;
    const char *folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::printf("SID rendering at %d Hz, %d s of music a tune, median of %d rounds\n", kRate, kSeconds, kRounds);
    for (size_t index = 0; index < cases.size(); ++index)
    {
        const Case &c = cases[index];
        const std::string base = std::string(folder) + "/sid_render_bench_" + std::to_string(index);
        if (!WriteFile(base + ".sid", c.theirs))
            return 2;
        const std::string reference = "sidplayfp -q -f" + std::to_string(kRate) + " -t" + std::to_string(kSeconds) +
                                      " -w" + base + ".wav " + base + ".sid >/dev/null 2>&1";
        std::vector<double> ours;
        std::vector<double> theirs;
        // Alternating the two programs spreads a slow spell of the machine over both.
        for (int round = 0; round < kRounds; ++round)
        {
            ours.push_back(RenderOurs(c.ours));
            if (have_reference)
            {
                const auto start = std::chrono::steady_clock::now();
                if (std::system(reference.c_str()) != 0)
                    std::fprintf(stderr, "sid_render_bench: sidplayfp failed on %s\n", c.name);
                theirs.push_back(Seconds(start));
            }
        }
        std::remove((base + ".sid").c_str());
        std::remove((base + ".wav").c_str());
        const double our_time = Median(ours);
        std::printf("%s: %.3f s, %.1f times real time\n", c.name, our_time, kSeconds / our_time);
        if (have_reference)
        {
            const double their_time = Median(theirs);
            std::printf("%s, sidplayfp: %.3f s, %.1f times real time; ratio (ours / sidplayfp): %.2f\n", c.name,
                        their_time, kSeconds / their_time, our_time / their_time);
        }
        else
            std::printf("%s, sidplayfp: not installed\n", c.name);
    }
    return 0;
}
