// The VM's implementation: the four memory areas, the function and native lists and the
// one-pass compiler with its state comp_.
//
// The compiler is split by what it reads: coal_definitions.cc the global definitions,
// types, scopes and name lookup; coal_statements.cc the statements and expressions and
// the code they emit; coal_listing.cc the listings and statistics; coal_machine.cc the
// object itself. Tests include this header to reach the compiler's records directly.

#pragma once

#include <vector>

#include "coal/coal_lexer.h"
#include "coal/coal_memory.h"
#include "coal/coal_vm.h"

namespace coal
{
struct OperatorRow;

// The compiler state.
struct CompilerState
{
    Lexer lexer;  // source name, line, parse position and the current token
    int function_start_line = 0;
    bool listing = false;  // SetAsmDump
    char parameter_names[kMaximumParameters][64] = {};
    int error_count = 0;  // never increased: every compile error ends the program

    Scope global_scope;
    std::vector<Scope *> modules;     // a module definition's offset is its index
    std::vector<TypeRecord *> types;  // interned function types
    std::vector<Definition *> immediates;
    std::vector<Definition *> temporaries;  // of the current statement
    Scope *current_scope = nullptr;
    int locals_size = 0;
    int last_statement = 0;
    int nesting = 0;         // statements, call argument lists and bracketed terms open now
    int statement_line = 0;  // where the statement being compiled begins; its code carries it
};

// The interpreter's limits: frame slots of all active functions, call stack entries (entry
// 0 holds the host's state), active functions and statements per Execute.
constexpr int kLocalsStackSlots = 2048;
constexpr int kCallStackEntries = 97;
constexpr int kMaximumDepth = 95;
constexpr int kStatementBudget = 1000000;
// The largest frame a function may have: entered from the host, its frame starts at slot 0,
// and one that reaches the stack's last slot cannot run.
constexpr int kMaximumFrameSlots = kLocalsStackSlots - 1;
// The bytes a script may take for strings: in the temporary area during one Execute, and in
// the permanent area over the whole run. Past either is the run-time error "out of string
// memory", well before the areas' page limits or the machine's memory.
constexpr int kTemporaryStringBytes = 64 << 20;
constexpr int kPermanentStringBytes = 256 << 20;

// A saved position of the interpreter.
struct CallEntry
{
    int statement = 0;
    int function = 0;
};

// The execution state: between two Execute calls the depth is 0, no function is current and
// the stack position is 0.
struct ExecutionState
{
    int statement = 0;       // address of the next statement to fetch
    int function = 0;        // running function, 0 outside any
    int stack_position = 0;  // first slot of the current function's frame
    int depth = 0;           // call stack entries in use
    int native_caller = 0;   // while a native runs: the function whose CALL started it
    double locals[kLocalsStackSlots] = {};
    CallEntry calls[kCallStackEntries];
};

// How deeply statements and terms may nest: the compiler recurses once a level, and a
// text must not be able to run it out of stack.
constexpr int kMaximumNesting = 256;

class CoalMachine : public VM
{
public:
    CoalMachine();
    ~CoalMachine() override;

    void SetPrinter(PrintFunction printer) override { printer_ = printer; }
    void AddNativeFunction(const char *name, NativeFunction function) override;
    bool CompileFile(const char *text, const char *source_name) override;
    void ShowStats() override;
    void SetAsmDump(bool enable) override { comp_.listing = enable; }
    void SetTrace(bool enable) override { trace_ = enable; }

    double GetFloat(const char *module_name, const char *name) override;
    const char *GetString(const char *module_name, const char *name) override;
    double *GetVector(const char *module_name, const char *name) override;
    double GetVectorX(const char *module_name, const char *name) override;
    double GetVectorY(const char *module_name, const char *name) override;
    double GetVectorZ(const char *module_name, const char *name) override;
    void SetFloat(const char *module_name, const char *name, double value) override;
    void SetString(const char *module_name, const char *name, const char *value) override;
    void SetVector(const char *module_name, const char *name, double x, double y,
                   double z) override;
    void SetVectorX(const char *module_name, const char *name, double value) override;
    void SetVectorY(const char *module_name, const char *name, double value) override;
    void SetVectorZ(const char *module_name, const char *name, double value) override;
    int FindFunction(const char *name) override;
    int ReservedOperation() override { return 0; }
    int Execute(int function) override;
    double *AccessParam(int parameter) override;
    const char *AccessParamString(int parameter) override;
    void ReturnFloat(double value) override;
    void ReturnVector(const double *value) override;
    void ReturnString(const char *text, int length) override;

    // Index of the native with that full name ("module.name", or the name alone when
    // module_name is null), -1 when none.
    int FindNative(const char *name, const char *module_name) const;
    // A permanent string handle: 0 for the empty text, else its address in the string area.
    int StoreString(const char *text);

    // Stops with a run-time error: "COAL ERROR: ..." and the stack trace through the printer,
    // then the fatal path. While a script runs, the message ends with the function and the
    // source line of the statement that was running. Natives stop with it too.
    [[noreturn]] void RunError(const char *format, ...) KRI_PRINTF_FORMAT(2, 3);

