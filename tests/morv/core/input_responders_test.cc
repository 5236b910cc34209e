// The responders the input queue offers each event to before the game: the movie and the
// menus, reached through their slots.

#include "morv/core/input_responders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/core/game_flow_seams.h"
#include "morv/core/input.h"
#include "morv/flow/game_flow.h"

namespace
{
// A code above every named key: neither the console nor the game's handler does more with it
// than keep its state.
constexpr int kPlainCode = 300;

std::vector<std::string> offers;
bool movie_eats = false;
bool menus_eat = false;

bool RecordingMovie(const InputEvent &)
{
    offers.push_back("movie");
    return movie_eats;
}

bool RecordingMenus(const InputEvent &)
{
    offers.push_back("menus");
    return menus_eat;
}

class InputRespondersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        event_head = event_tail = 0;
        ResetInputState();
        offers.clear();
        movie_eats = menus_eat = false;
        UnbindAllInputResponders();
        BindGameFlowSeams();  // the game's own handler, last in the queue
    }
    void TearDown() override
    {
        UnbindAllInputResponders();
        game_flow_seams = {};
    }

    static void Dispatch(int key)
    {
        PostInputEvent(InputEvent{kInputEventKeyDown, key, 0});
        DispatchInputEvents();
    }
};

TEST_F(InputRespondersTest, UnboundRespondersEatNothingAndAreListed)
{
    const InputEvent press{kInputEventKeyDown, kPlainCode, 0};
    EXPECT_FALSE(MovieResponder(press));
    EXPECT_FALSE(HandleMenuInput(press));
    EXPECT_EQ(ListUnboundInputResponders(),
              (std::vector<std::string>{"MovieResponder", "HandleMenuInput"}));

    input_responders.handle_menu_input = RecordingMenus;
    EXPECT_EQ(ListUnboundInputResponders(), std::vector<std::string>{"MovieResponder"});
    UnbindAllInputResponders();
    EXPECT_EQ(ListUnboundInputResponders().size(), 2u);

    // Unbound, an event goes on to the game, which keeps the key's state.
    Dispatch(kPlainCode);
    EXPECT_EQ(key_states[kPlainCode], kKeyStateDown);
}

TEST_F(InputRespondersTest, TheMovieIsOfferedFirstThenTheMenusThenTheGame)
{
    input_responders.movie_responder = RecordingMovie;
    input_responders.handle_menu_input = RecordingMenus;

    Dispatch(kPlainCode);
    EXPECT_EQ(offers, (std::vector<std::string>{"movie", "menus"}));
    EXPECT_EQ(key_states[kPlainCode], kKeyStateDown);

    struct Case
    {
        bool movie_eats, menus_eat;
        std::vector<std::string> offers;
    };
    const Case cases[] = {
        {true, false, {"movie"}},           // a playing movie keeps it from everyone
        {false, true, {"movie", "menus"}},  // the menus keep it from the game
    };
    for (const Case &c : cases)
    {
        ResetInputState();
        offers.clear();
        movie_eats = c.movie_eats;
        menus_eat = c.menus_eat;
        Dispatch(kPlainCode + 1);
        EXPECT_EQ(offers, c.offers) << c.movie_eats << c.menus_eat;
        EXPECT_EQ(key_states[kPlainCode + 1], 0) << c.movie_eats << c.menus_eat;
    }
}
}  // namespace
