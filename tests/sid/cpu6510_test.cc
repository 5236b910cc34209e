// The 6510 CPU of the SID emulator: arithmetic against the test's own, a table of
// instruction effects, the cycle counts of every documented opcode with the page-cross
// rules, the two return codes, and every opcode from random states.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sid/sid_emulator.h"
#include "sid/sid_test_support.h"

using sid::SidEmulator;
using sid_test::Mode;

namespace
{
// Runs 6510 instructions one at a time on the emulator and compares what they leave behind with
// values worked out here. A test writes opcode bytes straight into RAM, points the program counter
// at them, sets registers, and calls ExecuteInstruction, whose result is a cycle count or one of
// two return codes. FreshEmulator comes before PlaceCode and the register writes, because it
// clears low RAM and replaces the whole CPU state. Expectations come from plain integer
// arithmetic, a table of before and after states, or ExpectedCycles, which derives timing from
// addressing mode and mnemonic.
constexpr uint16_t kCodeAddress = 0x2000;
// Masks in the status byte. Bits 0x10 and 0x20 have no name here, so a case that compares a whole
// status expects both clear, even in the byte PHP pushes.
constexpr uint8_t N = 0x80, V = 0x40, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;

// Zeroes RAM from 0x0002 to 0x9FFF and sets the processor port at address 1 to 0x37, which banks
// the system ROMs in. Address 0 and RAM from 0xA000 up are not written here.
SidEmulator *FreshEmulator()
{
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    std::memset(emulator->ram_ + 0x0002, 0, 0x9FFE);
    emulator->ram_[1] = 0x37;
    // Replaces all registers at once, so the program counter has to be set after this line or it
    // would be lost.
    emulator->cpu_ = sid::Cpu6510{};
    emulator->cpu_.pc_ = kCodeAddress;
    return emulator;
}

// Writes to RAM directly, past any banking. Each call also moves the program counter, so with
// several pieces of code the last one placed is where execution starts. The code must fit between
// the address and the end of RAM.
void PlaceCode(SidEmulator *emulator, uint16_t address, const std::vector<uint8_t> &code)
{
    std::memcpy(emulator->ram_ + address, code.data(), code.size());
    emulator->cpu_.pc_ = address;
}

// Runs one immediate-operand instruction and gives the emulator for inspection.
SidEmulator *RunImmediate(uint8_t opcode, uint8_t a, uint8_t operand, uint8_t status)
{
    // RAM is not cleared, since an immediate instruction reads just its opcode and the byte after
    // it. X, Y and the stack pointer keep what creation gave them.
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    emulator->ram_[1] = 0x37;
    emulator->ram_[kCodeAddress] = opcode;
    emulator->ram_[kCodeAddress + 1] = operand;
    emulator->cpu_.pc_ = kCodeAddress;
    emulator->cpu_.a_ = a;
    emulator->cpu_.status_ = status;
    emulator->ExecuteInstruction();
    return emulator;
}

// Takes the full integer result, which may be negative or above 255; N and Z come from its low
// byte. Carry and overflow cannot be recovered from that byte, so the caller passes them. For 0x50
// + 0x50 the result 160 is 0xA0 with overflow and no carry, giving 0xC0.
uint8_t ComputeFlags(int result, bool carry, bool overflow)
{
    const uint8_t value = uint8_t(result);
    return uint8_t((value & 0x80) | (value == 0 ? Z : 0) | (carry ? C : 0) | (overflow ? V : 0));
}

// Covers 256 x 256 x 2 = 131072 operand and carry combinations, three instructions each. One
// emulator serves them all, because each run rewrites the code, program counter, accumulator and
// status it depends on.
TEST(Cpu6510, BinaryAddAndSubtractMatchTheirArithmeticOverEveryOperandPair)
{
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    emulator->ram_[1] = 0x37;
    int mismatches = 0;
    for (int a = 0; a < 256; ++a)
        for (int m = 0; m < 256; ++m)
            for (int carry = 0; carry < 2; ++carry)
            {
                // ADC: the signed sum overflows when it leaves -128..127.
                const int sum = a + m + carry;
                // Overflow and carry are independent: 0x7F + 0x01 is 128, which overflows as a
                // signed sum but does not carry.
                const int signed_sum = int8_t(a) + int8_t(m) + carry;
                const uint8_t adc_flags = ComputeFlags(sum, sum > 255, signed_sum < -128 || signed_sum > 127);
                // SBC: borrow is not carry.
                const int difference = a - m - (1 - carry);
                // A clear carry takes one more away. With a 0x50, m 0xB0 and carry 1 the
                // difference is -96, so carry comes out clear, while the signed one is 80 + 80 =
                // 160, so overflow is set.
                const int signed_difference = int8_t(a) - int8_t(m) - (1 - carry);
                const uint8_t sbc_flags =
                    ComputeFlags(difference, difference >= 0, signed_difference < -128 || signed_difference > 127);
                // The third run repeats SBC with the decimal flag set and expects the same binary
                // result and flags; decimal ADC has its own test.
                const struct
                {
                    uint8_t opcode;
                    uint8_t decimal;
                    int result;
                    uint8_t flags;
                } runs[] = {{0x69, 0, sum, adc_flags}, {0xE9, 0, difference, sbc_flags}, {0xE9, D, difference, sbc_flags}};
                for (const auto &run : runs)
                {
                    emulator->ram_[kCodeAddress] = run.opcode;
                    emulator->ram_[kCodeAddress + 1] = uint8_t(m);
                    emulator->cpu_.pc_ = kCodeAddress;
                    emulator->cpu_.a_ = uint8_t(a);
                    emulator->cpu_.status_ = uint8_t(carry | run.decimal);
                    emulator->ExecuteInstruction();
                    if (emulator->cpu_.a_ != uint8_t(run.result) ||
                        (emulator->cpu_.status_ & (N | V | Z | C)) != run.flags)
                    {
                        // Counts each mismatch but describes just the first four, so a broken ADC
                        // cannot flood the log with thousands of messages.
                        if (++mismatches < 5)
                            ADD_FAILURE() << std::hex << "opcode " << int(run.opcode) << " a " << a << " m " << m
                                          << " carry " << carry << " gave " << int(emulator->cpu_.a_) << " flags "
                                          << int(emulator->cpu_.status_);
                    }
                }
            }
    EXPECT_EQ(mismatches, 0);
}

// In the expected results a low digit above nine becomes 0 and adds 0x10: 0x05 + 0x08 = 0x0D gives
// 0x10. The high digit is left as it is, so 0x99 + 0x01 gives 0xA0 without carry, and 0x90 + 0x90
// = 0x120 gives 0x20 with carry.
TEST(Cpu6510, DecimalAddCorrectsOnlyALowDigitAboveNine)
{
    const struct
    {
        uint8_t a, m, carry, result;
        bool carry_out;
    } cases[] = {
        {0x09, 0x01, 0, 0x10, false}, {0x05, 0x08, 0, 0x10, false}, {0x12, 0x34, 0, 0x46, false},
        {0x19, 0x00, 1, 0x20, false}, {0x90, 0x90, 0, 0x20, true},  {0x99, 0x01, 0, 0xA0, false},
        {0xF9, 0x01, 0, 0x00, true},
    };
    for (const auto &c : cases)
    {
        // The carry column is 0 or 1 and C is bit 0, so it can be merged into the status without a
        // shift. N, V and Z are not checked in decimal mode.
        SidEmulator *emulator = RunImmediate(0x69, c.a, c.m, uint8_t(D | c.carry));
        EXPECT_EQ(emulator->cpu_.a_, c.result) << std::hex << int(c.a) << " + " << int(c.m);
        EXPECT_EQ((emulator->cpu_.status_ & C) != 0, c.carry_out) << std::hex << int(c.a) << " + " << int(c.m);
    }
}

// One instruction's effect: the code at 0x2000, the registers and memory before and after.
struct EffectCase
{
    const char *name;
    std::vector<uint8_t> code;
    uint8_t a, x, y, sp, status;
    // Address and value pairs written before the code is placed; code would win if the two
    // overlapped.
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    // All five are compared in full, so a register or flag the instruction must leave alone has to
    // be repeated here.
    uint8_t want_a, want_x, want_y, want_sp, want_status;
    // Just these addresses are checked; a stray write elsewhere goes unnoticed.
    std::vector<std::pair<uint16_t, uint8_t>> want_memory;
};

TEST(Cpu6510, InstructionsHaveTheirEffectsOnRegistersFlagsAndMemory)
{
    // Several rows pin address arithmetic. LDY 0xF0,X with X 0x20 sums to 0x110 and must read
    // 0x10, staying in page zero. LDA (0x10),Y reads the pointer 0x3000 low byte first, adds 5 and
    // loads from 0x3005. LDA (0xFF,X) takes its pointer's high byte from 0x00, not 0x0100.
    const EffectCase cases[] = {
        {"CMP equal", {0xC9, 0x40}, 0x40, 0, 0, 0xFF, I, {}, 0x40, 0, 0, 0xFF, I | Z | C, {}},
        {"CMP less", {0xC9, 0x41}, 0x40, 0, 0, 0xFF, I, {}, 0x40, 0, 0, 0xFF, I | N, {}},
        {"CPX greater", {0xE0, 0x10}, 0, 0x20, 0, 0xFF, I, {}, 0, 0x20, 0, 0xFF, I | C, {}},
        {"CPY zero page", {0xC4, 0x10}, 0, 0, 0x7F, 0xFF, I, {{0x10, 0x80}}, 0, 0, 0x7F, 0xFF, I | N, {}},
        {"ASL A", {0x0A}, 0x81, 0, 0, 0xFF, I, {}, 0x02, 0, 0, 0xFF, I | C, {}},
        {"LSR A", {0x4A}, 0x01, 0, 0, 0xFF, I, {}, 0x00, 0, 0, 0xFF, I | Z | C, {}},
        {"ROL A carry in", {0x2A}, 0x80, 0, 0, 0xFF, I | C, {}, 0x01, 0, 0, 0xFF, I | C, {}},
        {"ROR A carry in", {0x6A}, 0x01, 0, 0, 0xFF, I | C, {}, 0x80, 0, 0, 0xFF, I | N | C, {}},
        {"ASL zero page", {0x06, 0x10}, 0, 0, 0, 0xFF, I, {{0x10, 0x40}}, 0, 0, 0, 0xFF, I | N, {{0x10, 0x80}}},
        {"ROR absolute,X", {0x7E, 0x00, 0x30}, 0, 2, 0, 0xFF, I, {{0x3002, 0x03}}, 0, 2, 0, 0xFF, I | C, {{0x3002, 0x01}}},
        {"INC wraps", {0xE6, 0x10}, 0, 0, 0, 0xFF, I, {{0x10, 0xFF}}, 0, 0, 0, 0xFF, I | Z, {{0x10, 0x00}}},
        {"DEC absolute", {0xCE, 0x34, 0x12}, 0, 0, 0, 0xFF, I, {{0x1234, 0x00}}, 0, 0, 0, 0xFF, I | N, {{0x1234, 0xFF}}},
        {"LDA zero", {0xA9, 0x00}, 0x55, 0, 0, 0xFF, I, {}, 0x00, 0, 0, 0xFF, I | Z, {}},
        {"LDX negative", {0xA2, 0x80}, 0, 0, 0, 0xFF, I, {}, 0, 0x80, 0, 0xFF, I | N, {}},
        {"LDY zero page,X", {0xB4, 0xF0}, 0, 0x20, 0, 0xFF, I, {{0x10, 0x33}}, 0, 0x20, 0x33, 0xFF, I, {}},
        {"LDA (zp),Y", {0xB1, 0x10}, 0, 0, 5, 0xFF, I, {{0x10, 0x00}, {0x11, 0x30}, {0x3005, 0x42}}, 0x42, 0, 5, 0xFF, I, {}},
        {"LDA (zp,X) wraps in page 0", {0xA1, 0xFF}, 0, 0, 0, 0xFF, I, {{0xFF, 0x07}, {0x00, 0x30}, {0x3007, 0x99}}, 0x99, 0, 0, 0xFF, I | N, {}},
        {"LDX zero page,Y", {0xB6, 0x10}, 0, 0, 3, 0xFF, I, {{0x13, 0x01}}, 0, 0x01, 3, 0xFF, I, {}},
        {"STA absolute,Y", {0x99, 0x00, 0x30}, 0x5A, 0, 4, 0xFF, I, {}, 0x5A, 0, 4, 0xFF, I, {{0x3004, 0x5A}}},
        {"STX zero page,Y", {0x96, 0x10}, 0, 0x77, 2, 0xFF, I, {}, 0, 0x77, 2, 0xFF, I, {{0x12, 0x77}}},
        {"STY zero page,X", {0x94, 0x10}, 0, 1, 0x66, 0xFF, I, {}, 0, 1, 0x66, 0xFF, I, {{0x11, 0x66}}},
        {"TAX", {0xAA}, 0x80, 0, 0, 0xFF, I, {}, 0x80, 0x80, 0, 0xFF, I | N, {}},
        {"TYA", {0x98}, 0x12, 0, 0, 0xFF, I, {}, 0, 0, 0, 0xFF, I | Z, {}},
        {"TSX", {0xBA}, 0, 0, 0, 0xF0, I, {}, 0, 0xF0, 0, 0xF0, I | N, {}},
        {"TXS sets no flags", {0x9A}, 0, 0x00, 0, 0xF0, I, {}, 0, 0, 0, 0x00, I, {}},
        {"PHA", {0x48}, 0x3C, 0, 0, 0xFD, I, {}, 0x3C, 0, 0, 0xFC, I, {{0x01FD, 0x3C}}},
        {"PLA", {0x68}, 0, 0, 0, 0xFC, I, {{0x01FD, 0x80}}, 0x80, 0, 0, 0xFD, I | N, {}},
        {"PHP pushes the status as it is", {0x08}, 0, 0, 0, 0xFD, I | C, {}, 0, 0, 0, 0xFC, I | C, {{0x01FD, I | C}}},
        {"PLP", {0x28}, 0, 0, 0, 0xFC, I, {{0x01FD, N | C}}, 0, 0, 0, 0xFD, N | C, {}},
        {"BIT", {0x24, 0x10}, 0x01, 0, 0, 0xFF, I, {{0x10, 0xC0}}, 0x01, 0, 0, 0xFF, I | N | V | Z, {}},
        {"SED and CLC", {0xF8}, 0, 0, 0, 0xFF, I | C, {}, 0, 0, 0, 0xFF, I | C | D, {}},
        {"CLV", {0xB8}, 0, 0, 0, 0xFF, I | V, {}, 0, 0, 0, 0xFF, I, {}},
        {"INX and wrap", {0xE8}, 0, 0xFF, 0, 0xFF, I, {}, 0, 0, 0, 0xFF, I | Z, {}},
        {"DEY", {0x88}, 0, 0, 0, 0xFF, I, {}, 0, 0, 0xFF, 0xFF, I | N, {}},
    };
    for (const EffectCase &c : cases)
    {
        SidEmulator *emulator = FreshEmulator();
        for (const auto &[address, value] : c.memory)
            emulator->ram_[address] = value;
        PlaceCode(emulator, kCodeAddress, c.code);
        emulator->cpu_.a_ = c.a;
        emulator->cpu_.x_ = c.x;
        emulator->cpu_.y_ = c.y;
        emulator->cpu_.sp_ = c.sp;
        emulator->cpu_.status_ = c.status;
        emulator->ExecuteInstruction();
        const sid::Cpu6510 &cpu = emulator->cpu_;
        EXPECT_EQ(cpu.a_, c.want_a) << c.name;
        EXPECT_EQ(cpu.x_, c.want_x) << c.name;
        EXPECT_EQ(cpu.y_, c.want_y) << c.name;
        EXPECT_EQ(cpu.sp_, c.want_sp) << c.name;
        EXPECT_EQ(cpu.status_, c.want_status) << c.name;
        // Holds because the table has one instruction per row and no jumps or branches; such a row
        // would need its own expected address.
        EXPECT_EQ(cpu.pc_, kCodeAddress + c.code.size()) << c.name;
        for (const auto &[address, value] : c.want_memory)
            EXPECT_EQ(emulator->ram_[address], value) << c.name << " at " << address;
    }
}

TEST(Cpu6510, SubroutineCallAndReturnPassThroughTheStack)
{
    SidEmulator *emulator = FreshEmulator();
    // Placed first, so that the next PlaceCode leaves the program counter on the JSR.
    PlaceCode(emulator, 0x3000, {0x60});            // RTS
    PlaceCode(emulator, kCodeAddress, {0x20, 0x00, 0x30});  // JSR 0x3000
    // Leaves room below the top of the stack. After JSR's two pushes the pointer is 0xFB, so the
    // RTS finds a return address and takes its ordinary 6 cycles, not the empty-stack return code.
    emulator->cpu_.sp_ = 0xFD;
    EXPECT_EQ(emulator->ExecuteInstruction(), 6);
    EXPECT_EQ(emulator->cpu_.pc_, 0x3000);
    EXPECT_EQ(emulator->ram_[0x01FD], 0x20);  // the address of JSR's last byte, 0x2002
    EXPECT_EQ(emulator->ram_[0x01FC], 0x02);
    EXPECT_EQ(emulator->ExecuteInstruction(), 6);
    // RTS adds one to the pulled 0x2002, landing just after the three-byte JSR.
    EXPECT_EQ(emulator->cpu_.pc_, 0x2003);
    EXPECT_EQ(emulator->cpu_.sp_, 0xFD);
}

// The cycles the rules give a documented opcode, without page crossings.
int ExpectedCycles(const sid_test::OpcodeEntry &entry, bool crossed)
{
    // Names are matched in lower case, as the opcode table spells them. A name in neither set is
    // timed as a read.
    static const std::set<std::string> kModify = {"asl", "lsr", "rol", "ror", "inc", "dec"};
    static const std::set<std::string> kStore = {"sta", "stx", "sty"};
    const std::string &name = entry.mnemonic;
    switch (entry.mode)
    {
    case Mode::kImplied:
        if (name == "brk")
            return 7;
        if (name == "rti" || name == "rts")
            return 6;
        if (name == "pha" || name == "php")
            return 3;
        if (name == "pla" || name == "plp")
            return 4;
        return 2;
    case Mode::kRelative:
        // Correct just while the caller sets flags that stop the branch; a taken one costs more.
        return 2;  // not taken
    case Mode::kIndirect:
        return 5;
    case Mode::kImmediate:
        return 2;
    default:
        break;
    }
    // Both jumps use the absolute mode but load no data from the address, so they must return
    // before the table below gives them 4.
    if (name == "jmp")
        return 3;
    if (name == "jsr")
        return 6;
    // Base is the cost of a read with the page-crossing cycle already included, which is why the
    // indexed modes start at 5 and 6.
    int base = 0;
    bool indexed = false;
    switch (entry.mode)
    {
    case Mode::kZeroPage:
        base = 3;
        break;
    case Mode::kZeroPageX:
    case Mode::kZeroPageY:
    case Mode::kAbsolute:
        base = 4;
        break;
    case Mode::kAbsoluteX:
    case Mode::kAbsoluteY:
        base = 5;
        indexed = true;
        break;
    case Mode::kIndirectX:
        base = 6;
        break;
    // A mode named in neither switch would also land here and be timed as (zp),Y.
    default:  // (zp),Y
        base = 6;
        indexed = true;
        break;
    }
    // Read-modify-write costs two more than the base whether or not a page is crossed: 7 for
    // absolute,X and 5 for zero page.
    if (kModify.count(name))
        return base + 2;
    // Stores pay the crossing cycle even without a crossing, so STA absolute,X is 5 both ways.
    if (kStore.count(name))
        return base;
    // An indexed read saves a cycle when it stays in its page: LDA absolute,X takes 4 instead of
    // 5.
    return (indexed && !crossed) ? base - 1 : base;
}

TEST(Cpu6510, EveryDocumentedOpcodeTakesTheCyclesOfItsModeWithAndWithoutPageCrossing)
{
    for (const bool crossed : {false, true})
        for (const sid_test::OpcodeEntry &entry : sid_test::DocumentedOpcodes())
        {
            SidEmulator *emulator = FreshEmulator();
            // Operands: zero page 0x10 (a pointer to 0x30F0), absolute 0x30F0; index 0x20
            // crosses into page 0x31, 0 does not.
            emulator->ram_[0x10] = 0xF0;
            emulator->ram_[0x11] = 0x30;
            // Three bytes are placed whatever the instruction's length; a shorter one leaves the
            // rest unread, as one instruction runs.
            PlaceCode(emulator, kCodeAddress, {entry.opcode, 0xF0, 0x30});
            if (entry.mode == Mode::kZeroPage || entry.mode == Mode::kZeroPageX || entry.mode == Mode::kZeroPageY ||
                entry.mode == Mode::kIndirectX || entry.mode == Mode::kIndirectY)
                emulator->ram_[kCodeAddress + 1] = 0x10;
            // With 0x20 the address is 0x30F0 + 0x20 = 0x3110, in the next page.
            emulator->cpu_.x_ = emulator->cpu_.y_ = crossed ? 0x20 : 0x00;
            // X is added before the pointer is fetched in this mode, so zero keeps the fetch on
            // the pointer stored at 0x10.
            if (entry.mode == Mode::kIndirectX)
                emulator->cpu_.x_ = 0;
            // Keeps RTS and RTI away from an empty stack, where a return code could replace the
            // cycle count.
            emulator->cpu_.sp_ = 0xF0;
            // Branches that are taken on a clear flag get the flags set; BEQ, BMI, BVS and BCS get
            // them clear. No branch is taken, as ExpectedCycles assumes.
            emulator->cpu_.status_ = entry.mnemonic == "bne" || entry.mnemonic == "bpl" || entry.mnemonic == "bvc" ||
                                             entry.mnemonic == "bcc"
                                         ? uint8_t(Z | N | V | C)
                                         : uint8_t(0);
            EXPECT_EQ(emulator->ExecuteInstruction(), ExpectedCycles(entry, crossed))
                << entry.mnemonic << " opcode 0x" << std::hex << int(entry.opcode) << (crossed ? " crossing" : "");
        }
}

TEST(Cpu6510, PageCrossingRulesOfIndexedReadsStoresBranchesAndIndirectJumps)
{
    struct CrossCase
    {
        const char *name;
        std::vector<uint8_t> code;
        // Where the code goes; the branch rows need an address near the end of a page.
        uint16_t at;
        uint8_t x;
        uint8_t status;
        int cycles;
    };
    // 0x10FF + 1 reaches page 0x11, which costs the load a cycle but not the store. The branch at
    // 0x20F0 counts from the next instruction, 0x20F2, so + 0x10 leads to 0x2102; a taken branch
    // is expected to cost 3 even there.
    const CrossCase cases[] = {
        {"LDA 0x10FF,X with X 1", {0xBD, 0xFF, 0x10}, kCodeAddress, 1, 0, 5},
        {"LDA 0x10FF,X with X 0", {0xBD, 0xFF, 0x10}, kCodeAddress, 0, 0, 4},
        {"STA 0x10FF,X with X 1", {0x9D, 0xFF, 0x10}, kCodeAddress, 1, 0, 5},
        {"STA 0x10FF,X with X 0", {0x9D, 0xFF, 0x10}, kCodeAddress, 0, 0, 5},
        {"taken branch across a page", {0xD0, 0x10}, 0x20F0, 0, 0, 3},
        {"branch not taken", {0xD0, 0x10}, 0x20F0, 0, Z, 2},
    };
    for (const CrossCase &c : cases)
    {
        SidEmulator *emulator = FreshEmulator();
        PlaceCode(emulator, c.at, c.code);
        emulator->cpu_.x_ = c.x;
        emulator->cpu_.status_ = c.status;
        EXPECT_EQ(emulator->ExecuteInstruction(), c.cycles) << c.name;
    }

    SidEmulator *emulator = FreshEmulator();
    PlaceCode(emulator, 0x20F0, {0xD0, 0x10});
    emulator->ExecuteInstruction();
    EXPECT_EQ(emulator->cpu_.pc_, 0x2102);

    // JMP (0x12FF) takes its high byte from 0x1200, not 0x1300.
    emulator = FreshEmulator();
    emulator->ram_[0x12FF] = 0x34;
    emulator->ram_[0x1200] = 0x56;
    // A decoy: a fetch that carried into the next page would jump to 0x9934.
    emulator->ram_[0x1300] = 0x99;
    PlaceCode(emulator, kCodeAddress, {0x6C, 0xFF, 0x12});
    EXPECT_EQ(emulator->ExecuteInstruction(), 5);
    EXPECT_EQ(emulator->cpu_.pc_, 0x5634);
}

TEST(Cpu6510, RoutinesThatReturnToNobodyOrToTheSystemGiveTheReturnCodes)
{
    // An RTS with the stack empty pulls nothing.
    SidEmulator *emulator = FreshEmulator();
    // The byte a pull would read if the stack pointer wrapped from 0xFF to 0x00.
    emulator->ram_[0x0100] = 0x12;
    PlaceCode(emulator, kCodeAddress, {0x60});
    emulator->cpu_.sp_ = 0xFF;
    emulator->cpu_.a_ = 0x42;
    EXPECT_EQ(emulator->ExecuteInstruction(), sid::kReturnedToNobody);
    EXPECT_EQ(emulator->cpu_.sp_, 0xFF);
    EXPECT_EQ(emulator->cpu_.a_, 0x42);
    // This flag is left set on purpose, since the RTI below runs on the same emulator and depends
    // on it.
    EXPECT_EQ(emulator->cpu_.returned_, 1);

    // After that, an RTI at 0xFC returns to the idle machine, with the status the interrupt
    // pushed (interrupts enabled again).
    PlaceCode(emulator, kCodeAddress, {0x40});
    emulator->ram_[0x01FD] = C;
    // RTI pulls three bytes, the status from 0x01FD and the address from 0x01FE and 0x01FF, which
    // brings the pointer to 0xFF.
    emulator->cpu_.sp_ = 0xFC;
    emulator->cpu_.status_ = I;
    EXPECT_EQ(emulator->ExecuteInstruction(), sid::kReturnedToSystem);
    EXPECT_EQ(emulator->cpu_.sp_, 0xFF);
    EXPECT_EQ(emulator->cpu_.status_, C);
    // Without the earlier return it is an ordinary RTI.
    emulator->cpu_.returned_ = 0;
    PlaceCode(emulator, kCodeAddress, {0x40});
    emulator->cpu_.sp_ = 0xFC;
    EXPECT_EQ(emulator->ExecuteInstruction(), 6);

    // A PSID jump to the system interrupt exit, by banking and mode.
    const struct
    {
        // Bit 1 of the port banks in the system ROM at 0xE000. It is set in 0x37 and 0x36 but not
        // in 0x35, where 0xEA31 is plain RAM and the JMP costs its usual 3 cycles.
        uint8_t port;
        bool rsid;
        uint16_t target;
        int result;
    } jumps[] = {
        {0x37, false, 0xEA31, sid::kReturnedToSystem}, {0x37, false, 0xEA7E, sid::kReturnedToSystem},
        {0x36, false, 0xEA81, sid::kReturnedToSystem}, {0x35, false, 0xEA31, 3},
        {0x37, true, 0xEA31, 3},                       {0x37, false, 0xEA30, 3},
    };
    for (const auto &jump : jumps)
    {
        emulator = FreshEmulator();
        emulator->rsid_ = jump.rsid;
        // Has to follow FreshEmulator, which puts 0x37 back.
        emulator->ram_[1] = jump.port;
        PlaceCode(emulator, kCodeAddress, {0x4C, uint8_t(jump.target), uint8_t(jump.target >> 8)});
        EXPECT_EQ(emulator->ExecuteInstruction(), jump.result) << std::hex << jump.target << " port " << int(jump.port);
    }
    emulator->rsid_ = 0;
}

TEST(Cpu6510, EveryOpcodeRunsFromRandomStatesWithoutHalting)
{
    // The fixed seed makes a failing state come up again on the next run. There are 256 x 40 =
    // 10240 states.
    std::mt19937 random(78);
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    for (int opcode = 0; opcode < 256; ++opcode)
        for (int round = 0; round < 40; ++round)
        {
            for (int address = 0; address < 0x400; ++address)
                emulator->ram_[address] = uint8_t(random());
            // Gives each of the eight banking settings a chance. It must follow the fill above,
            // which overwrites address 1.
            emulator->ram_[1] = uint8_t(0x30 | (random() & 7));
            // Between 0x0400 and 0x43FF, so the code never lies in the random pages below.
            const uint16_t pc = uint16_t(0x0400 + (random() & 0x3FFF));
            emulator->ram_[pc] = uint8_t(opcode);
            emulator->ram_[uint16_t(pc + 1)] = uint8_t(random());
            emulator->ram_[uint16_t(pc + 2)] = uint8_t(random());
            // Braced initializers are evaluated left to right, so the random draws reach the same
            // fields on each run.
            emulator->cpu_ = sid::Cpu6510{uint16_t(pc), uint8_t(random()), uint8_t(random()), uint8_t(random()),
                                          uint8_t(random()), uint8_t(random()), uint8_t(random() & 1)};
            const int result = emulator->ExecuteInstruction();
            // The combined read-modify-write opcodes on indirect addresses take 8 cycles.
            const bool cycles = result >= 2 && result <= 8;
            EXPECT_TRUE(cycles || result == sid::kReturnedToNobody || result == sid::kReturnedToSystem)
                << "opcode 0x" << std::hex << opcode << " gave " << std::dec << result;
            // Stops at the first bad result, already reported above, instead of going on with the
            // remaining states.
            if (!cycles && result != sid::kReturnedToNobody && result != sid::kReturnedToSystem)
                return;
        }
}
}  // namespace
