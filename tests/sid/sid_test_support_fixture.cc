// The SID tests' assembler, tune writer and DFT.

#include "sid/sid_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace sid_test
{
namespace
{
// One row a mnemonic: its opcode in each mode, -1 where it has none. Columns: implied or
// accumulator, immediate, zp, zp,x, zp,y, abs, abs,x, abs,y, (ind), (zp,x), (zp),y, relative.
struct OpcodeRow
{
    const char *mnemonic;
    // Indexed by int(Mode), so the columns must keep the order of the enumerators in Mode.
    int codes[12];
};
// Zero can't mark a gap, since 0x00 is the opcode of brk.
constexpr int N = -1;
constexpr OpcodeRow kOpcodeRows[] = {
    {"adc", {N, 0x69, 0x65, 0x75, N, 0x6D, 0x7D, 0x79, N, 0x61, 0x71, N}},
    {"and", {N, 0x29, 0x25, 0x35, N, 0x2D, 0x3D, 0x39, N, 0x21, 0x31, N}},
    {"asl", {0x0A, N, 0x06, 0x16, N, 0x0E, 0x1E, N, N, N, N, N}},
    {"bcc", {N, N, N, N, N, N, N, N, N, N, N, 0x90}},
    {"bcs", {N, N, N, N, N, N, N, N, N, N, N, 0xB0}},
    {"beq", {N, N, N, N, N, N, N, N, N, N, N, 0xF0}},
    {"bit", {N, N, 0x24, N, N, 0x2C, N, N, N, N, N, N}},
    {"bmi", {N, N, N, N, N, N, N, N, N, N, N, 0x30}},
    {"bne", {N, N, N, N, N, N, N, N, N, N, N, 0xD0}},
    {"bpl", {N, N, N, N, N, N, N, N, N, N, N, 0x10}},
    {"brk", {0x00, N, N, N, N, N, N, N, N, N, N, N}},
    {"bvc", {N, N, N, N, N, N, N, N, N, N, N, 0x50}},
    {"bvs", {N, N, N, N, N, N, N, N, N, N, N, 0x70}},
    {"clc", {0x18, N, N, N, N, N, N, N, N, N, N, N}},
    {"cld", {0xD8, N, N, N, N, N, N, N, N, N, N, N}},
    {"cli", {0x58, N, N, N, N, N, N, N, N, N, N, N}},
    {"clv", {0xB8, N, N, N, N, N, N, N, N, N, N, N}},
    {"cmp", {N, 0xC9, 0xC5, 0xD5, N, 0xCD, 0xDD, 0xD9, N, 0xC1, 0xD1, N}},
    {"cpx", {N, 0xE0, 0xE4, N, N, 0xEC, N, N, N, N, N, N}},
    {"cpy", {N, 0xC0, 0xC4, N, N, 0xCC, N, N, N, N, N, N}},
    {"dec", {N, N, 0xC6, 0xD6, N, 0xCE, 0xDE, N, N, N, N, N}},
    {"dex", {0xCA, N, N, N, N, N, N, N, N, N, N, N}},
    {"dey", {0x88, N, N, N, N, N, N, N, N, N, N, N}},
    {"eor", {N, 0x49, 0x45, 0x55, N, 0x4D, 0x5D, 0x59, N, 0x41, 0x51, N}},
    {"inc", {N, N, 0xE6, 0xF6, N, 0xEE, 0xFE, N, N, N, N, N}},
    {"inx", {0xE8, N, N, N, N, N, N, N, N, N, N, N}},
    {"iny", {0xC8, N, N, N, N, N, N, N, N, N, N, N}},
    {"jmp", {N, N, N, N, N, 0x4C, N, N, 0x6C, N, N, N}},
    {"jsr", {N, N, N, N, N, 0x20, N, N, N, N, N, N}},
    {"lda", {N, 0xA9, 0xA5, 0xB5, N, 0xAD, 0xBD, 0xB9, N, 0xA1, 0xB1, N}},
    {"ldx", {N, 0xA2, 0xA6, N, 0xB6, 0xAE, N, 0xBE, N, N, N, N}},
    {"ldy", {N, 0xA0, 0xA4, 0xB4, N, 0xAC, 0xBC, N, N, N, N, N}},
    {"lsr", {0x4A, N, 0x46, 0x56, N, 0x4E, 0x5E, N, N, N, N, N}},
    {"nop", {0xEA, N, N, N, N, N, N, N, N, N, N, N}},
    {"ora", {N, 0x09, 0x05, 0x15, N, 0x0D, 0x1D, 0x19, N, 0x01, 0x11, N}},
    {"pha", {0x48, N, N, N, N, N, N, N, N, N, N, N}},
    {"php", {0x08, N, N, N, N, N, N, N, N, N, N, N}},
    {"pla", {0x68, N, N, N, N, N, N, N, N, N, N, N}},
    {"plp", {0x28, N, N, N, N, N, N, N, N, N, N, N}},
    {"rol", {0x2A, N, 0x26, 0x36, N, 0x2E, 0x3E, N, N, N, N, N}},
    {"ror", {0x6A, N, 0x66, 0x76, N, 0x6E, 0x7E, N, N, N, N, N}},
    {"rti", {0x40, N, N, N, N, N, N, N, N, N, N, N}},
    {"rts", {0x60, N, N, N, N, N, N, N, N, N, N, N}},
    {"sbc", {N, 0xE9, 0xE5, 0xF5, N, 0xED, 0xFD, 0xF9, N, 0xE1, 0xF1, N}},
    {"sec", {0x38, N, N, N, N, N, N, N, N, N, N, N}},
    {"sed", {0xF8, N, N, N, N, N, N, N, N, N, N, N}},
    {"sei", {0x78, N, N, N, N, N, N, N, N, N, N, N}},
    {"sta", {N, N, 0x85, 0x95, N, 0x8D, 0x9D, 0x99, N, 0x81, 0x91, N}},
    {"stx", {N, N, 0x86, N, 0x96, 0x8E, N, N, N, N, N, N}},
    {"sty", {N, N, 0x84, 0x94, N, 0x8C, N, N, N, N, N, N}},
    {"tax", {0xAA, N, N, N, N, N, N, N, N, N, N, N}},
    {"tay", {0xA8, N, N, N, N, N, N, N, N, N, N, N}},
    {"tsx", {0xBA, N, N, N, N, N, N, N, N, N, N, N}},
    {"txa", {0x8A, N, N, N, N, N, N, N, N, N, N, N}},
    {"txs", {0x9A, N, N, N, N, N, N, N, N, N, N, N}},
    {"tya", {0x98, N, N, N, N, N, N, N, N, N, N, N}},
};

// The default covers immediate, the zero-page modes, both indexed indirect modes and relative,
// which all take one byte. A new mode of another size needs its own case.
int OperandBytes(Mode mode)
{
    switch (mode)
    {
    case Mode::kImplied:
        return 0;
    case Mode::kAbsolute:
    case Mode::kAbsoluteX:
    case Mode::kAbsoluteY:
    case Mode::kIndirect:
        return 2;
    default:
        return 1;
    }
}

// Compares exactly against lower-case names, so the caller lowers the mnemonic first. An unknown
// one gives nullptr.
const OpcodeRow *FindRow(const std::string &mnemonic)
{
    for (const OpcodeRow &row : kOpcodeRows)
        if (mnemonic == row.mnemonic)
            return &row;
    return nullptr;
}

std::string Lower(std::string text)
{
    // The cast is needed because tolower is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    // A blank text has to leave here: substr would throw with npos as its start.
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value: $hex, decimal, a label, with < or > for its low or high byte. `wide` tells
// whether it is written as a 16-bit value.
struct Value
{
    int value = 0;
    bool wide = false;
};

// Case is kept, so labels are case-sensitive. Whether the result is wide must come out the same in
// both passes, because it decides the instruction's length and so the address of each later label.
Value ParseValue(const std::string &text, const std::map<std::string, uint16_t> &labels, bool final_pass)
{
    std::string body = text;
    char part = 0;
    if (!body.empty() && (body[0] == '<' || body[0] == '>'))
    {
        part = body[0];
        body = body.substr(1);
    }
    Value value;
    if (!body.empty() && body[0] == '$')
    {
        value.value = int(std::strtol(body.c_str() + 1, nullptr, 16));
        // The length includes the dollar sign: "$02" has three characters and is narrow, while
        // "$0002" is wide although its value is the same.
        value.wide = body.size() > 3;
    }
    else if (!body.empty() && std::isdigit(static_cast<unsigned char>(body[0])))
    {
        value.value = std::atoi(body.c_str());
        value.wide = value.value > 255;
    }
    else
    {
        // A label not yet seen on the first pass yields 0 as a placeholder. It is marked wide
        // whether found or not, so a forward reference takes as many bytes on the first pass as on
        // the second.
        const auto found = labels.find(body);
        if (found != labels.end())
            value.value = found->second;
        else if (final_pass)
            ADD_FAILURE() << "unknown label " << body;
        value.wide = true;
    }
    // Taking one half always makes the value narrow: for a label at 0x1234, "<" gives 0x34 and ">"
    // gives 0x12.
    if (part == '<')
        value = {value.value & 0xFF, false};
    else if (part == '>')
        value = {(value.value >> 8) & 0xFF, false};
    return value;
}

// One pass over the source; labels are collected on the first and used on the second.
std::vector<uint8_t> AssemblePass(uint16_t origin, const std::string &source,
                                  std::map<std::string, uint16_t> *labels, bool final_pass)
{
    // The size of this vector is also the location counter: the current address is the origin plus
    // the bytes emitted so far. Both passes must emit the same number of bytes for each line, or
    // the labels of the first would be wrong in the second.
    std::vector<uint8_t> bytes;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line))
    {
        // Everything from a semicolon on is a comment. Without one, find returns npos and substr
        // keeps the whole line.
        line = Trim(line.substr(0, line.find(';')));
        const size_t colon = line.find(':');
        // The label takes the address of the next byte emitted, and the rest of the line is still
        // assembled, so "lows: .byte $6d" works on one line. A name defined twice keeps its latest
        // address.
        if (colon != std::string::npos)
        {
            (*labels)[Trim(line.substr(0, colon))] = uint16_t(origin + bytes.size());
            line = Trim(line.substr(colon + 1));
        }
        if (line.empty())
            continue;
        const size_t space = line.find_first_of(" \t");
        const std::string mnemonic = Lower(line.substr(0, space));
        std::string operand = space == std::string::npos ? "" : Trim(line.substr(space));
        if (mnemonic == ".byte")
        {
            // Each item is cut to its low eight bits, so a bare label here stores only the low
            // byte of its address.
            std::istringstream items(operand);
            std::string item;
            while (std::getline(items, item, ','))
                bytes.push_back(uint8_t(ParseValue(Trim(item), *labels, final_pass).value));
            continue;
        }
        const OpcodeRow *row = FindRow(mnemonic);
        if (!row)
        {
            ADD_FAILURE() << "unknown mnemonic in: " << line;
            continue;
        }
        // The lowered copy serves only to recognise the syntax. Values are parsed from the
        // original operand, where labels keep their case; both have the same length, so positions
        // found in one hold in the other.
        const std::string lowered = Lower(operand);
        Mode mode = Mode::kImplied;
        Value value;
        // Branches come first because their operand, a plain label, would otherwise be read as an
        // absolute address. No mnemonic with a relative opcode has another mode.
        if (row->codes[int(Mode::kRelative)] >= 0)
        {
            mode = Mode::kRelative;
            value = ParseValue(operand, *labels, final_pass);
        }
        else if (lowered.empty() || lowered == "a")
            mode = Mode::kImplied;
        else if (lowered[0] == '#')
        {
            mode = Mode::kImmediate;
            value = ParseValue(operand.substr(1), *labels, final_pass);
        }
        else if (lowered[0] == '(')
        {
            // For "($fb,x)" the inner text is "$fb,x", and dropping its last two characters leaves
            // "$fb". The ",x" must stand right before the closing parenthesis, without a space.
            const size_t close = lowered.find(')');
            const std::string inner = lowered.substr(1, close - 1);
            if (inner.size() > 2 && inner.substr(inner.size() - 2) == ",x")
            {
                mode = Mode::kIndirectX;
                value = ParseValue(Trim(operand.substr(1, inner.size() - 2)), *labels, final_pass);
            }
            else
            {
                // A ",y" after the parenthesis means the zero-page form, as in "($fb),y". Without
                // it the operand is the plain indirect one, which only jmp has in the table.
                mode = lowered.find(",y", close) != std::string::npos ? Mode::kIndirectY : Mode::kIndirect;
                value = ParseValue(Trim(operand.substr(1, close - 1)), *labels, final_pass);
            }
        }
        else
        {
            const size_t comma = lowered.find(',');
            value = ParseValue(Trim(operand.substr(0, comma)), *labels, final_pass);
            const char index = comma == std::string::npos ? 0 : Trim(lowered.substr(comma + 1))[0];
            // The short form needs both a narrow value and an opcode for it. "ldx $02,y" becomes
            // B6 02, but lda has no zero-page,y form, so "lda $02,y" falls back to the absolute B9
            // 02 00.
            const bool zero_page = !value.wide && row->codes[int(index == 'x'   ? Mode::kZeroPageX
                                                                  : index == 'y' ? Mode::kZeroPageY
                                                                                 : Mode::kZeroPage)] >= 0;
            if (index == 'x')
                mode = zero_page ? Mode::kZeroPageX : Mode::kAbsoluteX;
            else if (index == 'y')
                mode = zero_page ? Mode::kZeroPageY : Mode::kAbsoluteY;
            else
                mode = zero_page ? Mode::kZeroPage : Mode::kAbsolute;
        }
        const int code = row->codes[int(mode)];
        if (code < 0)
        {
            ADD_FAILURE() << "no such addressing mode in: " << line;
            continue;
        }
        bytes.push_back(uint8_t(code));
        if (mode == Mode::kRelative)
        {
            // The offset counts from the instruction after the branch. The opcode is already in
            // bytes, so one more is added for the offset byte: a branch at 0x1000 to itself gives
            // 0x1000 - 0x1002 = -2, stored as 0xFE. The range is checked only on the final pass,
            // as forward labels still read 0 on the first.
            const int offset = value.value - int(origin + bytes.size() + 1);
            if (final_pass && (offset < -128 || offset > 127))
                ADD_FAILURE() << "branch out of reach in: " << line;
            bytes.push_back(uint8_t(offset));
        }
        else if (OperandBytes(mode) >= 1)
        {
            // The 6502 takes the low byte first, so $d404 is emitted as 04 D4.
            bytes.push_back(uint8_t(value.value));
            if (OperandBytes(mode) == 2)
                bytes.push_back(uint8_t(value.value >> 8));
        }
    }
    return bytes;
}

// Header words are big-endian, unlike the operands and the load address within the data. The
// vector must already reach offset + 1.
void PutWord(std::vector<uint8_t> *bytes, size_t offset, uint16_t value)
{
    (*bytes)[offset] = uint8_t(value >> 8);
    (*bytes)[offset + 1] = uint8_t(value);
}
}  // namespace

