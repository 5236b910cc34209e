// The shared value parsers of DDF fields.

#include "ddf/value_parsers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

namespace
{
// Only this much of a percent value is looked at, so a '%' further along counts as absent.
constexpr int kPercentTextLimit = 100;
// A 360th of the 32-bit circle is about 11930464.71; rounded up, 90 degrees gives 1073741850, 26
// units above the exact quarter turn.
constexpr double kAngleUnitsPerDegree = 11930465.0;
// The tangent of 89.5 degrees, so the clamp in DDFDegreesToSlope meets the curve without a jump.
constexpr float kSteepestSlope = 114.58865f;
constexpr int kTicsPerSecond = 35;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void CheckArguments(const char *contents, void *storage)
{
    KRI_ASSERT(contents != nullptr);
    KRI_ASSERT(storage != nullptr);
}

// Reads a whole float with "%f"; false when nothing reads.
bool ReadFloat(const char *text, float *value)
{
    // Text after the number goes unnoticed ("1.5x" reads 1.5); empty text yields EOF rather than 1
    // and so counts as a failure.
    return std::sscanf(text, "%f", value) == 1;
}

// Relies on DDFError being fatal: when nothing reads, `value` holds nothing that may be returned.
float ReadFloatOrStop(const char *text)
{
    float value;
    if (!ReadFloat(text, &value))
        DDFError("Bad floating point value: %s\n", text);
    return value;
}

// The percent forms: `number_characters` may make up the number before the '%'. Returns true
// with the number read before a '%'; false (after the problem) when no '%' follows it.
bool ReadPercentText(const char *contents, const char *number_characters, float *value,
                     std::string *text)
{
    *text = std::string(contents).substr(0, kPercentTextLimit);
    // The first character that cannot belong to the number must be the '%' itself: "50%" stops at
    // index 2 and passes, while "50 %" stops at the space and is reported.
    const size_t number_end = text->find_first_not_of(number_characters);
    if (number_end == std::string::npos || (*text)[number_end] != '%')
    {
        // Unless strict this is only a warning, so the number is still read and left to the
        // caller, unscaled.
        DDFReportProblem("Bad percent value '%s': Should be a number followed by %%\n",
                         text->c_str());
        *value = ReadFloatOrStop(text->c_str());
        return false;
    }
    *value = ReadFloatOrStop(text->c_str());
    return true;
}

// The limits are compared as doubles before the cast, because casting a double outside the int32_t
// range is undefined.
int32_t ClampToInt32(double value)
{
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// '1' gives 0x001 and '5' gives 0x010, matching kAppearSkill1 to kAppearSkill5. The digit must
// have passed IsSkillDigit, or the shift count is meaningless.
uint32_t SkillBit(char digit)
{
    return 1u << (digit - '1');
}
bool IsSkillDigit(char c)
{
    return c >= '1' && c <= '5';
}
}  // namespace

// One turn is added to a negative angle before scaling: -90 becomes 270 and gives 3221225550. The
// product is formed in double because a float cannot hold that many digits.
BAMAngle DDFDegreesToAngle(float degrees)
{
    double value = degrees;
    if (value < 0)
        value += 360.0;
    // Truncated toward zero to 64 bits, of which the low 32 remain: 360 degrees gives 104.
    const int64_t units = static_cast<int64_t>(value * kAngleUnitsPerDegree);
    // Below -360 degrees the value is still negative here; going through uint64_t wraps it by
    // whole turns, so -450 ends as 3221225446, close to 270 degrees.
    return static_cast<BAMAngle>(static_cast<uint64_t>(units) & 0xFFFFFFFFu);
}

// 45 degrees gives 1. The tangent grows without bound towards 90 degrees and changes sign beyond
// it, so anything steeper than 89.5 either way takes the capped slope of its own sign.
float DDFDegreesToSlope(float degrees)
{
    if (degrees > 89.5f)
        return kSteepestSlope;
    if (degrees < -89.5f)
        return -kSteepestSlope;
    return std::tan(degrees * M_PI / 180.0);
}

// Base 0 lets the text choose its notation: "0x10" stores 16 and "010" stores 8. Values beyond 32
// bits are clamped, so "4000000000" stores 2147483647. Text that starts with a letter leaves the
// member as it was.
void DDFMainGetInteger(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    if (IsAsciiLetter(contents[0]))
    {
        DDFReportProblem("Bad numeric value: %s\n", contents);
        return;
    }
    // strtol saturates as it would with a 32-bit long.
    const long long value = std::strtoll(contents, nullptr, 0);
    *static_cast<int32_t *>(storage) = ClampToInt32(static_cast<double>(value));
}

// The words match in either case; other text, such as "YES", is fatal rather than a problem.
void DDFMainGetBoolean(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    bool *value = static_cast<bool *>(storage);
    if (CompareTextNoCase(contents, "TRUE") == 0 || std::strcmp(contents, "1") == 0)
        *value = true;
    else if (CompareTextNoCase(contents, "FALSE") == 0 || std::strcmp(contents, "0") == 0)
        *value = false;
    else
        DDFError("Bad boolean value: %s\n", contents);
}

void DDFMainGetString(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    *static_cast<std::string *>(storage) = contents;
}

void DDFMainGetLumpName(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    *static_cast<std::string *>(storage) = contents;
}

void DDFMainGetAngle(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    float degrees;
    if (!ReadFloat(contents, &degrees))
        DDFError("Bad angle value: %s\n", contents);
    *static_cast<BAMAngle *>(storage) = DDFDegreesToAngle(degrees);
}

void DDFMainGetSlope(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    float degrees;
    if (!ReadFloat(contents, &degrees))
        DDFError("Bad slope value: %s\n", contents);
    *static_cast<float *>(storage) = DDFDegreesToSlope(degrees);
}

// "45%" stores 0.45, and a number above 100 before the '%' is fatal. Without a usable '%' the
// number is reported, taken as a fraction and clamped: "0.3" stores 0.3 and "45" stores 1. A minus
// sign is not among the number characters, so "-5%" takes this second path and stores 0.
void DDFMainGetPercent(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    float *result = static_cast<float *>(storage);
    float value;
    std::string text;
    if (!ReadPercentText(contents, "0123456789.", &value, &text))
    {
        *result = (value < 0) ? 0 : (value > 1) ? 1 : value;
        return;
    }
    if (value < 0 || value > 100)
        DDFError("Bad percent value '%s': Must be between 0%% and 100%%\n", text.c_str());
    *result = value / 100.0f;
}

// Here a minus sign may be part of the number and no range is checked: "-150%" stores -1.5.
// Without a '%', "2" is reported and stored as 2.
void DDFMainGetPercentAny(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    float value;
    std::string text;
    const bool has_percent = ReadPercentText(contents, "0123456789.-", &value, &text);
    *static_cast<float *>(storage) = has_percent ? value / 100.0f : value;
}

void DDFMainGetFloat(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    if (std::strchr(contents, '%') != nullptr)
    {
        DDFMainGetPercentAny(contents, storage);
        return;
    }
    *static_cast<float *>(storage) = ReadFloatOrStop(contents);
}

// "35T" stores 35 tics, while a plain number is seconds: "1.5" is 52.5 tics, truncated to 52.
void DDFMainGetTime(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    // Tested before the 'T' suffix, since MAXT contains a T and DDFMainGetInteger would refuse its
    // leading letter.
    if (CompareTextNoCase(contents, "MAXT") == 0)
    {
        *static_cast<int32_t *>(storage) = INT32_MAX;
        return;
    }
    if (std::strchr(contents, 'T') != nullptr)
    {
        DDFMainGetInteger(contents, storage);
        return;
    }
    float seconds;
    if (!ReadFloat(contents, &seconds))
        DDFError("Bad time value: %s\n", contents);
    *static_cast<int32_t *>(storage) = ClampToInt32(std::trunc(seconds * kTicsPerSecond));
}

// Red goes into the top byte and 0xFF into the lowest, so "#FF8000" stores 0xFF8000FF.
void DDFMainGetRGB(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    PackedColour *colour = static_cast<PackedColour *>(storage);
    if (DDFLooseCompare(contents, "NONE") == 0)
    {
        *colour = kPackedColourNone;
        return;
    }
    unsigned int red, green, blue;
    if (std::sscanf(contents, " #%2x%2x%2x ", &red, &green, &blue) != 3)
        DDFError("Bad RGB colour value: %s\n", contents);
    *colour = (red << 24) | (green << 16) | (blue << 8) | 0xFF;
    // A real colour must never read as "no colour".
    if (*colour == kPackedColourNone)
        *colour = 0x01FFFFFF;
}

// The text gives skills, game modes and an optional leading '!', gathered as bits and then
// inverted and filled up. "3-5:COOP" gives 0x01C and 0x200, stored as 0x21C; "!1-2" gives 0x003,
// inverted to 0x71C.
void DDFReadWhenAppear(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    uint32_t result = 0;
    const char *range = std::strchr(contents, '-');
    if (range != nullptr)
    {
        // A '-' at the very start has no character before it. After it there is at least the
        // terminator, which IsSkillDigit rejects.
        const char low = (range > contents) ? range[-1] : 0;
        const char high = range[1];
        if (!IsSkillDigit(low) || !IsSkillDigit(high) || low > high)
            DDFError("Bad range in WHEN_APPEAR value: %s\n", contents);
        for (char skill = low; skill <= high; skill++)
            result |= SkillBit(skill);
    }
    else
    {
        // Without a '-', skill digits count wherever they stand: "1:3" gives 0x005.
        for (const char *scan = contents; *scan != 0; scan++)
        {
            if (IsSkillDigit(*scan))
                result |= SkillBit(*scan);
        }
    }

    if (std::strstr(contents, "SP") != nullptr || std::strstr(contents, "sp") != nullptr)
        result |= kAppearSingle;
    if (std::strstr(contents, "COOP") != nullptr || std::strstr(contents, "coop") != nullptr)
        result |= kAppearCoop;
    if (std::strstr(contents, "DM") != nullptr || std::strstr(contents, "dm") != nullptr)
        result |= kAppearDeathmatch;

    // Inversion must come before the empty groups are filled. "!SP" turns 0x100 into 0x61F; filled
    // first, it would be 0x11F and invert to 0x600, losing every skill.
    if (contents[0] == '!')
        result ^= kAppearEverywhere;
    // A group left empty means no restriction, so "!12345" ends with all skills again.
    if ((result & kAppearSkillBits) == 0)
        result |= kAppearSkillBits;
    if ((result & kAppearModeBits) == 0)
        result |= kAppearModeBits;
    *static_cast<uint32_t *>(storage) = result;
}

// A leading number is taken as the whole set. Otherwise capital letters are bits, A being bit 0
// and Z bit 25, and other characters are skipped: "AC-E" stores 0x1D.
void DDFMainGetBitSet(const char *contents, void *storage)
{
    CheckArguments(contents, storage);
    uint32_t *set = static_cast<uint32_t *>(storage);
    int number;
    if (std::sscanf(contents, " %i ", &number) == 1)
    {
        *set = static_cast<uint32_t>(number);
        return;
    }
    *set = 0;
    for (const char *scan = contents; *scan != 0; scan++)
    {
        const char first = *scan;
        if (first < 'A' || first > 'Z')
            continue;
        char last = first;
        // A range needs an end letter not below its start; "E-C" is read as the single letters E
        // and C.
        if (scan[1] == '-' && scan[2] >= first && scan[2] <= 'Z')
        {
            last = scan[2];
            // With the loop's own increment this moves past the end letter.
            scan += 2;
        }
        for (char letter = first; letter <= last; letter++)
            *set |= 1u << (letter - 'A');
    }
}
