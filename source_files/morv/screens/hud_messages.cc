/*
 * Keeps and draws the two kinds of on-screen text: a short queue of messages at the top and one
 * important message near the middle. Other code reaches the routines through screen_seams once
 * BindHudMessageSeams has run. Starting a level looks up the styles, adding puts new text at the
 * front of hud_messages, each tick counts the remaining tics down, and DrawHudMessages shows what
 * is left, faded by those tics. Until a level has set the styles, drawing skips both kinds.
 */
#include "morv/screens/hud_messages.h"

#include <cstdint>

#include "ddf/font.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/game_settings.h"
#include "morv/core/screen_seams.h"
#include "morv/images/hud_draw_state.h"
#include "morv/screens/debug_overlays.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"

namespace
{
// Declared ahead because maximum_pickup_messages takes it as its callback, while its body needs
// that variable through QueueLimit.
void TrimMessageQueue(ConsoleVariable *variable);
}  // namespace

std::string level_title;
HudStyle *automap_style = nullptr;
HudStyle *messages_style = nullptr;
HudStyle *important_messages_style = nullptr;
ConsoleVariable maximum_pickup_messages("maximum_pickup_messages", "2",
                                        kConsoleVariableFlagArchive, TrimMessageQueue, 0, 3);

namespace
{
size_t QueueLimit()
{
    // One more than the setting, so the newest message always has room: the default of 2 keeps
    // three messages, and 0 still keeps one.
    return static_cast<size_t>(maximum_pickup_messages.value_) + 1;
}

void TrimMessageQueue(ConsoleVariable *)
{
    // New messages enter at the front, so the back holds the oldest.
    while (hud_messages.size() > QueueLimit())
        hud_messages.pop_back();
}

HudStyle *LookupHudStyle(const char *name)
{
    StyleDefinition *definition = style_definitions.FindByName(name);
    // An undefined style name falls back to the default style.
    if (!definition)
        definition = style_definitions.default_style_;
    return hud_styles.Lookup(definition);
}

float FadedAlpha(int32_t tics_left, float translucency)
{
    // Falls in a straight line to zero: at 35 tics the text has its full translucency, at 7 tics a
    // fifth of it. The float factor keeps the division from truncating.
    return tics_left * translucency / 35;
}
}  // namespace

void StartupHud()
{
    PrintMessage("Setting up HUD...\n");
    hud_draw_state.hud_tic_ = 0;
}

namespace
{
void BeginLevelHudRoutine()
{
    KRI_ASSERT(current_map);
    automap_style = LookupHudStyle("AUTOMAP");
    messages_style = LookupHudStyle("MESSAGES");
    important_messages_style = LookupHudStyle("IMPORTANT_MESSAGES");
    important_message.shown = false;
    if (!current_map->description_.empty())
    {
        const char *title = ddf_languages.GetText(current_map->description_.c_str());
        PrintMessage("\n");
        PrintMessage("--------------------------------------------------\n");
        SetConsoleMessageColor(0x00FF00FF);
        PrintMessage("Entering %s\n", title);
        level_title = title;
    }
    // Holds until the next BeginDrawFrame latches game_tic again.
    hud_draw_state.hud_tic_ = 0;
}

void AddHudMessageRoutine(const std::string &text)
{
    hud_messages.push_front({text, kHudMessageTics});
    // One pop is enough, since one message was added and the variable's callback trims the queue
    // when the limit changes.
    if (hud_messages.size() > QueueLimit())
        hud_messages.pop_back();
}

void SetImportantMessageRoutine(const std::string &text)
{
    important_message.text = text;
    important_message.shown = true;
    important_message.tics_left = kHudMessageTics;
}

void TickHudMessagesRoutine()
{
    // Count every message down first and drop the expired ones after the walk: they are the
    // oldest, since all start at the same count.
    size_t expired = 0;
    // The test sees the count before the decrement, so a message on its last tic drops to 0 and
    // expires in this same call.
    for (auto message = hud_messages.rbegin(); message != hud_messages.rend(); ++message)
        if (message->tics_left-- <= 1)
            expired++;
    for (; expired > 0; expired--)
        hud_messages.pop_back();
    // A count already at 0 is left alone, so the message is hidden once, on the step from 1 to 0.
    if (important_message.tics_left > 0 && --important_message.tics_left == 0)
        important_message.shown = false;
}
}  // namespace

