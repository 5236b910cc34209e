// Savegame tables of the RTS tip slots.

#include "morv/flow/savegame_tip_tables.h"

#include <cstdio>
#include <cstring>

#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_structures.h"
#include "morv/images/image_lookup.h"
#include "morv/level/rts_records.h"
#include "morv/level/rts_seams.h"

namespace
{
// Saves and restores the fixed table of tip slots, one record per slot whether or not it shows a
// tip. Loading clears the slots, fills them by index through the rows of tip_fields, and finally
// readies those with time left for drawing. Images are stored as short texts because a pointer has
// no meaning in a file.
constexpr SaveFieldType kString = {kSaveFieldString, 0, nullptr};

// An image as its type letter, ':' and its name; null for none.
void GetImage(void *storage, int index)
{
    Image **image = static_cast<Image **>(storage) + index;
    char *text = SV_GetString();
    *image = nullptr;
    if (text != nullptr)
    {
        // A missing colon brings only a warning, and the lookup still goes ahead if there is a
        // letter. The empty text is tested first, so character 1 is not read beyond its end.
        if (text[0] == 0 || text[1] != ':')
            PrintWarning("SaveGameLevelGetImage: invalid image string `%s'\n", text);
        // `X:NAME` passes X and NAME. The one-letter text `X` ends at character 1, so text + 1
        // passes an empty name and stays inside the string.
        if (text[0] != 0)
            *image = ImageParseSaveString(text[0], text[1] != 0 ? text + 2 : text + 1);
    }
    SV_FreeString(text);
}

void PutImage(void *storage, int index)
{
    const Image *image = static_cast<Image **>(storage)[index];
    if (image == nullptr)
    {
        SV_PutString(nullptr);
        return;
    }
    char letter = 0;
    char name[64] = {};
    ImageMakeSaveString(image, &letter, name, sizeof name);
    // The longest text is a letter, a colon, 63 characters of name and the terminator, 66 bytes in
    // all.
    char text[80];
    std::snprintf(text, sizeof text, "%c:%s", letter, name);
    SV_PutString(text);
}

int CountTipSlots()
{
    return kMaximumTipSlots;
}

void *GetTipSlot(int index)
{
    if (index < 0 || index >= kMaximumTipSlots)
    {
        PrintWarning("LOADGAME: Invalid Tip: %d\n", index);
        // The caller gets a real slot even for a bad index: with ten slots, index 12 gives slot 9.
        index = kMaximumTipSlots - 1;
    }
    return &tip_slots[index];
}

void CreateTipSlots(int)
{
    // The array has a fixed size, so the file's count is not needed. Clearing keeps an old tip
    // from surviving in a slot the file does not fill.
    ClearTipSlots();
}

void FinishTipSlots()
{
    // The scale is not among the saved fields, and a reset slot has scale 0, at which a tip
    // still showing would draw nothing: it takes the TIP's default scale again.
    const float default_scale = kDefaultTipScale;
    for (drawtip_t &slot : tip_slots)
    {
        // A slot with no time left shows nothing and stays as it was loaded.
        if (slot.delay <= 0)
            continue;
        slot.dirty = true;
        slot.scale = default_scale;
    }
}

drawtip_t tip_dummy;

// The routine must suit the member's width: playsound is a one-byte bool, and SR_GetInt would
// write past it. Members inside p are still measured from the start of the slot.
SaveField tip_fields[] = {
    {SaveMemberOffset(tip_dummy, tip_dummy.p.x_pos), "x_pos", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SaveMemberOffset(tip_dummy, tip_dummy.p.y_pos), "y_pos", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SaveMemberOffset(tip_dummy, tip_dummy.p.left_just), "left_just", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {SaveMemberOffset(tip_dummy, tip_dummy.p.translucency), "translucency", 1, kSaveTypeFloat,
     SR_GetFloat, SR_PutFloat},
    {SaveMemberOffset(tip_dummy, tip_dummy.delay), "delay", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SaveMemberOffset(tip_dummy, tip_dummy.tip_text), "tip_text", 1, kString, SR_GetText,
     SR_PutText},
    {SaveMemberOffset(tip_dummy, tip_dummy.tip_graphic), "tip_graphic", 1, kString, GetImage,
     PutImage},
    {SaveMemberOffset(tip_dummy, tip_dummy.playsound), "playsound", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {SaveMemberOffset(tip_dummy, tip_dummy.fade_time), "fade_time", 1, kSaveTypeInteger,
     SR_GetInt, SR_PutInt},
    {SaveMemberOffset(tip_dummy, tip_dummy.fade_target), "fade_target", 1, kSaveTypeFloat,
     SR_GetFloat, SR_PutFloat},
    {SaveMemberOffset(tip_dummy, tip_dummy.color), "color", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {},
};
}  // namespace

SaveStructDef sv_struct_drawtip = {nullptr, "drawtip_t", "dtip", tip_fields};

SaveArrayDef sv_array_tip_slots = {
    nullptr,       "tip_slots", &sv_struct_drawtip, true,           true,
    CountTipSlots, GetTipSlot,  CreateTipSlots,     FinishTipSlots,
};
