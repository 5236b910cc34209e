// The start-up messages.

#include "morv/core/startup_messages.h"

#include "morv/core/program_seams.h"

// Keeps a rolling list of progress lines and redraws after each addition.
std::list<std::string> startup_messages;

void AddStartupMessage(const std::string &text)
{
    // Dropping first holds the limit: 15 lines become 14, then 15.
    if (startup_messages.size() > kStartupMessageLines - 1)
        startup_messages.pop_front();
    startup_messages.push_back(text);
    if (program_seams.draw_startup_screen != nullptr)
        program_seams.draw_startup_screen(startup_messages);
}
