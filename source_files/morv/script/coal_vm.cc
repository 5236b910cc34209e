// The COAL VM of a run: start-up, the queued scripts, the hooks, the module variables and
// the argument readers of the natives.

#include "morv/script/coal_vm.h"

#include <cstdarg>
#include <cstring>

#include "coal/coal_machine.h"
#include "kri/message.h"
#include "morv/core/startup_messages.h"
#include "morv/core/tic_counters.h"
#include "morv/data/script_sources.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/replacement_queries.h"
#include "morv/script/coal_core.h"
#include "morv/script/coal_hud.h"
#include "morv/script/coal_player.h"
#include "morv/script/script_api.h"

// Holds the single COAL machine of a run and everything the engine does with it. StartCOALVM
// creates the machine and registers the natives, CompileQueuedCOALScripts then feeds it the queued
// sources, the hooks run script functions by name, and ShutdownCOALVM deletes it. The hooks and
// the module variable accessors share this pointer and do nothing when it is null, so the engine
// may call them in a run without COAL. The argument readers work on the VM handed to the native
// instead, and end the program through the machine's run-time error when a required argument is
// absent.
coal::VM *coal_vm = nullptr;

namespace
{
constexpr int kPrinterBytes = 1024;

// Arguments count from 0 in the code and from 1 in the message, so a missing argument 0 is
// reported as "missing argument 1". Since it does not return, the readers below can use their
// pointer straight after the null check.
[[noreturn]] void StopMissingArgument(coal::VM *vm, int argument)
{
    StopCOALNative(vm, "%s: missing argument %d\n", RunningCOALNative(vm), argument + 1);
}

// While a native runs, its argument errors are COAL run-time errors: they name the script's
// function and line, and the printer gets the stack trace.
void StopCOALArgument(const char *message)
{
    if (coal_vm == nullptr)
        return;
    coal::CoalMachine *machine = static_cast<coal::CoalMachine *>(coal_vm);
    const int running = machine->RunningFunction();
    // Index 0 means that no function is running, and a negative first_statement marks a native. In
    // script code or outside any call this returns without stopping.
    if (running != 0 && machine->Functions()[running].first_statement < 0)
        machine->RunError("%s", message);
}

// With a VM, the named function has to exist in the scripts, because RunCOALFunction ends the
// program when it does not.
void RunHook(const char *name)
{
    if (coal_vm != nullptr)
        RunCOALFunction(coal_vm, name);
}
}  // namespace

void COALPrinter(const char *format, ...)
{
    char text[kPrinterBytes];
    va_list values;
    va_start(values, format);
    FormatMessageText(text, kPrinterBytes, format, values);
    va_end(values);
    PrintMessage("COAL: %s", text);
}

void StartCOALVM()
{
    // ShutdownCOALVM sets the pointer back to null, so a new start is possible only after a
    // shutdown.
    KRI_ASSERT(coal_vm == nullptr);
    AddStartupMessage("Starting COAL VM...");
    PrintMessage("Starting COAL VM...\n");
    coal_vm = coal::CreateVM();
    // Set before the natives are registered, so whatever the VM prints from here on goes through
    // COALPrinter.
    coal_vm->SetPrinter(COALPrinter);
    RegisterCOALCoreNatives(coal_vm);
    RegisterCOALHudNatives(coal_vm);
    RegisterCOALPlayerNatives(coal_vm);
    SetScriptArgumentStopper(StopCOALArgument);
}

void CompileQueuedCOALScripts()
{
    KRI_ASSERT(coal_vm != nullptr);
    for (const COALScriptSource &entry : queued_coal_scripts)
    {
        PrintMessage("Compiling: %s\n", entry.name.c_str());
        // The first script that fails to compile ends the program, so the later entries are not
        // tried.
        if (!coal_vm->CompileFile(entry.text.c_str(), entry.name.c_str()))
            ExitWithError("Errors compiling %s\nPlease see debug.txt for details.",
                          entry.name.c_str());
    }
    // Emptied only after the loop, whose entries are references into this queue.
    queued_coal_scripts.clear();
    coal_vm->SetFloat("sys", "gametic", game_tic);
    // Without an add-on STBAR nothing is written, and hud.custom_stbar keeps the value it has.
    if (IsLumpFromPwadOrPack("STBAR"))
        coal_vm->SetFloat("hud", "custom_stbar", 1);
}

void ShutdownCOALVM()
{
    if (coal_vm == nullptr)
        return;
    // The stopper goes before the VM does, so the shared script API no longer reports into COAL
    // once the machine is deleted.
    SetScriptArgumentStopper(nullptr);
    coal::DeleteVM(coal_vm);
    coal_vm = nullptr;
}

void RunCOALFunction(coal::VM *vm, const char *name)
{
    // The function is looked up by name on each call, and index 0 means not found. A non-zero
    // result of Execute is fatal too, so a return from here means the function ran to its end.
    const int function = vm->FindFunction(name);
    if (function == 0)
        ExitWithError("Missing coal function: %s\n", name);
    if (vm->Execute(function) != 0)
        ExitWithError("COAL script terminated with an error.\n");
}

void RunCOALNewGameHook()
{
    RunHook("new_game");
}
void RunCOALLoadGameHook()
{
    // Chosen before the hook runs, so that the script's queries concern the displayed player.
    SetHudPlayersToDisplayPlayer();
    RunHook("load_game");
}
void RunCOALSaveGameHook()
{
    RunHook("save_game");
}
void RunCOALBeginLevelHook()
{
    SetHudPlayersToDisplayPlayer();
    RunHook("begin_level");
}
void RunCOALEndLevelHook()
{
    RunHook("end_level");
}

