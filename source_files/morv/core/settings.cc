// Plain settings kept by the configuration file; the defaults table sets their values.

#include "morv/core/settings.h"

// Gives the plain settings their storage and built-in values, which hold from program start until
// other code writes them. No value is checked or clamped here, so the code that reads a setting
// has to bring it into range.
int screenwidth = 1000000;
// Both sizes start larger than a desktop on purpose: StartupGraphics lowers each to the desktop's,
// so an untouched 1000000 by 1000000 becomes 1920 by 1080 on a desktop of that size.
int screenheight = 1000000;
int screendepth = 32;
int displaymode = 1;

int reduce_flash = 0;
int invuln_fx = 1;
int wipe_method = 1;
int swirling_flats = 0;
int smoothing = 0;
int mipmapping = 2;
int dlights = 1;
int detail_level = 2;
int hq2x_scaling = 0;
int sprite_kludge = 0;
int screen_hud = 0;

bool rotate_map = false;
bool automap_keydoor_blink = true;
bool pistol_starts = false;
bool show_obituaries = true;
int save_page = 0;

bool pc_speaker_mode = false;
bool no_sound = false;
bool no_music = false;

bool single_tics = false;
int screenshot_interval = 0;

// Without initialisers these start at 0 as static storage, which for a binding means no key.
int mouse_axis_x, mouse_axis_y;
int joystick_axis1, joystick_axis2, joystick_axis3, joystick_axis4;
int key_right, key_left, key_up, key_down, key_look_up, key_look_down;
int key_look_center, key_zoom, key_strafe_left, key_strafe_right;
int key_fly_up, key_fly_down, key_fire, key_use, key_strafe, key_speed, key_autorun;
int key_next_weapon, key_previous_weapon, key_180, key_map, key_talk, key_console;
int key_pause, key_mouselook, key_second_attack, key_third_attack, key_fourth_attack;
int key_reload, key_action1, key_action2;
int key_weapon1, key_weapon2, key_weapon3, key_weapon4, key_weapon5;
int key_weapon6, key_weapon7, key_weapon8, key_weapon9, key_weapon0;
int key_automap_up, key_automap_down, key_automap_left, key_automap_right;
int key_automap_zoom_in, key_automap_zoom_out, key_automap_follow, key_automap_grid;
int key_automap_mark, key_automap_clear;
int key_inventory_previous, key_inventory_use, key_inventory_next;
int key_screenshot, key_save_game, key_load_game, key_sound_controls;
int key_options_menu, key_quick_save, key_end_game, key_message_toggle;
int key_quick_load, key_quit_morv, key_gamma_toggle, key_show_players;

ConsoleVariable fliplevels("fliplevels", "0");
