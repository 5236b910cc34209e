// Plain settings of the screen, renderer, automap, sound, menus and input that the
// configuration file keeps and the command-line switches set.
//
// They are defined here, with their built-in values, so that start-up can read and apply
// them before the modules that act on them exist; each module reads them from here. The
// configuration file's defaults table (configuration.h) resets them. Main thread only.

#pragma once

#include "morv/core/console_variable.h"

// Screen mode (the window set-up reads these).
extern int screenwidth;
extern int screenheight;
extern int screendepth;  // bits per pixel, 15..32
extern int displaymode;  // 0 windowed, 1 borderless fullscreen at desktop size

// Renderer and screen.
extern int reduce_flash;
extern int invuln_fx;
extern int wipe_method;
extern int swirling_flats;
extern int smoothing;
extern int mipmapping;
extern int dlights;
extern int detail_level;
extern int hq2x_scaling;
extern int sprite_kludge;
extern int screen_hud;

// Automap, menus, game flow.
extern bool rotate_map;
extern bool automap_keydoor_blink;
extern bool pistol_starts;
extern bool show_obituaries;
extern int save_page;

// Sound.
extern bool pc_speaker_mode;
extern bool no_sound;  // set before audio starts: no sound effects
extern bool no_music;  // set before audio starts: no music

// Tic loop and main loop.
extern bool single_tics;         // exactly one tic per displayed frame
extern int screenshot_interval;  // a screenshot every that many level tics; 0 off

// Input axes and key bindings (two key codes per binding: first in bits 0-15, second in
// bits 16-31, 0 meaning none).
extern int mouse_axis_x, mouse_axis_y;
extern int joystick_axis1, joystick_axis2, joystick_axis3, joystick_axis4;
extern int key_right, key_left, key_up, key_down, key_look_up, key_look_down;
extern int key_look_center, key_zoom, key_strafe_left, key_strafe_right;
extern int key_fly_up, key_fly_down, key_fire, key_use, key_strafe, key_speed, key_autorun;
extern int key_next_weapon, key_previous_weapon, key_180, key_map, key_talk, key_console;
extern int key_pause, key_mouselook, key_second_attack, key_third_attack, key_fourth_attack;
extern int key_reload, key_action1, key_action2;
extern int key_weapon1, key_weapon2, key_weapon3, key_weapon4, key_weapon5;
extern int key_weapon6, key_weapon7, key_weapon8, key_weapon9, key_weapon0;
extern int key_automap_up, key_automap_down, key_automap_left, key_automap_right;
extern int key_automap_zoom_in, key_automap_zoom_out, key_automap_follow, key_automap_grid;
extern int key_automap_mark, key_automap_clear;
extern int key_inventory_previous, key_inventory_use, key_inventory_next;
extern int key_screenshot, key_save_game, key_load_game, key_sound_controls;
extern int key_options_menu, key_quick_save, key_end_game, key_message_toggle;
extern int key_quick_load, key_quit_morv, key_gamma_toggle, key_show_players;

// Mirrored levels: the level is drawn mirrored and turning and strafing are negated.
extern ConsoleVariable fliplevels;
