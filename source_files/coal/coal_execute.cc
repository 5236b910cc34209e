// The interpreter: Execute under its statement budget, entering and leaving functions on
// the call and locals stacks, calls of natives with their parameters and results, the
// run-time string rules, and the host's reads and writes of module globals.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "coal/coal_machine.h"

namespace coal
{
namespace
{
// A script number as an int: saturated to the int range, NaN as 0, then truncated.
int SaturateToInt(double value)
{
    // NaN fails every ordered comparison, so it would slip past both bounds below and reach a cast
    // whose result is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int
    // before the minus sign is applied.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

// An exact test, unlike IsNearZero: a tiny nonzero number counts as true, and so does NaN, while
// negative zero is false.
bool IsTrue(double value)
{
    return value != 0.0;
}

bool IsNearZero(double value)
{
    return AlmostEqual(value, 0.0);
}

bool IsWholeNumber(double value)
{
    return AlmostEqual(value, std::round(value));
}

// A text's bytes must fit an allocation's int length.
constexpr int kMaximumStringBytes = 0x7fffff00;

// Room for "%1.0f" of the largest double and the vector forms.
constexpr int kNumberTextBytes = 1200;

// ADD_SF's text of a number.
void FormatFloat(double value, char (&text)[kNumberTextBytes])
{
    // A whole number is printed without a point, so 3 gives "3", while 2.5 gives "2.500000".
    std::snprintf(text, kNumberTextBytes, IsWholeNumber(value) ? "%1.0f" : "%8.6f", value);
}

// ADD_SV's text of a vector, single quotes included.
void FormatVector(const double *v, char (&text)[kNumberTextBytes])
{
    // One fractional component switches all three to decimals: 1, 2, 3 gives '1 2 3', but 1, 2.5,
    // 3 gives '1.0000 2.5000 3.0000'.
    const bool whole = IsWholeNumber(v[0]) && IsWholeNumber(v[1]) && IsWholeNumber(v[2]);
    std::snprintf(text, kNumberTextBytes, whole ? "'%1.0f %1.0f %1.0f'" : "'%6.4f %6.4f %6.4f'",
                  v[0], v[1], v[2]);
}
}  // namespace

// ---- Strings ------------------------------------------------------------------------

const char *CoalMachine::FindText(double handle) const
{
    // The sign of a handle picks the string area: 0 is the empty string, a positive value is an
    // address in permanent storage, and a negative one is the complement of a temporary address.
    // An address not in use gives null.
    const int value = SaturateToInt(handle);
    if (value == 0)
        return "";
    if (value > 0)
    {
        if (!strings_.IsUsedAddress(value))
            return nullptr;
        return reinterpret_cast<const char *>(strings_.Resolve(value));
    }
    // Complementing lets temporary address 0 have a handle of its own: -1 leads to address 0 and
    // -9 to address 8.
    const int address = ~value;
    if (!temporary_strings_.IsUsedAddress(address))
        return nullptr;
    return reinterpret_cast<const char *>(temporary_strings_.Resolve(address));
}

// Reserves bytes in either string area, terminator included in the length, and raises a run error
// when the area's limit would be passed or the area itself reports that it is full.
int CoalMachine::AllocateText(MemoryArea &area, size_t length)
{
    const bool permanent = &area == &strings_;
    const size_t bound = permanent ? kPermanentStringBytes : kTemporaryStringBytes;
    // The length is compared with the bound first, because the unsigned subtraction after it would
    // wrap around for a larger length. With a bound of 100 and 60 bytes in use, a length of 50 is
    // refused since 60 exceeds 50.
    if (length > bound || area.AllocatedBytes() > bound - length)
        RunError("out of string memory");
    const int address = area.TryAlloc(static_cast<int>(length));
    if (address == kMemoryAreaFull)
        RunError("out of string memory");
    return address;
}

int CoalMachine::StoreTemporaryString(const char *text, int length)
{
    // Empty text needs no storage, as handle 0 already means the empty string.
    if (length == 0)
        return 0;
    // The length is widened before the terminator is added, so the addition cannot overflow an
    // int.
    const int address = AllocateText(temporary_strings_, static_cast<size_t>(length) + 1);
    char *copy = reinterpret_cast<char *>(temporary_strings_.Resolve(address));
    std::memcpy(copy, text, length);
    // The source may be a piece of a longer text, so the terminator is written here and not
    // copied.
    copy[length] = 0;
    return ~address;
}

// Builds a new string from two others and returns its handle, positive for permanent storage and
// negative for temporary. Neither source is altered, and two empty texts give 0 without an
// allocation.
double CoalMachine::JoinTexts(const char *left, const char *right, bool permanent)
{
    const size_t left_length = std::strlen(left);
    const size_t right_length = std::strlen(right);
    const size_t length = left_length + right_length;
    if (length == 0)
        return 0;
    // Refusing the length here keeps it, with its terminator, within the int that the allocator
    // takes.
    if (length >= static_cast<size_t>(kMaximumStringBytes))
        RunError("string too long");
    MemoryArea &area = permanent ? strings_ : temporary_strings_;
    const int address = AllocateText(area, length + 1);
    char *joined = reinterpret_cast<char *>(area.Resolve(address));
    std::memmove(joined, left, left_length);
    std::memmove(joined + left_length, right, right_length);
    joined[length] = 0;
    return permanent ? address : ~address;
}

// ---- Entering and leaving functions -------------------------------------------------

int CoalMachine::Execute(int function)
{
    // Temporary strings last only until the next Execute, which is why strings bound for globals
    // are made permanent by the interpreter.
    temporary_strings_.Clear();
    // Index 0 means no function. A first statement of 0 means there is no code and a negative one
    // means a native, and neither can be started from here.
    if (function < 1 || function >= static_cast<int>(functions_.size()) ||
        functions_[function].first_statement <= 0)
        RunError("VM::Execute: NULL function");
    // Taken before the function is entered, so the run ends at the RET that brings the depth back
    // to this value. Starting from 0, a nested call goes to 2, its RET back to 1 carries on, and
    // the next RET to 0 finishes.
    const int exit_depth = exec_.depth;
    EnterFunction(function);
    RunStatements(exit_depth);
    return 0;
}

// Every check comes before anything changes, so that a refused call leaves the trace as it
// was: the caller, at the statement of the call.
void CoalMachine::EnterFunction(int func)
{
    KRI_ASSERT(func > 0);
    if (exec_.depth + 1 > kMaximumDepth)
        RunError("stack overflow");
    int stack_position = exec_.stack_position;
    // The new frame starts just past the caller's. With no function running there is no frame to
    // step over, and the position stays as it is.
    if (exec_.function != 0)
        stack_position += functions_[exec_.function].frame_size;
    const FunctionRecord &record = functions_[func];
    if (stack_position + record.frame_size > kLocalsStackSlots - 1)
        RunError("PR_ExecuteProgram: locals stack overflow entering %s() of %s:%d (%d slots)\n",
                 record.name.c_str(), record.source_name.c_str(), record.line, record.frame_size);
    // RunStatements has already advanced the statement, so what is saved is the one after the
    // call, where RET resumes.
    exec_.calls[exec_.depth] = CallEntry{exec_.statement, exec_.function};
    exec_.depth++;
    exec_.stack_position = stack_position;
    exec_.function = func;
    exec_.statement = record.first_statement;
}

// Calls the function whose index is held in a script value, so function variables work like names.
// An unset variable holds 0 and is refused here along with indexes outside the table.
void CoalMachine::CallFunction(const Statement *statement)
{
    const int function = SaturateToInt(*Operand(statement->a));
    if (function <= 0 || function >= static_cast<int>(functions_.size()) ||
        functions_[function].first_statement == 0)
        RunError("NULL function");
    // The sign of the first statement separates compiled bodies from natives. Only natives are
    // told the argument count, which the call statement carries in b.
    if (functions_[function].first_statement > 0)
        EnterFunction(function);
    else
        CallNative(function, statement->b);
}

// Runs a native on the interpreter's own stacks: the position moves up to where the arguments were
// written, the native becomes the running function so that AccessParam finds its record, and all
// of it is put back afterwards.
void CoalMachine::CallNative(int function, int argument_count)
{
    const int n = ~functions_[function].first_statement;
    KRI_ASSERT(n < (int)native_funcs_.size());
    const int caller = exec_.function;
    const int caller_frame = functions_[caller].frame_size;
    // Checked before any state changes, so a refusal leaves the caller as the running function.
    if (exec_.stack_position + caller_frame + functions_[function].parameters_size >
        kLocalsStackSlots)
        RunError("PR_ExecuteProgram: locals stack overflow entering %s()\n",
                 native_funcs_[n].name.c_str());
    // Kept in a local because a native may start another run that calls natives in turn; each
    // level restores the value it found.
    const int outer_caller = exec_.native_caller;
    exec_.native_caller = caller;
    exec_.function = function;
    exec_.stack_position += caller_frame;
    native_funcs_[n].function(this, argument_count);
    exec_.function = caller;
    exec_.stack_position -= caller_frame;
    exec_.native_caller = outer_caller;
}

// Into the next frame, after the current function's: checked against the stack's end.
void CoalMachine::WriteParameter(int offset, const double *value, int size)
{
    // This is the base the callee will get as its stack position, so arguments are in place
    // without a later copy. With position 10, a caller frame of 5 and offset 1 the slot is 16, and
    // the callee, starting at 15, reads it as its offset 1.
    const int slot = exec_.stack_position + functions_[exec_.function].frame_size + offset;
    if (offset < 0 || slot + size > kLocalsStackSlots)
        RunError("PR_ExecuteProgram: locals stack overflow\n");
    for (int i = 0; i < size; i++)
        exec_.locals[slot + i] = value[i];
}

// ---- The interpreter ----------------------------------------------------------------

void CoalMachine::RunStatements(int exit_depth)
{
    // Held in a variable because WriteParameter takes its value through a pointer.
    static const double null_marker = kNullMarker;
    // The count belongs to this call, so a run started from inside a native gets a budget of its
    // own.
    int budget = kStatementBudget;
    for (;;)
    {
        const Statement *statement = StatementAt(exec_.statement);
        if (trace_)
            PrintStatement(exec_.statement);
        // Advanced first, so that the statement is the running one if the budget ends here.
        exec_.statement += static_cast<int>(sizeof(Statement));
        if (--budget == 0)
            RunError("runaway loop error");

        const int op = statement->op;
        // The opcodes below OP_MOVE_F are handled apart because their fields may be statement
        // addresses, parameter offsets or line numbers, which must not be resolved as operands.
        if (op < OP_MOVE_F)
        {
            switch (op)
            {
                case OP_NULL:
                    break;
                case OP_CALL:
                    CallFunction(statement);
                    break;
                case OP_RET:
                {
                    if (exec_.depth == 0)
                        RunError("stack underflow");
                    exec_.depth--;
                    exec_.statement = exec_.calls[exec_.depth].statement;
                    exec_.function = exec_.calls[exec_.depth].function;
                    // Undoes the step made by EnterFunction, using the frame size of the function
                    // being returned to. A caller at 10 with a frame of 5 had its callee at 15,
                    // and gets 10 back.
                    if (exec_.function != 0)
                        exec_.stack_position -= functions_[exec_.function].frame_size;
                    if (exec_.depth == exit_depth)
                        return;
                    break;
                }
                case OP_PARM_NULL:
                    // Marks an argument as left out; AccessParam turns the marker into a null
                    // pointer for the native.
                    WriteParameter(statement->b, &null_marker, 1);
                    break;
                case OP_PARM_F:
                    WriteParameter(statement->b, Operand(statement->a), 1);
                    break;
                case OP_PARM_V:
                    WriteParameter(statement->b, Operand(statement->a), 3);
                    break;
                case OP_IF:
                    // The jump replaces the address that was already advanced, so a condition that
                    // fails simply falls through to the next statement.
                    if (IsTrue(*Operand(statement->a)))
                        exec_.statement = statement->b;
                    break;
                case OP_IFNOT:
                    if (!IsTrue(*Operand(statement->a)))
                        exec_.statement = statement->b;
                    break;
                case OP_GOTO:
                    exec_.statement = statement->b;
                    break;
                case OP_ERROR:
                    // Here a is itself a string handle and b a plain number, so neither goes
                    // through Operand.
                    RunError("Assertion failed @ %s:%d\n", TextOf(statement->a), statement->b);
                default:
                    RunError("Bad opcode %i", op);
            }
            continue;
        }

        double *a = Operand(statement->a);
        double *b = Operand(statement->b);
        double *c = Operand(statement->c);
        switch (op)
        {
            case OP_MOVE_F:
            case OP_MOVE_FNC:
                b[0] = a[0];
                break;
            case OP_MOVE_V:
                b[0] = a[0];
                b[1] = a[1];
                b[2] = a[2];
                break;
            case OP_MOVE_S:
                // A destination above the result slot is a global, which outlives the run, so a
                // temporary string is copied to permanent storage. Frame slots have negative
                // offsets and, like the result slot, keep the temporary handle.
                if (statement->b > kResultSlot && a[0] < 0)
                    b[0] = StoreString(TextOf(a[0]));
                else
                    b[0] = a[0];
                break;
            case OP_NOT_F:
            case OP_NOT_S:
            case OP_NOT_FNC:
                // For a string this tests the handle, so only handle 0 counts as empty; the text
                // "0" has a handle of its own and gives 0.
                c[0] = a[0] == 0.0;
                break;
            case OP_NOT_V:
                c[0] = a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0;
                break;
            case OP_INC:
                c[0] = a[0] + 1;
                break;
            case OP_DEC:
                c[0] = a[0] - 1;
                break;
            case OP_POWER:
                // Both operands are narrowed to float, so the power is computed in single
                // precision although slots hold doubles.
                c[0] = std::pow(static_cast<float>(a[0]), static_cast<float>(b[0]));
                break;
            case OP_MUL_F:
                c[0] = a[0] * b[0];
                break;
            case OP_MUL_V:
                // The product of two vectors is their dot product, a single number: (1, 2, 3) and
                // (4, 5, 6) give 4 + 10 + 18 = 32.
                c[0] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                break;
            case OP_MUL_FV:
            {
                // The factor is read first, so that writing c[0] cannot change it if the result
                // shares storage with the number.
                const double f = a[0];
                c[0] = f * b[0];
                c[1] = f * b[1];
                c[2] = f * b[2];
                break;
            }
            case OP_MUL_VF:
            {
                const double f = b[0];
                c[0] = a[0] * f;
                c[1] = a[1] * f;
                c[2] = a[2] * f;
                break;
            }
            case OP_DIV_F:
                if (IsNearZero(b[0]))
                    RunError("Division by zero");
                c[0] = a[0] / b[0];
                break;
            case OP_DIV_V:
            {
                // Copied before the writes for the same reason as in the multiplications, and
                // tested once for all three components.
                const double f = b[0];
                if (IsNearZero(f))
                    RunError("Division by zero");
                c[0] = a[0] / f;
                c[1] = a[1] / f;
                c[2] = a[2] / f;
                break;
            }
            case OP_MOD_F:
            {
                const double divisor = b[0];
                if (IsNearZero(divisor))
                    RunError("Division by zero");
                // Floor, not truncation, gives the result the divisor's sign: for -7 and 3 the
                // quotient -2.33 goes down to -3 and the result is -7 + 9 = 2. The quotient is
                // rounded to float before the floor is taken.
                const float quotient = static_cast<float>(a[0] / divisor);
                c[0] = a[0] - divisor * std::floor(quotient);
                break;
            }
            case OP_ADD_F:
                c[0] = a[0] + b[0];
                break;
            case OP_ADD_V:
                c[0] = a[0] + b[0];
                c[1] = a[1] + b[1];
                c[2] = a[2] + b[2];
                break;
            case OP_ADD_S:
                // The destination decides the storage, as for OP_MOVE_S: a global gets a permanent
                // string, a frame slot or the result slot a temporary one.
                c[0] = JoinTexts(TextOf(a[0]), TextOf(b[0]), statement->c > kResultSlot);
                break;
            case OP_ADD_SF:
            {
                char text[kNumberTextBytes];
                // The text is built in a local buffer that lives only for this case, which is
                // enough because JoinTexts copies it.
                FormatFloat(b[0], text);
                c[0] = JoinTexts(TextOf(a[0]), text, statement->c > kResultSlot);
                break;
            }
            case OP_ADD_SV:
            {
                char text[kNumberTextBytes];
                FormatVector(b, text);
                c[0] = JoinTexts(TextOf(a[0]), text, statement->c > kResultSlot);
                break;
            }
            case OP_SUB_F:
                c[0] = a[0] - b[0];
                break;
            case OP_SUB_V:
                c[0] = a[0] - b[0];
                c[1] = a[1] - b[1];
                c[2] = a[2] - b[2];
                break;
            case OP_EQ_F:
            case OP_EQ_FNC:
                c[0] = AlmostEqual(a[0], b[0]);
                break;
            case OP_EQ_V:
                c[0] =
                    AlmostEqual(a[0], b[0]) && AlmostEqual(a[1], b[1]) && AlmostEqual(a[2], b[2]);
                break;
            case OP_EQ_S:
                // Equal handles settle it without looking at the text. Different handles can still
                // hold the same text, as when a joined string matches a literal, so the bytes are
                // compared next.
                c[0] = AlmostEqual(a[0], b[0]) || std::strcmp(TextOf(a[0]), TextOf(b[0])) == 0;
                break;
            case OP_NE_F:
            case OP_NE_FNC:
                c[0] = !AlmostEqual(a[0], b[0]);
                break;
            case OP_NE_V:
                c[0] = !AlmostEqual(a[0], b[0]) || !AlmostEqual(a[1], b[1]) ||
                       !AlmostEqual(a[2], b[2]);
                break;
            case OP_NE_S:
                // The exact opposite of OP_EQ_S: both the handles and the texts have to differ.
                c[0] = !AlmostEqual(a[0], b[0]) && std::strcmp(TextOf(a[0]), TextOf(b[0])) != 0;
                break;
            case OP_LE:
                // The ordering tests compare exactly, whereas equality goes through AlmostEqual,
                // so two values can count as equal and still be ordered by OP_LT.
                c[0] = a[0] <= b[0];
                break;
            case OP_GE:
                c[0] = a[0] >= b[0];
                break;
            case OP_LT:
                c[0] = a[0] < b[0];
                break;
            case OP_GT:
                c[0] = a[0] > b[0];
                break;
            case OP_AND:
                // Both operands have been evaluated into their slots by now, so nothing is skipped
                // here when the first one settles the answer.
                c[0] = IsTrue(a[0]) && IsTrue(b[0]);
                break;
            case OP_OR:
                c[0] = IsTrue(a[0]) || IsTrue(b[0]);
                break;
            case OP_BITAND:
                // Fractions are dropped before the bits are combined: 6.9 and 3 become 6 and 3,
                // giving 2. NaN takes part as 0.
                c[0] = SaturateToInt(a[0]) & SaturateToInt(b[0]);
                break;
            case OP_BITOR:
                c[0] = SaturateToInt(a[0]) | SaturateToInt(b[0]);
                break;
            default:
                RunError("Bad opcode %i", op);
        }
    }
}

// ---- Natives' parameters and results ------------------------------------------------

double *CoalMachine::AccessParam(int parameter)
{
    // Gives a native its argument, counted from 0, as a pointer straight into the frame; for a
    // vector it points at the first of three slots. Null means the argument was left out, and an
    // index beyond the declared parameters is a run error.
    KRI_ASSERT(exec_.function);
    const FunctionRecord &record = functions_[exec_.function];
    if (parameter < 0 || parameter >= record.parameter_count)
        RunError("PR_Parameter: p=%d out of range\n", parameter);
    double *value = &exec_.locals[exec_.stack_position + record.parameter_offsets[parameter]];
    if (AlmostEqual(*value, kNullMarker))
        return nullptr;
    return value;
}

const char *CoalMachine::AccessParamString(int parameter)
{
    const double *value = AccessParam(parameter);
    if (value == nullptr)
        return nullptr;
    // Null can therefore mean either an omitted argument or a handle whose address is not in use.
    return FindText(*value);
}

void CoalMachine::ReturnFloat(double value)
{
    // Results travel through one fixed global slot, so a later call that returns a value
    // overwrites this one.
    GlobalAt(kResultSlot)[0] = value;
}

void CoalMachine::ReturnVector(const double *value)
{
    double *result = GlobalAt(kResultSlot);
    result[0] = value[0];
    result[1] = value[1];
    result[2] = value[2];
}

void CoalMachine::ReturnString(const char *text, int length)
{
    // A negative length asks for the whole terminated text; otherwise just the first length bytes
    // are taken.
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    GlobalAt(kResultSlot)[0] = StoreTemporaryString(text, length);
}

const char *CoalMachine::RunningFunctionName() const
{
    const FunctionRecord &record = functions_[exec_.function];
    // A negative first statement marks a native, whose name is taken from the table of natives
    // after undoing the complement.
    if (record.first_statement < 0)
        return native_funcs_[~record.first_statement].name.c_str();
    return record.name.c_str();
}

// ---- Functions and globals by name --------------------------------------------------

int CoalMachine::FindFunction(const char *name)
{
    // Searched from the end so that the latest definition of a name wins, matching what script
    // callers get. The module is not considered, and 0, which Execute refuses, means not found.
    for (int i = static_cast<int>(functions_.size()) - 1; i >= 1; i--)
    {
        if (functions_[i].name == name)
            return i;
    }
    return 0;
}

// Looks a name up in a module, or in the global scope when no module is given. The fatal flag
// decides only what a missing name does: a run error, or a printed message and null.
const Definition *CoalMachine::FindGlobal(const char *operation, const char *module_name,
                                          const char *name, int kind, bool fatal)
{
    const Scope *scope = &comp_.global_scope;
    if (module_name != nullptr)
    {
        const Definition *module = FindInScope(scope, module_name);
        if (module == nullptr)
        {
            if (fatal)
                RunError("%s failed: Could not find module %s\n", operation, module_name);
            printer_("%s failed: Could not find module %s\n", operation, module_name);
            return nullptr;
        }
        // A name of the wrong kind is an error even when fatal is false, since the storage would
        // be read as something it is not.
        if (module->type->kind != ev_module)
            CompileError("type mismatch on redeclaration of %s\n", module_name);
        // A module's offset is its index in the list of scopes, as set by ParseModule.
        scope = comp_.modules[module->offset];
    }
    const Definition *definition = FindInScope(scope, name);
    if (definition == nullptr)
    {
        if (fatal)
            RunError("%s failed: Could not find variable %s\n", operation, name);
        printer_("%s failed: Could not find variable %s\n", operation, name);
        return nullptr;
    }
    if (definition->type->kind != kind)
        CompileError("type mismatch on redeclaration of %s\n", name);
    return definition;
}

double *CoalMachine::FindGlobalStorage(const char *operation, const char *module_name,
                                       const char *name, int kind, bool fatal)
{
    const Definition *definition = FindGlobal(operation, module_name, name, kind, fatal);
    // The offset can be used as a global address because only global and module scopes are
    // searched, never a function's.
    return definition != nullptr ? GlobalAt(definition->offset) : nullptr;
}

double CoalMachine::GetFloat(const char *module_name, const char *name)
{
    // The result is dereferenced without a test because a fatal lookup does not come back with
    // null.
    return *FindGlobalStorage("GetFloat", module_name, name, ev_float, true);
}

const char *CoalMachine::GetString(const char *module_name, const char *name)
{
    return TextOf(*FindGlobalStorage("GetString", module_name, name, ev_string, true));
}

double *CoalMachine::GetVector(const char *module_name, const char *name)
{
    // This is the variable's own storage, three slots long, so a write through the pointer changes
    // the script's value.
    return FindGlobalStorage("GetVector", module_name, name, ev_vector, true);
}

double CoalMachine::GetVectorX(const char *module_name, const char *name)
{
    return FindGlobalStorage("GetVectorX", module_name, name, ev_vector, true)[0];
}

double CoalMachine::GetVectorY(const char *module_name, const char *name)
{
    return FindGlobalStorage("GetVectorY", module_name, name, ev_vector, true)[1];
}

double CoalMachine::GetVectorZ(const char *module_name, const char *name)
{
    return FindGlobalStorage("GetVectorZ", module_name, name, ev_vector, true)[2];
}

void CoalMachine::SetFloat(const char *module_name, const char *name, double value)
{
    // Setters look up without fatal, so a script that lacks the variable costs a printed message
    // and the value is dropped.
    if (double *storage = FindGlobalStorage("SetFloat", module_name, name, ev_float, false))
        storage[0] = value;
}

void CoalMachine::SetString(const char *module_name, const char *name, const char *value)
{
    if (double *storage = FindGlobalStorage("SetString", module_name, name, ev_string, false))
        storage[0] = StoreString(value);
}

void CoalMachine::SetVector(const char *module_name, const char *name, double x, double y, double z)
{
    if (double *storage = FindGlobalStorage("SetVector", module_name, name, ev_vector, false))
    {
        storage[0] = x;
        storage[1] = y;
        storage[2] = z;
    }
}

void CoalMachine::SetVectorX(const char *module_name, const char *name, double value)
{
    // Only this component is written; the other two keep their values.
    if (double *storage = FindGlobalStorage("SetVectorX", module_name, name, ev_vector, false))
        storage[0] = value;
}

void CoalMachine::SetVectorY(const char *module_name, const char *name, double value)
{
    if (double *storage = FindGlobalStorage("SetVectorY", module_name, name, ev_vector, false))
        storage[1] = value;
}

void CoalMachine::SetVectorZ(const char *module_name, const char *name, double value)
{
    if (double *storage = FindGlobalStorage("SetVectorZ", module_name, name, ev_vector, false))
        storage[2] = value;
}
}  // namespace coal
