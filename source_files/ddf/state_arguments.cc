// The action argument parsers of the thing and weapon action tables.

#include "ddf/state_arguments.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddf/attack.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

namespace
{
// Turns the text of an action's argument into a typed record and attaches it to the state. Most
// parsers scan the text, stop on bad input through DDFError and pass the value to Store, which
// makes the heap copy the state owns; attacks and sounds are looked up and only referred to. The
// BECOME parsers share ReadBecome, and the jump parsers share ReadJumpLabel, which sets the
// state's jump before the rest of the text is parsed.
constexpr size_t kMaximumNameLength = 75;
constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5;
constexpr uint32_t kFnvPrime = 16777619;

// The type of value decides the type of the record, and the routine reading it must expect the
// same one. Callers name the type explicitly where it must not depend on a local variable's type.
template <typename Record>
void Store(State *state, const Record &value)
{
    state->action_argument.Own(new Record(value));
}

// Without a colon the offset is 0 and no conversion takes place. For "SEE:3" the count 3 goes
// through DDFStateOffsetFromCount; a colon with no number after it passes a count of 0.
int32_t OffsetAfterColon(const std::string &text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return 0;
    return DDFStateOffsetFromCount(
        static_cast<int32_t>(std::strtol(text.c_str() + colon + 1, nullptr, 10)));
}

// When none of the stops occurs, find_first_of gives npos and substr returns the whole text.
std::string TextBefore(const std::string &text, const char *stops)
{
    return text.substr(0, text.find_first_of(stops));
}

// TYPE[,LABEL[:N]] of the BECOME family; `name` starts the messages.
void ReadBecome(const char *argument, State *state, const char *name, const char *default_label)
{
    if (argument[0] == 0)
        return;
    const std::string text = argument;
    const size_t comma = text.find(',');
    // The span runs to the comma and so includes any ":N", which therefore counts towards the
    // length limit.
    const size_t type_span = (comma == std::string::npos) ? text.size() : comma;
    const std::string type = TextBefore(text, ":,");
    if (type_span == 0 || type.empty())
        DDFError("%s: missing type name!\n", name);
    if (type_span > kMaximumNameLength)
        DDFError("%s: type name too long!\n", name);

    StateBecomeInfo info;
    info.type_name = type;
    info.target.label_ = default_label;
    info.target.offset_ = 0;
    // "IMP,SEE:2" targets SEE with the offset for count 2, and "IMP:2" targets the default label
    // with that offset. With a comma present, a colon before it has no effect, and the inner
    // TextBefore keeps a colon after a second comma from being read.
    if (comma != std::string::npos)
    {
        const std::string rest = text.substr(comma + 1);
        const std::string label = TextBefore(rest, ":,");
        if (label.empty())
            DDFError("%s: missing label!\n", name);
        if (rest.size() > kMaximumNameLength)
            DDFError("%s: label too long!\n", name);
        info.target.label_ = label;
        info.target.offset_ = OffsetAfterColon(TextBefore(rest, ","));
    }
    else
        info.target.offset_ = OffsetAfterColon(text);
    Store(state, info);
}

// LABEL[:N] at the front of a jump argument: sets the state's jump to the label reference
// and gives the text after the first comma (empty when none).
std::string ReadJumpLabel(const char *argument, State *state)
{
    const std::string text = argument;
    const size_t comma = text.find(',');
    const size_t span = (comma == std::string::npos) ? text.size() : comma;
    const std::string label = TextBefore(text, ":,");
    if (span == 0 || label.empty())
        DDFError("DDFStateGetJump: missing label!\n");
    if (span > kMaximumNameLength)
        DDFError("DDFStateGetJump: label name too long!\n");
    // Cutting at the span keeps a colon in the later values from being taken for the offset.
    // "SEE:2,50%" refers to SEE with the offset for count 2 and returns "50%".
    state->jump = DDFStateLabelReference(label, OffsetAfterColon(text.substr(0, span)));
    return (comma == std::string::npos) ? std::string() : text.substr(comma + 1);
}

// An empty text, a sign or a blank gives false, so "-5" counts as a name in DDFStateGetRtsTag.
bool IsAllDigits(const char *text)
{
    if (*text == 0)
        return false;
    for (; *text != 0; text++)
    {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// FNV-1 over the whole text, a-z folded to A-Z; blanks and '_' count.
uint32_t HashTagName(const char *text)
{
    uint32_t hash = kFnvOffsetBasis;
    for (; *text != 0; text++)
    {
        unsigned char c = static_cast<unsigned char>(*text);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        // Multiplying before the XOR is what makes this FNV-1; the other order gives different
        // hashes. The product wraps at 32 bits by design of the hash.
        hash = hash * kFnvPrime;
        hash ^= c;
    }
    return hash;
}

// 65536 stands for 1.0, so 98304 gives 1.5.
float FixedToFloat(int value)
{
    return static_cast<float>(value) / 65536.0f;
}

}  // namespace

BAMAngle FixedDegreesToAngle(int value)
{
    // -5898240 is -90 degrees and becomes 270. An int can hold up to 32768 degrees either way, so
    // the scaled value may still be negative or exceed 32 bits; it goes through 64 bits and only
    // the low 32 are kept.
    double degrees = value / 65536.0;
    if (degrees < 0)
        degrees += 360.0;
    const int64_t units = static_cast<int64_t>(degrees * kBAMAnglePerDegree);
    return static_cast<BAMAngle>(static_cast<uint64_t>(units) & 0xFFFFFFFFu);
}

void DDFStateGetAttack(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    const AttackDefinition *attack = ddf_attacks.FindByName(argument);
    // An unknown name is reported and the state keeps the argument it had.
    if (attack == nullptr)
    {
        DDFReportProblem("Unknown Attack (States): %s\n", argument);
        return;
    }
    state->action_argument.Refer(attack);
}

void DDFStateGetMobj(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    // Only the name is stored, without a lookup, so an unknown thing gives no message here. The
    // state takes ownership of the reference.
    MapObjectReference *reference = new MapObjectReference();
    reference->name_ = argument;
    state->action_argument.Own(reference);
}

// An unknown name refers to an empty group, while the name NULL makes FindSound return null.
void DDFStateGetSound(const char *argument, State *state)
{
    // A missing sound gives no message here: the routine plays nothing.
    if (argument[0] != 0)
        state->action_argument.Refer(ddf_sounds.FindSound(argument, false));
}

void DDFStateGetInteger(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    int value;
    // %i also takes hexadecimal and octal, so "0x10" reads as 16 and "010" as 8. Text after the
    // number is ignored.
    if (std::sscanf(argument, " %i ", &value) != 1)
        DDFError("DDFStateGetInteger: bad value: %s\n", argument);
    Store<int32_t>(state, value);
}

void DDFStateGetIntPair(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    int first, second;
    if (std::sscanf(argument, " %i , %i ", &first, &second) != 2)
        DDFError("DDFStateGetIntPair: bad values: %s\n", argument);
    Store(state, StateIntegerPair{first, second});
}

void DDFStateGetIntList(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    StateIntegerList list;
    const char *piece = argument;
    // Each piece keeps its own slot, and one that cannot be read leaves 0 there without a message:
    // "5,,7" gives 5, 0, 7. Pieces beyond the eighth are dropped.
    for (int i = 0; i < kStateIntegerListSize && piece != nullptr; i++)
    {
        int value;
        if (std::sscanf(piece, " %i", &value) == 1)
            list.values[i] = value;
        piece = std::strchr(piece, ',');
        if (piece != nullptr)
            piece++;
    }
    Store(state, list);
}

void DDFStateGetFloat(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    float value;
    if (std::sscanf(argument, " %f ", &value) != 1)
        DDFError("DDFStateGetFloat: bad value: %s\n", argument);
    Store(state, value);
}

void DDFStateGetPercent(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    float value;
    // The percent sign is optional, since sscanf counts only the number. There is no upper limit:
    // "250%" is stored as 2.5.
    if (std::sscanf(argument, " %f%%", &value) != 1 || value < 0)
        DDFError("DDFStateGetPercent: Bad percentage: %s\n", argument);
    Store(state, value / 100.0f);
}

void DDFStateGetAngle(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    float degrees;
    if (std::sscanf(argument, " %f ", &degrees) != 1)
        DDFError("DDFStateGetAngle: bad value: %s\n", argument);
    Store<BAMAngle>(state, DDFDegreesToAngle(degrees));
}

void DDFStateGetSlope(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    float degrees;
    if (std::sscanf(argument, " %f ", &degrees) != 1)
        DDFError("DDFStateGetSlope: bad value: %s\n", argument);
    Store(state, DDFDegreesToSlope(degrees));
}

void DDFStateGetRGB(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    uint32_t colour = 0;
    DDFMainGetRGB(argument, &colour);
    Store(state, colour);
}

void DDFStateGetMorph(const char *argument, State *state)
{
    ReadBecome(argument, state, "DDFStateGetMorph", "IDLE");
}

void DDFStateGetBecome(const char *argument, State *state)
{
    ReadBecome(argument, state, "DDFStateGetBecome", "IDLE");
}

// Differs from DDFStateGetBecome in its default label, READY, and in the name its messages carry.
void DDFStateGetBecomeWeapon(const char *argument, State *state)
{
    ReadBecome(argument, state, "DDFStateGetBecomeWeapon", "READY");
}

void DDFStateGetJump(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    const std::string chance = ReadJumpLabel(argument, state);
    StateJumpInfo info;
    // With no chance given, the record's default of 1 stays.
    if (!chance.empty())
    {
        DDFMainGetPercentAny(chance.c_str(), &info.chance);
        // The jump routines require a chance within 0..1: keep it there.
        if (!(info.chance >= 0.0f && info.chance <= 1.0f))
        {
            // The negated range test above also catches NaN, which fails the comparison here and
            // ends up as 0. A chance of 1.5 becomes 1 and one of -0.2 becomes 0.
            const float clamped = (info.chance > 1.0f) ? 1.0f : 0.0f;
            DDFReportWarning("DDFStateGetJump: chance %s is outside 0%%..100%%, using %d%%\n",
                             chance.c_str(), static_cast<int>(clamped * 100));
            info.chance = clamped;
        }
    }
    Store(state, info);
}

void DDFStateGetJumpInt(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    const std::string value = ReadJumpLabel(argument, state);
    StateJumpInfo info;
    // A jump without a value stores 0.
    if (!value.empty())
        DDFMainGetInteger(value.c_str(), &info.value);
    Store(state, info);
}

void DDFStateGetJumpIntPair(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    const std::string values = ReadJumpLabel(argument, state);
    StateJumpInfo info;
    // A comma after the label demands two readable numbers. A single one, as in "SEE,5", is stored
    // as value 5 with second_value left at 0.
    if (values.find(',') != std::string::npos)
    {
        int first, second;
        if (std::sscanf(values.c_str(), " %i , %i ", &first, &second) != 2)
            DDFError("DDFStateGetJumpIntPair: bad values: %s\n", argument);
        info.value = first;
        info.second_value = second;
    }
    else if (!values.empty())
        DDFMainGetInteger(values.c_str(), &info.value);
    Store(state, info);
}

void DDFStateGetLabel(const char *argument, State *state)
{
    // Only the state's jump is set; whatever follows the label's comma is discarded.
    if (argument[0] != 0)
        ReadJumpLabel(argument, state);
}

void DDFStateGetRtsTag(const char *argument, State *state)
{
    if (argument[0] == 0)
        return;
    // Both branches fill an int64_t so that Store makes the same record type, and rts_tag_type
    // tells a number (0) from a hash (1). Numbers too large for 32 bits are held at INT32_MAX.
    int64_t tag;
    if (IsAllDigits(argument))
    {
        const long value = std::strtol(argument, nullptr, 10);
        tag = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
        state->rts_tag_type = 0;
    }
    else
    {
        tag = HashTagName(argument);
        state->rts_tag_type = 1;
    }
    Store(state, tag);
}

void DDFStateGetLuaName(const char *argument, State *state)
{
    if (argument[0] != 0)
        Store(state, std::string(argument));
}

void DDFMobjGetSpawnObjectArgs(const char *argument, State *state)
{
    const std::vector<std::string> parts = SplitText(argument, ',');
    if (parts.empty())
        return;
    StateSpawnObjectInfo info;
    info.thing_name = parts[0];
    // The order of these pointers is the order of the fields after the angle: part 2 goes to
    // x_offset and part 7 to z_velocity. The loop's bound of 8 keeps the index inside the array.
    float *const numbers[] = {&info.x_offset,   &info.y_offset,   &info.z_offset,
                              &info.x_velocity, &info.y_velocity, &info.z_velocity};
    for (size_t i = 1; i < parts.size() && i < 8; i++)
    {
        // Numbers are 16.16 fixed point, so "IMP,5898240,65536" means 90 degrees and an x offset
        // of 1. A zero, unreadable or absent part keeps the field's default of 0.
        int value;
        if (std::sscanf(parts[i].c_str(), "%d", &value) != 1 || value == 0)
            continue;
        if (i == 1)
            info.angle = FixedDegreesToAngle(value);
        else
            *numbers[i - 2] = FixedToFloat(value);
    }
    Store(state, info);
}
