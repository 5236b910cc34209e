// The 6510 CPU of the SID emulator: one instruction a call over the whole NMOS opcode matrix,
// decoded by the opcode's bit groups (low two bits the group, bits 2-4 the addressing mode,
// bits 5-7 the operation). Undocumented opcodes do what their group and addressing decoding
// give; the ones with no useful effect run as no-operations, so no opcode halts the CPU.

#include "sid/sid_emulator.h"

namespace sid
{
namespace
{
enum AddressMode : uint8_t
{
    kModeImmediate,
    kModeZeroPage,
    kModeZeroPageX,
    kModeZeroPageY,
    kModeAbsolute,
    kModeAbsoluteX,
    kModeAbsoluteY,
    kModeIndirectX,
    kModeIndirectY,
};

// How an instruction uses its operand, which decides the cycle count.
enum AccessKind : uint8_t
{
    kAccessRead,    // one cycle less when an indexed address crosses no page
    kAccessWrite,   // never the reduction
    kAccessModify,  // read-modify-write: two more cycles, never the reduction
};

// The base cycles of each mode, in the order of AddressMode.
constexpr int kModeCycles[] = {2, 3, 4, 4, 4, 5, 5, 6, 6};

// The modes of the odd columns (groups 01 and 11) by bits 2-4.
constexpr AddressMode kOddColumnModes[8] = {kModeIndirectX, kModeZeroPage,  kModeImmediate,
                                            kModeAbsolute,  kModeIndirectY, kModeZeroPageX,
                                            kModeAbsoluteY, kModeAbsoluteX};

// The read-modify-write operations of group 10 by bits 5-7 (4 and 5 are the X stores and
// loads), shared by the combined undocumented opcodes of group 11.
enum ShiftOperation : int
{
    kShiftAsl = 0,
    kShiftRol = 1,
    kShiftLsr = 2,
    kShiftRor = 3,
    kShiftDec = 6,
    kShiftInc = 7,
};

// The operations of group 01 by bits 5-7.
enum AluOperation : int
{
    kAluOra = 0,
    kAluAnd = 1,
    kAluEor = 2,
    kAluAdc = 3,
    kAluSta = 4,
    kAluLda = 5,
    kAluCmp = 6,
    kAluSbc = 7,
};

// The system interrupt exits a PSID routine may jump to instead of returning.
bool IsSystemInterruptExit(uint16_t address)
{
    return address == 0xEA31 || address == 0xEA7E || address == 0xEA81;
}

// For the X-register loads and stores and their undocumented twins, X-indexed modes index by Y.
AddressMode IndexByY(AddressMode mode)
{
    if (mode == kModeZeroPageX)
        return kModeZeroPageY;
    if (mode == kModeAbsoluteX)
        return kModeAbsoluteY;
    return mode;
}
}  // namespace

// The effective address of an instruction's operand, fetched from the bytes after the opcode,
// and the cycles the instruction takes with it.
struct CpuOperand
{
    uint16_t address = 0;
    int cycles = 0;
};

namespace
{
int CountCycles(AddressMode mode, AccessKind access, bool page_crossed)
{
    const int base = kModeCycles[mode];
    if (access == kAccessModify)
        return base + 2;
    const bool indexed = mode == kModeAbsoluteX || mode == kModeAbsoluteY || mode == kModeIndirectY;
    if (access == kAccessRead && indexed && !page_crossed)
        return base - 1;
    return base;
}
}  // namespace

uint8_t SidEmulator::Fetch() { return ReadMemory(cpu_.pc_++); }

uint16_t SidEmulator::FetchWord()
{
    const uint8_t low = Fetch();
    return uint16_t(low | Fetch() << 8);
}

void SidEmulator::Push(uint8_t value) { ram_[0x100 + cpu_.sp_--] = value; }

uint8_t SidEmulator::Pull() { return ram_[0x100 + ++cpu_.sp_]; }

void SidEmulator::SetNegativeZero(uint8_t value)
{
    cpu_.status_ = uint8_t((cpu_.status_ & ~(kFlagNegative | kFlagZero)) | (value & kFlagNegative) |
                           (value == 0 ? kFlagZero : 0));
}

void SidEmulator::AddWithCarry(uint8_t operand)
{
    const uint8_t a = cpu_.a_;
    unsigned sum = a + operand + (cpu_.status_ & kFlagCarry);
    const bool overflow = (~(a ^ operand) & (a ^ sum) & 0x80) != 0;
    // Decimal mode corrects only a low digit above 9, and only that way.
    if ((cpu_.status_ & kFlagDecimal) && (sum & 0x0F) > 9)
        sum = (sum + 16) & 0x1F0;
    cpu_.status_ = uint8_t((cpu_.status_ & ~(kFlagCarry | kFlagOverflow)) | (sum > 0xFF ? kFlagCarry : 0) |
                           (overflow ? kFlagOverflow : 0));
    cpu_.a_ = uint8_t(sum);
    SetNegativeZero(cpu_.a_);
}

// Never decimal: D is ignored.
void SidEmulator::SubtractWithBorrow(uint8_t operand)
{
    const uint8_t a = cpu_.a_;
    const int difference = a - operand - ((cpu_.status_ & kFlagCarry) ? 0 : 1);
    const bool overflow = ((a ^ operand) & (a ^ difference) & 0x80) != 0;
    cpu_.status_ = uint8_t((cpu_.status_ & ~(kFlagCarry | kFlagOverflow)) |
                           (difference >= 0 ? kFlagCarry : 0) | (overflow ? kFlagOverflow : 0));
    cpu_.a_ = uint8_t(difference);
    SetNegativeZero(cpu_.a_);
}

void SidEmulator::Compare(uint8_t reg, uint8_t operand)
{
    cpu_.status_ = uint8_t((cpu_.status_ & ~kFlagCarry) | (reg >= operand ? kFlagCarry : 0));
    SetNegativeZero(uint8_t(reg - operand));
}

uint8_t SidEmulator::ShiftOrRotate(int operation, uint8_t value)
{
    const uint8_t carry_in = cpu_.status_ & kFlagCarry;
    uint8_t result = value;
    uint8_t carry_out = carry_in;
    switch (operation)
    {
    case kShiftAsl:
        carry_out = value >> 7;
        result = uint8_t(value << 1);
        break;
    case kShiftRol:
        carry_out = value >> 7;
        result = uint8_t(value << 1 | carry_in);
        break;
    case kShiftLsr:
        carry_out = value & 1;
        result = value >> 1;
        break;
    case kShiftRor:
        carry_out = value & 1;
        result = uint8_t(value >> 1 | carry_in << 7);
        break;
    case kShiftDec:
        result = uint8_t(value - 1);
        break;
    case kShiftInc:
        result = uint8_t(value + 1);
        break;
    default:
        break;
    }
    cpu_.status_ = uint8_t((cpu_.status_ & ~kFlagCarry) | carry_out);
    SetNegativeZero(result);
    return result;
}

namespace
{
// Resolves a mode's operand address, advancing pc_ over the operand bytes.
struct OperandResolver
{
    SidEmulator *machine;

