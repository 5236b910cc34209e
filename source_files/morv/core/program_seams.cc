// The program's seams: their routine slots and the calls through them.

#include "morv/core/program_seams.h"

// Forwards calls from lower layers to routines held in one shared record of function pointers. The
// empty initialiser leaves each slot null, and each forwarder tests its slot first, so a call made
// before binding simply returns.
ProgramSeams program_seams = {};

void ConsumeTicCommands()
{
    if (program_seams.consume_tic_commands != nullptr)
        program_seams.consume_tic_commands();
}

void TriggerScreenWipe()
{
    if (program_seams.trigger_screen_wipe != nullptr)
        program_seams.trigger_screen_wipe();
}

void FindStartupTitlePicture()
{
    if (program_seams.find_startup_title_picture != nullptr)
        program_seams.find_startup_title_picture();
}

void BeginTitleSequence()
{
    if (program_seams.begin_title_sequence != nullptr)
        program_seams.begin_title_sequence();
}

void TitleSequenceTicker()
{
    if (program_seams.title_sequence_ticker != nullptr)
        program_seams.title_sequence_ticker();
}