void DrawHudMessages()
{
    DrawFrameStats();
    DrawPositionStats();
    if (!hud_messages.empty() && messages_style)
    {
        const StyleDefinition *definition = messages_style->definition_;
        const float translucency = definition->text_[kTextStyleText].translucency_;
        messages_style->FillBackground();
        int x = 160;
        if (definition->entry_alignment_text_.empty())
            SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
        else if (definition->entry_alignment_ == kStyleAlignLeft)
        {
            SetDrawAlignment(kHudAlignStart, kHudAlignStart);
            // The widened edge, not virtual 0, so the text sits at the window's side; an edge of
            // -53.3 is cut to -53.
            x = static_cast<int>(hud_draw_state.x_left_);
        }
        else if (definition->entry_alignment_ == kStyleAlignRight)
        {
            SetDrawAlignment(kHudAlignEnd, kHudAlignStart);
            x = static_cast<int>(hud_draw_state.x_right_);
        }
        else
            SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
        int16_t y = 0;
        const HudMessage *previous = nullptr;
        for (const HudMessage &message : hud_messages)
        {
            // Each message starts below the whole block of the one before it, so text of several
            // lines pushes the older messages down.
            if (previous)
                y = static_cast<int16_t>(y + static_cast<int16_t>(
                                                 GetTextBlockHeight(previous->text.c_str())));
            // The alpha is not restored between messages. That works because the queue runs from
            // newest to oldest: once one message fades, those after it have no more tics left and
            // set their own alpha too.
            if (message.tics_left <= kHudMessageFadeTics)
                SetDrawAlpha(FadedAlpha(message.tics_left, translucency));
            messages_style->WriteText(kTextStyleText, x, y, message.text.c_str(), 1);
            previous = &message;
        }
        SetDrawAlignment(kHudAlignStart, kHudAlignStart);
        SetDrawAlpha(1);
    }
    if (important_message.shown && important_messages_style)
    {
        HudStyle *style = important_messages_style;
        const TextStyleDefinition &text = style->definition_->text_[kTextStyleText];
        // A style without a TEXT font measures with the default font.
        HudFont *font = style->fonts_[kTextStyleText] ? style->fonts_[kTextStyleText]
                                                      : hud_draw_state.default_font_;
        // The font is still null if no frame has begun yet and the style has none; the height is
        // then 0.
        const float height = font ? font->GetCellHeight() * text.scale_ *
                                        CountTextLines(important_message.text.c_str())
                                  : 0;
        const int y = 90 - static_cast<int16_t>(-height) / 2;
        style->FillBackground();
        SetDrawAlignment(kHudAlignCentre, kHudAlignCentre);
        if (important_message.tics_left <= kHudMessageFadeTics)
            SetDrawAlpha(FadedAlpha(important_message.tics_left, text.translucency_));
        style->WriteText(kTextStyleText, 160, y, important_message.text.c_str(), 1);
        // Put back so that later drawing in this frame does not inherit the centring or the fade.
        SetDrawAlignment(kHudAlignStart, kHudAlignStart);
        SetDrawAlpha(1);
    }
}

void BindHudMessageSeams()
{
    screen_seams.add_hud_message = AddHudMessageRoutine;
    screen_seams.set_important_message = SetImportantMessageRoutine;
    screen_seams.begin_level_hud = BeginLevelHudRoutine;
    screen_seams.tick_hud_messages = TickHudMessagesRoutine;
}
