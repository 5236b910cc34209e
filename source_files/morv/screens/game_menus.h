// The game pages of the menus: the New Game and Read This rows of the main page, the episode
// and skill pages that lead to a new game, the question before the hardest skill, the end-game
// request, and the drawers of the main, episode, skill and help pages.
//
// A new game is only requested here (DeferredNewGame); the game flow starts it on its next
// pass. The episode rows are built on the first New Game of the run from the game and level
// definitions and the lumps loaded then, and kept. Main thread only.

#pragma once

extern int selected_episode;  // the episode row chosen last

void OpenNewGamePages(int row);
void PickEpisode(int row);
void PickSkill(int row);
void StartGameAtSkill(int skill);
void AnswerNightmarePrompt(int key);
void RequestEndGame(int unused);
void AnswerEndGamePrompt(int key);
void ShowFirstHelpPage(int row);
void ShowSecondHelpPage(int row);
void ReturnToMainPage(int row);

// The yes keys of every question of the menus: "y", A Button and Mouse1.
bool IsMenuYesKey(int key);

void DrawMainPageTitle();
void DrawEpisodePageTitle();
void DrawSkillPageTitles();
void DrawFirstHelpPage();
void DrawSecondHelpPage();

// Forgets the episode rows (tests load other games in one run).
void ClearEpisodeRows();