// Has no label and no rts, so it goes after "init:" and the caller's code continues from it. The
// accumulator is 0 at the end, which lets that code clear more locations with a bare sta.
const char kVoiceZeroSetup[] = R"(
  lda #$0f
  sta $d418
  lda #$00
  sta $d402
  lda #$08
  sta $d403
  lda #$00
  sta $d405
  lda #$f0
  sta $d406
  lda #0
  sta $02
)";

const std::vector<OpcodeEntry> &DocumentedOpcodes()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<OpcodeEntry> entries = [] {
        std::vector<OpcodeEntry> list;
        for (const OpcodeRow &row : kOpcodeRows)
            for (int mode = 0; mode < 12; ++mode)
                if (row.codes[mode] >= 0)
                    list.push_back({row.mnemonic, Mode(mode), uint8_t(row.codes[mode])});
        return list;
    }();
    return entries;
}

// The first pass runs only to fill the label table, and its bytes are dropped. Entries already in
// the caller's map act as predefined labels unless the source defines the same name.
std::vector<uint8_t> Assemble(uint16_t origin, const std::string &source, std::map<std::string, uint16_t> *labels)
{
    std::map<std::string, uint16_t> own;
    std::map<std::string, uint16_t> *table = labels ? labels : &own;
    AssemblePass(origin, source, table, false);
    return AssemblePass(origin, source, table, true);
}

