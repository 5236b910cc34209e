// The COAL natives of the hud module: drawing (state, shapes, images, text, automap and
// world view) and the queries (game and map facts, images, text, sounds, RTS triggers).

#pragma once

#include "coal/coal_vm.h"

// The 51 natives "hud.*".
void RegisterCOALHudNatives(coal::VM *vm);
