// The rows of the quit screen.

#include "morv/core/quit_lines.h"

std::unique_ptr<ConsoleLine> quit_lines[kQuitScreenRows];

void ClearQuitScreen()
{
    for (std::unique_ptr<ConsoleLine> &line : quit_lines)
        line.reset();
}
