#include "morv/screens/menus.h"

#include "kri/message.h"
#include "morv/core/configuration.h"
#include "morv/core/controllers.h"

bool menu_active = false;

void QuitImmediately()
{
    PrintMessage("Saving system defaults...\n");
    WriteDefaults();
    PrintMessage("Exiting...\n");
    app_state = kApplicationQuit;
}
