// The core COAL natives: sys prints and stops, math rounds, measures angles in degrees and
// draws non-game random numbers, strings measures, cuts, reads and searches texts.

#include "morv/script/coal_core.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kri/message.h"
#include "morv/core/program_variables.h"
#include "morv/core/random.h"
#include "morv/script/coal_vm.h"
#include "morv/script/script_api.h"

namespace
{
constexpr double kPi = 3.141592653589793;
// About 57.2958. The trigonometry natives divide by it on the way in and multiply by it on the way
// out, so scripts work in degrees: 90 becomes about 1.5708 radians.
constexpr double kDegreesPerRadian = 180.0 / kPi;

// ---- sys ------------------------------------------------------------------------------

void SysError(coal::VM *vm, int)
{
    // The script's text is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    StopCOALNative(vm, "%s\n", COALText(vm, 0));
}
void SysPrint(coal::VM *vm, int)
{
    PrintMessage("%s\n", COALText(vm, 0));
}
void SysDebugPrint(coal::VM *vm, int)
{
    PrintDebug("%s\n", COALText(vm, 0));
}
void SysMorvVersion(coal::VM *vm, int)
{
    vm->ReturnFloat(morv_version.float_value_);
}

// ---- math -----------------------------------------------------------------------------

void MathRint(coal::VM *vm, int)
{
    vm->ReturnFloat(RoundScriptNumber(COALNumber(vm, 0)));
}
void MathFloor(coal::VM *vm, int)
{
    // Rounds towards minus infinity, so -1.5 gives -2, where ceil gives -1.
    vm->ReturnFloat(std::floor(COALNumber(vm, 0)));
}
void MathCeil(coal::VM *vm, int)
{
    vm->ReturnFloat(std::ceil(COALNumber(vm, 0)));
}
void MathRandom(coal::VM *vm, int)
{
    // The factor is a double, which keeps the fraction: a draw of 32768 gives 0.5.
    vm->ReturnFloat(NonGameRandomShort() * (1.0 / 65536.0));
}
void MathRandom2(coal::VM *vm, int)
{
    // The remainder after dividing by 11, so a draw of 25 gives 3 and no result exceeds 10.
    vm->ReturnFloat(NonGameRandomShort() % 11);
}
void MathCos(coal::VM *vm, int)
{
    vm->ReturnFloat(std::cos(COALNumber(vm, 0) / kDegreesPerRadian));
}
void MathSin(coal::VM *vm, int)
{
    vm->ReturnFloat(std::sin(COALNumber(vm, 0) / kDegreesPerRadian));
}
void MathTan(coal::VM *vm, int)
{
    vm->ReturnFloat(std::tan(COALNumber(vm, 0) / kDegreesPerRadian));
}
void MathAcos(coal::VM *vm, int)
{
    // The result lies in 0..180 degrees, while asin and atan give -90..90.
    vm->ReturnFloat(std::acos(COALNumber(vm, 0)) * kDegreesPerRadian);
}
void MathAsin(coal::VM *vm, int)
{
    vm->ReturnFloat(std::asin(COALNumber(vm, 0)) * kDegreesPerRadian);
}
void MathAtan(coal::VM *vm, int)
{
    vm->ReturnFloat(std::atan(COALNumber(vm, 0)) * kDegreesPerRadian);
}
// atan2(x, y): the angle of the point (x, y).
void MathAtan2(coal::VM *vm, int)
{
    const double x = COALNumber(vm, 0);
    const double y = COALNumber(vm, 1);
    // The C function takes y first, so the script's two arguments change places here: x 0 and y 1
    // give 90 degrees.
    vm->ReturnFloat(std::atan2(y, x) * kDegreesPerRadian);
}
void MathLog(coal::VM *vm, int)
{
    const double value = COALNumber(vm, 0);
    // Written as a negated test so that NaN is refused along with zero and negative values; value
    // <= 0 would let NaN through.
    if (!(value > 0))
        StopCOALNative(vm, "math.log: illegal input: %g\n", value);
    vm->ReturnFloat(std::log(value));
}

// ---- strings --------------------------------------------------------------------------

void StringsLen(coal::VM *vm, int)
{
    // Counts bytes, so a character that UTF-8 stores in two bytes adds 2.
    vm->ReturnFloat(static_cast<double>(std::strlen(COALText(vm, 0))));
}

// 1-based and inclusive; negative positions count from the end; out of range is clamped.
void StringsSub(coal::VM *vm, int)
{
    const char *text = COALText(vm, 0);
    const int length = static_cast<int>(std::strlen(text));
    int start = COALInt(vm, 1);
    int end = COALInt(vm, 2);
    // -1 means the last character. For "hello" with -3 and -1, end becomes 5 and start becomes 3,
    // which returns "llo".
    if (end < 0)
        end += length + 1;
    if (end > length)
        end = length;
    if (start < 0)
        start += length + 1;
    // Catches a start of 0 and a negative one reaching back past the beginning: -9 on five
    // characters becomes -3, then 1.
    if (start < 1)
        start = 1;
    // Must follow the clamping. It catches crossed positions and a start past the end (7 on five
    // characters, where end is at most 5), so the pointer below stays inside the text.
    if (end < start)
    {
        vm->ReturnString("", 0);
        return;
    }
    vm->ReturnString(text + start - 1, end - start + 1);
}

void StringsToNumber(coal::VM *vm, int)
{
    // Reads the longest number at the front and ignores the rest: "12abc" gives 12, and a text
    // with no leading number gives 0.
    vm->ReturnFloat(std::strtod(COALText(vm, 0), nullptr));
}

void StringsFind(coal::VM *vm, int)
{
    const char *text = COALText(vm, 0);
    const char *found = std::strstr(text, COALText(vm, 1));
    // The position counts from 0 while strings.sub counts from 1: "ll" in "hello" gives 2, and sub
    // needs 3 to start there. An empty search text is found at 0, a missing one gives -1.
    vm->ReturnFloat(found != nullptr ? static_cast<double>(found - text) : -1.0);
}

const COALNativeEntry kCoreNatives[] = {
    {"sys.error", SysError},
    {"sys.print", SysPrint},
    {"sys.debug_print", SysDebugPrint},
    {"sys.morv_version", SysMorvVersion},
    {"math.rint", MathRint},
    {"math.floor", MathFloor},
    {"math.ceil", MathCeil},
    {"math.random", MathRandom},
    {"math.random2", MathRandom2},
    {"math.cos", MathCos},
    {"math.sin", MathSin},
    {"math.tan", MathTan},
    {"math.acos", MathAcos},
    {"math.asin", MathAsin},
    {"math.atan", MathAtan},
    {"math.atan2", MathAtan2},
    {"math.log", MathLog},
    {"strings.len", StringsLen},
    {"strings.sub", StringsSub},
    {"strings.tonumber", StringsToNumber},
    {"strings.find", StringsFind},
};
constexpr int kCoreNativeCount = sizeof(kCoreNatives) / sizeof(kCoreNatives[0]);
// A row added to or taken from the table fails to compile until this number is changed too.
static_assert(kCoreNativeCount == 21, "the core modules have 21 natives");
}  // namespace

void RegisterCOALCoreNatives(coal::VM *vm)
{
    RegisterCOALNatives(vm, kCoreNatives, kCoreNativeCount);
}