std::vector<uint8_t> WriteTune(const TuneSpec &spec)
{
    std::vector<uint8_t> bytes(0x7C, 0);
    const char *magic = spec.rsid ? "RSID" : "PSID";
    for (int index = 0; index < 4; ++index)
        bytes[index] = uint8_t(magic[index]);
    PutWord(&bytes, 4, spec.version);
    PutWord(&bytes, 6, 0x7C);
    // A load address of 0 tells the player to read the real one from the first two bytes of the
    // data.
    PutWord(&bytes, 8, spec.address_in_data ? 0 : spec.load_address);
    PutWord(&bytes, 10, spec.init_address);
    PutWord(&bytes, 12, spec.play_address);
    PutWord(&bytes, 14, spec.songs);
    PutWord(&bytes, 16, spec.start_song);
    // The 32-bit speed field goes out as two words, high half first, so a speed of 1 ends up in
    // byte 21.
    PutWord(&bytes, 18, uint16_t(spec.speed >> 16));
    PutWord(&bytes, 20, uint16_t(spec.speed));
    bytes[0x76] = spec.flags_high;
    bytes[0x77] = spec.flags_low;
    // Only the first two extra bytes fit the header of 0x7C bytes, at 0x7A and 0x7B.
    for (int index = 0; index < 6; ++index)
        if (0x7A + index < 0x7C)
            bytes[0x7A + index] = spec.extra[index];
    // The four-chip layout's extra bytes run to 0x7F: its header is four bytes longer.
    if (spec.version == 0x4E)
    {
        // Must happen before the data is appended, so that the added bytes belong to the header.
        // Byte 7 is the low byte of the data offset, which changes from 0x007C to 0x0080.
        bytes.resize(0x80, 0);
        bytes[7] = 0x80;
        for (int index = 0; index < 6; ++index)
            bytes[0x7A + index] = spec.extra[index];
    }
    if (spec.address_in_data)
    {
        // Low byte first here, as in a C64 program file: 0x1000 is written as 00 10.
        bytes.push_back(uint8_t(spec.load_address));
        bytes.push_back(uint8_t(spec.load_address >> 8));
    }
    bytes.insert(bytes.end(), spec.data.begin(), spec.data.end());
    return bytes;
}

