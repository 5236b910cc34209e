// The RTS tip slots: resetting, the tip actions, the per-tic countdown and the drawing.

#include "morv/rts/rts_tips.h"

#include <cstdlib>
#include <cstring>

#include "ddf/language.h"
#include "ddf/sound.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/render/colourmaps.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/player.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"
#include "morv/world/sound_effects.h"

namespace
{
// Shows the messages that triggers put on the screen, kept in one shared array of slots. The
// trigger actions fill a slot or change its look, the tick counts its delay and fade down, and the
// drawing pass shows it. The delay carries a slot's life between them: it counts down to zero, the
// next draw turns zero into -1, and a negative slot is then passed over by tick and draw until a
// new tip sets it. Actions also mark the slot dirty, so that the draw settles a text colour still
// missing.
constexpr float kInvisibleTranslucency = 0.02f;

void ResetSlot(int i)
{
    drawtip_t &slot = tip_slots[i];
    const TipSlotParameters &style = default_tip_styles[i % kRtsDefaultTipStyleCount];
    // This drops the text pointer without freeing it, so a caller whose slots may hold texts frees
    // them first, as RtsClearTipSlots does.
    slot = drawtip_t{};
    slot.p.slot_num = i;
    slot.p.x_pos = style.x_pos;
    slot.p.y_pos = style.y_pos;
    slot.p.left_just = style.left_just;
    slot.p.colour = style.colour;
    slot.p.translucency = style.translucency;
    slot.p.fade_time = 0;
}

// The slot a trigger's tip actions use.
drawtip_t &TriggerSlot(const rad_trigger_t *trigger)
{
    // RtsActionTipProperties can store a slot number taken from a script; its upper bound is
    // tested here, before it indexes the array.
    KRI_ASSERT(0 <= trigger->tip_slot && trigger->tip_slot < kMaximumTipSlots);
    return tip_slots[trigger->tip_slot];
}

StyleDefinition *TipStyleDefinition()
{
    StyleDefinition *definition = style_definitions.FindByName("RTS_TIP");
    return definition != nullptr ? definition : style_definitions.default_style_;
}

void DrawSlot(drawtip_t &slot, HudStyle *style)
{
    if (slot.dirty)
    {
        // A colour already parsed by RtsActionTipProperties is kept, and a picture needs none.
        if (slot.tip_graphic == nullptr && slot.color == kPackedColourNone)
            slot.color = (slot.p.colour != nullptr && slot.p.colour[0] != 0)
                             ? ParseColourName(slot.p.colour, false)
                             : kPackedColourNone;
        slot.dirty = false;
    }
    // The slot is retired here and not in the tick, so one that runs out while the automap hides
    // the tips waits at zero until the next draw.
    if (slot.delay == 0)
    {
        slot.delay = -1;
        return;
    }
    // The sound waits for the first draw and comes before the translucency test, so a tip that is
    // still invisible is heard too.
    if (slot.playsound)
    {
        StartSoundEffect(ddf_sounds.FindSound("TINK", false), kCategoryInterface, nullptr, 0);
        slot.playsound = false;
    }
    // Leaving here is possible without cleaning up because no draw state has been set yet.
    if (slot.p.translucency < kInvisibleTranslucency)
        return;

    HudFont *text_font = style != nullptr ? style->fonts_[kTextStyleText] : nullptr;
    SetDrawScale(slot.scale);
    SetDrawTextColor(slot.color);
    SetDrawAlpha(slot.p.translucency);
    SetDrawAlignment(slot.p.left_just != 0 ? kHudAlignStart : kHudAlignCentre, kHudAlignCentre);
    if (text_font != nullptr)
        SetDrawFont(text_font);

    // Positions are fractions of a 320 by 200 screen: 0.5 and 0.25 give the point 160, 50.
    const float x = 320.0f * slot.p.x_pos;
    const float y = 200.0f * slot.p.y_pos;
    if (slot.tip_graphic != nullptr)
        DrawImage(x, y, slot.tip_graphic);
    else if (slot.tip_text != nullptr)
    {
        const TextStyleDefinition *text =
            style != nullptr ? &style->definition_->text_[kTextStyleText] : nullptr;
        // The shadow goes first so that the text covers it. With a text scale of 1, a slot scale
        // of 2 and an offset of 1.5 it lies 3 units right and down.
        if (text != nullptr && text->shadow_colourmap_ != nullptr)
        {
            const float d = text->scale_ * slot.scale * text->shadow_offset_;
            SetDrawTextColor(GetColourmapColour(text->shadow_colourmap_));
            DrawText(x + d, y + d, slot.tip_text, 0);
            SetDrawTextColor(slot.color);
        }
        DrawText(x, y, slot.tip_text, 0);
    }

    // The draw state is shared, so it goes back to defaults for the next slot and for a menu drawn
    // afterwards.
    SetDrawAlignment(kHudAlignStart, kHudAlignStart);
    SetDrawAlpha(1.0f);
    SetDrawScale(1.0f);
    SetDrawTextColor(kHudTextColourNone);
    SetDrawFont(nullptr);
}
}  // namespace

