// Image animations: linking rings and stepping them.

#include "morv/images/image_animations.h"

#include "kri/message.h"
#include "morv/core/level_clock.h"
#include "morv/core/settings.h"
#include "morv/images/image_records.h"

bool time_stop_active = false;

namespace
{
// A record of the ring copied from one already in another ring; it shares the textures
// built so far and lives outside every container, freed with the other records.
Image *CopyForSecondRing(const Image *image)
{
    Image *copy = NewImageRecordCopy(*image);
    KeepImageRecordOutsideContainers(copy);
    copy->texture_cache_ = image->texture_cache_;
    // AdvanceContainerAnimations walks containers only and so never steps this copy, which serves
    // as a link that the current pointers of other records pass through.
    copy->animation_.current = nullptr;
    return copy;
}
}  // namespace

void LinkImageAnimation(Image **images, int count, int speed)
{
    KRI_ASSERT(images);
    KRI_ASSERT(speed > 0);
    if (count < 1)
        return;
    int kept = 0;
    for (int i = 0; i < count; i++)
    {
        Image *image = images[i];
        if (image == nullptr)
            continue;
        // A speed other than 0 marks a record that is already linked. It has a single next
        // pointer, so linking it again would tear the first ring open.
        if (image->animation_.speed != 0)
            image = CopyForSecondRing(image);
        // Closes the gaps left by null entries. kept never exceeds i, so no entry is overwritten
        // before it is read.
        images[kept++] = image;
    }
    if (kept < 2)
        return;
    for (int j = 0; j < kept; j++)
    {
        images[j]->animation_.speed = static_cast<int16_t>(speed);
        images[j]->animation_.count = static_cast<int16_t>(speed);
        // The modulo closes the ring: three images link 0 to 1, 1 to 2 and 2 to 0.
        images[j]->animation_.next = images[(j + 1) % kept];
    }
}

void AdvanceContainerAnimations(const ImageContainer &container)
{
    for (Image *rim : container.AllImages())
    {
        if (rim->animation_.speed == 0)
            continue;
        // With swirling on, a liquid keeps both its frame and its count.
        if (swirling_flats > 0 && rim->liquid_type_ >= kLiquidThin)
            continue;
        KRI_ASSERT(rim->animation_.count > 0);
        rim->animation_.count--;
        if (rim->animation_.count == 0 && rim->animation_.current != nullptr &&
            rim->animation_.current->animation_.next != nullptr)
        {
            // Only this record's own view of the ring moves. At speed 8 the count falls from 8 to
            // 0 and the frame changes on the eighth tic.
            rim->animation_.current = rim->animation_.current->animation_.next;
            rim->animation_.count = rim->animation_.speed;
        }
    }
}

void AdvanceImageAnimations()
{
    AdvanceContainerAnimations(image_graphics);
    const bool in_game = game_state == kGameStateLevel || game_state == kGameStateIntermission ||
                         game_state == kGameStateFinale;
    // Graphics have already been stepped above, so they keep moving while time stands still.
    // Outside these three game states the two stop flags have no effect.
    if (in_game && (time_stop_active || erraticism_active))
        return;
    AdvanceContainerAnimations(image_textures);
    AdvanceContainerAnimations(image_flats);
}