    // The registered name of the running native, or the running function's name.
    const char *RunningFunctionName() const;
    int RunningFunction() const { return exec_.function; }
    int NativeCount() const { return static_cast<int>(native_funcs_.size()); }
    bool IsTracing() const { return trace_; }
    const std::vector<FunctionRecord> &Functions() const { return functions_; }
    const MemoryArea &Instructions() const { return instructions_; }
    const MemoryArea &Globals() const { return globals_; }
    const MemoryArea &Strings() const { return strings_; }
    const Statement *StatementAt(int address) const
    {
        return reinterpret_cast<const Statement *>(instructions_.Resolve(address));
    }
    double *GlobalAt(int address) const
    {
        return reinterpret_cast<double *>(globals_.Resolve(address));
    }
    // Prints the statement line of the statement at an address (listings and the trace).
    void PrintStatement(int address) const;

private:
    // A definition or statement form and the keyword that starts it.
    struct KeywordForm
    {
        const char *keyword;
        void (CoalMachine::*parse)();
    };

    [[noreturn]] void CompileError(const char *format, ...) const KRI_PRINTF_FORMAT(2, 3);
    // A compile error reported at a line of its own rather than the current one.
    [[noreturn]] void CompileErrorAt(int line, const char *format, ...) const
        KRI_PRINTF_FORMAT(3, 4);
    void PrintStackTrace();
    // The compiled function a trace entry or the running code is in (a native's caller for a
    // native), and the source line of the statement at `running`, an address in it.
    int CompiledFunctionOf(int function) const;
    int SourceLineAt(int function, int running) const;
    // Opens one more level of nesting (closed by CloseNesting); too many is a compile error.
    void OpenNesting();
    void CloseNesting() { comp_.nesting--; }

    // Definitions, types and scopes (coal_definitions.cc).
    void ParseGlobalDefinition();
    void ParseModule();
    void ParseConstant();
    void ParseVariable();
    void ParseFunction();
    void ParseParameters(const char *function_name, TypeRecord &type, int &first_optional);
    void DefineParameters(const FunctionRecord &record, const TypeRecord *type);
    void CompileNativeDeclaration(const Definition *definition, FunctionRecord &record);
    void CompileBody(FunctionRecord &record);
    const TypeRecord *ParseType();
    const TypeRecord *FindType(const TypeRecord *func_type);
    Definition *GetDefinition(const TypeRecord *type, const char *name, Scope *scope);
    Definition *FindInScope(const Scope *scope, const char *name) const;
    Definition *FindIdentifier(const char *name) const;
    // Reads a name of at most 62 characters into `name` (64 bytes).
    void ParseName(char *name);
    void Expect(const char *text);
    void ExpectStatementEnd();
    void WriteImmediate(const Definition *definition);

    // Statements and expressions (coal_statements.cc).
    void ParseStatement(bool allow_declarations);
    void ParseStatementForm(bool allow_declarations);
    void ParseBlock();
    void ParseReturn();
    void ParseIf();
    void ParseAssert();
    void ParseWhile();
    void ParseRepeat();
    void ParseFor();
    void ParseExpressionStatement();
    void ParseLocalVariable(Definition *variable);
    Definition *ParseExpression(int priority);
    Definition *ParsePostfix(Definition *value, bool *ended_in_call);
    Definition *ParseTerm();
    Definition *ParseBinary(Definition *left, const OperatorRow *rows, int priority);
    Definition *ParseShortCircuit(Definition *left, bool is_and);
    Definition *ParseMember(Definition *value);
    Definition *ParseCall(Definition *function);
    Definition *ParseCondition();
    Definition *FindImmediate();
    Definition *MakeTemporary(const TypeRecord *type);
    int MakeFrameSlots(int count);
    void FreeTemporaries();
    int EmitStatement(int op, int a, int b, int c);
    void EmitMove(const TypeRecord *type, int source, int destination);
    void SetJumpTarget(int jump, int target);
    Statement *MutableStatement(int address)
    {
        return reinterpret_cast<Statement *>(instructions_.Resolve(address));
    }

    // The interpreter (coal_execute.cc).
    void EnterFunction(int func);  // PR_ExecuteProgram
    void RunStatements(int exit_depth);
    void CallFunction(const Statement *statement);
    void CallNative(int function, int argument_count);
    void WriteParameter(int offset, const double *value, int size);
    double *Operand(int operand)
    {
        return operand >= 0 ? GlobalAt(operand) : &exec_.locals[exec_.stack_position + ~operand];
    }
    // The text of a handle; a handle outside the used part of its area reads as null.
    const char *FindText(double handle) const;
    const char *TextOf(double handle) const
    {
        const char *text = FindText(handle);
        return text != nullptr ? text : "";
    }
    // A handle for left followed by right: permanent when `permanent`, else temporary.
    double JoinTexts(const char *left, const char *right, bool permanent);
    int StoreTemporaryString(const char *text, int length);
    // `length` bytes for a text in the permanent or the temporary area; past the area's bound
    // (or its pages) the run-time error "out of string memory".
    int AllocateText(MemoryArea &area, size_t length);
    // The global's definition for the accessors; null, with the message printed or raised,
    // when the module or the variable does not exist.
    const Definition *FindGlobal(const char *operation, const char *module_name, const char *name,
                                 int kind, bool fatal);
    double *FindGlobalStorage(const char *operation, const char *module_name, const char *name,
                              int kind, bool fatal);

    // Listings (coal_listing.cc).
    void PrintFunctionListing(int function) const;
    static constexpr int kOperandTextBytes = 32;
    static void FormatOperand(int operand, char (&text)[kOperandTextBytes]);

    MemoryArea instructions_;
    MemoryArea globals_;
    MemoryArea strings_;
    MemoryArea temporary_strings_;
    std::vector<FunctionRecord> functions_;
    std::vector<NativeRecord> native_funcs_;
    CompilerState comp_;
    Definition void_value_;  // the value of a call of a void function
    PrintFunction printer_;
    bool trace_ = false;  // SetTrace; the interpreter prints with it
    ExecutionState exec_;
};
}  // namespace coal
