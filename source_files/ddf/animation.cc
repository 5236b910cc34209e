// Animation definitions: the container, the anims.ddf reader and the ANIMATED lump converter.

#include "ddf/animation.h"

#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/lump_text.h"
#include "ddf/reader.h"
#include "ddf/sources.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Builds the list of animations from anims.ddf text and turns the binary ANIMATED lump into such
// text. DDFReadAnims hands the entry callbacks to DDFReadText; they share current_anim, which
// DDFAnimStartEntry points at a new or existing definition, DDFAnimParseField fills through
// kAnimCommands and DDFAnimFinishEntry checks and lets go. The lump takes the same path: it is
// only converted to text and queued, so its animations go through the same checks as written ones.
AnimationDefinitionContainer animdefs;

namespace
{
// The definition being read, owned by animdefs; null between entries.
AnimationDefinition *current_anim = nullptr;

const DDFCommand kAnimCommands[] = {
    {"TYPE", DDFAnimGetType, DDF_MEMBER(AnimationDefinition, type), nullptr},
    {"SEQUENCE", DDFAnimGetSequence, DDF_MEMBER(AnimationDefinition, pics), nullptr},
    {"SPEED", DDFMainGetTime, DDF_MEMBER(AnimationDefinition, speed), nullptr},
    {"FIRST", DDFMainGetLumpName, DDF_MEMBER(AnimationDefinition, start_name), nullptr},
    {"LAST", DDFMainGetLumpName, DDF_MEMBER(AnimationDefinition, end_name), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const DDFSpecialFlag kAnimTypes[] = {
    {"FLAT", kAnimTypeFlat, false},
    {"TEXTURE", kAnimTypeTexture, false},
    {"GRAPHIC", kAnimTypeGraphic, false},
    {nullptr, 0, false},
};

// A repeated name reuses the existing object, so its address and its place in animdefs stay as
// they were. Without `extend` its fields go back to the defaults; with it they are kept, and
// further SEQUENCE names are appended to the old ones.
void DDFAnimStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New anim entry is missing a name!");
        name = "ANIM_WITH_NO_NAME";
    }
    current_anim = animdefs.Lookup(name);
    if (current_anim != nullptr)
    {
        if (!extend)
            current_anim->Default();
        return;
    }
    if (extend)
        DDFError("Unknown animdef to extend: %s\n", name);
    current_anim = new AnimationDefinition;
    current_anim->name = name;
    animdefs.Add(current_anim);
}

void DDFAnimParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kAnimCommands, field, contents, current_anim))
        DDFReportProblem("Unknown anims.ddf command: %s\n", field);
}

void DDFAnimFinishEntry()
{
    if (current_anim->speed < 1)
    {
        DDFReportProblem("Bad TICS value for anim: %d\n", current_anim->speed);
        current_anim->speed = kAnimationDefaultSpeed;
    }
    // An explicit sequence wins: the range names are checked only when there is none.
    if (current_anim->pics.empty())
    {
        if (current_anim->start_name.empty() || current_anim->end_name.empty())
            DDFError("Missing animation sequence.\n");
        if (current_anim->type == kAnimTypeGraphic)
            DDFError("TYPE=GRAPHIC animations must use the SEQUENCE command.\n");
    }
    current_anim = nullptr;
}

void DDFAnimClearAll()
{
    animdefs.Clear();
    current_anim = nullptr;
}

// The text of one ANIMATED record.
void AppendAnimEntry(bool is_texture, const std::string &first, const std::string &last, int speed,
                     std::string &text)
{
    // The entry takes the name of the first image, so a second record with the same first image
    // resets and replaces the earlier one when the text is read.
    text += "[" + first + "]\n";
    text += is_texture ? "type = TEXTURE;\n" : "type  = FLAT;\n";
    text += "first = \"" + first + "\";\n";
    text += "last  = \"" + last + "\";\n";
    text += "speed = " + FormatText("%dT", speed) + ";\n\n";
}
}  // namespace

void AnimationDefinition::Default()
{
    type = kAnimTypeTexture;
    pics.clear();
    start_name.clear();
    end_name.clear();
    speed = kAnimationDefaultSpeed;
}

void AnimationDefinition::CopyDetail(const AnimationDefinition &source)
{
    type = source.type;
    pics = source.pics;
    start_name = source.start_name;
    end_name = source.end_name;
    speed = source.speed;
}

void DDFAnimGetType(const char *contents, void *storage)
{
    int32_t *type = static_cast<int32_t *>(storage);
    // An unknown word gives FLAT, whereas an entry with no TYPE at all stays TEXTURE.
    if (DDFLookupWord(contents, kAnimTypes, type))
        return;
    DDFReportProblem("Unknown animation type: %s\n", contents);
    *type = kAnimTypeFlat;
}

void DDFAnimGetSequence(const char *contents, void *storage)
{
    static_cast<std::vector<std::string> *>(storage)->push_back(contents);
}

void DDFReadAnims(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFANIM",         "ANIMATIONS",       DDFAnimStartEntry,
        DDFAnimParseField, DDFAnimFinishEntry, DDFAnimClearAll,
    };
    DDFReadText(info, text);
}

void DDFAnimInit()
{
    DDFAnimClearAll();
}

void DDFAnimCleanUp() {}

bool DDFConvertAnimatedLump(const uint8_t *data, size_t size, std::string &text)
{
    text.clear();
    if (size < kAnimatedRecordSize)
        return false;

    text = "<ANIMATIONS>\n\n";
    // The offset grows only past a whole record, so the unsigned subtraction cannot wrap. With 50
    // bytes, records start at 0 and 23, and the 4 bytes left over are ignored.
    for (size_t offset = 0; size - offset >= kAnimatedRecordSize; offset += kAnimatedRecordSize)
    {
        const uint8_t *record = data + offset;
        // A record holds the type in byte 0, the last name from byte 1, the first name from byte
        // 10 and the speed in bytes 19 to 22. A type byte of 0x80 or more is negative here and
        // ends the list; the text so far is still returned with true.
        const int8_t type = static_cast<int8_t>(record[0]);
        if (type < 0)
            break;
        const std::string last = DDFLumpNameFromBytes(record + 1);
        const std::string first = DDFLumpNameFromBytes(record + 10);
        // Only the low 16 bits of the speed count, and 0 counts as 1.
        int speed = DDFReadLittle32(record + 19) & 0xFFFF;
        if (speed == 0)
            speed = 1;

        PrintDebug("- ANIMATED LUMP: start '%s' : end '%s'\n", DDFPrintableName(first).c_str(),
                   DDFPrintableName(last).c_str());
        if (first.empty() || last.empty())
            continue;
        // Both names are pasted unescaped between brackets and quotes, so one that cannot be
        // written there would spoil the text for the reader.
        if (!DDFIsWritableName(first) || !DDFIsWritableName(last))
        {
            PrintWarning("ANIMATED lump: skipping animation '%s' : '%s' (unusable characters)\n",
                         DDFPrintableName(first).c_str(), DDFPrintableName(last).c_str());
            continue;
        }
        AppendAnimEntry((type & 1) != 0, first, last, speed, text);
    }
    return true;
}

void DDFTranslateAnimatedLump(const uint8_t *data, size_t size)
{
    std::string text;
    if (DDFConvertAnimatedLump(data, size, text))
        DDFQueueSource(kDDFKindAnims, text, "Boom ANIMATED lump");
}
