/*
 * Binds the screens to the rest of the program by calling a fixed table of parameterless functions
 * from first to last; a new screen joins start-up by gaining a row.
 */
#include "morv/screens/screen_bindings.h"

#include "morv/screens/automap.h"
#include "morv/screens/cheats.h"
#include "morv/screens/finale.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/intermission.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/save_pages.h"

namespace
{
// Each step holds a plain function pointer, so it takes no arguments and reports no result.
struct BindingStep
{
    void (*run)();
};

const BindingStep kScreenBindingSteps[] = {
    {BindHudMessageSeams},   {BindFontSeams},   {BindOverlaySeams},     {BindSavePageSeams},
    {BindAutomapSeams},      {BindCheatSeams},  {BindMenuMessageSeams}, {BindMenuSeams},
    {BindIntermissionSeams}, {BindFinaleSeams},
};
}  // namespace

void BindScreens()
{
    for (const BindingStep &step : kScreenBindingSteps)
        step.run();
}
