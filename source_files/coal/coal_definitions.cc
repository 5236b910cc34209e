// The first half of the compiler: CompileFile, the global definitions (modules, constants,
// variables, functions and native declarations), types, scopes and name lookup.

#include <algorithm>
#include <cstring>

#include "coal/coal_machine.h"

namespace coal
{
namespace
{
// Compiles script text in a single pass: CompileFile primes the lexer, and each global form is
// handed to a parser that starts just after its keyword and leaves the lexer on the first token it
// did not use. Names become definitions linked into the scope being compiled, and lookup walks
// outward from a function through the owners of its scopes. Types are shared records compared by
// pointer, so a function type has to go through FindType before it reaches GetDefinition.
// Functions are appended to a table, and the global slot of a function's name holds its index
// there.
constexpr int kMaximumNameLength = 62;
}  // namespace

bool CoalMachine::CompileFile(const char *text, const char *source_name)
{
    comp_.lexer.Start(text, source_name);
    comp_.function_start_line = 0;
    comp_.nesting = 0;
    // The loop and the parsers inspect the token already read, so the first one has to be fetched
    // before the loop starts.
    comp_.lexer.Lex();
    while (comp_.lexer.token_kind != kTokenEndOfText)
    {
        comp_.current_scope = &comp_.global_scope;
        ParseGlobalDefinition();
    }
    // The lexer holds only a pointer to the caller's name, so it is dropped here; ParseFunction
    // treats a null name as an empty one.
    comp_.lexer.source_name = nullptr;
    return true;
}

void CoalMachine::ParseGlobalDefinition()
{
    static const KeywordForm kForms[] = {
        {"function", &CoalMachine::ParseFunction},
        {"var", &CoalMachine::ParseVariable},
        {"constant", &CoalMachine::ParseConstant},
        {"module", &CoalMachine::ParseModule},
    };
    Lexer &lexer = comp_.lexer;
    for (const KeywordForm &form : kForms)
    {
        if (lexer.Is(form.keyword))
        {
            // The keyword is consumed before the dispatch, so every parser in the table begins at
            // the name that follows it.
            lexer.Lex();
            (this->*form.parse)();
            return;
        }
    }
    CompileError("expected global definition, got %s\n", lexer.token_text);
}

void CoalMachine::ParseName(char *name)
{
    const Lexer &lexer = comp_.lexer;
    if (lexer.token_kind != kTokenName)
        CompileError("expected identifier, got %s\n", lexer.token_text);
    // A name of 62 characters and its terminator take 63 bytes, which fits the char[64] buffers
    // that callers pass.
    if (lexer.token_length > kMaximumNameLength)
        CompileError("identifier too long\n");
    // The extra byte is the terminator. The copy has to come before Lex, which replaces the token.
    std::memcpy(name, lexer.token_text, lexer.token_length + 1);
    comp_.lexer.Lex();
}

void CoalMachine::Expect(const char *text)
{
    if (!comp_.lexer.Is(text))
        CompileError("expected %s got %s\n", text, comp_.lexer.token_text);
    comp_.lexer.Lex();
}

// The end of the text ends a definition too, so that a last line without a newline is
// accepted.
void CoalMachine::ExpectStatementEnd()
{
    Lexer &lexer = comp_.lexer;
    // A token on a new line or a closing brace ends the statement without being consumed, because
    // it belongs to whatever comes next; only a semicolon is swallowed.
    if (lexer.first_on_line || lexer.token_kind == kTokenEndOfText || lexer.Is("}"))
        return;
    if (lexer.Is(";"))
    {
        lexer.Lex();
        return;
    }
    CompileError("expected %s got %s\n", ";", lexer.token_text);
}

// Opens a module, or reopens one: a second block with the same name adds its definitions to the
// scope made by the first.
void CoalMachine::ParseModule()
{
    if (comp_.current_scope->kind != kScopeGlobal)
        CompileError("modules cannot contain other modules\n");
    char name[64];
    ParseName(name);

    Definition *module = FindInScope(&comp_.global_scope, name);
    if (module != nullptr && module->type != &kTypeModule)
        CompileError("type mismatch on redeclaration of %s\n", name);
    if (module == nullptr)
    {
        module = new Definition;
        module->type = &kTypeModule;
        module->name = name;
        // For a module the offset is an index into comp_.modules, not a storage address. It is
        // taken before the push_back below, so the third module gets 2, the position its scope is
        // about to fill.
        module->offset = static_cast<int>(comp_.modules.size());
        module->scope = &comp_.global_scope;
        module->next = comp_.global_scope.names;
        comp_.global_scope.names = module;
        Scope *scope = new Scope;
        scope->kind = kScopeModule;
        // The owner is the link FindIdentifier follows from the module's scope out to the global
        // one.
        scope->owner = module;
        comp_.modules.push_back(scope);
    }

    Expect("{");
    Scope *previous = comp_.current_scope;
    comp_.current_scope = comp_.modules[module->offset];
    while (!comp_.lexer.Is("}"))
    {
        // Tested before each definition, so that a missing brace is reported as an unfinished
        // module and not as a bad definition.
        if (comp_.lexer.token_kind == kTokenEndOfText)
            CompileError("unfinished module (hit EOF)\n");
        ParseGlobalDefinition();
    }
    comp_.lexer.Lex();
    comp_.current_scope = previous;
}

// Stores the current token's value in a global's slots, so it must run before the lexer moves on.
// A string is stored as a handle, while numbers and vectors are copied slot by slot.
void CoalMachine::WriteImmediate(const Definition *definition)
{
    const Lexer &lexer = comp_.lexer;
    double *storage = GlobalAt(definition->offset);
    if (lexer.immediate_type->kind == ev_string)
        storage[0] = StoreString(lexer.immediate_text);
    else
        std::memcpy(storage, lexer.immediate_value, sizeof(double) * TypeSize(definition->type));
}

void CoalMachine::ParseConstant()
{
    char name[64];
    ParseName(name);
    Expect("=");
    if (comp_.lexer.token_kind != kTokenImmediate)
        CompileError("expected value for constant, got %s\n", comp_.lexer.token_text);
    // The value's own type becomes the constant's type. Repeating the name with the same type
    // yields the existing definition, so the later value overwrites the earlier one.
    Definition *constant = GetDefinition(comp_.lexer.immediate_type, name, comp_.current_scope);
    constant->flags |= kDefinitionConstant;
    WriteImmediate(constant);
    comp_.lexer.Lex();
    ExpectStatementEnd();
}

void CoalMachine::ParseVariable()
{
    char name[64];
    ParseName(name);
    const TypeRecord *type = &kTypeFloat;
    if (comp_.lexer.Is(":"))
    {
        comp_.lexer.Lex();
        type = ParseType();
    }
    // A repeated declaration of the same type returns the existing definition; without an initial
    // value, a global one then keeps what it already held.
    Definition *variable = GetDefinition(type, name, comp_.current_scope);
    if (variable->flags & kDefinitionConstant)
        CompileError("%s previously defined as a constant\n", name);

    // A local's initial value is handled elsewhere, since its slot exists only while the function
    // runs and cannot be written at compile time.
    if (comp_.current_scope->kind == kScopeFunction)
    {
        ParseLocalVariable(variable);
        return;
    }
    if (comp_.lexer.Is("="))
    {
        comp_.lexer.Lex();
        if (comp_.lexer.token_kind != kTokenImmediate)
            CompileError("expected value for var, got %s\n", comp_.lexer.token_text);
        if (comp_.lexer.immediate_type->kind != type->kind)
            CompileError("type mismatch for %s\n", name);
        WriteImmediate(variable);
        comp_.lexer.Lex();
    }
    ExpectStatementEnd();
}

// Starts after the opening parenthesis and stops at the closing one without consuming it. Types go
// into the record, while names go to comp_.parameter_names for DefineParameters, because function
// types are compared without names.
void CoalMachine::ParseParameters(const char *function_name, TypeRecord &type, int &first_optional)
{
    Lexer &lexer = comp_.lexer;
    if (lexer.Is(")"))
        return;
    for (;;)
    {
        // Checked before the name and type are stored, so that neither is written past the last
        // parameter entry.
        if (type.parameter_count == kMaximumParameters)
            CompileError("too many parameters (over %d)\n", kMaximumParameters);
        if (lexer.Is("optional"))
        {
            lexer.Lex();
            // Records the index of the first optional parameter. For (a, optional b, optional c)
            // it becomes 1 at b and stays 1 at c; a plain parameter after that is an error.
            if (first_optional < 0)
                first_optional = type.parameter_count;
        }
        else if (first_optional >= 0)
            CompileError(
                "Function %s has required parameters declared after optional parameters!\n",
                function_name);
        ParseName(comp_.parameter_names[type.parameter_count]);
        const TypeRecord *parameter_type = &kTypeFloat;
        if (lexer.Is(":"))
        {
            lexer.Lex();
            parameter_type = ParseType();
        }
        type.parameter_types[type.parameter_count++] = parameter_type;
        if (!lexer.Is(","))
            return;
        lexer.Lex();
    }
}

// Compiles one function: the signature gives the type and the frame layout, then either a native
// is bound or a body is compiled, and the frame size is read off at the end.
void CoalMachine::ParseFunction()
{
    Lexer &lexer = comp_.lexer;
    char name[64];
    ParseName(name);
    Expect("(");
    TypeRecord function_type = {ev_function, &kTypeVoid, 0, {}};
    int first_optional = -1;
    ParseParameters(name, function_type, first_optional);
    Expect(")");
    if (lexer.Is(":"))
    {
        lexer.Lex();
        function_type.return_type = ParseType();
    }
    Expect("=");

    // The record built above is a local, so it is exchanged for the shared one, which outlives
    // this call and can be compared by pointer.
    const TypeRecord *type = FindType(&function_type);
    Definition *definition = GetDefinition(type, name, comp_.current_scope);

    // The index is written before the body is compiled, so that the body can call the
    // function; a later definition of the same name takes over every caller the same way.
    const int index = static_cast<int>(functions_.size());
    GlobalAt(definition->offset)[0] = index;
    functions_.emplace_back();
    FunctionRecord &record = functions_.back();
    record.name = name;
    record.source_name = lexer.source_name != nullptr ? lexer.source_name : "";
    record.line = lexer.line;
    comp_.function_start_line = lexer.line;
    // A size of 0 stands for no result, and CompileBody relies on it to decide whether a closing
    // return is required.
    record.return_size = type->return_type->kind == ev_void ? 0 : TypeSize(type->return_type);
    record.parameter_count = type->parameter_count;
    for (int i = 0; i < type->parameter_count; i++)
    {
        const TypeRecord *parameter = type->parameter_types[i];
        // Parameters are packed in order: for a float, a vector and a float the offsets are 0, 1
        // and 4, the sizes 1, 3 and 1, and the total is 5 slots.
        record.parameter_offsets[i] = static_cast<int16_t>(record.parameters_size);
        record.parameter_sizes[i] =
            static_cast<int16_t>(parameter->kind == ev_void ? 0 : TypeSize(parameter));
        record.parameters_size += record.parameter_sizes[i];
    }
    record.first_optional = first_optional;

    comp_.locals_size = 0;
    Scope function_scope;
    function_scope.kind = kScopeFunction;
    // Owning the scope through the definition lets lookup continue from the body into the scope
    // where the function was declared.
    function_scope.owner = definition;
    Scope *previous = comp_.current_scope;
    comp_.current_scope = &function_scope;

    if (lexer.Is("native"))
    {
        lexer.Lex();
        CompileNativeDeclaration(definition, record);
    }
    else
    {
        DefineParameters(record, type);
        CompileBody(record);
    }

    // The scope object lives on this call's stack, so its definitions are released and the
    // previous scope is restored before it goes away.
    function_scope.FreeDefinitions();
    comp_.current_scope = previous;
    record.last_statement = comp_.last_statement;
    record.frame_size = comp_.locals_size;
    record.locals_size = record.frame_size - record.parameters_size;
    // A frame the locals stack cannot hold would stop the game at the function's first call:
    // the modder hears of it now, at the function's own line.
    if (record.frame_size > kMaximumFrameSlots)
        CompileErrorAt(record.line, "function %s needs %d local slots, more than %d\n",
                       record.name.c_str(), record.frame_size, kMaximumFrameSlots);
    if (comp_.listing)
        PrintFunctionListing(index);
}

// Each parameter's frame slot is its offset in the record.
void CoalMachine::DefineParameters(const FunctionRecord &record, const TypeRecord *type)
{
    Scope *scope = comp_.current_scope;
    for (int i = 0; i < record.parameter_count; i++)
    {
        const char *name = comp_.parameter_names[i];
        const TypeRecord *parameter_type = type->parameter_types[i];
        // GetDefinition would quietly return an existing parameter of the same type, so duplicates
        // are looked for here and refused in either case.
        const Definition *existing = FindInScope(scope, name);
        if (existing != nullptr && existing->type == parameter_type)
            CompileError("parameter %s redeclared\n", name);
        if (existing != nullptr)
            CompileError("type mismatch on redeclaration of %s\n", name);
        Definition *parameter = new Definition;
        parameter->type = parameter_type;
        parameter->name = name;
        // Frame slots are stored complemented, so slot 0 becomes -1 and slot 4 becomes -5. The
        // sign then tells them apart from the offsets of globals.
        parameter->offset = ~static_cast<int>(record.parameter_offsets[i]);
        parameter->scope = scope;
        parameter->next = scope->names;
        scope->names = parameter;
    }
    // The slots handed out for locals continue after the parameters.
    comp_.locals_size = record.parameters_size;
}

void CoalMachine::CompileNativeDeclaration(const Definition *definition, FunctionRecord &record)
{
    // The definition's scope is used because the current scope is by now the function's own.
    const Scope *owner = definition->scope;
    const char *module_name = nullptr;
    if (owner->kind == kScopeModule)
        module_name = owner->owner->name.c_str();
    const int native = FindNative(record.name.c_str(), module_name);
    if (native < 0)
        CompileError("no such native function: %s%s%s\n", module_name ? module_name : "",
                     module_name ? "." : "", record.name.c_str());
    // The complement makes native 0 into -1, so a negative first statement marks a native and a
    // positive one a compiled body; CallNative reverses it.
    record.first_statement = ~native;
}

void CoalMachine::CompileBody(FunctionRecord &record)
{
    comp_.statement_line = comp_.lexer.line;
    Expect("{");
    // The leading OP_NULL gives the function an entry address, and keeps the check for a final RET
    // from looking at the previous function's last statement when the body is empty.
    record.first_statement = EmitStatement(OP_NULL, 0, 0, 0);
    while (!comp_.lexer.Is("}"))
    {
        if (comp_.lexer.token_kind == kTokenEndOfText)
            CompileError("unfinished function body (hit EOF)\n");
        ParseStatement(true);
        FreeTemporaries();
    }
    comp_.statement_line = comp_.lexer.line;  // the closing brace's, for the RET
    comp_.lexer.Lex();
    // Only the last statement counts: a body that ends in an if whose branches both return
    // still runs off its end as far as the compiler knows.
    if (StatementAt(comp_.last_statement)->op != OP_RET)
    {
        if (record.return_size > 0)
            CompileError("missing return at end of function %s\n", record.name.c_str());
        EmitStatement(OP_RET, 0, 0, 0);
    }
}

// Reads a basic type and, if a parenthesis follows, takes it as the return type of a function type
// such as void(string s). It calls itself for parameters, so these may be function types too.
const TypeRecord *CoalMachine::ParseType()
{
    Lexer &lexer = comp_.lexer;
    const TypeRecord *type = nullptr;
    if (lexer.Is("float"))
        type = &kTypeFloat;
    else if (lexer.Is("vector"))
        type = &kTypeVector;
    else if (lexer.Is("string"))
        type = &kTypeString;
    else if (lexer.Is("void"))
        type = &kTypeVoid;
    else
        CompileError("unknown type: %s\n", lexer.token_text);
    lexer.Lex();
    if (!lexer.Is("("))
        return type;

    TypeRecord function_type = {ev_function, type, 0, {}};
    lexer.Lex();
    if (lexer.Is("..."))
    {
        // A count of -1 marks a "..." list, which carries no parameter types.
        function_type.parameter_count = -1;
        lexer.Lex();
    }
    else if (!lexer.Is(")"))
    {
        for (;;)
        {
            if (function_type.parameter_count == kMaximumParameters)
                CompileError("too many parameters (over %d)\n", kMaximumParameters);
            const TypeRecord *parameter = ParseType();
            // The grammar demands a name for each parameter here, but it plays no part in the type
            // and is thrown away.
            char ignored_name[64];
            ParseName(ignored_name);
            function_type.parameter_types[function_type.parameter_count++] = parameter;
            if (!lexer.Is(","))
                break;
            lexer.Lex();
        }
    }
    Expect(")");
    return FindType(&function_type);
}

// Returns the one shared record for a function type, adding a heap copy if no equal one exists.
// Return and parameter types are compared by pointer, which works because nested function types
// have been through here already.
const TypeRecord *CoalMachine::FindType(const TypeRecord *func_type)
{
    if (func_type->kind != ev_function)
        ExitWithError("Assertion '%s' failed (%s:%d).\n", "func_type->type == ev_function",
                      "coal/coal_definitions", __LINE__);
    // A count of -1 would otherwise give std::equal an end before its beginning.
    const int compared = func_type->parameter_count > 0 ? func_type->parameter_count : 0;
    for (const TypeRecord *type : comp_.types)
    {
        if (type->kind == func_type->kind && type->return_type == func_type->return_type &&
            type->parameter_count == func_type->parameter_count &&
            std::equal(type->parameter_types, type->parameter_types + compared,
                       func_type->parameter_types))
            return type;
    }
    TypeRecord *type = new TypeRecord(*func_type);
    comp_.types.push_back(type);
    return type;
}

Definition *CoalMachine::FindInScope(const Scope *scope, const char *name) const
{
    const size_t length = std::strlen(name);
    for (Definition *definition = scope->names; definition != nullptr;
         definition = definition->next)
    {
        if (definition->name.size() == length &&
            std::memcmp(definition->name.data(), name, length) == 0)
            return definition;
    }
    return nullptr;
}

// Finds a name in this one scope or creates it with storage. An existing name must have the very
// same type record, and comes back with its storage untouched.
Definition *CoalMachine::GetDefinition(const TypeRecord *type, const char *name, Scope *scope)
{
    KRI_ASSERT(type);
    Definition *definition = FindInScope(scope, name);
    if (definition != nullptr)
    {
        if (definition->type != type)
            CompileError("type mismatch on redeclaration of %s\n", name);
        return definition;
    }
    definition = new Definition;
    definition->type = type;
    definition->name = name;
    definition->scope = scope;
    if (scope->kind == kScopeFunction)
        definition->offset = ~MakeFrameSlots(TypeSize(type));
    else
    {
        const int bytes = static_cast<int>(sizeof(double)) * TypeSize(type);
        definition->offset = globals_.Alloc(bytes);
        // Zeroed slots make a global without an initial value read as 0, or as the empty string,
        // whose handle is 0.
        std::memset(globals_.Resolve(definition->offset), 0, bytes);
    }
    definition->next = scope->names;
    scope->names = definition;
    return definition;
}

// A function inside a module sees its own definitions, then the module's, then the globals.
Definition *CoalMachine::FindIdentifier(const char *name) const
{
    for (const Scope *scope = comp_.current_scope; scope != nullptr;)
    {
        Definition *definition = FindInScope(scope, name);
        if (definition != nullptr)
            return definition;
        // The step goes from a scope to its owner's scope: function, module, global. The walk ends
        // at the global scope, which has no owner.
        scope = scope->owner != nullptr ? scope->owner->scope : nullptr;
    }
    CompileError("unknown identifier: %s\n", name);
}

}  // namespace coal
