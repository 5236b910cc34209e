// The bot match set-up: one host page, "Bot Match Settings", on which the player sets up a
// local game with computer-controlled players (there is no networking).
//
// The option menu's main page opens it (BeginBotMatchSetup, which prepares fresh parameters
// from the player's game flags). The page edits bot_match_parameters and the console
// variables bot_skill and player_deathmatch_damage_resistance; Start hands the parameters to
// the game flow (DeferredNewGame), which begins the game at the next game action. The menus
// route to this page while network_game_menu_on is not 0 and the option menu is closed.
// Main thread only.

#pragma once

class HudStyle;
class NewGameParameters;
struct InputEvent;

constexpr int kBotMatchPositions = 11;  // Episode ... Start

enum BotMatchPosition
{
    kBotMatchEpisode = 0,
    kBotMatchLevel = 1,
    kBotMatchMode = 2,
    kBotMatchSkill = 3,
    kBotMatchBots = 4,
    kBotMatchBotSkill = 5,
    kBotMatchDamageResistance = 6,
    kBotMatchMonsters = 7,
    kBotMatchItemRespawn = 8,
    kBotMatchTeamDamage = 9,
    kBotMatchStart = 10,
};

extern int network_game_menu_on;  // 0 closed, 1 the host page
// The game being set up; owned here, replaced by each PrepareBotMatchParameters.
extern NewGameParameters *bot_match_parameters;
extern int bot_match_bot_count;  // 0..15
extern int bot_match_cursor;     // a BotMatchPosition
extern HudStyle *network_game_host_style;

// Once at start-up, after SetupOptionMenus.
void SetupBotMatchMenus();
// Fresh parameters: skill 2, co-operative, the player's game flags, the first map that exists
// (map "1", else the first level whose map exists), no bots; the cursor on Episode.
void PrepareBotMatchParameters();
void DrawBotMatchMenu();
bool HandleBotMatchMenuInput(const InputEvent &event, int key);
void TickBotMatchMenu();