bool RtsConsolePlayerFired(const rad_trigger_t *trigger)
{
    if (total_players <= 1 || console_player < 0)
        return true;
    // Each player has one bit: console player 2 is looked up with the mask 4.
    return (trigger->acti_players & (1 << console_player)) != 0;
}

void RtsResetTipSlots()
{
    for (int i = 0; i < kMaximumTipSlots; i++)
        ResetSlot(i);
}

void RtsClearTipSlots()
{
    for (drawtip_t &slot : tip_slots)
    {
        std::free(slot.tip_text);
        slot.tip_text = nullptr;
    }
    RtsResetTipSlots();
}

void RtsTickTipSlots()
{
    for (drawtip_t &slot : tip_slots)
    {
        if (slot.delay < 0)
            continue;
        // A slot already at zero stays there for DrawSlot to retire, and its fade still goes on.
        if (slot.delay > 0)
            slot.delay--;
        const int32_t n = slot.fade_time;
        if (n > 0)
        {
            // Dividing what is left by the tics left makes even steps: from 0 to 1 in 4 tics gives
            // 0.25, 0.5, 0.75, and the last tic sets the target itself, free of rounding.
            slot.fade_time = n - 1;
            if (n == 1)
                slot.p.translucency = slot.fade_target;
            else
                slot.p.translucency += (slot.fade_target - slot.p.translucency) / n;
        }
    }
}

void RtsDrawTipSlots()
{
    ResetDrawState();
    StyleDefinition *definition = TipStyleDefinition();
    HudStyle *style = definition != nullptr ? hud_styles.Lookup(definition) : nullptr;
    for (drawtip_t &slot : tip_slots)
        if (slot.delay >= 0)
            DrawSlot(slot, style);
}

void RtsDrawOverlay()
{
    if (!automap_active)
        RtsDrawTipSlots();
    if (rts_menu_active)
        RtsDrawMenu();
}

void RtsActionTip(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const TipParameters &tip = *static_cast<TipParameters *>(parameters);
    if (!RtsConsolePlayerFired(trigger))
        return;
    drawtip_t &slot = TriggerSlot(trigger);
    slot.delay = tip.display_time;
    std::free(slot.tip_text);
    slot.tip_text = nullptr;
    if (tip.tip_ldf != nullptr)
        slot.tip_text = strdup(ddf_languages.GetText(tip.tip_ldf));
    else if (tip.tip_text != nullptr)
        slot.tip_text = strdup(tip.tip_text);
    if (slot.tip_text != nullptr)
    {
        // The console gets a text once, not again for every repeat of the same tip.
        if (trigger->last_console_text == nullptr ||
            std::strcmp(trigger->last_console_text, slot.tip_text) != 0)
            ConsoleMessage(0, "%s\n", slot.tip_text);
        // The slot's own copy is freed by the next tip there, so the trigger remembers the source
        // text instead.
        trigger->last_console_text =
            tip.tip_ldf != nullptr ? ddf_languages.GetText(tip.tip_ldf) : tip.tip_text;
    }
    slot.tip_graphic =
        tip.tip_graphic != nullptr ? ImageLookup(tip.tip_graphic, kImageKindGraphic) : nullptr;
    slot.playsound = tip.playsound;
    slot.scale = tip.gfx_scale;
    // A fade still running from before stops here, and the translucency stays where it had got to.
    slot.fade_time = 0;
    slot.dirty = true;
}

void RtsActionTipProperties(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const TipSlotParameters &properties = *static_cast<TipSlotParameters *>(parameters);
    if (!RtsConsolePlayerFired(trigger))
        return;
    // A negative number or a null colour leaves that property as it is. A new slot number stays
    // with the trigger, so its later tips go there too.
    if (properties.slot_num >= 0)
        trigger->tip_slot = properties.slot_num;
    drawtip_t &slot = TriggerSlot(trigger);
    if (properties.x_pos >= 0)
        slot.p.x_pos = properties.x_pos;
    if (properties.y_pos >= 0)
        slot.p.y_pos = properties.y_pos;
    if (properties.left_just >= 0)
        slot.p.left_just = properties.left_just;
    if (properties.colour != nullptr)
    {
        slot.p.colour = properties.colour;
        slot.color = ParseColourName(properties.colour, false);
    }
    if (properties.translucency >= 0)
    {
        // A fade starts from the present translucency and is carried out by RtsTickTipSlots.
        if (properties.fade_time > 0)
        {
            slot.fade_target = properties.translucency;
            slot.fade_time = properties.fade_time;
        }
        else
            slot.p.translucency = properties.translucency;
    }
    slot.dirty = true;
}
