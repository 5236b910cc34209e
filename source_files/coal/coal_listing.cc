// What the VM prints about itself: function listings, statement lines (also the trace's)
// and the memory statistics. Every part of a line is one call of the printer.

#include <cstdio>

#include "coal/coal_machine.h"

namespace coal
{
// Prints memory use, function listings and single statements through printer_, reading the
// machine's records without changing them. PrintFunctionListing walks a function's code and hands
// each address to PrintStatement, which turns the operands into text with FormatOperand and picks
// a layout by opcode. The function count includes the reserved record 0, and the string figures
// cover the permanent area, not the temporary one.
void CoalMachine::ShowStats()
{
    printer_("functions: %u\n", static_cast<unsigned>(functions_.size()));
    printer_("string memory: %d / %d\n", strings_.UsedBytes(), strings_.TotalBytes());
    printer_("instruction memory: %d / %d\n", instructions_.UsedBytes(),
             instructions_.TotalBytes());
    printer_("globals memory: %d / %d\n", globals_.UsedBytes(), globals_.TotalBytes());
}

void CoalMachine::PrintFunctionListing(int function) const
{
    const FunctionRecord &record = functions_[function];
    printer_("Function %s()\n", record.name.c_str());
    // A negative first_statement marks a native and is the complement of its index, so native 0 is
    // stored as -1 and printed as #1.
    if (record.first_statement < 0)
    {
        printer_("  native #%d\n\n", -record.first_statement);
        return;
    }
    // Addresses are byte offsets, hence the step of one Statement; last_statement is the address
    // of the last one, so it is included.
    for (int address = record.first_statement; address <= record.last_statement;
         address += static_cast<int>(sizeof(Statement)))
        PrintStatement(address);
    printer_("\n");
}

// "result" and "default" for the two reserved slots, "stack[n + 1]" for frame slot n,
// "glob[address]" otherwise.
void CoalMachine::FormatOperand(int operand, char (&text)[kOperandTextBytes])
{
    if (operand == kResultSlot)
        std::snprintf(text, kOperandTextBytes, "result");
    else if (operand == kDefaultSlot)
        std::snprintf(text, kOperandTextBytes, "default");
    else if (operand < 0)
        std::snprintf(text, kOperandTextBytes, "%s[%d]", "stack", -operand);
    else
        std::snprintf(text, kOperandTextBytes, "%s[%d]", "glob", operand);
}

void CoalMachine::PrintStatement(int address) const
{
    const Statement *statement = StatementAt(address);
    const int op = statement->op;
    const bool known = op >= 0 && op < kOpcodeCount;
    printer_("  %06x: %-9s ", address, known ? kOpcodeNames[op] : "???");

    char a[kOperandTextBytes];
    char b[kOperandTextBytes];
    char c[kOperandTextBytes];
    // All three are formatted whatever the op; where a field is a count or an address, the cases
    // below print the raw number instead.
    FormatOperand(statement->a, a);
    FormatOperand(statement->b, b);
    FormatOperand(statement->c, c);
    switch (op)
    {
        case OP_NULL:
        case OP_RET:
        case OP_ERROR:
            break;
        case OP_CALL:
            printer_("%s (%d) ", a, statement->b);
            // A zero c means there is no result slot to show.
            if (statement->c != 0)
                printer_("-> %s", c);
            else
                printer_(" ");
            break;
        case OP_PARM_F:
        case OP_PARM_V:
            printer_("%s -> future[%d]", a, statement->b);
            break;
        case OP_IF:
        case OP_IFNOT:
            // The target is padded to eight digits but line addresses to six: a jump to 000001c0
            // goes to the line starting 0001c0.
            printer_("%s %08x", a, statement->b);
            break;
        case OP_GOTO:
            printer_("%08x", statement->b);
            break;
        case OP_MOVE_F:
        case OP_MOVE_V:
        case OP_MOVE_S:
        case OP_MOVE_FNC:
            printer_("%s ", a);
            printer_("-> %s", b);
            break;
        case OP_NOT_F:
        case OP_NOT_V:
        case OP_NOT_S:
        case OP_NOT_FNC:
            printer_("%s ", a);
            printer_("-> %s", c);
            break;
        default:
            // The range test relies on the opcodes from OP_INC to OP_BITOR being contiguous. Any
            // other op that gets here prints its name alone.
            if (op == OP_PARM_NULL || (op >= OP_INC && op <= OP_BITOR))
            {
                printer_("%s + ", a);
                printer_("%s ", b);
                printer_("-> %s", c);
            }
            break;
    }
    printer_("\n");
}
}  // namespace coal
