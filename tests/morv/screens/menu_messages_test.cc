// Menu message boxes and the quit question: which keys close a question and what its routine
// receives, the open flag of the menus before and after, the text-input rules, the choice of
// the quit texts, and the quit answer's configuration file and quit request.

#include "morv/screens/menu_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddf/language.h"
#include "morv/core/console.h"
#include "morv/core/controllers.h"
#include "morv/core/directories.h"
#include "morv/core/input.h"
#include "morv/screens/game_menus.h"
#include "morv/screens/menus.h"
#include "morv/screens/screen_bindings.h"
#include "morv/test_support.h"

namespace
{
// File-scope lists, because the boxes take plain functions that cannot carry a test's state. They
// outlive a test, so SetUp empties both.
std::vector<int> answered_keys;
std::vector<std::string> answered_texts;  // "<null>" for a cancelled input

void RecordKey(int key)
{
    answered_keys.push_back(key);
}

// A cancelled input arrives as a null pointer, which a std::string must not be built from, so it
// is stored as a marker that can be compared like other text.
void RecordText(const char *text)
{
    answered_texts.push_back(text != nullptr ? text : "<null>");
}

// The box, the menu flag and the language table are globals, so the fixture resets them on both
// sides of a test; otherwise an open box or a loaded language would leak into the next one.
class MenuMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BindScreens();
        answered_keys.clear();
        answered_texts.clear();
        saved_configuration_ = configuration_file;
        // Closing menus and answering yes to the quit question write this file, so it points into
        // the test's own folder and the real path is put back in TearDown.
        configuration_file = folder_.Join("morvane.cfg");
        menu_active = false;
        message_state = kMenuMessageNone;
        message_input.clear();
        ddf_languages.Clear();
    }
    void TearDown() override
    {
        configuration_file = saved_configuration_;
        menu_active = false;
        message_state = kMenuMessageNone;
        message_input.clear();
        // The last test answers yes and leaves kApplicationQuit behind; later tests must find the
        // application active.
        app_state = kApplicationActive;
        ddf_languages.Clear();
    }
    // Types the keys (a modifier mask each) into the box; the results in order.
    std::vector<bool> Press(const std::vector<int> &keys, int modifiers = 0)
    {
        std::vector<bool> used;
        // One modifier mask holds for the whole call, so a test that mixes modifiers calls Press
        // once for each.
        for (int key : keys)
            used.push_back(HandleMenuMessageKey(key, modifiers));
        return used;
    }
    TemporaryFolder folder_;
    std::string saved_configuration_;
};

