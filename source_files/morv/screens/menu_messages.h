// Menu message boxes: a text shown over everything else that takes the next key, either any
// key or one of the answer keys of a yes/no question (whose answer goes to a routine), and
// the text-input form that collects one line for a routine (the cheats' questions). Also the
// quit question with its optional ENDOOM page.
//
// Opening a box makes the menus active and closes the console; closing puts the menus'
// open flag back as it was, so a box opened during play leaves no menu behind, while one
// opened from a page returns to that page. A text-input box always closes all menus. The
// menus' input handler gives a box every key-down event while it is up (after the
// screenshot keys), and the menu layer draws it in place of the page. Main thread only.

#pragma once

#include <string>

#include "morv/core/screen_seams.h"

class ConsoleVariable;

enum MenuMessageState
{
    kMenuMessageNone = 0,
    kMenuMessageKeyQuestion = 1,
    kMenuMessageTextInput = 2,
};

constexpr int kMenuMessageInputLimit = 64;  // characters a text-input box holds

// Keyboard modifier bits of the SDL modifier mask that raise letters: either Shift, Caps Lock.
constexpr int kMenuModifierLeftShift = 0x0001;
constexpr int kMenuModifierRightShift = 0x0002;
constexpr int kMenuModifierCapsLock = 0x2000;

// Called with the key that closed a key question.
using MenuKeyRoutine = void (*)(int key);
// Called with the typed text, or with null when the input was cancelled.
using MenuTextRoutine = void (*)(const char *text);

extern int message_state;          // MenuMessageState
extern std::string message_text;   // lines separated by "\n"
extern std::string message_input;  // what has been typed into a text-input box
extern MenuKeyRoutine message_key_routine;
extern MenuTextRoutine message_text_routine;
extern bool message_needs_input;  // only the answer keys close the key question
extern bool menu_active_before_message;
// Every box is drawn in the menus' exit_style ("EXIT_SCREEN"); a box drawn before the menus'
// set-up looks it up itself.

extern ConsoleVariable show_endoom;  // the quit question shows the ENDOOM page

// Binds ShowMenuMessage (screen_seams.h): a key question; routine gets the key that closed it.
void BindMenuMessageSeams();
void ShowMenuTextInput(const char *text, MenuTextRoutine routine);

// A key-down while a box is up (message_state not 0); true when the key was used. Keys that
// do not answer a question that needs an answer are left to the game.
bool HandleMenuMessageKey(int key, int modifiers);
// The box of message_state: the ENDOOM page for the quit question when asked for, else the
// lines centred on the frame in the exit style.
void DrawMenuMessage();

// The quit question: one of the language texts "QUITMSG1" .. "QUITMSGn" (n the run of
// numbers that exist) and "PressToQuit".
void ShowQuitPrompt();
// On a yes key the configuration is written and the program ends (as QuitImmediately).
void AnswerQuitPrompt(int key);
