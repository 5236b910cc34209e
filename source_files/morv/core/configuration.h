// The configuration file: the player's settings between runs, and the game folder's
// branding file read the same way.
//
// The file holds a "#VERSION 6" line, the archived console variables (a slash, the name, a
// tab and the text in double quotes) and the rows of the defaults table (name, two tabs,
// value). LoadDefaults resets every setting and reads configuration_file at start-up;
// WriteDefaults writes it back (menus, quitting); ResetDefaults resets without reading.
//
// Rules: a line of the file never runs a console command (commands need subsystems that do
// not exist yet while the file is read); a string value sets the console variable of that
// name, any other name gets the console's message for an unknown name. WriteDefaults
// replaces the file only once the new one is completely written. Main thread only.

#pragma once

#include <string_view>

enum ConfigType
{
    kConfigInt = 0,      // an int setting
    kConfigBoolean = 1,  // a one-byte bool setting, written as 0 or 1
    kConfigKey = 2,      // an int key binding: first key in bits 0-15, second in bits 16-31
};

// One row of the defaults table.
struct ConfigDefault
{
    ConfigType type;
    const char *name;  // the key as written in the file
    int *number;       // the setting of a kConfigInt or kConfigKey row
    bool *flag;        // the setting of a kConfigBoolean row
    int default_value;
};

constexpr int kConfigVersion = 6;
constexpr int kConfigDefaultCount = 106;
constexpr int kConfigScreenModeRows = 5;  // rows 0-4 are reset only by the first reset

extern const ConfigDefault config_defaults[kConfigDefaultCount];

extern bool config_outdated;      // the version line was missing or older than 6
extern bool defaults_reset_once;  // set by the first ResetDefaults

// Resets everything, then reads configuration_file (a missing file only warns).
void LoadDefaults();

// Every table row and every console variable back to its default; rows 0-4 (the screen mode
// and the speaker mode) only the first time. The image textures are then flushed, to be made
// again with the reset settings (FlushImageTexturesAfterReset).
void ResetDefaults();

// Reads branding_file without the version check; a missing file is silent.
void LoadBrandingConfig();

// Applies one configuration text. A key without a value, or a lone '/' at the end, is fatal.
void ParseConfig(std::string_view text, bool check_version);

// Writes configuration_file (which must be set); a failure warns and keeps the old file.
void WriteDefaults();

// The image code sits above the configuration: it binds the texture flush of a reset here
// when it starts (InitializeImages). Null while unbound.
struct ConfigurationSeams
{
    void (*flush_image_textures_after_reset)();
};

extern ConfigurationSeams configuration_seams;

// Deletes the built image textures (the records stay). Unbound: nothing, as before the image
// code has started there are no textures to delete.
void FlushImageTexturesAfterReset();