TEST_F(MenuMessagesTest, AQuestionThatNeedsAnAnswerLeavesOtherKeysToTheGame)
{
    // The console starts visible so that the check below proves the message hides it.
    SetConsoleVisible(1);
    ShowMenuMessage("Really?", RecordKey, true);
    EXPECT_TRUE(menu_active);
    EXPECT_FALSE(console_visible);
    EXPECT_EQ(message_state, kMenuMessageKeyQuestion);

    // False means the box did not take the key. Enter is refused too: it is no answer to a
    // question of this kind.
    EXPECT_EQ(Press({'x', kKeyEnter, 'q'}), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(message_state, kMenuMessageKeyQuestion);
    EXPECT_TRUE(answered_keys.empty());

    EXPECT_TRUE(HandleMenuMessageKey(kKeySpace, 0));
    EXPECT_EQ(message_state, kMenuMessageNone);
    EXPECT_EQ(answered_keys, std::vector<int>{kKeySpace});
    // Opened during play: no menu is left behind.
    EXPECT_FALSE(menu_active);
}

TEST_F(MenuMessagesTest, EveryAnswerKeyClosesTheQuestionAndOnlyTheYesKeysSayYes)
{
    struct Case
    {
        int key;
        bool yes;
    };
    // Each listed key closes the question, whether it means yes or no. The neighbours of the first
    // gamepad button and of the first mouse button pin the yes to exactly those two codes.
    const Case cases[] = {
        {kKeySpace, false},
        {'n', false},
        {'y', true},
        {kKeyEscape, false},
        {kKeyGamepadButton, true},
        {kKeyGamepadButton + 1, false},
        {kKeyMouse1, true},
        {kKeyMouse1 + 1, false},
        {kKeyMouse3, false},
    };
    for (const Case &c : cases)
    {
        // Opened from a menu page: closing returns to it.
        menu_active = true;
        answered_keys.clear();
        ShowMenuMessage("Really?", RecordKey, true);
        EXPECT_TRUE(HandleMenuMessageKey(c.key, 0)) << c.key;
        EXPECT_EQ(answered_keys, std::vector<int>{c.key});
        EXPECT_TRUE(menu_active) << c.key;
        // The routine receives the raw key, not a yes or no, so the meaning of the key is checked
        // separately here.
        EXPECT_EQ(IsMenuYesKey(c.key), c.yes) << c.key;
    }
}

TEST_F(MenuMessagesTest, AMessageWithoutARoutineClosesOnAnyKey)
{
    // The cast gives the braced list a single element type; a char beside int values would not
    // deduce.
    for (int key : {static_cast<int>('x'), kKeyEscape, kKeyF10, kKeyMouse3})
    {
        ShowMenuMessage("Nothing to answer.", nullptr, false);
        EXPECT_TRUE(HandleMenuMessageKey(key, 0)) << key;
        EXPECT_EQ(message_state, kMenuMessageNone) << key;
        EXPECT_FALSE(menu_active);
    }
}

TEST_F(MenuMessagesTest, TextInputTypesRaisedLettersAndUnderscoresUpToSixtyFourCharacters)
{
    ShowMenuTextInput("Which level?", RecordText);
    EXPECT_EQ(message_state, kMenuMessageTextInput);
    EXPECT_TRUE(message_input.empty());
    Press({'a'}, kMenuModifierLeftShift);
    Press({'b'}, kMenuModifierRightShift);
    Press({'c'}, kMenuModifierCapsLock);
    // Without a modifier d stays small, minus becomes an underscore and 1 is kept, while F1, the
    // arrow and Tab add nothing.
    Press({'d', kKeyMinus, '1', kKeyF1, kKeyUpArrow, kKeyTab});
    EXPECT_EQ(message_input, "ABCd_1");
    // Every key is the box's, even those it ignores.
    EXPECT_EQ(Press({kKeyF10, 'x'}), (std::vector<bool>{true, true}));
    // The x typed just above made the input "ABCd_1x"; Backspace and Delete each take one
    // character off the end, leaving "ABCd_".
    Press({kKeyBackspace, kKeyDelete});
    EXPECT_EQ(message_input, "ABCd_");

    // The loop stops once a key no longer lengthens the input; the bound of 70 ends it even if no
    // limit applied.
    while (message_input.size() < 70)
    {
        const size_t before = message_input.size();
        Press({'z'});
        if (message_input.size() == before)
            break;
    }
    EXPECT_EQ(message_input.size(), 64u);
    EXPECT_TRUE(answered_texts.empty());

    menu_active_before_message = false;
    Press({kKeyEnter});
    ASSERT_EQ(answered_texts.size(), 1u);
    // Five characters were there already, so 59 of the typed z fit before the limit of 64.
    EXPECT_EQ(answered_texts[0], "ABCd_" + std::string(59, 'z'));
    EXPECT_TRUE(message_input.empty());
    EXPECT_EQ(message_state, kMenuMessageNone);
}

TEST_F(MenuMessagesTest, CancellingATextInputGivesNullAndClosesAllMenus)
{
    // Opened over a menu page, as the cheats' questions are not, to see all menus close.
    menu_active = true;
    ShowMenuTextInput("Which music number?", RecordText);
    // These digits must be dropped: Escape hands over null, not "12".
    Press({'1', '2'});
    Press({kKeyEscape});
    EXPECT_EQ(answered_texts, std::vector<std::string>{"<null>"});
    EXPECT_FALSE(menu_active);
    EXPECT_TRUE(message_input.empty());
    // The menus were open, so their settings reached the configuration file.
    EXPECT_TRUE(TestPathExists(configuration_file));

    // The next box starts empty; the backspace on an empty input does nothing.
    ShowMenuTextInput("Again?", RecordText);
    // The gamepad button accepts the input as Enter does, so the routine receives "q".
    Press({kKeyBackspace, 'q', kKeyGamepadButton});
    EXPECT_EQ(answered_texts.back(), "q");
}

TEST_F(MenuMessagesTest, TheQuitQuestionChoosesAmongTheUnbrokenRunOfTexts)
{
    // QUITMSG4 is left out, which ends the run at three; "five" must never be shown.
    DDFReadLanguages(
        "<LANGUAGES>[ENGLISH] QUITMSG1 = \"one\"; QUITMSG2 = \"two\"; QUITMSG3 = \"three\";"
        "QUITMSG5 = \"five\"; PressToQuit = \"(y quits)\";");
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    std::vector<std::string> seen;
    // If the choice is evenly random, the chance that 60 asks miss one of three texts is below one
    // in a billion.
    for (int ask = 0; ask < 60; ask++)
    {
        ShowQuitPrompt();
        EXPECT_EQ(message_key_routine, AnswerQuitPrompt);
        EXPECT_TRUE(message_needs_input);
        const std::string text = message_text;
        // The ending is 11 characters long. A shorter text would make the unsigned subtraction
        // below wrap, and an equal length would mean an empty first part.
        ASSERT_GT(text.size(), std::string("\n\n(y quits)").size());
        EXPECT_EQ(text.substr(text.size() - 11), "\n\n(y quits)") << text;
        const std::string first = text.substr(0, text.size() - 11);
        EXPECT_TRUE(first == "one" || first == "two" || first == "three") << first;
        if (std::find(seen.begin(), seen.end(), first) == seen.end())
            seen.push_back(first);
        HandleMenuMessageKey('n', 0);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(app_state, kApplicationActive);
}

TEST_F(MenuMessagesTest, WithoutQuitTextsTheQuestionIsThePressToQuitLineAndYesQuits)
{
    // Without QUITMSG1 the run is empty although QUITMSG2 exists, so the line stands alone,
    // without the two leading line breaks.
    DDFReadLanguages("<LANGUAGES>[ENGLISH] QUITMSG2 = \"two\"; PressToQuit = \"(y quits)\";");
    ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    ShowQuitPrompt();
    EXPECT_EQ(message_text, "(y quits)");
    EXPECT_FALSE(HandleMenuMessageKey('q', 0));
    EXPECT_EQ(app_state, kApplicationActive);
    EXPECT_TRUE(HandleMenuMessageKey('y', 0));
    EXPECT_EQ(app_state, kApplicationQuit);
    EXPECT_TRUE(TestPathExists(configuration_file));
}
}  // namespace
