// Bots: their settings.

#include "morv/rules/bots.h"

ConsoleVariable bot_skill("bot_skill", "2", kConsoleVariableFlagArchive, nullptr, 0.0f, 4.0f);
