// Sliding doors.

#include "morv/rules/sliding_doors.h"

#include <algorithm>

#include "ddf/line_type.h"
#include "kri/message.h"
#include "morv/images/image_animations.h"
#include "morv/level/level_thinker_releases.h"
#include "morv/rules/mover_sounds.h"
#include "morv/world/bsp_box_walks.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/vertical_gaps.h"

namespace
{
// Owns its sliders: TakeSlider adds them, and RemoveSliders and DeleteAllSliders take them out and
// delete them.
std::vector<slider_move_t *> active_sliders;

constexpr int kBlockedDoorWait = 11;  // tics a door waits again while something is in it
constexpr int kLineFlagBlocking = 0x0001;

enum SliderDirection : int32_t
{
    kSliderClosing = -1,
    kSliderWaiting = 0,
    kSliderOpening = 1,
};

// The opening may overshoot the target here, since ArriveFullyOpen sets it back. The gaps are
// worked out again after the change because they depend on the opening.
void OpenOneStep(slider_move_t *slider)
{
    StartMovingSound(slider->line->front_sector, slider->info->sfx_open_, &slider->sfxstarted);
    slider->opening += slider->info->speed_;
    RecalcLineGaps(slider->line);
}

// True when the slider is deleted (a door opened for good).
bool ArriveFullyOpen(slider_move_t *slider)
{
    line_t *const line = slider->line;
    StartSectorSound(line->front_sector, slider->info->sfx_stop_);
    slider->direction = kSliderWaiting;
    slider->opening = slider->target;
    slider->waited = slider->info->pause_time_;
    if (!slider->final_open)
        return false;
    // A door that stays open becomes a plain passage: no special, no door type, no middle image on
    // either side. The slider is unlinked before the gaps are recalculated, so they no longer come
    // from it. The object itself still exists on return; the caller takes it off the list and
    // deletes it.
    line->special = nullptr;
    line->slide_door = nullptr;
    for (side_t *side : line->side)
        side->middle.image = nullptr;
    line->slider_move = nullptr;
    RecalcLineGaps(line);
    return true;
}

// True when the slider is deleted.
bool StepSlider(slider_move_t *slider)
{
    line_t *const line = slider->line;
    // Stored before any movement, so in a tic without movement both openings are equal.
    slider->previous_opening = slider->opening;
    switch (slider->direction)
    {
    case kSliderWaiting:
        slider->waited--;
        // The count is lowered before the test, so a pause of 0 or 1 ends on the first waiting
        // tic.
        if (slider->waited > 0)
            return false;
        if (ThingBlocksLine(line))
        {
            // With 11 set here, the next ten tics count down to 1 and the eleventh tests the line
            // again.
            slider->waited = kBlockedDoorWait;
            return false;
        }
        StartSectorSound(line->front_sector, slider->info->sfx_start_);
        slider->sfxstarted = false;
        // Only the direction changes in this tic; the first closing step comes with the next one.
        slider->direction = kSliderClosing;
        return false;
    case kSliderOpening:
        OpenOneStep(slider);
        return slider->opening >= slider->target && ArriveFullyOpen(slider);
    case kSliderClosing:
        if (ThingBlocksLine(line))
        {
            // Something in the way pushes the door back open by one step, but the direction stays
            // closing, so it closes again as soon as the line is free. If it gets back to the
            // target first, it starts a new wait.
            OpenOneStep(slider);
            return slider->opening >= slider->target && ArriveFullyOpen(slider);
        }
        StartMovingSound(line->front_sector, slider->info->sfx_close_, &slider->sfxstarted);
        slider->opening -= slider->info->speed_;
        RecalcLineGaps(line);
        // The last step may pass 0: an opening of 4 with a speed of 8 ends at -4. The door then
        // counts as shut, and the gaps are calculated once more without the slider.
        if (slider->opening > 0)
            return false;
        StartSectorSound(line->front_sector, slider->info->sfx_stop_);
        line->slider_move = nullptr;
        RecalcLineGaps(line);
        return true;
    default:
        ExitWithError("MoveSlider: Unknown direction %d", slider->direction);
    }
}

void RemoveSliders(const std::vector<slider_move_t *> &deleted)
{
    if (deleted.empty())
        return;
    // The pointers leave the list before the objects are deleted, and the remaining doors keep
    // their order.
    active_sliders.erase(std::remove_if(active_sliders.begin(), active_sliders.end(),
                                        [&deleted](const slider_move_t *slider) {
                                            return std::find(deleted.begin(), deleted.end(),
                                                             slider) != deleted.end();
                                        }),
                         active_sliders.end());
    for (slider_move_t *slider : deleted)
        delete slider;
}

// The level set-up releases the sliding doors through its slot: binding it with each one taken
// means none outlives its level.
void TakeSlider(slider_move_t *slider)
{
    level_thinker_releases.release_sliders = DeleteAllSliders;
    active_sliders.push_back(slider);
}
}  // namespace

