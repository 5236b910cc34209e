// The second half of the compiler: statements and expressions, and the statements they
// emit. Each operator emits one statement into a new temporary; there is no optimisation.

#include <cstring>

#include "coal/coal_machine.h"

namespace coal
{
// One operator for one combination of operand kinds; rows of the same name are adjacent
// and tried in order.
struct OperatorRow
{
    // Compared as text by FindOperator and MatchOperator, and printed in type mismatch errors.
    const char *name;
    int opcode;
    int priority;  // 1 unary; a lower number binds tighter
    // Operand kinds are TypeKind values and must match exactly; no operand is converted to fit a
    // row.
    int left;
    int right;  // ev_void for a unary row
    // Type of the temporary that receives the result, which in turn selects the row of an
    // enclosing operator.
    const TypeRecord *result;
};

namespace
{
// Also the floor of the recursion in ParseExpression, where operators end and terms begin.
constexpr int kUnaryPriority = 1;
// The loosest priority in the table. ParseExpression starts here and works down, so a row with a
// higher number would never be found.
constexpr int kFullExpression = 5;

// A pair of kinds without a row is a type mismatch: string + float has one, float + string has
// none. Since & and | share priority 2 with *, they bind tighter than + and the comparisons.
const OperatorRow kOperators[] = {
    {"!", OP_NOT_F, kUnaryPriority, ev_float, ev_void, &kTypeFloat},
    {"!", OP_NOT_V, kUnaryPriority, ev_vector, ev_void, &kTypeFloat},
    {"!", OP_NOT_S, kUnaryPriority, ev_string, ev_void, &kTypeFloat},
    {"!", OP_NOT_FNC, kUnaryPriority, ev_function, ev_void, &kTypeFloat},
    {"^", OP_POWER, 2, ev_float, ev_float, &kTypeFloat},
    {"*", OP_MUL_F, 2, ev_float, ev_float, &kTypeFloat},
    {"*", OP_MUL_V, 2, ev_vector, ev_vector, &kTypeFloat},
    {"*", OP_MUL_FV, 2, ev_float, ev_vector, &kTypeVector},
    {"*", OP_MUL_VF, 2, ev_vector, ev_float, &kTypeVector},
    {"/", OP_DIV_F, 2, ev_float, ev_float, &kTypeFloat},
    {"/", OP_DIV_V, 2, ev_vector, ev_float, &kTypeVector},
    {"%", OP_MOD_F, 2, ev_float, ev_float, &kTypeFloat},
    {"+", OP_ADD_F, 3, ev_float, ev_float, &kTypeFloat},
    {"+", OP_ADD_V, 3, ev_vector, ev_vector, &kTypeVector},
    {"+", OP_ADD_S, 3, ev_string, ev_string, &kTypeString},
    {"+", OP_ADD_SF, 3, ev_string, ev_float, &kTypeString},
    {"+", OP_ADD_SV, 3, ev_string, ev_vector, &kTypeString},
    {"-", OP_SUB_F, 3, ev_float, ev_float, &kTypeFloat},
    {"-", OP_SUB_V, 3, ev_vector, ev_vector, &kTypeVector},
    {"==", OP_EQ_F, 4, ev_float, ev_float, &kTypeFloat},
    {"==", OP_EQ_V, 4, ev_vector, ev_vector, &kTypeFloat},
    {"==", OP_EQ_S, 4, ev_string, ev_string, &kTypeFloat},
    {"==", OP_EQ_FNC, 4, ev_function, ev_function, &kTypeFloat},
    {"!=", OP_NE_F, 4, ev_float, ev_float, &kTypeFloat},
    {"!=", OP_NE_V, 4, ev_vector, ev_vector, &kTypeFloat},
    {"!=", OP_NE_S, 4, ev_string, ev_string, &kTypeFloat},
    {"!=", OP_NE_FNC, 4, ev_function, ev_function, &kTypeFloat},
    {"<=", OP_LE, 4, ev_float, ev_float, &kTypeFloat},
    {">=", OP_GE, 4, ev_float, ev_float, &kTypeFloat},
    {"<", OP_LT, 4, ev_float, ev_float, &kTypeFloat},
    {">", OP_GT, 4, ev_float, ev_float, &kTypeFloat},
    {"&&", OP_AND, 5, ev_float, ev_float, &kTypeFloat},
    {"||", OP_OR, 5, ev_float, ev_float, &kTypeFloat},
    {"&", OP_BITAND, 2, ev_float, ev_float, &kTypeFloat},
    {"|", OP_BITOR, 2, ev_float, ev_float, &kTypeFloat},
};
constexpr int kOperatorCount = sizeof(kOperators) / sizeof(kOperators[0]);

// The first row of that name and priority, or null.
const OperatorRow *FindOperator(const char *name, int priority)
{
    for (const OperatorRow &row : kOperators)
    {
        // The priority has to match as well, so an operator of another level is left in the lexer
        // for the caller that handles that level.
        if (row.priority == priority && std::strcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

// From the first row of a name down the rows of the same name: the first whose operand
// kinds match.
const OperatorRow *MatchOperator(const OperatorRow *first, int left, int right)
{
    for (const OperatorRow *row = first; row < kOperators + kOperatorCount; row++)
    {
        // Stopping at the first other name is why rows of one name must stay adjacent: a row
        // placed further down would never be tried.
        if (std::strcmp(row->name, first->name) != 0)
            break;
        if (row->left == left && row->right == right)
            return row;
    }
    return nullptr;
}

int MoveOpcode(const TypeRecord *type)
{
    if (type->kind == ev_string)
        return OP_MOVE_S;
    if (type->kind == ev_vector)
        return OP_MOVE_V;
    // Floats and function values both occupy one double, so one opcode moves either.
    return OP_MOVE_F;
}
}  // namespace

int CoalMachine::EmitStatement(int op, int a, int b, int c)
{
    // The address serves as the jump target and is what SetJumpTarget needs later. Statements are
    // 16 bytes, so 256 of them fill an ordinary block without a gap.
    const int address = instructions_.Alloc(sizeof(Statement));
    Statement *statement = MutableStatement(address);
    statement->op = static_cast<int16_t>(op);
    // Stored relative to the function's start line, which keeps the number small enough for the
    // 16-bit field in functions far down a source.
    statement->line = static_cast<int16_t>(comp_.statement_line - comp_.function_start_line);
    statement->a = a;
    statement->b = b;
    statement->c = c;
    comp_.last_statement = address;
    return address;
}

void CoalMachine::EmitMove(const TypeRecord *type, int source, int destination)
{
    EmitStatement(MoveOpcode(type), source, destination, 0);
}

void CoalMachine::SetJumpTarget(int jump, int target)
{
    // Forward jumps are emitted with target 0 and filled in here once the landing statement
    // exists; backward jumps know their target and pass it straight to EmitStatement.
    MutableStatement(jump)->b = target;
}

int CoalMachine::MakeFrameSlots(int count)
{
    // Returns a plain slot index; callers complement it to make an operand. With 5 slots in use, a
    // request for 3 returns 5 and leaves locals_size at 8.
    const int first = comp_.locals_size;
    comp_.locals_size += count;
    return first;
}

// Frame slots are never reused, so a function's frame counts every temporary it made.
Definition *CoalMachine::MakeTemporary(const TypeRecord *type)
{
    Definition *temporary = new Definition;
    temporary->type = type;
    // The complement makes a frame operand negative even for slot 0: slot 0 becomes -1 and slot 5
    // becomes -6, so neither is mistaken for the null slot or a global.
    temporary->offset = ~MakeFrameSlots(TypeSize(type));
    temporary->flags = kDefinitionTemporary;
    comp_.temporaries.push_back(temporary);
    return temporary;
}

void CoalMachine::FreeTemporaries()
{
    // Only the compile-time records go; emitted statements hold copied offsets and stay valid. Any
    // Definition pointer to a temporary dangles after this, so its offset must be used before a
    // nested statement is parsed.
    for (Definition *temporary : comp_.temporaries)
        delete temporary;
    comp_.temporaries.clear();
}

// One global per distinct literal: strings by text, numbers and vectors by AlmostEqual.
Definition *CoalMachine::FindImmediate()
{
    // Reads the literal from the lexer's current token, so it must run before the lexer advances.
    const Lexer &lexer = comp_.lexer;
    const TypeRecord *type = lexer.immediate_type;
    for (Definition *immediate : comp_.immediates)
    {
        if (immediate->type != type)
            continue;
        const double *value = GlobalAt(immediate->offset);
        bool equal = true;
        if (type->kind == ev_string)
        {
            const int handle = static_cast<int>(value[0]);
            // Handle 0 stands for the empty string and is not resolved as an address.
            const char *text =
                handle == 0 ? "" : reinterpret_cast<const char *>(strings_.Resolve(handle));
            equal = std::strcmp(text, lexer.immediate_text) == 0;
        }
        else
        {
            // A literal within 4 units in the last place of an earlier one shares its global and
            // so takes the earlier value; 0.0 and -0.0 share one as well.
            for (int i = 0; i < TypeSize(type); i++)
                equal = equal && AlmostEqual(value[i], lexer.immediate_value[i]);
        }
        if (equal)
            return immediate;
    }
    Definition *immediate = new Definition;
    immediate->type = type;
    immediate->name = "CONSTANT VALUE";
    // The flag makes ParseExpressionStatement refuse a literal as an assignment target.
    immediate->flags = kDefinitionConstant;
    const int bytes = static_cast<int>(sizeof(double)) * TypeSize(type);
    immediate->offset = globals_.Alloc(bytes);
    // Storage reused after a Clear of the area still holds old bytes, so it is zeroed before the
    // value is written.
    std::memset(globals_.Resolve(immediate->offset), 0, bytes);
    WriteImmediate(immediate);
    comp_.immediates.push_back(immediate);
    return immediate;
}

void CoalMachine::OpenNesting()
{
    // Bounds the parser's own recursion: brackets, unary operators, argument lists and nested
    // statements all count against the same limit, so deep source ends in a compile error rather
    // than an exhausted stack.
    if (++comp_.nesting > kMaximumNesting)
        CompileError("too deeply nested (over %d levels)\n", kMaximumNesting);
}

Definition *CoalMachine::ParseTerm()
{
    // Each branch leaves the lexer on the token after the term. Code for the term, if it needs
    // some, has been emitted by the time its definition is returned.
    Lexer &lexer = comp_.lexer;
    if (lexer.token_kind == kTokenImmediate)
    {
        Definition *immediate = FindImmediate();
        lexer.Lex();
        return immediate;
    }
    if (lexer.token_kind == kTokenName)
    {
        // Looked up before advancing, because Lex replaces token_text.
        Definition *definition = FindIdentifier(lexer.token_text);
        lexer.Lex();
        return definition;
    }
    if (lexer.Is("("))
    {
        lexer.Lex();
        OpenNesting();
        // Brackets restart at the loosest level, which is how (a + b) * c gets its sum computed
        // first.
        Definition *value = ParseExpression(kFullExpression);
        CloseNesting();
        Expect(")");
        return value;
    }
    if (lexer.token_kind == kTokenPunctuation)
    {
        const OperatorRow *first = FindOperator(lexer.token_text, kUnaryPriority);
        if (first != nullptr)
        {
            lexer.Lex();
            OpenNesting();
            // The operand takes its member accesses and call along but no binary operator: !f(x)
            // negates the result of the call, and !a == b compares !a with b.
            Definition *operand = ParseExpression(kUnaryPriority);
            CloseNesting();
            const OperatorRow *row = MatchOperator(first, operand->type->kind, ev_void);
            // The code after this relies on CompileError not returning, as row is used at once.
            if (row == nullptr)
                CompileError("type mismatch for %s\n", first->name);
            Definition *result = MakeTemporary(row->result);
            EmitStatement(row->opcode, operand->offset, 0, result->offset);
            return result;
        }
    }
    CompileError("expected value, got %s\n", lexer.token_text);
}

Definition *CoalMachine::ParseExpression(int priority)
{
    // Each level parses its operands one level tighter and then loops over its own operators. For
    // 1 + 2 * 3, level 3 takes 1, sees +, and level 2 returns the product as the right side, so
    // MUL_F is emitted before ADD_F.
    if (priority == kUnaryPriority)
        return ParsePostfix(ParseTerm(), nullptr);
    Definition *left = ParseExpression(priority - 1);
    Lexer &lexer = comp_.lexer;
    // Looping with the result as the new left side groups from the left: a - b - c is (a - b) - c.
    // As && and || share a level, a || b && c is (a || b) && c.
    for (;;)
    {
        if (lexer.token_kind != kTokenPunctuation)
            return left;
        const OperatorRow *first = FindOperator(lexer.token_text, priority);
        if (first == nullptr)
            return left;
        lexer.Lex();
        // These two need a jump around the right operand, so their rows only serve to recognise
        // them; OP_AND and OP_OR are not emitted from here.
        if (first->opcode == OP_AND || first->opcode == OP_OR)
            left = ParseShortCircuit(left, first->opcode == OP_AND);
        else
            left = ParseBinary(left, first, priority);
    }
}

Definition *CoalMachine::ParseBinary(Definition *left, const OperatorRow *first, int priority)
{
    // The left operand's code is already out, so operands are evaluated left to right. The tighter
    // level keeps an operator of equal priority for the loop in ParseExpression.
    Definition *right = ParseExpression(priority - 1);
    const OperatorRow *row = MatchOperator(first, left->type->kind, right->type->kind);
    if (row == nullptr)
        CompileError("type mismatch for %s\n", first->name);
    Definition *result = MakeTemporary(row->result);
    EmitStatement(row->opcode, left->offset, right->offset, result->offset);
    return result;
}

// a && b is a when a is 0 and b otherwise; a || b is a when a is true and b otherwise.
Definition *CoalMachine::ParseShortCircuit(Definition *left, bool is_and)
{
    const char *name = is_and ? "&&" : "||";
    if (left->type->kind != ev_float)
        CompileError("type mismatch for %s\n", name);
    // Both paths must leave the value in the same slot, so the result is made first and filled
    // with the left value before the test.
    Definition *result = MakeTemporary(&kTypeFloat);
    EmitMove(&kTypeFloat, left->offset, result->offset);
    const int jump = EmitStatement(is_and ? OP_IFNOT : OP_IF, result->offset, 0, 0);
    // Level 4 leaves a following && or || to the caller's loop.
    Definition *right = ParseExpression(4);
    if (right->type->kind != ev_float)
        CompileError("type mismatch for %s\n", name);
    EmitMove(&kTypeFloat, right->offset, result->offset);
    // The statement after the expression has no address yet, so an OP_NULL is emitted as the
    // landing point.
    SetJumpTarget(jump, EmitStatement(OP_NULL, 0, 0, 0));
    return result;
}

Definition *CoalMachine::ParsePostfix(Definition *value, bool *ended_in_call)
{
    Lexer &lexer = comp_.lexer;
    // Members come first and then at most one call, so module.f(x) is accepted, while a member of
    // a call's result is not read here.
    while (lexer.Is("."))
    {
        lexer.Lex();
        value = ParseMember(value);
    }
    const bool is_call = lexer.Is("(");
    if (is_call)
        value = ParseCall(value);
    // Tells ParseExpressionStatement whether the statement is complete as a call or still needs an
    // assignment.
    if (ended_in_call != nullptr)
        *ended_in_call = is_call;
    return value;
}

Definition *CoalMachine::ParseMember(Definition *value)
{
    char member[64];
    ParseName(member);
    if (value->type->kind == ev_module)
    {
        // For a module the offset is no operand but an index into the module list.
        Definition *definition = FindInScope(comp_.modules[value->offset], member);
        if (definition == nullptr)
            CompileError("unknown identifier: %s.%s\n", value->name.c_str(), member);
        return definition;
    }
    if (value->type->kind != ev_vector)
        CompileError("type mismatch with . operator\n");

    int component = 0;
    if (std::strcmp(member, "x") == 0)
        component = 0;
    else if (std::strcmp(member, "y") == 0)
        component = 1;
    else if (std::strcmp(member, "z") == 0)
        component = 2;
    else
        CompileError("Bad element access!\n");

    // The vector is found again by its own name in its own scope: a vector without one (a
    // literal, a temporary, a call's result) has no elements to name.
    const Definition *vector =
        value->scope != nullptr ? FindInScope(value->scope, value->name.c_str()) : nullptr;
    if (vector == nullptr)
        CompileError("unknown identifier: %s.%s\n", value->name.c_str(), member);
    if (vector->type->kind != ev_vector)
        CompileError("type mismatch on redeclaration of %s\n", value->name.c_str());

    // The element takes a fresh frame slot like every temporary, then names the component.
    Definition *element = MakeTemporary(&kTypeFloat);
    // Globals are addressed in bytes and frame slots in doubles. The y of a global vector at 56 is
    // 56 + 8 = 64; the z of a vector in frame slot 5, offset -6, is slot 7, offset -8.
    if (vector->offset > 0)
        element->offset = vector->offset + component * static_cast<int>(sizeof(double));
    else
        element->offset = ~(~vector->offset + component);
    return element;
}

Definition *CoalMachine::ParseCall(Definition *function)
{
    if (function->type->kind != ev_function)
        CompileError("not a function before ()\n");
    Lexer &lexer = comp_.lexer;
    lexer.Lex();

    // The optional-parameter rules come from the record the function's global holds now;
    // a local or parameter callee gets record 0, which declares nothing optional.
    int index = 0;
    if (function->offset > 0)
    {
        // The global's value is a function index held as a double; an index outside the list falls
        // back to record 0.
        index = static_cast<int>(GlobalAt(function->offset)[0]);
        if (index < 0 || index >= static_cast<int>(functions_.size()))
            index = 0;
    }
    const FunctionRecord &record = functions_[index];
    const TypeRecord *type = function->type;

    // An argument list is one more level of nesting, like a bracketed term.
    OpenNesting();
    // Arguments are gathered first and their OP_PARM statements emitted afterwards. In f(g(x), y)
    // the inner call thus finishes its own parameters and call before those of f begin.
    Definition *arguments[kMaximumParameters];
    int count = 0;
    if (!lexer.Is(")"))
    {
        for (;;)
        {
            // Checked before the argument is parsed, so count is a valid index into
            // parameter_types when the type is compared.
            if (count >= type->parameter_count)
                CompileError("too many parameters (expected %d)\n", type->parameter_count);
            Definition *argument = ParseExpression(kFullExpression);
            // A void value is no value, also for a parameter declared void.
            if (argument->type != type->parameter_types[count] || argument->type->kind == ev_void)
                CompileError("type mismatch on parameter %i\n", count + 1);
            arguments[count++] = argument;
            if (!lexer.Is(","))
                break;
            lexer.Lex();
        }
    }
    CloseNesting();
    Expect(")");

    if (count < type->parameter_count)
    {
        if (record.first_optional < 0)
            CompileError("COAL: Too few parameters for function %s (needed %d)\n",
                         record.name.c_str(), type->parameter_count);
        // Omitted arguments become placeholders of the null type, which the loop below turns into
        // OP_PARM_NULL.
        while (count < type->parameter_count)
            arguments[count++] = MakeTemporary(&kTypeNull);
    }

    // Counts in doubles. A float, a vector, an omitted vector and a float land at offsets 0, 1, 4
    // and 7.
    int offset = 0;
    for (int i = 0; i < count; i++)
    {
        const Definition *argument = arguments[i];
        if (argument->type->kind == ev_vector)
        {
            EmitStatement(OP_PARM_V, argument->offset, offset, 0);
            offset += 3;
        }
        else if (argument->type->kind == ev_null)
        {
            // The marker fills the first slot of the parameter; the next parameter starts
            // after all of its slots, as the callee's record counts them.
            EmitStatement(OP_PARM_NULL, 0, offset, 0);
            const TypeRecord *parameter = type->parameter_types[i];
            offset += parameter->kind == ev_void ? 0 : TypeSize(parameter);
        }
        else
        {
            EmitStatement(OP_PARM_F, argument->offset, offset, 0);
            offset += 1;
        }
    }
    EmitStatement(OP_CALL, function->offset, count, 0);

    // A void call yields the shared void_value_, which is not a temporary and is not freed with
    // them.
    if (type->return_type->kind == ev_void)
        return &void_value_;
    Definition *result = MakeTemporary(type->return_type);
    // Every call returns through the same result slot, so the value is copied out at once; in f(1)
    // + f(2) the second call would otherwise overwrite the first result.
    EmitMove(type->return_type, kResultSlot, result->offset);
    return result;
}

// Conditions of any type: the jump tests the first double.
Definition *CoalMachine::ParseCondition()
{
    Expect("(");
    Definition *condition = ParseExpression(kFullExpression);
    Expect(")");
    return condition;
}

// The code of a statement carries the line the statement begins on; an inner statement (an
// if's body, a block's statement) carries its own, and the rest of the outer one its line.
void CoalMachine::ParseStatement(bool allow_declarations)
{
    OpenNesting();
    const int outer_line = comp_.statement_line;
    // EmitStatement reads this for each statement, so it is set before any code of the form is
    // emitted.
    comp_.statement_line = comp_.lexer.line;
    ParseStatementForm(allow_declarations);
    comp_.statement_line = outer_line;
    CloseNesting();
}

void CoalMachine::ParseStatementForm(bool allow_declarations)
{
    // The forms a keyword starts; anything else is an expression statement.
    static const KeywordForm kForms[] = {
        {"{", &CoalMachine::ParseBlock},     {"return", &CoalMachine::ParseReturn},
        {"if", &CoalMachine::ParseIf},       {"assert", &CoalMachine::ParseAssert},
        {"while", &CoalMachine::ParseWhile}, {"repeat", &CoalMachine::ParseRepeat},
        {"for", &CoalMachine::ParseFor},
    };

    Lexer &lexer = comp_.lexer;
    // Blocks pass true. The unbraced body of an if or a loop passes false, so a declaration there
    // needs its own braces.
    if (allow_declarations)
    {
        if (lexer.Is("var"))
        {
            lexer.Lex();
            ParseVariable();
            return;
        }
        if (lexer.Is("function"))
            CompileError("functions must be global\n");
        if (lexer.Is("constant"))
            CompileError("constants must be global\n");
    }
    for (const KeywordForm &form : kForms)
    {
        // The keyword is still the current token when the form's method is called; each of them
        // begins by stepping over it.
        if (lexer.Is(form.keyword))
        {
            (this->*form.parse)();
            return;
        }
    }
    ParseExpressionStatement();
}

void CoalMachine::ParseBlock()
{
    comp_.lexer.Lex();
    while (!comp_.lexer.Is("}"))
    {
        ParseStatement(true);
        // Nothing a statement computed in a temporary is used by the next one, so the records are
        // dropped after each.
        FreeTemporaries();
    }
    comp_.lexer.Lex();
}

void CoalMachine::ParseLocalVariable(Definition *variable)
{
    if (comp_.lexer.Is("="))
    {
        comp_.lexer.Lex();
        const Definition *value = ParseExpression(kFullExpression);
        if (value->type != variable->type)
            CompileError("type mismatch for %s\n", variable->name.c_str());
        EmitMove(variable->type, value->offset, variable->offset);
    }
    else
        EmitMove(variable->type, kDefaultSlot, variable->offset);
    ExpectStatementEnd();
}

void CoalMachine::ParseReturn()
{
    Lexer &lexer = comp_.lexer;
    // Needs the current scope to be a function's, whose owner is the definition carrying the
    // function type.
    const TypeRecord *return_type = comp_.current_scope->owner->type->return_type;
    lexer.Lex();
    // A line break ends a bare return: a value must start on the same line, and whatever follows
    // on the next line is a new statement.
    if (lexer.first_on_line || lexer.Is("}") || lexer.Is(";"))
    {
        if (lexer.Is(";"))
            lexer.Lex();
        if (return_type->kind != ev_void)
            CompileError("missing value for return\n");
        EmitStatement(OP_RET, 0, 0, 0);
        return;
    }
    if (return_type->kind == ev_void)
        CompileError("return with value in void function\n");
    const Definition *value = ParseExpression(kFullExpression);
    if (value->type != return_type)
        CompileError("type mismatch for return\n");
    // The value goes to the result slot before OP_RET, where the move emitted by ParseCall picks
    // it up.
    EmitMove(return_type, value->offset, kResultSlot);
    EmitStatement(OP_RET, 0, 0, 0);
    ExpectStatementEnd();
}

void CoalMachine::ParseIf()
{
    comp_.lexer.Lex();
    const Definition *condition = ParseCondition();
    // The condition is used up here, before the body: a block frees temporaries after each of its
    // statements, and the condition may be one of them.
    const int skip_body = EmitStatement(OP_IFNOT, condition->offset, 0, 0);
    ParseStatement(false);
    FreeTemporaries();
    if (!comp_.lexer.Is("else"))
    {
        SetJumpTarget(skip_body, EmitStatement(OP_NULL, 0, 0, 0));
        return;
    }
    comp_.lexer.Lex();
    // Ends the first body by jumping over the other one. It has to precede the landing point of
    // skip_body, or a false condition would run into this jump and skip the else part too.
    const int skip_other = EmitStatement(OP_GOTO, 0, 0, 0);
    SetJumpTarget(skip_body, EmitStatement(OP_NULL, 0, 0, 0));
    ParseStatement(false);
    FreeTemporaries();
    SetJumpTarget(skip_other, EmitStatement(OP_NULL, 0, 0, 0));
}

// No statement end is read after an assert.
void CoalMachine::ParseAssert()
{
    comp_.lexer.Lex();
    // Taken before the condition is parsed, since that may run over several lines. Unlike a
    // statement's own line field, this number is not relative to the function.
    const int line = comp_.lexer.line;
    const Definition *condition = ParseCondition();
    const int pass = EmitStatement(OP_IF, condition->offset, 0, 0);
    const char *source_name = comp_.lexer.source_name != nullptr ? comp_.lexer.source_name : "";
    // The first operand is a string handle here, not a global address or a frame slot.
    EmitStatement(OP_ERROR, StoreString(source_name), line, 0);
    SetJumpTarget(pass, EmitStatement(OP_NULL, 0, 0, 0));
}

void CoalMachine::ParseWhile()
{
    comp_.lexer.Lex();
    // The landing point comes before the condition's code, so the condition is computed anew on
    // each pass.
    const int top = EmitStatement(OP_NULL, 0, 0, 0);
    const Definition *condition = ParseCondition();
    const int leave = EmitStatement(OP_IFNOT, condition->offset, 0, 0);
    ParseStatement(false);
    FreeTemporaries();
    EmitStatement(OP_GOTO, 0, top, 0);
    SetJumpTarget(leave, EmitStatement(OP_NULL, 0, 0, 0));
}

void CoalMachine::ParseRepeat()
{
    comp_.lexer.Lex();
    const int top = EmitStatement(OP_NULL, 0, 0, 0);
    ParseStatement(false);
    FreeTemporaries();
    Expect("until");
    const Definition *condition = ParseCondition();
    // Jumps back while the condition is 0. The test follows the body, so the body runs at least
    // once.
    EmitStatement(OP_IFNOT, condition->offset, top, 0);
    ExpectStatementEnd();
}

// for (i = first, last): last is evaluated once into a hidden frame slot.
void CoalMachine::ParseFor()
{
    Lexer &lexer = comp_.lexer;
    lexer.Lex();
    Expect("(");
    char name[64];
    ParseName(name);
    // The loop does not declare its variable; it must exist already and be a float.
    const Definition *variable = FindInScope(comp_.current_scope, name);
    if (variable == nullptr)
        CompileError("unknown variable in for loop: %s\n", name);
    if (variable->type->kind != ev_float)
        CompileError("type mismatch on redeclaration of %s\n", name);
    Expect("=");
    const Definition *first = ParseExpression(kFullExpression);
    if (first->type->kind != ev_float)
        CompileError("type mismatch in for loop\n");
    Expect(",");
    // Code for both bounds is emitted before the variable is assigned, so with i at 5, for (i = 1,
    // i + 2) computes its end from the old i and stops after 7.
    const Definition *last = ParseExpression(kFullExpression);
    if (last->type->kind != ev_float)
        CompileError("type mismatch in for loop\n");
    Expect(")");

    // Kept as a bare operand with no Definition, so freeing temporaries in the body does not touch
    // it.
    const int end = ~MakeFrameSlots(1);
    EmitMove(&kTypeFloat, first->offset, variable->offset);
    EmitMove(&kTypeFloat, last->offset, end);
    const Definition *in_range = MakeTemporary(&kTypeFloat);
    // The comparison is itself the loop's top. With OP_LE the last value is included, and the body
    // is skipped entirely when first is greater than last, as in (i = 3, 1).
    const int top = EmitStatement(OP_LE, variable->offset, end, in_range->offset);
    const int leave = EmitStatement(OP_IFNOT, in_range->offset, 0, 0);
    ParseStatement(false);
    FreeTemporaries();
    // Reads and writes the variable itself, so an assignment to it in the body affects how long
    // the loop runs.
    EmitStatement(OP_INC, variable->offset, 0, variable->offset);
    EmitStatement(OP_GOTO, 0, top, 0);
    SetJumpTarget(leave, EmitStatement(OP_NULL, 0, 0, 0));
}

// Only postfix forms: a statement is a call, or a target followed by "=" and a value.
void CoalMachine::ParseExpressionStatement()
{
    bool ended_in_call = false;
    // Stops ahead of any binary operator, so a statement such as a + b fails at the expected "=".
    // A call's result is simply dropped.
    const Definition *target = ParsePostfix(ParseTerm(), &ended_in_call);
    if (!ended_in_call)
    {
        Expect("=");
        if (target->flags & kDefinitionConstant)
            CompileError("assignment to a constant\n");
        // Parsing an expression frees no temporaries, so target is still valid below, even when it
        // is the temporary made for a vector element.
        const Definition *value = ParseExpression(kFullExpression);
        if (value->type != target->type)
            CompileError("type mismatch in assignment\n");
        // For v.y = 3 the target's offset is that of the component itself, so the move writes
        // straight into the vector.
        EmitMove(target->type, value->offset, target->offset);
    }
    ExpectStatementEnd();
}
}  // namespace coal
