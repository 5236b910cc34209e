// Cheats: letter sequences typed during play, each the text of a language entry so that a
// language file can change it, and the level and music changes they (and the console's map
// and warp) ask for.
//
// The game's input responder feeds every key of a level to CheckCheatKeys, which advances
// all sequences and applies the completed ones to the console player; the key is never
// consumed, so it still reaches the player's controls. LoadCheatSequences fixes the texts at
// start-up: a later change of language does not change them. Match positions persist across
// levels and return to the start only on completion or a mismatch. Main thread only.

#pragma once

#include <string>

#include "morv/core/screen_seams.h"

struct InputEvent;

// One typed sequence and how far it has been matched.
struct CheatSequence
{
    CheatSequence() = default;
    explicit CheatSequence(const char *text) : sequence(text != nullptr ? text : "") {}

    std::string sequence;
    int position = -1;  // the next character to match; -1 the start
};

// Moves the sequence on by one key (compared as one byte): a match moves one character on,
// a mismatch returns to the start without comparing the key with the first character
// again. True when the last character was matched (the sequence is back at its start). An
// empty sequence never completes.
bool AdvanceCheatSequence(CheatSequence *sequence, int key);

// Once after the language table is loaded: every sequence text from its language entry
// (the entry's name itself when the language has none), every position at the start.
void LoadCheatSequences();
// Binds CheckCheatKeys (screen_seams.h): always false. Does nothing while an RTS menu is
// shown, for anything but a key press, in a level whose flags forbid cheats and in a
// deathmatch.
void BindCheatSeams();
// The sequence of a language entry name ("velkt", "grenafol1", ...); null when none has it.
const CheatSequence *FindCheatSequence(const char *language_key);

// A new game on the named map with the current skill, deathmatch mode and bots: "LevelChange"
// as the important message, or "ImpossibleChange" when no such map is loaded. Nothing for a
// null or empty name. The console's map and warp and the answer to the level cheat's prompt.
void ChangeLevelByName(const char *name);
// The answer to the music cheat's prompt: nothing for no text or a number that reads as 0;
// otherwise that playlist entry, looping, and "MusChange".
void ChangeMusicFromCheat(const char *text);
