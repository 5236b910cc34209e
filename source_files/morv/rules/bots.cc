// Bots: their settings.

#include "morv/rules/bots.h"

ConsoleVariable bot_skill("bot_skill", "2", kConsoleVariableFlagArchive);