void RunCOALDrawAllHook()
{
    ResetDrawState();
    ResetAutomapOverrides();
    SetHudPlayersToDisplayPlayer();
    RunHook("draw_all");
    // Zeroed after the script has run, so an event stored before this draw_all is seen by it and
    // not again by the next one.
    SetCOALVector("player", "inventory_event_handler", 0, 0, 0);
    ResetDrawState();
}

// ---- The module variables -------------------------------------------------------------

double GetCOALFloat(const char *module_name, const char *name)
{
    return coal_vm != nullptr ? coal_vm->GetFloat(module_name, name) : 0;
}
const char *GetCOALString(const char *module_name, const char *name)
{
    return coal_vm != nullptr ? coal_vm->GetString(module_name, name) : "";
}
// Without a VM this gives null, not a zero vector, so the caller must check before reading the
// components.
double *GetCOALVector(const char *module_name, const char *name)
{
    return coal_vm != nullptr ? coal_vm->GetVector(module_name, name) : nullptr;
}
double GetCOALVectorX(const char *module_name, const char *name)
{
    return coal_vm != nullptr ? coal_vm->GetVectorX(module_name, name) : 0;
}
double GetCOALVectorY(const char *module_name, const char *name)
{
    return coal_vm != nullptr ? coal_vm->GetVectorY(module_name, name) : 0;
}
double GetCOALVectorZ(const char *module_name, const char *name)
{
    return coal_vm != nullptr ? coal_vm->GetVectorZ(module_name, name) : 0;
}
void SetCOALFloat(const char *module_name, const char *name, double value)
{
    if (coal_vm != nullptr)
        coal_vm->SetFloat(module_name, name, value);
}
void SetCOALString(const char *module_name, const char *name, const char *value)
{
    if (coal_vm != nullptr)
        coal_vm->SetString(module_name, name, value);
}
void SetCOALVector(const char *module_name, const char *name, double x, double y, double z)
{
    if (coal_vm != nullptr)
        coal_vm->SetVector(module_name, name, x, y, z);
}
void SetCOALVectorX(const char *module_name, const char *name, double value)
{
    if (coal_vm != nullptr)
        coal_vm->SetVectorX(module_name, name, value);
}
void SetCOALVectorY(const char *module_name, const char *name, double value)
{
    if (coal_vm != nullptr)
        coal_vm->SetVectorY(module_name, name, value);
}
void SetCOALVectorZ(const char *module_name, const char *name, double value)
{
    if (coal_vm != nullptr)
        coal_vm->SetVectorZ(module_name, name, value);
}

// ---- Reading the arguments of a native ------------------------------------------------

void RegisterCOALNatives(coal::VM *vm, const COALNativeEntry *natives, int count)
{
    for (int i = 0; i < count; i++)
        vm->AddNativeFunction(natives[i].name, natives[i].function);
}

// The program's only VM is the COAL library's machine.
const char *RunningCOALNative(coal::VM *vm)
{
    return static_cast<coal::CoalMachine *>(vm)->RunningFunctionName();
}

void StopCOALNative(coal::VM *vm, const char *format, ...)
{
    char message[kPrinterBytes];
    va_list values;
    va_start(values, format);
    FormatMessageText(message, kPrinterBytes, format, values);
    va_end(values);
    // The finished text goes through "%s", so a percent sign that came in with a script's value is
    // not taken as a format. The promise not to return rests on RunError.
    static_cast<coal::CoalMachine *>(vm)->RunError("%s", message);
}

double COALNumber(coal::VM *vm, int argument)
{
    const double *value = vm->AccessParam(argument);
    if (value == nullptr)
        StopMissingArgument(vm, argument);
    return *value;
}

int COALInt(coal::VM *vm, int argument)
{
    // A missing argument is fatal inside COALNumber, before any conversion. For example, 3.9 gives
    // 3 and -3.9 gives -3.
    return ScriptNumberToInt(COALNumber(vm, argument));
}

const char *COALText(coal::VM *vm, int argument)
{
    const char *text = vm->AccessParamString(argument);
    if (text == nullptr)
        StopMissingArgument(vm, argument);
    return text;
}

// Hands on the VM's own pointer to three numbers, not a copy, so a native should read them at once
// and not keep the pointer.
const double *COALVector(coal::VM *vm, int argument)
{
    const double *value = vm->AccessParam(argument);
    if (value == nullptr)
        StopMissingArgument(vm, argument);
    return value;
}

double COALOptionalNumber(coal::VM *vm, int argument, double fallback)
{
    const double *value = vm->AccessParam(argument);
    return value != nullptr ? *value : fallback;
}

int COALOptionalInt(coal::VM *vm, int argument, int fallback)
{
    const double *value = vm->AccessParam(argument);
    // Only an argument that is present is converted; the fallback is returned as it stands.
    return value != nullptr ? ScriptNumberToInt(*value) : fallback;
}

bool IsCOALArgumentPresent(coal::VM *vm, int argument)
{
    return vm->AccessParam(argument) != nullptr;
}

void ReturnCOALFlag(coal::VM *vm, bool flag)
{
    // A flag reaches the script as the number 1 or 0.
    vm->ReturnFloat(flag ? 1 : 0);
}

void ReturnCOALVector(coal::VM *vm, double x, double y, double z)
{
    const double vector[3] = {x, y, z};
    vm->ReturnVector(vector);
}
