// The engine services behind the script module hud that more than a call each: numbers in
// patches, the automap with the script's overrides, the world view of the render player,
// fonts, sounds by name and the game and map names. Both script bindings call them, so the
// rules and the message texts are the same in Lua and COAL. Main thread only.

#pragma once

#include <cstdint>

// hud.draw_number and hud.draw_num2: FormatHudNumber's text at (x, y), right-aligned on
// request (the alignment is put back to left, top after).
void DrawScriptNumber(float x, float y, int length, int number, bool right_align, float size);
// hud.set_scale: a scale not above 0 is fatal.
void SetScriptScale(float scale);
// hud.text_font: false when no font definition has that name (the font is kept).
bool SetScriptFont(const char *name);

// hud.automap_color (1..13), hud.automap_option (1..7), hud.automap_zoom (clamped to
// 0.2..100); a number out of range is fatal.
void SetScriptAutomapColour(int number, uint32_t colour);
void SetScriptAutomapOption(int number, int on);
void SetScriptAutomapZoom(float zoom);
// The automap (with the script's options and zoom for this drawing only) or the world view
// of hud_render_player into the rectangle.
void RenderScriptAutomap(float x, float y, float w, float h, int flags);
void RenderScriptWorld(float x, float y, float w, float h, int flags);

// hud.play_sound: true when the sound was started; hud.kill_sound: true when it was found.
// A name no sound has warns.
bool PlayScriptSound(const char *name);
bool KillScriptSound(const char *name);

const char *ScriptGameName();  // the current map's episode, "" outside
const char *ScriptMapName();
const char *ScriptMapAuthor();
// get_image_width and get_image_height: 0 for a name no image has.
int ScriptImageWidth(const char *name);
int ScriptImageHeight(const char *name);
