// The option menu's nineteen pages as static data: the main page, eight setting pages, the
// two-row volume page and the nine key-binding pages, with every row's kind, label, choices
// or slider range, the value it edits and the action that runs after a change.
//
// The pages exist for the whole run; only the values they point at, the cursors, the titles
// and the main page's bot-match row change. Main thread only.

#pragma once

#include "morv/screens/option_menu.h"

extern OptionMenu main_option_page;
extern OptionMenu video_option_page;
extern OptionMenu interface_option_page;
extern OptionMenu screen_mode_option_page;
extern OptionMenu controller_option_page;
extern OptionMenu sound_option_page;
extern OptionMenu volume_option_page;
extern OptionMenu gameplay_option_page;
extern OptionMenu performance_option_page;
extern OptionMenu accessibility_option_page;

// The key-binding pages in the order Left and Right walk them.
extern OptionMenu *const key_binding_pages[kTotalKeyBindingPages];

// Rows of the main page that other code names.
constexpr int kMainOptionLanguageRow = 11;
constexpr int kMainOptionBotMatchRow = 14;