    CpuOperand Resolve(AddressMode mode, AccessKind access) const
    {
        Cpu6510 &cpu = machine->cpu_;
        uint16_t address = 0;
        bool crossed = false;
        switch (mode)
        {
        case kModeImmediate:
            address = cpu.pc_++;
            break;
        case kModeZeroPage:
            address = machine->ReadMemory(cpu.pc_++);
            break;
        case kModeZeroPageX:
            address = uint8_t(machine->ReadMemory(cpu.pc_++) + cpu.x_);
            break;
        case kModeZeroPageY:
            address = uint8_t(machine->ReadMemory(cpu.pc_++) + cpu.y_);
            break;
        case kModeAbsolute:
            address = Word(cpu.pc_);
            cpu.pc_ += 2;
            break;
        case kModeAbsoluteX:
        case kModeAbsoluteY:
        {
            const uint16_t base = Word(cpu.pc_);
            cpu.pc_ += 2;
            address = uint16_t(base + (mode == kModeAbsoluteX ? cpu.x_ : cpu.y_));
            crossed = (base ^ address) & 0xFF00;
            break;
        }
        case kModeIndirectX:
        {
            const uint8_t pointer = uint8_t(machine->ReadMemory(cpu.pc_++) + cpu.x_);
            address = ZeroPageWord(pointer);
            break;
        }
        case kModeIndirectY:
        {
            const uint16_t base = ZeroPageWord(machine->ReadMemory(cpu.pc_++));
            address = uint16_t(base + cpu.y_);
            crossed = (base ^ address) & 0xFF00;
            break;
        }
        }
        return CpuOperand{address, CountCycles(mode, access, crossed)};
    }

