// The input responders: their routine slots and the calls through them.

#include "morv/core/input_responders.h"

// Holds the function slots through which the input queue reaches the movie player and the menus.
// Each call function forwards the event to its slot, or returns false when the slot is null so
// that the event passes on. A parallel name table lets start-up code list the slots still empty.
InputResponders input_responders = {};

namespace
{
struct ResponderName
{
    const char *name;
    bool (*is_bound)();
};

const ResponderName kResponderNames[] = {
    {"MovieResponder", [] { return input_responders.movie_responder != nullptr; }},
    {"HandleMenuInput", [] { return input_responders.handle_menu_input != nullptr; }},
};
// Compares counts only: a new slot without a name row stops the build, but the row order must be
// kept by hand.
static_assert(sizeof(kResponderNames) / sizeof(kResponderNames[0]) ==
                  sizeof(InputResponders) / sizeof(bool (*)(const InputEvent &)),
              "every responder has its name");
}  // namespace

void UnbindAllInputResponders()
{
    input_responders = InputResponders{};
}

std::vector<std::string> ListUnboundInputResponders()
{
    std::vector<std::string> names;
    for (const ResponderName &responder : kResponderNames)
    {
        if (!responder.is_bound())
            names.push_back(responder.name);
    }
    return names;
}

bool MovieResponder(const InputEvent &event)
{
    if (input_responders.movie_responder == nullptr)
        return false;
    return input_responders.movie_responder(event);
}

bool HandleMenuInput(const InputEvent &event)
{
    if (input_responders.handle_menu_input == nullptr)
        return false;
    return input_responders.handle_menu_input(event);
}
