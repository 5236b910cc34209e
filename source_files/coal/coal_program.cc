// The opcode names, the built-in types and the comparison of doubles.

#include "coal/coal_program.h"

#include <cmath>
#include <cstring>

namespace coal
{
const char *const kOpcodeNames[kOpcodeCount] = {
    "NULL",  "CALL",   "RET",    "PARM_NULL", "PARM_F",   "PARM_V", "IF",     "IFNOT", "GOTO",
    "ERROR", "MOVE_F", "MOVE_V", "MOVE_S",    "MOVE_FNC", "NOT_F",  "NOT_V",  "NOT_S", "NOT_FNC",
    "INC",   "DEC",    "POWER",  "MUL_F",     "MUL_V",    "MUL_FV", "MUL_VF", "DIV_F", "DIV_V",
    "MOD_F", "ADD_F",  "ADD_V",  "ADD_S",     "ADD_SF",   "ADD_SV", "SUB_F",  "SUB_V", "EQ_F",
    "EQ_V",  "EQ_S",   "EQ_FNC", "NE_F",      "NE_V",     "NE_S",   "NE_FNC", "LE",    "GE",
    "LT",    "GT",     "AND",    "OR",        "BITAND",   "BITOR",
};

const TypeRecord kTypeVoid = {ev_void, nullptr, 0, {}};
const TypeRecord kTypeString = {ev_string, nullptr, 0, {}};
const TypeRecord kTypeFloat = {ev_float, nullptr, 0, {}};
const TypeRecord kTypeVector = {ev_vector, nullptr, 0, {}};
const TypeRecord kTypeModule = {ev_module, nullptr, 0, {}};
const TypeRecord kTypeNull = {ev_null, nullptr, 0, {}};
const TypeRecord kTypeFunction = {ev_function, &kTypeVoid, 0, {}};

Scope::~Scope()
{
    FreeDefinitions();
}

void Scope::FreeDefinitions()
{
    while (names != nullptr)
    {
        Definition *next = names->next;
        delete names;
        names = next;
    }
}

namespace
{
// Orders every double's bit pattern as the numbers it stands for: negatives below the sign
// bit, positives above it, so that neighbouring doubles have neighbouring keys.
uint64_t OrderedKey(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    constexpr uint64_t kSignBit = uint64_t(1) << 63;
    return (bits & kSignBit) ? ~bits + 1 : bits | kSignBit;
}
}  // namespace

bool AlmostEqual(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return false;
    const uint64_t a = OrderedKey(x);
    const uint64_t b = OrderedKey(y);
    return (a > b ? a - b : b - a) <= 4;
}
}  // namespace coal
