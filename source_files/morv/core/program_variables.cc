// Console variables of the program as a whole.

#include "morv/core/program_variables.h"

// Holds settings that belong to no single subsystem, each built from a name, a starting text and a
// flag; numbers and switches are given as text too. As globals, they have no construction order
// fixed by the language relative to globals in other source files, so no other global's
// initialiser may read them.
ConsoleVariable language("language", "ENGLISH", kConsoleVariableFlagArchive);
ConsoleVariable log_filename("log_filename", "morvane.log", kConsoleVariableFlagNoReset);
ConsoleVariable config_filename("config_filename", "morvane.cfg", kConsoleVariableFlagNoReset);
ConsoleVariable debug_filename("debug_filename", "debug.txt", kConsoleVariableFlagNoReset);
ConsoleVariable window_title("window_title", "Morvane", kConsoleVariableFlagNoReset);
// Must stay readable as a plain number, since its float value is used as well as its text.
ConsoleVariable morv_version("morv_version", "1.53", kConsoleVariableFlagNoReset);
ConsoleVariable team_name("team_name", "The Morvane Team", kConsoleVariableFlagNoReset);
ConsoleVariable application_name("application_name", "Morvane", kConsoleVariableFlagNoReset);
ConsoleVariable homepage("homepage", "https://morvane.org", kConsoleVariableFlagNoReset);
ConsoleVariable video_overlay("video_overlay", "None", kConsoleVariableFlagArchive);
ConsoleVariable title_scaling("title_scaling", "0", kConsoleVariableFlagArchive, nullptr, 0, 1);
ConsoleVariable force_infighting("force_infighting", "0", kConsoleVariableFlagArchive);
ConsoleVariable ddf_strict("ddf_strict", "0", kConsoleVariableFlagArchive);
ConsoleVariable ddf_lax("ddf_lax", "0", kConsoleVariableFlagArchive);
ConsoleVariable ddf_quiet("ddf_quiet", "0", kConsoleVariableFlagArchive);
ConsoleVariable skip_intros("skip_intros", "0", kConsoleVariableFlagArchive);
// Starts at 1, unlike the switches above, so waiting loops do not sleep by default.
ConsoleVariable busy_wait("busy_wait", "1", kConsoleVariableFlagReadOnly);
ConsoleVariable lua_debug("lua_debug", "0", kConsoleVariableFlagReadOnly);
