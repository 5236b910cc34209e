// The actions of the option rows: page openers, the commits of console variables, the
// gameplay flags copied into the running level, the screen-mode page, the list choices
// (language, soundfont, crosshair, overlay) and the few actions with side effects on sound,
// textures, controllers and the player's view.
//
// Every action is action(key, console_variable) with the key that triggered it; the actions
// that step through lists read Left Arrow and DPad Left as "previous", Right Arrow and DPad
// Right as "next", and any other key as "keep". Main thread only.

#pragma once

class ConsoleVariable;

// Page openers: each makes its page current with the page's remembered cursor.
void ShowKeyBindingPage(int key, ConsoleVariable *console_variable);
void ShowControllerOptionsPage(int key, ConsoleVariable *console_variable);
void ShowGameplayOptionsPage(int key, ConsoleVariable *console_variable);
void ShowPerformanceOptionsPage(int key, ConsoleVariable *console_variable);
void ShowAccessibilityOptionsPage(int key, ConsoleVariable *console_variable);
void ShowInterfaceOptionsPage(int key, ConsoleVariable *console_variable);
void ShowSoundOptionsPage(int key, ConsoleVariable *console_variable);
void ShowVideoOptionsPage(int key, ConsoleVariable *console_variable);
// Copies the mode in use into pending_screen_mode first.
void ShowScreenModePage(int key, ConsoleVariable *console_variable);

// The variable set to its own integer (float) value: range check, callback, counted change.
// A null variable is a fatal internal check.
void CommitSwitchVariable(int key, ConsoleVariable *console_variable);
void CommitSliderVariable(int key, ConsoleVariable *console_variable);

// One action per gameplay row: the player's choice copied into the running level unless the
// level forces the flag (or, for respawning and fast monsters, the skill is the hardest); the
// game's base copy takes it too, so that it survives the next level start.
void CopyMouseLookFlag(int key, ConsoleVariable *console_variable);
void CopyAutoaimFlag(int key, ConsoleVariable *console_variable);
void CopyJumpingFlag(int key, ConsoleVariable *console_variable);
void CopyCrouchingFlag(int key, ConsoleVariable *console_variable);
void CopyWeaponKickFlag(int key, ConsoleVariable *console_variable);
void CopyWeaponSwitchFlag(int key, ConsoleVariable *console_variable);
void CopyExtrasFlag(int key, ConsoleVariable *console_variable);
void CopyTrue3dFlag(int key, ConsoleVariable *console_variable);
void CopyShootThruSceneryFlag(int key, ConsoleVariable *console_variable);
void CopyRespawnFlag(int key, ConsoleVariable *console_variable);
void CopyRespawnModeFlag(int key, ConsoleVariable *console_variable);
void CopyItemRespawnFlag(int key, ConsoleVariable *console_variable);
void CopyFastMonstersFlag(int key, ConsoleVariable *console_variable);

void ApplyViewBobbingChoice(int key, ConsoleVariable *console_variable);
void ApplySpeakerModeChoice(int key, ConsoleVariable *console_variable);
void ApplyGamepadChoice(int key, ConsoleVariable *console_variable);
void ApplyAspectRatioChoice(int key, ConsoleVariable *console_variable);
void ApplyTextureQualityChoice(int key, ConsoleVariable *console_variable);
void ShowHomeFolder(int key, ConsoleVariable *console_variable);
void CycleLanguageChoice(int key, ConsoleVariable *console_variable);
void StepPendingResolution(int key, ConsoleVariable *console_variable);
void StepPendingWindowMode(int key, ConsoleVariable *console_variable);
// The pending mode applied; a failure keeps the old mode and shows the "ModeSelErr" box.
void ApplyPendingScreenMode(int key, ConsoleVariable *console_variable);
void OptionMenuChangeSoundfont(int key, ConsoleVariable *console_variable);
void CycleCrosshairChoice(int key, ConsoleVariable *console_variable);
void OptionMenuChangeOverlay(int key, ConsoleVariable *console_variable);
// Leaves the option menu for the bot-match host page.
void BeginBotMatchSetup(int key, ConsoleVariable *console_variable);
void ResetConfigurationToDefaults(int key, ConsoleVariable *console_variable);
// In a level the end-game question, as the main menu's End Game does.
void EndBotMatch(int key, ConsoleVariable *console_variable);

// The main page's bot-match row for the game state: start a bot match outside a level, end
// the game in one. Called whenever the menus open.
void RefreshBotMatchRow();
