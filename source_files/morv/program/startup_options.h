// The start-up options read in one place: display mode and size, sprite and screenshot
// switches, the boolean game switches with their no-forms, and the DDF strictness switches.
//
// Start-up runs ApplyStartupOptions once, after the configuration file and the console
// variables of the command line, so these options override both.

#pragma once

void ApplyStartupOptions();
