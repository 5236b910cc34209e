// The COAL natives of the player and mapobject modules.

#pragma once

#include "coal/coal_vm.h"

// The 69 natives "player.*" and the 5 "mapobject.*".
void RegisterCOALPlayerNatives(coal::VM *vm);