TuneSpec TuneFromSource(const std::string &source, bool rsid)
{
    std::map<std::string, uint16_t> labels;
    TuneSpec spec;
    spec.rsid = rsid;
    // The origin must equal the default load_address of TuneSpec, or the absolute addresses in the
    // code would not match where it is loaded.
    spec.data = Assemble(0x1000, source, &labels);
    spec.init_address = labels.count("init") ? labels["init"] : 0x1000;
    // An RSID file must have a play address of 0, so a "play" label is ignored there. A PSID
    // without that label gets 0 as well.
    spec.play_address = (!rsid && labels.count("play")) ? labels["play"] : 0;
    return spec;
}

std::vector<float> LeftSide(const std::vector<uint8_t> &frames)
{
    std::vector<float> samples(frames.size() / 4);
    // A frame is four bytes, left sample first, low byte first. The cast restores the sign: FF FF
    // is 65535 as an int and -1 as a sample. An incomplete last frame is dropped.
    for (size_t index = 0; index < samples.size(); ++index)
        samples[index] = float(int16_t(frames[index * 4] | frames[index * 4 + 1] << 8));
    return samples;
}

namespace
{
// Fades both ends to zero, so a tone that doesn't fit a whole number of periods leaks less into
// its neighbours. Needs at least two samples, since one would divide zero by zero.
std::vector<double> ApplyHannWindow(const std::vector<float> &samples)
{
    std::vector<double> windowed(samples.size());
    const size_t count = samples.size();
    for (size_t index = 0; index < count; ++index)
        windowed[index] = samples[index] * (0.5 - 0.5 * std::cos(2.0 * M_PI * index / (count - 1)));
    return windowed;
}

// The Goertzel recurrence: one frequency's magnitude without a sine per sample.
double MeasureGoertzel(const std::vector<double> &windowed, double rate, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double previous = 0.0;
    double before = 0.0;
    for (const double sample : windowed)
    {
        // Only the last two results are kept, and after the loop they are enough to give the
        // magnitude at this frequency.
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    const double power = previous * previous + before * before - coefficient * previous * before;
    // Rounding can leave the power slightly below zero, which would make the root NaN. Dividing by
    // the length makes recordings of different lengths comparable: a steady sine of amplitude 1000
    // gives about 250 under the window.
    return std::sqrt(std::max(0.0, power)) / windowed.size();
}
}  // namespace

double ToneMagnitude(const std::vector<float> &samples, double rate, double frequency)
{
    return MeasureGoertzel(ApplyHannWindow(samples), rate, frequency);
}

double PeakFrequency(const std::vector<float> &samples, double rate, double low, double high)
{
    // Windowed once, as each of the many probes below reads the same samples.
    const std::vector<double> windowed = ApplyHannWindow(samples);
    double best = low;
    // Each round scans one step either side of the last best in steps ten times finer. For 200 to
    // 400 Hz the steps are 2, 0.2 and 0.02 Hz, so the result is resolved to a ten-thousandth of
    // the range. The first step must be fine enough not to jump over the peak, which gets narrower
    // as the recording gets longer.
    double step = (high - low) / 100.0;
    double from = low;
    double to = high;
    for (int round = 0; round < 3; ++round)
    {
        // Starts below any real magnitude, so even silence picks a candidate. Ties keep the lower
        // frequency.
        double best_magnitude = -1.0;
        for (double frequency = from; frequency <= to; frequency += step)
        {
            const double magnitude = MeasureGoertzel(windowed, rate, frequency);
            if (magnitude > best_magnitude)
            {
                best_magnitude = magnitude;
                best = frequency;
            }
        }
        // Not clamped to the caller's range, so a peak at an edge may come back slightly outside
        // it.
        from = best - step;
        to = best + step;
        step /= 10.0;
    }
    return best;
}
}  // namespace sid_test
