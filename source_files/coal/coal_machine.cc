// The VM object: construction with the reserved entries, destruction, natives, permanent
// strings and the two error paths.

#include "coal/coal_machine.h"

#include <cstring>

namespace coal
{
namespace
{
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
    std::memset(globals_.Resolve(0), 0, kReservedGlobalBytes);

    functions_.emplace_back();  // record 0: index 0 means no function
    functions_[0].first_optional = -1;
}

CoalMachine::~CoalMachine()
{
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
    for (size_t i = 0; i < native_funcs_.size(); i++)
    {
        if (native_funcs_[i].name == full_name)
            return static_cast<int>(i);
    }
    return -1;
}

int CoalMachine::StoreString(const char *text)
{
    if (text[0] == 0)
        return 0;
    const int length = static_cast<int>(std::strlen(text)) + 1;
    const int address = strings_.Alloc(length);
    std::memcpy(strings_.Resolve(address), text, length);
    return address;
}

void CoalMachine::CompileError(const char *format, ...) const
{
    va_list values;
    va_start(values, format);
    StopWithCompileError(comp_.lexer.source_name, comp_.lexer.line, format, values);
}

void CoalMachine::RunError(const char *format, ...)
{
    char message[kRunMessageBytes];
    va_list values;
    va_start(values, format);
    FormatMessageText(message, kRunMessageBytes, format, values);
    va_end(values);
    printer_("COAL ERROR: %s\n", message);
    if (exec_.depth > 0)
        PrintStackTrace();
    exec_.depth = 0;
    ExitWithError("%s", message);
}

// Innermost first: the saved address is that of the statement after the running one.
void CoalMachine::PrintStackTrace()
{
    printer_("Stack Trace:\n");
    exec_.calls[exec_.depth] = CallEntry{exec_.statement, exec_.function};
    for (int i = exec_.depth; i >= 1; i--)
    {
        const int n = exec_.depth - i + 1;
        const CallEntry &entry = exec_.calls[i];
        if (entry.function == 0)
        {
            printer_("%-2d ????\n", n);
            continue;
        }
        const FunctionRecord &record = functions_[entry.function];
        printer_("%-2d %s() at %s:%d\n", n, record.name.c_str(), record.source_name.c_str(),
                 record.line + StatementAt(entry.statement)->line);
    }
    printer_("\n");
}
}  // namespace coal
