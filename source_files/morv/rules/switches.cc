// Switches and buttons.

#include "morv/rules/switches.h"

#include "ddf/line_type.h"
#include "ddf/switches.h"
#include "kri/message.h"
#include "morv/images/image_lookup.h"
#include "morv/rules/mover_sounds.h"
#include "morv/world/level_records.h"

namespace
{
// Records are held by pointer, so a button_t stays where it is when the vector grows. Expired ones
// remain in the list with btimer 0 and wait for FreeButton.
std::vector<button_t *> buttons;

// The side's parts in the order they are tested, with the part each one is.
struct SidePart
{
    surface_t side_t::*surface;
    ButtonPart part;
};

// The order decides which part wins when a side shows the image more than once: a match on top
// hides one on middle or bottom, so a flip changes a single part.
const SidePart kSideParts[] = {
    {&side_t::top, kButtonTop},
    {&side_t::middle, kButtonMiddle},
    {&side_t::bottom, kButtonBottom},
};

// The part of the side showing the image; kButtonNone when none does.
ButtonPart FindPartShowing(const side_t *side, const Image *image)
{
    // CacheSwitchImages leaves null for a missing texture. Without this test such a definition
    // would match a part whose image is null.
    if (image == nullptr)
        return kButtonNone;
    for (const SidePart &part : kSideParts)
    {
        if ((side->*part.surface).image == image)
            return part.part;
    }
    return kButtonNone;
}

// Takes a plain int because the value may come from a restored button. kButtonNone and unknown
// numbers give null, which RunButtons checks for.
surface_t *SurfaceOfPart(side_t *side, int where)
{
    for (const SidePart &part : kSideParts)
    {
        if (part.part == where)
            return &(side->*part.surface);
    }
    return nullptr;
}

// What flipping the switch of a line did.
struct SwitchFlip
{
    const SwitchDefinition *definition = nullptr;
    ButtonPart where = kButtonNone;
    const Image *restore = nullptr;
};

// Shows the other image of the last switch definition matching the right side.
SwitchFlip FlipSwitchImage(side_t *side)
{
    // Runs backwards so that a later definition overrides an earlier one with the same image. It
    // stops at the first match, or another definition could swap the same side again.
    for (int i = switch_definitions.Count() - 1; i >= 0; i--)
    {
        const SwitchDefinition *const definition = switch_definitions.At(i);
        const Image *const on = definition->cache_.on;
        const Image *const off = definition->cache_.off;
        // The on image is looked for first. If the middle part shows the off image instead, the
        // second search finds it, on is shown, and off is kept for the button to bring back.
        ButtonPart where = FindPartShowing(side, on);
        const Image *shown = off;
        const Image *restore = on;
        if (where == kButtonNone)
        {
            where = FindPartShowing(side, off);
            shown = on;
            restore = off;
        }
        if (where == kButtonNone)
            continue;
        SurfaceOfPart(side, where)->image = const_cast<Image *>(shown);
        return {definition, where, restore};
    }
    return {};
}

bool TakesPart(const line_t *line, const line_t *other, bool use_again, int special_flags)
{
    if (other == line)
        return true;
    // Tag 0 means untagged; without this test every untagged line of the level would flip
    // together.
    if (line->tag == 0 || line->tag != other->tag)
        return false;
    if ((special_flags & kLineSpecialSwitchSeparate) != 0)
        return false;
    // A one-shot switch takes all lines of its tag along. A repeatable one takes just those with
    // the same special, unless the pressed line has none.
    return !use_again || line->special == nullptr || other->special == line->special;
}

// The record still counts as free until the caller sets btimer, so it must be filled in before the
// next call or it is handed out twice.
button_t *FreeButton()
{
    for (button_t *button : buttons)
    {
        if (button->btimer == 0)
            return button;
    }
    buttons.push_back(new button_t());
    return buttons.back();
}
}  // namespace

void CacheSwitchImages()
{
    for (SwitchDefinition *definition : switch_definitions)
    {
        definition->cache_.on = ImageLookup(definition->on_texture_.c_str(), kImageKindTexture,
                                            kLookupNullIfMissing);
        definition->cache_.off = ImageLookup(definition->off_texture_.c_str(),
                                             kImageKindTexture, kLookupNullIfMissing);
    }
}

// Lines whose button was still timing keep the image they show now; nothing is swapped back.
void ClearButtons()
{
    for (button_t *button : buttons)
        delete button;
    buttons.clear();
}

bool ButtonIsPressed(const line_t *line)
{
    for (const button_t *button : buttons)
    {
        if (button->btimer > 0 && button->line == line)
            return true;
    }
    return false;
}

void ChangeSwitchTexture(line_t *line, bool use_again, int special_flags, bool no_sound)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const other = &level_lines[i];
        if (!TakesPart(line, other, use_again, special_flags) || other->side[0] == nullptr)
            continue;
        const SwitchFlip flip = FlipSwitchImage(other->side[0]);
        if (flip.definition == nullptr)
            continue;
        if (!no_sound)
        {
            // The sound comes from the first line in array order that really flipped, which need
            // not be the activated one. Setting no_sound keeps the other lines quiet.
            StartSectorSound(other->front_sector, flip.definition->on_sfx_);
            no_sound = true;
        }
        // A line that is still timing gets no second button; the running one keeps its remaining
        // time and its own image.
        if (!use_again || ButtonIsPressed(other))
            continue;
        button_t *const button = FreeButton();
        button->line = other;
        button->where = flip.where;
        button->bimage = flip.restore;
        button->btimer = flip.definition->time_;
        button->off_sound = flip.definition->off_sfx_;
    }
}

void RunButtons()
{
    for (button_t *button : buttons)
    {
        if (button->btimer <= 0)
            continue;
        // A button set to 35 brings its image back on the 35th call. The record is then reset to
        // defaults, which frees it for reuse.
        button->btimer--;
        if (button->btimer != 0)
            continue;
        if (button->where == kButtonNone)
            ExitWithError("INTERNAL ERROR: bwhere is kButtonNone!\n");
        line_t *const line = button->line;
        surface_t *const surface =
            line != nullptr && line->side[0] != nullptr ? SurfaceOfPart(line->side[0], button->where)
                                                        : nullptr;
        // Only a restored record can name no line or an unknown part.
        if (surface == nullptr)
            ExitWithError("RunButtons: button without a line part (%d)\n", button->where);
        surface->image = const_cast<Image *>(button->bimage);
        // Lines triggered by walking over them come back silently.
        if (line->special == nullptr || line->special->trigger_type_ != kLineTriggerWalkable)
            StartSectorSound(line->front_sector, button->off_sound);
        *button = button_t();
    }
}

// The list includes free records, so readers must check btimer. Records added through the
// reference must come from new, since ClearButtons deletes them.
std::vector<button_t *> &ButtonList()
{
    return buttons;
}
