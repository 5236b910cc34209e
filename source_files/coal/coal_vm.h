// The COAL engine as the host sees it: one VM object that registers natives, compiles
// source texts and, with the interpreter, runs the compiled functions.
//
// CreateVM makes a VM and DeleteVM destroys it. Natives must be registered
// (AddNativeFunction) before a text declaring them is compiled, since a native declaration
// binds at compile time. CompileFile takes one NUL-terminated text at a time; definitions
// accumulate across texts. Every compile error ends the program through the fatal path as
// "source:line: message". All output (listings, statistics, run-time errors) goes through
// the printer set by SetPrinter. Main thread only.

#pragma once

#include "coal/coal_program.h"

namespace coal
{
// A printf-style function that receives every message the VM prints, one part a call.
using PrintFunction = void (*)(const char *format, ...);

// The operations in the order of their virtual slots.
class VM
{
public:
    virtual ~VM();

    virtual void SetPrinter(PrintFunction printer) = 0;
    // A name registered before keeps its index and gets the new function.
    virtual void AddNativeFunction(const char *name, NativeFunction function) = 0;
    // Compiles every global definition of the text; returns true (errors never return).
    virtual bool CompileFile(const char *text, const char *source_name) = 0;
    virtual void ShowStats() = 0;
    // Prints each function's listing as it is compiled.
    virtual void SetAsmDump(bool enable) = 0;
    // Prints each statement as the interpreter fetches it.
    virtual void SetTrace(bool enable) = 0;

    // Module globals; `module_name` may be null for a global outside any module.
    virtual double GetFloat(const char *module_name, const char *name) = 0;
    virtual const char *GetString(const char *module_name, const char *name) = 0;
    virtual double *GetVector(const char *module_name, const char *name) = 0;
    virtual double GetVectorX(const char *module_name, const char *name) = 0;
    virtual double GetVectorY(const char *module_name, const char *name) = 0;
    virtual double GetVectorZ(const char *module_name, const char *name) = 0;
    virtual void SetFloat(const char *module_name, const char *name, double value) = 0;
    virtual void SetString(const char *module_name, const char *name, const char *value) = 0;
    virtual void SetVector(const char *module_name, const char *name, double x, double y,
                           double z) = 0;
    virtual void SetVectorX(const char *module_name, const char *name, double value) = 0;
    virtual void SetVectorY(const char *module_name, const char *name, double value) = 0;
    virtual void SetVectorZ(const char *module_name, const char *name, double value) = 0;

    // Index of the last defined function of that plain name, 0 when none.
    virtual int FindFunction(const char *name) = 0;
    // A slot nothing calls; returns 0.
    virtual int ReservedOperation() = 0;
    // Runs a function to completion; returns 0.
    virtual int Execute(int function) = 0;

    // For a running native: its parameters (null for an argument left out) and its result.
    virtual double *AccessParam(int parameter) = 0;
    virtual const char *AccessParamString(int parameter) = 0;
    virtual void ReturnFloat(double value) = 0;
    virtual void ReturnVector(const double *value) = 0;
    // A negative length takes the whole NUL-terminated text.
    virtual void ReturnString(const char *text, int length = -1) = 0;
};

VM *CreateVM();
void DeleteVM(VM *vm);
}  // namespace coal
