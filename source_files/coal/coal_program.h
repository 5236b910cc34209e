// The records a compiled COAL program is made of: how values are held, the 16-byte
// statement and the instruction set, and the records for types, definitions, scopes,
// functions and natives.
//
// The compiler writes them and the interpreter reads them; they live only as long as their
// VM and nothing of them is saved. Every value is held as doubles (a vector as three, a
// string as one holding a string handle, a function as one holding its index in the
// function list). A statement operand above 0 is a global address, below 0 the complement
// of a frame slot of the running function, 0 no operand (the null slot).

#pragma once

#include <cstdint>
#include <string>

namespace coal
{
class VM;

// Reserved global addresses: the null slot, the result slot (three doubles that receive
// every return value) and the default slot (three doubles that always hold zeros).
constexpr int kNullSlot = 0;
constexpr int kResultSlot = 8;
constexpr int kDefaultSlot = 32;
constexpr int kReservedGlobalBytes = 56;

// Stands in a parameter slot for an argument that the call left out: the most negative
// single-precision value, widened.
constexpr double kNullMarker = -3.4028234663852886e+38;

constexpr int kMaximumParameters = 16;

// Opcodes, in the order of the name table (kOpcodeNames).
enum Opcode
{
    OP_NULL,  // nothing: jump landing points and function entries
    OP_CALL,  // a function value, b argument count
    OP_RET,
    OP_PARM_NULL,  // b parameter offset: the null marker into the callee's slot
    OP_PARM_F,     // a value, b parameter offset
    OP_PARM_V,
    OP_IF,  // a condition, b target
    OP_IFNOT,
    OP_GOTO,    // b target
    OP_ERROR,   // a source-name string handle, b line: a failed assert
    OP_MOVE_F,  // a source, b destination
    OP_MOVE_V,
    OP_MOVE_S,
    OP_MOVE_FNC,
    OP_NOT_F,  // a operand, c result
    OP_NOT_V,
    OP_NOT_S,
    OP_NOT_FNC,
    OP_INC,  // from here on: a, b operands, c result
    OP_DEC,
    OP_POWER,
    OP_MUL_F,
    OP_MUL_V,
    OP_MUL_FV,
    OP_MUL_VF,
    OP_DIV_F,
    OP_DIV_V,
    OP_MOD_F,
    OP_ADD_F,
    OP_ADD_V,
    OP_ADD_S,
    OP_ADD_SF,
    OP_ADD_SV,
    OP_SUB_F,
    OP_SUB_V,
    OP_EQ_F,
    OP_EQ_V,
    OP_EQ_S,
    OP_EQ_FNC,
    OP_NE_F,
    OP_NE_V,
    OP_NE_S,
    OP_NE_FNC,
    OP_LE,
    OP_GE,
    OP_LT,
    OP_GT,
    OP_AND,
    OP_OR,
    OP_BITAND,
    OP_BITOR,
    kOpcodeCount
};

// The listing name of each opcode, index = opcode.
extern const char *const kOpcodeNames[kOpcodeCount];

struct Statement
{
    int16_t op;
    int16_t line;  // source line minus the line of the function's record
    int32_t a;
    int32_t b;  // second operand, jump target or count
    int32_t c;  // result operand
};
static_assert(sizeof(Statement) == 16, "a statement is 16 bytes");

enum TypeKind
{
    ev_void = 0,
    ev_string = 1,
    ev_float = 2,
    ev_vector = 3,
    ev_function = 6,
    ev_module = 7,
    ev_null = 9,
};

// One record per distinct type, so that two types are the same exactly when their records
// are. Function types are interned by the VM (FindType); the others are the built-ins below.
struct TypeRecord
{
    int kind;
    const TypeRecord *return_type;  // function types only
    int parameter_count;            // -1 for a function type written with "..."
    const TypeRecord *parameter_types[kMaximumParameters];
};

extern const TypeRecord kTypeVoid;
extern const TypeRecord kTypeString;
extern const TypeRecord kTypeFloat;
extern const TypeRecord kTypeVector;
extern const TypeRecord kTypeModule;
extern const TypeRecord kTypeNull;
// Void with no parameters: what the operator table names for function operands.
extern const TypeRecord kTypeFunction;

// The size of a value in doubles.
inline int TypeSize(const TypeRecord *type)
{
    return type->kind == ev_vector ? 3 : 1;
}

enum DefinitionFlag
{
    kDefinitionConstant = 1,
    kDefinitionTemporary = 2,
};

struct Scope;

struct Definition
{
    const TypeRecord *type = nullptr;
    std::string name;        // "CONSTANT VALUE" for immediates, empty for temporaries
    int offset = 0;          // an operand; for a module, its index in the module list
    Scope *scope = nullptr;  // none for immediates and temporaries
    int flags = 0;
    Definition *next = nullptr;  // in the scope's list
};

enum ScopeKind : char
{
    kScopeGlobal = 'g',
    kScopeModule = 'm',
    kScopeFunction = 'f',
};

// Owns its definitions: they are freed with it.
struct Scope
{
    Scope() = default;
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
    // Frees every definition of the scope.
    void FreeDefinitions();

    char kind = kScopeGlobal;
    Definition *names = nullptr;  // newest first; owned
    Definition *owner = nullptr;  // the module's or function's definition
};

struct FunctionRecord
{
    std::string name;         // without the module
    std::string source_name;  // of the text it was compiled from
    int line = 0;             // of the first token after "="
    int return_size = 0;      // in doubles, 0 for void
    int parameter_count = 0;
    int16_t parameter_offsets[kMaximumParameters] = {};
    int16_t parameter_sizes[kMaximumParameters] = {};  // 0 for a void parameter
    int first_optional = -1;
    int parameters_size = 0;
    int locals_size = 0;
    int frame_size = 0;
    int first_statement = 0;  // the entry statement; for a native ~its index
    int last_statement = 0;
};

// A host function: the VM and the argument count of the call.
using NativeFunction = void (*)(VM *vm, int argument_count);

struct NativeRecord
{
    std::string name;  // "module.name" or a plain name
    NativeFunction function;
};

// Doubles within 4 units in the last place; a NaN equals nothing, +0.0 equals -0.0.
bool AlmostEqual(double x, double y);
}  // namespace coal
