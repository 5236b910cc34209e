// The VM object: construction with the reserved entries, destruction, natives, permanent
// strings and the two error paths.

#include "coal/coal_machine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace coal
{
namespace
{
// Builds and tears down the virtual machine, registers natives, stores permanent strings and
// reports errors. The constructor takes the first address of each area it sets up, because
// elsewhere 0 means the empty string or no function. Compile errors take their source name from
// the lexer; RunError works out the running statement from exec_, prints the message and the
// trace, and only then clears exec_ and ends the program.
constexpr int kRunMessageBytes = 1024;
}  // namespace

VM::~VM() = default;

VM *CreateVM()
{
    return new CoalMachine;
}

void DeleteVM(VM *vm)
{
    KRI_ASSERT(vm);
    delete vm;
}

CoalMachine::CoalMachine() : printer_(PrintMessage)
{
    comp_.global_scope.kind = kScopeGlobal;
    // Points into this same object, so a plain copy of the machine would still refer to the first
    // one's scope.
    comp_.current_scope = &comp_.global_scope;
    void_value_.type = &kTypeVoid;

    // Handle 0 is the empty string, statement 0 a RET that no jump ever reaches, and the
    // globals begin with the null, result and default slots.
    if (strings_.Alloc(2) != 0)
        RunError("string #0 must be the empty string\n");
    if (instructions_.Alloc(sizeof(Statement)) != 0)
        RunError("statement #0 is never used\n");
    MutableStatement(0)->op = OP_RET;
    const int ofs = globals_.Alloc(kReservedGlobalBytes);
    KRI_ASSERT(ofs == 0);
    // Cleared explicitly so that the null, result and default slots start as zero.
    std::memset(globals_.Resolve(0), 0, kReservedGlobalBytes);

    functions_.emplace_back();  // record 0: index 0 means no function
    functions_[0].first_optional = -1;
}

CoalMachine::~CoalMachine()
{
    // These lists hold owning raw pointers, which the vectors do not free. The global scope is a
    // plain member and goes with comp_.
    for (Scope *module : comp_.modules)
        delete module;
    for (TypeRecord *type : comp_.types)
        delete type;
    for (Definition *immediate : comp_.immediates)
        delete immediate;
    for (Definition *temporary : comp_.temporaries)
        delete temporary;
}

void CoalMachine::AddNativeFunction(const char *name, NativeFunction function)
{
    const int existing = FindNative(name, nullptr);
    if (existing >= 0)
    {
        // Replaced in place, so the index stays the same and compiled functions that refer to it
        // call the new code.
        native_funcs_[existing].function = function;
        return;
    }
    native_funcs_.push_back(NativeRecord{name, function});
}

int CoalMachine::FindNative(const char *name, const char *module_name) const
{
    std::string full_name;
    if (module_name != nullptr)
        full_name = std::string(module_name) + "." + name;
    else
        full_name = name;
    // The whole name is compared: module "sys" and name "print" find only a native registered as
    // "sys.print".
    for (size_t i = 0; i < native_funcs_.size(); i++)
    {
        if (native_funcs_[i].name == full_name)
            return static_cast<int>(i);
    }
    return -1;
}

int CoalMachine::StoreString(const char *text)
{
    // Handle 0 is shared by all empty texts. Other texts are not looked up first, so storing the
    // same one twice takes space twice.
    if (text[0] == 0)
        return 0;
    const size_t length = std::strlen(text) + 1;
    const int address = AllocateText(strings_, length);
    std::memcpy(strings_.Resolve(address), text, length);
    return address;
}

void CoalMachine::CompileError(const char *format, ...) const
{
    va_list values;
    va_start(values, format);
    StopWithCompileError(comp_.lexer.source_name, comp_.lexer.line, format, values);
}

void CoalMachine::CompileErrorAt(int line, const char *format, ...) const
{
    va_list values;
    va_start(values, format);
    StopWithCompileError(comp_.lexer.source_name, line, format, values);
}

int CoalMachine::CompiledFunctionOf(int function) const
{
    // Index 0 is returned as it is, without looking at its record. For a native the result is 0
    // when no compiled function called it.
    if (function != 0 && functions_[function].first_statement < 0)
        return exec_.native_caller;
    return function;
}

int CoalMachine::SourceLineAt(int function, int running) const
{
    const FunctionRecord &record = functions_[function];
    // Before a function's first statement is fetched, stepping back one statement lands ahead of
    // its code, so the address is raised to the first.
    if (running < record.first_statement)
        running = record.first_statement;
    return record.line + StatementAt(running)->line;
}

void CoalMachine::RunError(const char *format, ...)
{
    char formatted[kRunMessageBytes];
    va_list values;
    va_start(values, format);
    FormatMessageText(formatted, kRunMessageBytes, format, values);
    va_end(values);

    // Where the script was: the running statement is the one before the next to fetch.
    std::string message = formatted;
    const int function = exec_.depth > 0 ? CompiledFunctionOf(exec_.function) : 0;
    if (function != 0)
    {
        // A final newline is moved behind the location, so "bad index\n" becomes "bad index in f()
        // at x:12\n" and stays one line.
        const bool ends_line = !message.empty() && message.back() == '\n';
        if (ends_line)
            message.pop_back();
        const FunctionRecord &record = functions_[function];
        char where[kRunMessageBytes];
        std::snprintf(
            where, sizeof(where), " in %s() at %s:%d", record.name.c_str(),
            record.source_name.c_str(),
            SourceLineAt(function, exec_.statement - static_cast<int>(sizeof(Statement))));
        message += where;
        if (ends_line)
            message += '\n';
    }
    printer_("COAL ERROR: %s\n", message.c_str());
    // Must precede the resets below, since the trace reads depth, function, statement and
    // native_caller.
    if (exec_.depth > 0)
        PrintStackTrace();
    exec_.depth = 0;
    exec_.function = 0;
    exec_.stack_position = 0;
    exec_.native_caller = 0;
    ExitWithError("%s", message.c_str());
}

// Innermost first, each entry at its running statement: the one before the saved address,
// which is the next to fetch. A native is named at its caller's call, and the caller follows.
void CoalMachine::PrintStackTrace()
{
    printer_("Stack Trace:\n");
    // The current position is not on the call stack yet, so it goes into the slot at depth. With
    // depth at most 95, this fits the 97 entries. The loop stops at 1 because entry 0 is the
    // host's.
    exec_.calls[exec_.depth] = CallEntry{exec_.statement, exec_.function};
    int n = 1;
    for (int i = exec_.depth; i >= 1; i--)
    {
        const CallEntry &entry = exec_.calls[i];
        const int running = entry.statement - static_cast<int>(sizeof(Statement));
        if (entry.function == 0)
        {
            printer_("%-2d ????\n", n++);
            continue;
        }
        int function = entry.function;
        if (functions_[function].first_statement < 0)
        {
            // The complement gives back the list index: -1 is native 0, -3 is native 2.
            const char *native = native_funcs_[~functions_[function].first_statement].name.c_str();
            // native_caller describes just the native running now, so a native further down the
            // stack is printed by name alone.
            function = i == exec_.depth ? exec_.native_caller : 0;
            if (function == 0)
            {
                printer_("%-2d %s()\n", n++, native);
                continue;
            }
            printer_("%-2d %s() at %s:%d\n", n++, native, functions_[function].source_name.c_str(),
                     SourceLineAt(function, running));
        }
        // After a native's line, function is its caller, which gets a line of its own with the
        // same source line.
        const FunctionRecord &record = functions_[function];
        printer_("%-2d %s() at %s:%d\n", n++, record.name.c_str(), record.source_name.c_str(),
                 SourceLineAt(function, running));
    }
    printer_("\n");
}
}  // namespace coal
