#include "morv/screens/screen_bindings.h"

#include "morv/screens/automap.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/save_pages.h"

namespace
{
struct BindingStep
{
    void (*run)();
};

const BindingStep kScreenBindingSteps[] = {
    {BindHudMessageSeams}, {BindFontSeams},    {BindOverlaySeams},
    {BindSavePageSeams},   {BindAutomapSeams}, {BindMenuMessageSeams},
};
}  // namespace

void BindScreens()
{
    for (const BindingStep &step : kScreenBindingSteps)
        step.run();
}