    uint16_t Word(uint16_t address) const
    {
        return uint16_t(machine->ReadMemory(address) | machine->ReadMemory(uint16_t(address + 1)) << 8);
    }
    // A pointer in page 0 wraps within it.
    uint16_t ZeroPageWord(uint8_t pointer) const
    {
        return uint16_t(machine->ReadMemory(pointer) | machine->ReadMemory(uint8_t(pointer + 1)) << 8);
    }
};
}  // namespace

int SidEmulator::ExecuteAlu(uint8_t opcode)
{
    const int operation = opcode >> 5;
    const AddressMode mode = kOddColumnModes[(opcode >> 2) & 7];
    const OperandResolver resolver{this};
    if (operation == kAluSta)
    {
        // STA has no immediate form: 0x89 skips its byte.
        const CpuOperand operand = resolver.Resolve(mode, mode == kModeImmediate ? kAccessRead : kAccessWrite);
        if (mode != kModeImmediate)
            WriteMemory(operand.address, cpu_.a_);
        return operand.cycles;
    }
    const CpuOperand operand = resolver.Resolve(mode, kAccessRead);
    const uint8_t value = ReadMemory(operand.address);
    switch (operation)
    {
    case kAluOra:
        cpu_.a_ |= value;
        SetNegativeZero(cpu_.a_);
        break;
    case kAluAnd:
        cpu_.a_ &= value;
        SetNegativeZero(cpu_.a_);
        break;
    case kAluEor:
        cpu_.a_ ^= value;
        SetNegativeZero(cpu_.a_);
        break;
    case kAluAdc:
        AddWithCarry(value);
        break;
    case kAluLda:
        cpu_.a_ = value;
        SetNegativeZero(value);
        break;
    case kAluCmp:
        Compare(cpu_.a_, value);
        break;
    case kAluSbc:
        SubtractWithBorrow(value);
        break;
    }
    return operand.cycles;
}

int SidEmulator::ExecuteShift(uint8_t opcode)
{
    const int operation = opcode >> 5;
    const int column = (opcode >> 2) & 7;
    const OperandResolver resolver{this};
    switch (column)
    {
    case 0:  // immediate: LDX, the rest skip their byte
    {
        const CpuOperand operand = resolver.Resolve(kModeImmediate, kAccessRead);
        if (operation == 5)
        {
            cpu_.x_ = ReadMemory(operand.address);
            SetNegativeZero(cpu_.x_);
        }
        return operand.cycles;
    }
    case 2:  // accumulator and the register transfers
        switch (operation)
        {
        case 4:
            cpu_.a_ = cpu_.x_;
            SetNegativeZero(cpu_.a_);
            break;
        case 5:
            cpu_.x_ = cpu_.a_;
            SetNegativeZero(cpu_.x_);
            break;
        case 6:
            SetNegativeZero(--cpu_.x_);
            break;
        case 7:  // NOP
            break;
        default:
            cpu_.a_ = ShiftOrRotate(operation, cpu_.a_);
            break;
        }
        return 2;
    case 4:  // no addressing: a two-cycle no-operation
        return 2;
    case 6:  // TXS, TSX, else NOP
        if (operation == 4)
            cpu_.sp_ = cpu_.x_;
        else if (operation == 5)
        {
            cpu_.x_ = cpu_.sp_;
            SetNegativeZero(cpu_.x_);
        }
        return 2;
    default:
        break;
    }
    AddressMode mode = column == 1 ? kModeZeroPage : column == 3 ? kModeAbsolute : column == 5 ? kModeZeroPageX : kModeAbsoluteX;
    if (operation == 4 || operation == 5)
        mode = IndexByY(mode);
    if (operation == 4)
    {
        const CpuOperand operand = resolver.Resolve(mode, kAccessWrite);
        // 0x9E stores X AND (the address's high byte + 1).
        const uint8_t value = mode == kModeAbsoluteY ? uint8_t(cpu_.x_ & ((operand.address >> 8) + 1)) : cpu_.x_;
        WriteMemory(operand.address, value);
        return operand.cycles;
    }
    if (operation == 5)
    {
        const CpuOperand operand = resolver.Resolve(mode, kAccessRead);
        cpu_.x_ = ReadMemory(operand.address);
        SetNegativeZero(cpu_.x_);
        return operand.cycles;
    }
    const CpuOperand operand = resolver.Resolve(mode, kAccessModify);
    WriteMemoryPlain(operand.address, ShiftOrRotate(operation, ReadMemory(operand.address)));
    return operand.cycles;
}

int SidEmulator::ExecuteCombined(uint8_t opcode)
{
    const int operation = opcode >> 5;
    const int column = (opcode >> 2) & 7;
    const OperandResolver resolver{this};
    if (column == 2)  // the immediate forms
    {
        const uint8_t value = ReadMemory(cpu_.pc_++);
        switch (operation)
        {
        case 0:  // ANC: AND, C from bit 7
        case 1:
            cpu_.a_ &= value;
            SetNegativeZero(cpu_.a_);
            cpu_.status_ = uint8_t((cpu_.status_ & ~kFlagCarry) | cpu_.a_ >> 7);
            break;
        case 2:  // ALR: AND, then LSR
            cpu_.a_ = ShiftOrRotate(kShiftLsr, uint8_t(cpu_.a_ & value));
            break;
        case 3:  // ARR: AND, ROR; C from bit 6, V from bit 6 XOR bit 5
        {
            const uint8_t carry_in = cpu_.status_ & kFlagCarry;
            cpu_.a_ = uint8_t((cpu_.a_ & value) >> 1 | carry_in << 7);
            SetNegativeZero(cpu_.a_);
            const uint8_t bit6 = (cpu_.a_ >> 6) & 1;
            const uint8_t bit5 = (cpu_.a_ >> 5) & 1;
            cpu_.status_ = uint8_t((cpu_.status_ & ~(kFlagCarry | kFlagOverflow)) | bit6 |
                                   ((bit6 ^ bit5) ? kFlagOverflow : 0));
            break;
        }
        case 4:  // XAA: A = X AND the operand
            cpu_.a_ = cpu_.x_ & value;
            SetNegativeZero(cpu_.a_);
            break;
        case 5:  // LAX immediate
            cpu_.a_ = cpu_.x_ = value;
            SetNegativeZero(value);
            break;
        case 6:  // AXS: X = (A AND X) - operand
        {
            const uint8_t both = cpu_.a_ & cpu_.x_;
            cpu_.status_ = uint8_t((cpu_.status_ & ~kFlagCarry) | (both >= value ? kFlagCarry : 0));
            cpu_.x_ = uint8_t(both - value);
            SetNegativeZero(cpu_.x_);
            break;
        }
        case 7:
            SubtractWithBorrow(value);
            break;
        }
        return 2;
    }
    AddressMode mode = kOddColumnModes[column];
    if (operation == 4 || operation == 5)
        mode = IndexByY(mode);
    if (operation == 4)  // SAX, and the stores that AND in the address's high byte + 1
    {
        const CpuOperand operand = resolver.Resolve(mode, kAccessWrite);
        const uint8_t both = cpu_.a_ & cpu_.x_;
        const uint8_t high = uint8_t((operand.address >> 8) + 1);
        if (column == 6)  // TAS
            cpu_.sp_ = both;
        WriteMemory(operand.address, (column == 4 || column >= 6) ? uint8_t(both & high) : both);
        return operand.cycles;
    }
    if (operation == 5)  // LAX, and LAS at 0xBB
    {
        const CpuOperand operand = resolver.Resolve(mode, kAccessRead);
        uint8_t value = ReadMemory(operand.address);
        if (column == 6)
            value = cpu_.sp_ = value & cpu_.sp_;
        cpu_.a_ = cpu_.x_ = value;
        SetNegativeZero(value);
        return operand.cycles;
    }
    // The read-modify-write of the even column, then the odd column's operation on the result.
    const CpuOperand operand = resolver.Resolve(mode, kAccessModify);
    const uint8_t result = ShiftOrRotate(operation, ReadMemory(operand.address));
    WriteMemoryPlain(operand.address, result);
    switch (operation)
    {
    case kShiftAsl:
        cpu_.a_ |= result;
        SetNegativeZero(cpu_.a_);
        break;
    case kShiftRol:
        cpu_.a_ &= result;
        SetNegativeZero(cpu_.a_);
        break;
    case kShiftLsr:
        cpu_.a_ ^= result;
        SetNegativeZero(cpu_.a_);
        break;
    case kShiftRor:
        AddWithCarry(result);
        break;
    case kShiftDec:
        Compare(cpu_.a_, result);
        break;
    case kShiftInc:
        SubtractWithBorrow(result);
        break;
    }
    return operand.cycles;
}

int SidEmulator::ExecuteControl(uint8_t opcode)
{
    const int operation = opcode >> 5;
    const int column = (opcode >> 2) & 7;
    const OperandResolver resolver{this};
    switch (column)
    {
    case 4:  // branches: the flag by bits 6-7, taken when it equals bit 5
    {
        static constexpr uint8_t kBranchFlags[4] = {kFlagNegative, kFlagOverflow, kFlagCarry, kFlagZero};
        const int8_t offset = int8_t(Fetch());
        const bool flag_set = (cpu_.status_ & kBranchFlags[operation >> 1]) != 0;
        if (flag_set != bool(operation & 1))
            return 2;
        cpu_.pc_ = uint16_t(cpu_.pc_ + offset);
        return 3;
    }
    case 2:  // stack and register steps
        switch (operation)
        {
        case 0:
            Push(cpu_.status_);
            return 3;
        case 1:
            cpu_.status_ = Pull();
            return 4;
        case 2:
            Push(cpu_.a_);
            return 3;
        case 3:
            cpu_.a_ = Pull();
            SetNegativeZero(cpu_.a_);
            return 4;
        case 4:
            SetNegativeZero(--cpu_.y_);
            return 2;
        case 5:
            cpu_.y_ = cpu_.a_;
            SetNegativeZero(cpu_.y_);
            return 2;
        case 6:
            SetNegativeZero(++cpu_.y_);
            return 2;
        default:
            SetNegativeZero(++cpu_.x_);
            return 2;
        }
    case 6:  // flags and TYA
    {
        static constexpr uint8_t kFlagOfRow[8] = {kFlagCarry, kFlagCarry, kFlagInterrupt, kFlagInterrupt,
                                                  0, kFlagOverflow, kFlagDecimal, kFlagDecimal};
        if (operation == 4)
        {
            cpu_.a_ = cpu_.y_;
            SetNegativeZero(cpu_.a_);
        }
        else if ((operation & 1) && operation != 5)
            cpu_.status_ |= kFlagOfRow[operation];
        else
            cpu_.status_ &= uint8_t(~kFlagOfRow[operation]);
        return 2;
    }
    case 0:
        switch (operation)
        {
        case 0:  // BRK
            Push(uint8_t((cpu_.pc_ + 1) >> 8));
            Push(uint8_t(cpu_.pc_ + 1));
            Push(cpu_.status_ | kFlagBreak);
            cpu_.status_ |= kFlagInterrupt;
            cpu_.pc_ = uint16_t(ReadMemory(0xFFFE) | ReadMemory(0xFFFF) << 8);
            return 7;
        case 1:  // JSR: pushes the address of its last byte
        {
            const uint16_t target = FetchWord();
            const uint16_t last = uint16_t(cpu_.pc_ - 1);
            Push(uint8_t(last >> 8));
            Push(uint8_t(last));
            cpu_.pc_ = target;
            return 6;
        }
        case 2:  // RTI
        {
            // Returning from an interrupt taken while idle (the routine had already returned
            // to nobody) goes back to idling, with the status the interrupt saved.
            const bool back_to_idle = cpu_.sp_ == 0xFC && cpu_.returned_;
            cpu_.status_ = Pull();
            const uint8_t low = Pull();
            cpu_.pc_ = uint16_t(low | Pull() << 8);
            return back_to_idle ? kReturnedToSystem : 6;
        }
        case 3:  // RTS
        {
            if (cpu_.sp_ == 0xFF)
            {
                cpu_.returned_ = 1;
                return kReturnedToNobody;
            }
            const uint8_t low = Pull();
            cpu_.pc_ = uint16_t((low | Pull() << 8) + 1);
            return 6;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The remaining columns: immediate (0), zero page (1), absolute (3), zero page,X (5) and
    // absolute,X (7).
    if (column == 3 && operation == 2)  // JMP absolute
    {
        cpu_.pc_ = FetchWord();
        return 3;
    }
    if (column == 3 && operation == 3)  // JMP indirect: the high byte from the same page
    {
        const uint16_t pointer = FetchWord();
        const uint16_t high_address = uint16_t((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
        cpu_.pc_ = uint16_t(ReadMemory(pointer) | ReadMemory(high_address) << 8);
        return 5;
    }
    const AddressMode mode = column == 0   ? kModeImmediate
                             : column == 1 ? kModeZeroPage
                             : column == 3 ? kModeAbsolute
                             : column == 5 ? kModeZeroPageX
                                           : kModeAbsoluteX;
    if (operation == 4 && column != 0)  // STY, and 0x9C storing Y AND (high byte + 1)
    {
        const CpuOperand operand = resolver.Resolve(mode, kAccessWrite);
        const uint8_t value = mode == kModeAbsoluteX ? uint8_t(cpu_.y_ & ((operand.address >> 8) + 1)) : cpu_.y_;
        WriteMemory(operand.address, value);
        return operand.cycles;
    }
    const CpuOperand operand = resolver.Resolve(mode, kAccessRead);
    const bool plain_mode = mode == kModeImmediate || mode == kModeZeroPage || mode == kModeAbsolute;
    switch (operation)
    {
    case 1:  // BIT (zero page and absolute only)
        if (mode == kModeZeroPage || mode == kModeAbsolute)
        {
            const uint8_t value = ReadMemory(operand.address);
            cpu_.status_ = uint8_t((cpu_.status_ & ~(kFlagNegative | kFlagOverflow | kFlagZero)) |
                                   (value & (kFlagNegative | kFlagOverflow)) |
                                   ((cpu_.a_ & value) == 0 ? kFlagZero : 0));
        }
        break;
    case 5:  // LDY
        cpu_.y_ = ReadMemory(operand.address);
        SetNegativeZero(cpu_.y_);
        break;
    case 6:  // CPY
        if (plain_mode)
            Compare(cpu_.y_, ReadMemory(operand.address));
        break;
    case 7:  // CPX
        if (plain_mode)
            Compare(cpu_.x_, ReadMemory(operand.address));
        break;
    default:  // no-operations with the mode's cycles
        break;
    }
    return operand.cycles;
}

int SidEmulator::ExecuteInstruction()
{
    const uint16_t start = cpu_.pc_;
    const uint8_t opcode = Fetch();
    int cycles = 0;
    switch (opcode & 3)
    {
    case 0:
        cycles = ExecuteControl(opcode);
        break;
    case 1:
        cycles = ExecuteAlu(opcode);
        break;
    case 2:
        cycles = ExecuteShift(opcode);
        break;
    default:
        cycles = ExecuteCombined(opcode);
        break;
    }
    if (cycles >= kReturnedToSystem)
        return cycles;
    // A PSID routine that leaves through the system's interrupt exit has returned too.
    if (!rsid_ && (ram_[1] & 2) && start < 0xE000 && IsSystemInterruptExit(cpu_.pc_))
        return kReturnedToSystem;
    return cycles;
}
}  // namespace sid