bool RunSlidingDoor(line_t *door, line_t *activating_line, MapObject *thing,
                    const LineType *line_type)
{
    if (door->front_sector == nullptr || door->side[0] == nullptr || door->side[1] == nullptr)
        return false;
    slider_move_t *const current = door->slider_move;
    if (current != nullptr)
    {
        // A door already in motion can't be started again. Only a player can act on it, and only
        // during its wait.
        if (current->direction != kSliderWaiting || thing == nullptr || thing->player_ == nullptr)
            return false;
        // The next step lowers this to -1 and tries to close at once; if the line is blocked, the
        // door waits another kBlockedDoorWait tics.
        current->waited = 0;
        return true;
    }
    slider_move_t *const slider = new slider_move_t();
    slider->info = &line_type->slider_;
    slider->line = door;
    slider->line_length =
        DistanceBetweenPoints(door->vert1->x, door->vert1->y, door->vert2->x, door->vert2->y);
    slider->direction = kSliderOpening;
    slider->target = slider->line_length * line_type->slider_.distance_;
    slider->sfxstarted = thing == nullptr || thing->player_ == nullptr;
    // A count of 1 on the activating line marks its last use, after which the door stays open.
    // Without an activating line the door closes again.
    slider->final_open = activating_line != nullptr && activating_line->count == 1;
    door->flags &= ~kLineFlagBlocking;
    door->slide_door = line_type;
    door->slider_move = slider;
    TakeSlider(slider);
    StartSectorSound(door->front_sector, line_type->slider_.sfx_open_);
    return true;
}

void MoveSlider(slider_move_t *slider)
{
    // The slider may be gone after this call, so the caller must not use the pointer again without
    // checking the list.
    if (StepSlider(slider))
        RemoveSliders({slider});
}

void RunActiveSliders()
{
    if (time_stop_active)
        return;
    std::vector<slider_move_t *> deleted;
    // The count is fixed before the pass and finished doors are only collected, so indexes stay
    // valid while stepping and a door added meanwhile first moves in the next tic.
    const size_t count = active_sliders.size();
    for (size_t i = 0; i < count; i++)
    {
        if (StepSlider(active_sliders[i]))
            deleted.push_back(active_sliders[i]);
    }
    RemoveSliders(deleted);
}

void AddActiveSlider(slider_move_t *slider)
{
    if (slider->line != nullptr)
        slider->line->slider_move = slider;
    TakeSlider(slider);
}

void DeleteAllSliders()
{
    for (slider_move_t *slider : active_sliders)
    {
        // The link is cleared only if it still points to this slider, which leaves a line that has
        // since been linked to another one alone.
        if (slider->line != nullptr && slider->line->slider_move == slider)
            slider->line->slider_move = nullptr;
        delete slider;
    }
    active_sliders.clear();
}

const std::vector<slider_move_t *> &ActiveSliders()
{
    return active_sliders;
}
