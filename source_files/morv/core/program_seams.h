// The services of the program's top that the layers below it call: the start-up screen, the
// tic commands, the screen wipe and the title sequence.
//
// The program (program/) knows every subsystem, so its callers below reach it only through
// these seams: each is a routine slot in program_seams, bound once at start-up by the program
// module that builds it (tests bind what they exercise), and a call function of the same name
// that the callers use. A call through an unbound seam does nothing (named at each seam).
// Main thread only.

#pragma once

#include <list>
#include <string>

// A routine slot for each seam; null while unbound.
struct ProgramSeams
{
    // AddStartupMessage (core/startup_messages.h) calls it with the lines now shown; unbound,
    // the lines are kept and nothing is drawn.
    void (*draw_startup_screen)(const std::list<std::string> &lines);
    void (*consume_tic_commands)();
    void (*trigger_screen_wipe)();
    void (*find_startup_title_picture)();
    void (*begin_title_sequence)();
    void (*title_sequence_ticker)();
};

extern ProgramSeams program_seams;

// Every player's command of game_tic into tic_command_, then game_tic + 1 (the tic loop).
// Unbound: no command is taken and game_tic stays.
void ConsumeTicCommands();

// A screen wipe from the picture now shown to the next state's (the main loop). Unbound: no
// wipe.
void TriggerScreenWipe();

// The title sequence. Unbound: nothing happens; the picture, the page and the game state
// stay as they are.
void FindStartupTitlePicture();
void BeginTitleSequence();
void TitleSequenceTicker();
