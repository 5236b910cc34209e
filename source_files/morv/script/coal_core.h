// The COAL natives of the core modules: sys, math and strings.

#pragma once

#include "coal/coal_vm.h"

// The 21 natives "sys.*", "math.*" and "strings.*".
void RegisterCOALCoreNatives(coal::VM *vm);
