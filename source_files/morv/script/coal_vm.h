// The engine's side of the COAL VM: the one VM of a run that chose the COAL HUD, its
// printer, the queued COAL scripts compiled at start-up, the game hooks and draw_all run as
// COAL functions, the engine's reads and writes of COAL module variables, and the helpers
// every COAL native uses to read its arguments. Main thread only.

#pragma once

#include <string>

#include "coal/coal_vm.h"
#include "kri/message.h"

extern coal::VM *coal_vm;  // null unless StartCOALVM ran

// "Starting COAL VM...", a VM with COALPrinter and every script API native registered.
void StartCOALVM();
// Compiles the queue in order ("Compiling: %s"), empties it, sets sys.gametic and, when
// STBAR comes from an add-on, hud.custom_stbar.
void CompileQueuedCOALScripts();
void ShutdownCOALVM();
// Formats into 1024 bytes and prints "COAL: %s".
void COALPrinter(const char *format, ...);

// FindFunction and Execute; a missing function is fatal "Missing coal function: %s".
void RunCOALFunction(coal::VM *vm, const char *name);
void RunCOALNewGameHook();
void RunCOALLoadGameHook();
void RunCOALSaveGameHook();
void RunCOALBeginLevelHook();
void RunCOALEndLevelHook();
void RunCOALDrawAllHook();

// The module variables, forwarded to the VM's accessors (nothing happens without a VM; a
// Get then reads 0 or "").
double GetCOALFloat(const char *module_name, const char *name);
const char *GetCOALString(const char *module_name, const char *name);
double *GetCOALVector(const char *module_name, const char *name);
double GetCOALVectorX(const char *module_name, const char *name);
double GetCOALVectorY(const char *module_name, const char *name);
double GetCOALVectorZ(const char *module_name, const char *name);
void SetCOALFloat(const char *module_name, const char *name, double value);
void SetCOALString(const char *module_name, const char *name, const char *value);
void SetCOALVector(const char *module_name, const char *name, double x, double y, double z);
void SetCOALVectorX(const char *module_name, const char *name, double value);
void SetCOALVectorY(const char *module_name, const char *name, double value);
void SetCOALVectorZ(const char *module_name, const char *name, double value);

// ---- Reading the arguments of a native ------------------------------------------------
//
// Argument i counts from 0. A required argument that is absent (left out, or a value the
// native cannot read as its type) is fatal "<native>: missing argument <i + 1>".

struct COALNativeEntry
{
    const char *name;  // "module.name"
    coal::NativeFunction function;
};

// Registers a table of natives.
void RegisterCOALNatives(coal::VM *vm, const COALNativeEntry *natives, int count);

// The full name of the native running now, for messages.
const char *RunningCOALNative(coal::VM *vm);
// Stops the program with a native's error (a message that begins with the native's name)
// as a COAL run-time error: the message gets the script's function and line, the printer
// the stack trace.
[[noreturn]] void StopCOALNative(coal::VM *vm, const char *format, ...) KRI_PRINTF_FORMAT(2, 3);
double COALNumber(coal::VM *vm, int argument);
// A number as an int: saturated to the int range (NaN as 0), then truncated.
int COALInt(coal::VM *vm, int argument);
const char *COALText(coal::VM *vm, int argument);
const double *COALVector(coal::VM *vm, int argument);
// An optional argument: absent gives the fallback.
double COALOptionalNumber(coal::VM *vm, int argument, double fallback);
int COALOptionalInt(coal::VM *vm, int argument, int fallback);
bool IsCOALArgumentPresent(coal::VM *vm, int argument);
void ReturnCOALFlag(coal::VM *vm, bool flag);
void ReturnCOALVector(coal::VM *vm, double x, double y, double z);
