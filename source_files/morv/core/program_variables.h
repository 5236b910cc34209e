// Console variables of the program as a whole: its names and version, its files, and the
// options that data loading, the rules, the screens and the scripts read.
//
// They are defined here, below every module that reads them; the start-up sequence sets
// them from the configuration and the command line. Main thread only.

#pragma once

#include "morv/core/console_variable.h"

extern ConsoleVariable language;
extern ConsoleVariable log_filename;
extern ConsoleVariable config_filename;
extern ConsoleVariable debug_filename;
extern ConsoleVariable window_title;
extern ConsoleVariable morv_version;  // its float value is the definitions version expected
extern ConsoleVariable team_name;
extern ConsoleVariable application_name;
extern ConsoleVariable homepage;
extern ConsoleVariable video_overlay;
extern ConsoleVariable title_scaling;
extern ConsoleVariable force_infighting;
extern ConsoleVariable ddf_strict;
extern ConsoleVariable ddf_lax;
extern ConsoleVariable ddf_quiet;
extern ConsoleVariable skip_intros;
extern ConsoleVariable busy_wait;  // read-only; 0: waiting loops sleep 5 ms per try
extern ConsoleVariable lua_debug;  // read-only; not 0: the Lua debugger support is on
