// Binary patches: fixture dumps written by the test from the binary layouts (release 19,
// release 16 with its texts, and the really old Doom 1.2 form with its numbering) convert to
// the same DDF as the text patches the test writes from the same values; illegal numbers,
// refused headers, patches cut short and the progress lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_text.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace
{
// The Doom 1.2 numbering as published with the layouts: what each old number stands for.
const char kDoom12ThingOrder[] =
    "0, 11, 1-2, 12-14, 18, 15, 19, 21, 30-32, 16, 33-35, 37-39, 41-61, 63-77, 81-126";
const char kDoom12FrameOrder[] =
    "0-31, 49-106, 522-526, 107-129, 149-202, 207-235, 442-469, 475-495, 502-515, 527-548, "
    "585-631, 674-700, 130-141, 802-812, 816-856, 861-884, 886-949";
const char kDoom12SoundOrder[] = "0-3, 8-27, 31-45, 51-52, 55, 57, 59-69, 75-77, 81-86";
const char kDoom12SpriteOrder[] =
    "0-5, 7-19, 41, 20-25, 28-30, 39-40, 42, 44-45, 49, 26, 55-58, 60-73, 75-92, 94-126";

std::vector<int32_t> ExpandOrder(const char *text)
{
    std::vector<int32_t> numbers;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
    {
        const size_t dash = item.find('-');
        const int32_t first = std::stoi(item.substr(0, dash));
        const int32_t last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int32_t number = first; number <= last; number++)
            numbers.push_back(number);
    }
    return numbers;
}

struct Numbering
{
    std::vector<int32_t> current;        // by old number
    std::map<int32_t, int32_t> old_of;   // by current number
};

Numbering MakeNumbering(const char *text)
{
    Numbering numbering;
    numbering.current = ExpandOrder(text);
    for (size_t old = 0; old < numbering.current.size(); old++)
        numbering.old_of[numbering.current[old]] = static_cast<int32_t>(old);
    return numbering;
}

const Numbering &Doom12Things()
{
    static const Numbering numbering = MakeNumbering(kDoom12ThingOrder);
    return numbering;
}
const Numbering &Doom12Frames()
{
    static const Numbering numbering = MakeNumbering(kDoom12FrameOrder);
    return numbering;
}
const Numbering &Doom12Sounds()
{
    static const Numbering numbering = MakeNumbering(kDoom12SoundOrder);
    return numbering;
}
const Numbering &Doom12Sprites()
{
    static const Numbering numbering = MakeNumbering(kDoom12SpriteOrder);
    return numbering;
}

enum class Form
{
    kRelease19,
    kRelease16,   // with the text table
    kRelease12,   // the binary form with Doom 1.2's tables
    kReallyOld1,  // things, ammo and weapons
    kReallyOld2,  // and frames
};

bool UsesDoom12Numbers(Form form)
{
    return form == Form::kRelease12 || form == Form::kReallyOld1 || form == Form::kReallyOld2;
}

enum class Numbers
{
    kPlain,
    kFrames,
    kSounds,
    kSprites,
};

const Numbering *NumberingOf(Numbers numbers)
{
    switch (numbers)
    {
    case Numbers::kFrames:
        return &Doom12Frames();
    case Numbers::kSounds:
        return &Doom12Sounds();
    case Numbers::kSprites:
        return &Doom12Sprites();
    case Numbers::kPlain:
        break;
    }
    return nullptr;
}

// The words of the thing record in their order, by their text field names.
struct ThingWord
{
    const char *name;
    int32_t DehackedThing::*field;
    Numbers numbers;
};

const ThingWord kThingWords[] = {
    {"ID #", &DehackedThing::doomednum, Numbers::kPlain},
    {"Initial frame", &DehackedThing::spawnstate, Numbers::kFrames},
    {"Hit points", &DehackedThing::spawnhealth, Numbers::kPlain},
    {"First moving frame", &DehackedThing::seestate, Numbers::kFrames},
    {"Alert sound", &DehackedThing::seesound, Numbers::kSounds},
    {"Reaction time", &DehackedThing::reactiontime, Numbers::kPlain},
    {"Attack sound", &DehackedThing::attacksound, Numbers::kSounds},
    {"Injury frame", &DehackedThing::painstate, Numbers::kFrames},
    {"Pain chance", &DehackedThing::painchance, Numbers::kPlain},
    {"Pain sound", &DehackedThing::painsound, Numbers::kSounds},
    {"Close attack frame", &DehackedThing::meleestate, Numbers::kFrames},
    {"Far attack frame", &DehackedThing::missilestate, Numbers::kFrames},
    {"Death frame", &DehackedThing::deathstate, Numbers::kFrames},
    {"Exploding frame", &DehackedThing::xdeathstate, Numbers::kFrames},
    {"Death sound", &DehackedThing::deathsound, Numbers::kSounds},
    {"Speed", &DehackedThing::speed, Numbers::kPlain},
    {"Width", &DehackedThing::radius, Numbers::kPlain},
    {"Height", &DehackedThing::height, Numbers::kPlain},
    {"Mass", &DehackedThing::mass, Numbers::kPlain},
    {"Missile damage", &DehackedThing::damage, Numbers::kPlain},
    {"Action sound", &DehackedThing::activesound, Numbers::kSounds},
    {"Bits", &DehackedThing::flags, Numbers::kPlain},
    {"Respawn frame", &DehackedThing::raisestate, Numbers::kFrames},  // not in Doom 1.2
};

struct WeaponWord
{
    const char *name;
    int32_t DehackedWeapon::*field;
};

const WeaponWord kWeaponWords[] = {
    {"Deselect frame", &DehackedWeapon::deselect_state},
    {"Select frame", &DehackedWeapon::select_state},
    {"Bobbing frame", &DehackedWeapon::bobbing_state},
    {"Shooting frame", &DehackedWeapon::shooting_state},
    {"Firing frame", &DehackedWeapon::firing_state},
};

// The values of a table dump, as its words hold them (Doom 1.2 numbers in the old forms).
struct Dump
{
    Form form = Form::kRelease19;
    std::vector<std::pair<int32_t, DehackedThing>> things;  // mt_num, record; in record order
    int32_t ammo_maximum[kTotalAmmoValues] = {};
    int32_t ammo_clip[kTotalAmmoValues] = {};
    std::vector<DehackedWeapon> weapons;
    std::vector<std::pair<int32_t, DehackedState>> frames;  // frame number, record
    std::map<int32_t, std::string> texts;                   // release 16: by number
};

// A current number as the dump's word; numbers Doom 1.2 lacks become 0.
int32_t DumpNumber(Form form, Numbers numbers, int32_t value)
{
    const Numbering *numbering = NumberingOf(numbers);
    if (!UsesDoom12Numbers(form) || numbering == nullptr)
        return value;
    const auto found = numbering->old_of.find(value);
    return found != numbering->old_of.end() ? found->second : 0;
}

// A word of the dump as the current number it stands for.
int32_t CurrentNumber(Form form, Numbers numbers, int32_t word)
{
    const Numbering *numbering = NumberingOf(numbers);
    if (!UsesDoom12Numbers(form) || numbering == nullptr)
        return word;
    return numbering->current.at(static_cast<size_t>(word));
}

// The served game's tables as a dump of that form holds them.
Dump ServedDump(Form form)
{
    Dump dump;
    dump.form = form;
    const bool old = UsesDoom12Numbers(form);
    const int32_t things = old ? static_cast<int32_t>(Doom12Things().current.size()) : 137;
    for (int32_t record = 0; record < things; record++)
    {
        const int32_t mt_num = old ? Doom12Things().current[record] : record;
        DehackedThing thing = GetThingTableRow(mt_num);
        for (const ThingWord &word : kThingWords)
            thing.*word.field = DumpNumber(form, word.numbers, thing.*word.field);
        dump.things.emplace_back(mt_num, thing);
    }
    ResetAmmo();
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
    {
        dump.ammo_maximum[ammo] = ammo_maximum[ammo];
        dump.ammo_clip[ammo] = ammo_clip[ammo];
    }
    for (int32_t weapon = 0; weapon < (old ? 8 : 9); weapon++)
    {
        DehackedWeapon row = kServedWeaponTable[weapon];
        for (const WeaponWord &word : kWeaponWords)
            row.*word.field = DumpNumber(form, Numbers::kFrames, row.*word.field);
        dump.weapons.push_back(row);
    }
    if (form == Form::kReallyOld1)
        return dump;
    const int32_t frames = old ? static_cast<int32_t>(Doom12Frames().current.size()) : 966;
    for (int32_t record = 0; record < frames; record++)
    {
        const int32_t number = old ? Doom12Frames().current[record] : record;
        DehackedState state = GetStateTableRow(number);
        state.sprite = DumpNumber(form, Numbers::kSprites, state.sprite);
        state.next = DumpNumber(form, Numbers::kFrames, state.next);
        dump.frames.emplace_back(number, state);
    }
    return dump;
}

void AddWord(std::string &bytes, int32_t value)
{
    const uint32_t word = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
}

std::string BinaryHeader(int release)
{
    return std::string("Patch File for DeHackEd v2.1") + static_cast<char>(release) + '\x04';
}

// The patch bytes of a dump, laid out as its form has them.
std::string WriteBinary(const Dump &dump)
{
    std::string bytes;
    const bool old = UsesDoom12Numbers(dump.form);
    switch (dump.form)
    {
    case Form::kRelease19:
        bytes = BinaryHeader(19);
        break;
    case Form::kRelease16:
        bytes = BinaryHeader(16);
        break;
    case Form::kRelease12:
        bytes = BinaryHeader(12);
        break;
    case Form::kReallyOld1:
        bytes = "\x0c\x01";
        break;
    case Form::kReallyOld2:
        bytes = "\x0c\x02";
        break;
    }
    for (const auto &[mt_num, thing] : dump.things)
    {
        for (const ThingWord &word : kThingWords)
            if (!old || word.field != &DehackedThing::raisestate)
                AddWord(bytes, thing.*word.field);
    }
    for (const int32_t value : dump.ammo_maximum)
        AddWord(bytes, value);
    for (const int32_t value : dump.ammo_clip)
        AddWord(bytes, value);
    for (const DehackedWeapon &weapon : dump.weapons)
    {
        AddWord(bytes, weapon.ammo_type);
        for (const WeaponWord &word : kWeaponWords)
            AddWord(bytes, weapon.*word.field);
    }
    for (const auto &[number, state] : dump.frames)
    {
        for (const int32_t value : {state.sprite, state.frame, state.tics, 0x1234, state.next,
                                    0x5678, -7})
            AddWord(bytes, value);
    }
    if (dump.form == Form::kReallyOld1 || dump.form == Form::kReallyOld2)
        return bytes;
    const int sounds = old ? 62 : 107;
    const int sprites = old ? 105 : 138;
    for (int word = 0; word < sounds * 9 + sprites; word++)
        AddWord(bytes, 0x7F7F7F7F);
    if (dump.form != Form::kRelease16)
        return bytes;
    for (int32_t number = 1; number <= 1053; number++)
    {
        const auto found = dump.texts.find(number);
        const std::string text = found != dump.texts.end() ? found->second : std::string();
        std::string record = text + '\0';
        while (record.size() % 4 != 0)
            record += '\0';
        bytes += record;
    }
    return bytes;
}

// The text patch that says what the dump says: every thing and frame of the dump, the ammo
// and weapons it changes, and its texts as Text replacements of the rows of their numbers.
std::string WriteText(const Dump &dump)
{
    const bool old = UsesDoom12Numbers(dump.form);
    std::string text = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 5\n\n";
    auto line = [&text](const char *name, int32_t value) {
        text += std::string(name) + " = " + std::to_string(value) + "\n";
    };
    for (const auto &[mt_num, thing] : dump.things)
    {
        text += "Thing " + std::to_string(mt_num + 1) + "\n";
        for (const ThingWord &word : kThingWords)
            if (!old || word.field != &DehackedThing::raisestate)
                line(word.name, CurrentNumber(dump.form, word.numbers, thing.*word.field));
        text += "\n";
    }
    ResetAmmo();
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
    {
        if (dump.ammo_maximum[ammo] == ammo_maximum[ammo] && dump.ammo_clip[ammo] == ammo_clip[ammo])
            continue;
        text += "Ammo " + std::to_string(ammo) + "\n";
        line("Max ammo", dump.ammo_maximum[ammo]);
        line("Per ammo", dump.ammo_clip[ammo]);
        text += "\n";
    }
    for (size_t weapon = 0; weapon < dump.weapons.size(); weapon++)
    {
        // A weapon record as served marks nothing.
        bool changed = dump.weapons[weapon].ammo_type != kServedWeaponTable[weapon].ammo_type;
        for (const WeaponWord &word : kWeaponWords)
            changed = changed || dump.weapons[weapon].*word.field !=
                                     DumpNumber(dump.form, Numbers::kFrames,
                                                kServedWeaponTable[weapon].*word.field);
        if (!changed)
            continue;
        text += "Weapon " + std::to_string(weapon) + "\n";
        line("Ammo type", dump.weapons[weapon].ammo_type);
        for (const WeaponWord &word : kWeaponWords)
            line(word.name, CurrentNumber(dump.form, Numbers::kFrames, dump.weapons[weapon].*word.field));
        text += "\n";
    }
    for (const auto &[number, state] : dump.frames)
    {
        text += "Frame " + std::to_string(number) + "\n";
        line("Sprite number", CurrentNumber(dump.form, Numbers::kSprites, state.sprite));
        line("Sprite subnumber", state.frame);
        line("Duration", state.tics);
        line("Next frame", CurrentNumber(dump.form, Numbers::kFrames, state.next));
        text += "\n";
    }
    for (const auto &[number, new_text] : dump.texts)
    {
        for (const DehackedTextRow &row : dehacked_text_table)
        {
            if (row.binary_number != number)
                continue;
            text += "Text " + std::to_string(std::strlen(row.text)) + " " +
                    std::to_string(new_text.size()) + "\n" + row.text + new_text + "\n";
            break;
        }
    }
    return text;
}

DehackedThing &ThingOf(Dump &dump, int32_t mt_num)
{
    for (auto &[number, thing] : dump.things)
        if (number == mt_num)
            return thing;
    ADD_FAILURE() << "no thing " << mt_num;
    return dump.things.front().second;
}

DehackedState &FrameOf(Dump &dump, int32_t frame)
{
    for (auto &[number, state] : dump.frames)
        if (number == frame)
            return state;
    ADD_FAILURE() << "no frame " << frame;
    return dump.frames.front().second;
}

constexpr int32_t kZombieman = 1;
constexpr int32_t kImp = 11;
constexpr int32_t kPistol = 1;
constexpr int32_t kChaingun = 3;

// Changes to things, ammo, weapons and frames, in the numbers of the dump's form.
void ChangeDump(Dump &dump)
{
    const Form form = dump.form;
    DehackedThing &zombieman = ThingOf(dump, kZombieman);
    zombieman.spawnhealth = 1234;
    zombieman.flags |= kMF_SHADOW;
    zombieman.painchance = 256;
    DehackedThing &imp = ThingOf(dump, kImp);
    imp.speed = 12;
    imp.seesound = DumpNumber(form, Numbers::kSounds, 3);
    imp.painstate = DumpNumber(form, Numbers::kFrames, 185);
    imp.mass = 50;
    dump.ammo_maximum[0] = 400;
    dump.ammo_clip[1] = 8;
    dump.weapons[kPistol].ammo_type = 1;
    dump.weapons[kPistol].shooting_state = DumpNumber(form, Numbers::kFrames, 52);
    dump.weapons[kChaingun].ammo_type = kAmmoTypeUnused;  // read as no ammo
    if (dump.frames.empty())
        return;
    DehackedState &frame = FrameOf(dump, 185);
    frame.frame = 5;  // not bright any more
    frame.tics = 7;
    frame.sprite = DumpNumber(form, Numbers::kSprites, 20);
    FrameOf(dump, 186).next = DumpNumber(form, Numbers::kFrames, 174);
}

// The line where two texts part, with the lines before it; "" when they are the same.
std::string FirstDifference(const std::string &first, const std::string &second)
{
    if (first == second)
        return std::string();
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        at++;
    const size_t start = first.rfind("\n[", at);
    const size_t from = start == std::string::npos ? 0 : start;
    return "\n" + first.substr(from, at - from + 80) + "\n<<<>>>\n" +
           second.substr(from, at - from + 80);
}

class BinaryPatchTest : public ConversionTest
{
protected:
    // The reader alone: the result and the error slot's text.
    std::pair<int, std::string> ReadResult(const std::string &patch)
    {
        DehackedInit();
        DehackedAddInput(reinterpret_cast<const uint8_t *>(patch.data()),
                         static_cast<int32_t>(patch.size()));
        std::vector<DehackedOutputLump> output;
        const int result = DehackedConvert(output);
        DehackedShutdown();
        return {result, DehackedTakeError()};
    }

    // The binary and the text patch of the dump convert to the same texts; the text patch
    // is read without a warning, so both say the same.
    void ExpectSameAsText(const Dump &dump, const char *name)
    {
        const std::vector<QueuedText> binary = Convert(WriteBinary(dump), "binary.deh");
        const std::string binary_warnings = DebugText();
        Restart();
        const std::vector<QueuedText> text = Convert(WriteText(dump), "binary.deh");
        EXPECT_THAT(DebugText(), Not(HasSubstr("Dehacked: Warning"))) << name;
        EXPECT_THAT(binary_warnings, Not(HasSubstr("Dehacked: Warning"))) << name;
        ASSERT_EQ(binary.size(), text.size()) << name;
        for (size_t index = 0; index < binary.size(); index++)
        {
            EXPECT_EQ(binary[index].kind, text[index].kind) << name;
            EXPECT_EQ(FirstDifference(binary[index].text, text[index].text), "") << name;
        }
        Restart();
    }
};

TEST_F(BinaryPatchTest, TheDoom12NumberingHasTheLengthsOfItsTables)
{
    EXPECT_EQ(Doom12Things().current.size(), 103u);
    EXPECT_EQ(Doom12Frames().current.size(), 512u);
    EXPECT_EQ(Doom12Sounds().current.size(), 63u);
    EXPECT_EQ(Doom12Sprites().current.size(), 105u);
}

TEST_F(BinaryPatchTest, DumpsConvertLikeTheTextPatchOfTheirValues)
{
    struct Case
    {
        const char *name;
        Form form;
    };
    const Case cases[] = {
        {"release 19", Form::kRelease19},   {"release 16", Form::kRelease16},
        {"release 12", Form::kRelease12},   {"really old, format 1", Form::kReallyOld1},
        {"really old, format 2", Form::kReallyOld2},
    };
    for (const Case &c : cases)
    {
        Dump dump = ServedDump(c.form);
        ExpectSameAsText(dump, c.name);
        ChangeDump(dump);
        if (c.form == Form::kRelease16)
        {
            dump.texts[1] = "abc";  // no row has these numbers: they only take their room
            dump.texts[2] = "abcd";
        }
        ExpectSameAsText(dump, c.name);
    }
}

TEST_F(BinaryPatchTest, TheChangesReachTheWrittenEntries)
{
    Dump dump = ServedDump(Form::kReallyOld2);
    ChangeDump(dump);
    const std::vector<QueuedText> queued = Convert(WriteBinary(dump));
    std::string all;
    for (const QueuedText &text : queued)
        all += text.text;
    EXPECT_THAT(ConversionTest::EntryOf(all, "ZOMBIEMAN:3004"), HasSubstr("SPAWNHEALTH = 1234;"));
    EXPECT_THAT(ConversionTest::EntryOf(all, "PISTOL"), HasSubstr("AMMOTYPE = SHELLS;"));
    EXPECT_THAT(ConversionTest::EntryOf(all, "CHAINGUN"), HasSubstr("AMMOTYPE = NOAMMO;"));
}

TEST_F(BinaryPatchTest, TextRecordsReplaceTheRowsOfTheirNumbers)
{
    // Two rows of distinct texts, one of them the last numbered one.
    std::vector<const DehackedTextRow *> rows;
    for (const DehackedTextRow &row : dehacked_text_table)
        if (row.binary_number > 0 && std::strlen(row.text) > 6)
            rows.push_back(&row);
    ASSERT_GE(rows.size(), 2u);
    const DehackedTextRow *first = rows.front();
    const DehackedTextRow *last = rows.back();

    Dump dump = ServedDump(Form::kRelease16);
    dump.texts[first->binary_number] = "Binary words";
    dump.texts[last->binary_number - 1] = "abc";  // a neighbour of three, then of four
    dump.texts[last->binary_number + 1] = "wxyz";
    dump.texts[last->binary_number] = "Late words";
    std::string languages;
    for (const QueuedText &text : Convert(WriteBinary(dump)))
        if (text.text.rfind("<LANGUAGES>", 0) == 0)
            languages = text.text;
    EXPECT_THAT(languages, HasSubstr(std::string(first->entry_name) + " = \"Binary words\";"));
    EXPECT_THAT(languages, HasSubstr(std::string(last->entry_name) + " = \"Late words\";"));

    // Release 19 has no text table: the same words after its sprites change nothing.
    Restart();
    dump.form = Form::kRelease19;
    std::string patch = WriteBinary(dump) + "Binary words";
    for (const QueuedText &text : Convert(patch))
        EXPECT_THAT(text.text, Not(HasSubstr("Binary words")));
}

TEST_F(BinaryPatchTest, IllegalNumbersWarnAndKeepTheirFields)
{
    struct Case
    {
        Form form;
        void (*change)(Dump &);
        const char *warning;
    };
    const Case cases[] = {
        {Form::kRelease19, [](Dump &d) { ThingOf(d, kImp).spawnstate = 967; },
         "Dehacked: Warning - Found illegal frame number: 967\n"},
        {Form::kRelease19, [](Dump &d) { FrameOf(d, 185).sprite = 138; },
         "Dehacked: Warning - Found illegal sprite number: 138\n"},
        {Form::kRelease19, [](Dump &d) { ThingOf(d, kImp).seesound = 109; },
         "Dehacked: Warning - Found illegal sound number: 109\n"},
        {Form::kRelease19, [](Dump &d) { d.weapons[kPistol].ammo_type = 6; },
         "Dehacked: Warning - Found illegal ammo type: 6\n"},
        {Form::kRelease19, [](Dump &d) { FrameOf(d, 185).next = -1; },
         "Dehacked: Warning - Found illegal frame number: -1\n"},
        {Form::kReallyOld2, [](Dump &d) { ThingOf(d, kImp).spawnstate = 600; },
         "Dehacked: Warning - Found illegal V1.2 frame number: 600\n"},
        {Form::kReallyOld2, [](Dump &d) { FrameOf(d, 185).sprite = 105; },
         "Dehacked: Warning - Found illegal V1.2 sprite number: 105\n"},
        {Form::kReallyOld2, [](Dump &d) { ThingOf(d, kImp).seesound = 63; },
         "Dehacked: Warning - Found illegal V1.2 sound number: 63\n"},
    };
    for (const Case &c : cases)
    {
        Restart();
        Dump dump = ServedDump(c.form);
        c.change(dump);
        Read(WriteBinary(dump));
        EXPECT_THAT(Warnings(), ::testing::ElementsAre(std::string(c.warning).substr(
                                    0, std::strlen(c.warning) - 1)))
            << c.warning;
        EXPECT_EQ(LookupThing(kImp)->spawnstate, GetThingTableRow(kImp).spawnstate) << c.warning;
        EXPECT_EQ(LookupThing(kImp)->seesound, GetThingTableRow(kImp).seesound) << c.warning;
        EXPECT_EQ(LookupState(185)->sprite, GetStateTableRow(185).sprite) << c.warning;
        EXPECT_EQ(LookupState(185)->next, GetStateTableRow(185).next) << c.warning;
        EXPECT_EQ(dehacked_weapon_table[kPistol].ammo_type, kServedWeaponTable[kPistol].ammo_type)
            << c.warning;
    }
}

TEST_F(BinaryPatchTest, FrameZeroIsReadPast)
{
    Dump dump = ServedDump(Form::kRelease19);
    FrameOf(dump, 0).tics = 99;
    FrameOf(dump, 0).sprite = 5;
    Read(WriteBinary(dump));
    EXPECT_EQ(state_working_copies.count(0), 0u);
    EXPECT_EQ(LookupState(0)->tics, GetStateTableRow(0).tics);
    EXPECT_EQ(LookupState(0)->sprite, GetStateTableRow(0).sprite);
    EXPECT_EQ(state_working_copies.count(1), 1u);  // the other frames are there to write
}

TEST_F(BinaryPatchTest, ProgressLinesNameTheFormAndTheChanges)
{
    struct Case
    {
        Form form;
        const char *detected;
        const char *format;
    };
    const Case cases[] = {
        {Form::kRelease19, "Detected binary patch file from DEHACKED v2.1\n",
         "Patch format 4, for DOOM EXE 1.9\n"},
        {Form::kRelease16, "Detected binary patch file from DEHACKED v2.1\n",
         "Patch format 4, for DOOM EXE 1.666\n"},
        {Form::kReallyOld1, "Detected really old patch file from DEHACKED v1.2\n",
         "Patch format 1, for DOOM EXE 1.2\n"},
        {Form::kReallyOld2, "Detected really old patch file from DEHACKED v1.3\n",
         "Patch format 2, for DOOM EXE 1.2\n"},
    };
    for (const Case &c : cases)
    {
        Restart();
        Dump dump = ServedDump(c.form);
        ThingOf(dump, kImp).flags = static_cast<int32_t>(0xF0000000u | kMF_SOLID);
        ThingOf(dump, kImp).mass = 77;
        Read(WriteBinary(dump));
        const std::string console = ConsoleText();
        EXPECT_THAT(console, HasSubstr(c.detected));
        EXPECT_THAT(console, HasSubstr(c.format));
        // The flags word in full, the high nibble dropped from the stored value.
        EXPECT_THAT(console, HasSubstr("\n--- ReadBinaryThing 11 ---\n"));
        EXPECT_THAT(console, HasSubstr("Flags: 0xf0000002\n[11] MODIFIED\n"));
        EXPECT_THAT(console, HasSubstr("Int: 77\n[11] MODIFIED\n"));
        EXPECT_EQ(LookupThing(kImp)->flags, static_cast<int32_t>(kMF_SOLID));
        EXPECT_EQ(LookupThing(kImp)->mass, 77);
    }
}

TEST_F(BinaryPatchTest, RefusedHeadersGiveTheirReasons)
{
    const std::string things(137 * 92, '\0');
    const std::pair<std::string, const char *> cases[] = {
        {std::string("\x0c\x03", 2) + things,
         "Bad format byte in DeHackEd patch file.\n[Really old patch, format byte 3]\n"},
        {std::string("Patch File for DeHackEd v2.1\x13\x03") + things,
         "Doom 1.6 beta patches are not supported.\n"},
        {std::string("Patch File for DeHackEd v2.2\x0f\x04") + things,
         "Bad Doom release number in patch file !\n[Binary patch, release number 15]\n"},
        {std::string("Patch File for DeHackEd v2.0\x13\x05") + things,
         "Bad format byte in DeHackEd patch file.\n[Binary patch, format byte 5]\n"},
    };
    for (const auto &[patch, error] : cases)
    {
        const auto [result, text] = ReadResult(patch);
        EXPECT_EQ(result, kPatchRejected) << error;
        EXPECT_EQ(text, error);
    }
}

TEST_F(BinaryPatchTest, APatchCutInsideItsLastRecordReadsWhatIsThere)
{
    // A really old patch of format 2 ends with Doom 1.2's frame 511 (frame 949): cut after
    // its sprite and half of its subnumber, the subnumber keeps its low bytes, the duration
    // is -1 and the next frame warns.
    Dump dump = ServedDump(Form::kReallyOld2);
    ASSERT_EQ(dump.frames.back().first, 949);
    dump.frames.back().second.frame = 0x00018005;
    std::string patch = WriteBinary(dump);
    patch.resize(patch.size() - 28 + 6);
    Read(patch);
    EXPECT_EQ(LookupState(949)->frame, 0x8005);
    EXPECT_EQ(LookupState(949)->tics, -1);
    EXPECT_EQ(LookupState(949)->next, GetStateTableRow(949).next);
    EXPECT_THAT(Warnings(),
                ::testing::ElementsAre("Dehacked: Warning - Found illegal V1.2 frame number: -1"));

    // Release 16 cut inside its last text: that text is cut, and the patch is read.
    Restart();
    Dump texts = ServedDump(Form::kRelease16);
    texts.texts[1053] = "a long last text";
    std::string cut = WriteBinary(texts);
    cut.resize(cut.size() - 10);
    Read(cut);
}

using BinaryPatchDeathTest = BinaryPatchTest;

TEST_F(BinaryPatchDeathTest, APatchCutShortStopsAtTheNextRecordWithItsTable)
{
    const std::string whole = WriteBinary(ServedDump(Form::kRelease16));
    const size_t header = 30;
    const size_t ammo = header + 137 * 92;
    const size_t weapons = ammo + 32;
    const size_t frames = weapons + 9 * 24;
    const size_t sounds = frames + 966 * 28;
    const size_t sprites = sounds + 107 * 36;
    const size_t texts = sprites + 138 * 4;
    const std::pair<size_t, const char *> cases[] = {
        {header + 40 * 92 + 10, "thing"},
        {header + 137 * 92 - 4, "ammo"},  // inside the last thing: the ammo record stops
        {weapons + 3 * 24 + 2, "weapon"},
        {frames + 500 * 28 + 20, "frame"},
        {sounds + 50 * 36 + 1, "sound"},
        {sprites + 9 * 4, "sprite"},
        {texts + 40, "text"},
    };
    for (const auto &[length, table] : cases)
    {
        const std::string patch = whole.substr(0, length);
        EXPECT_EXIT(Convert(patch), ::testing::ExitedWithCode(1),
                    HasSubstr(std::string("Dehacked: Error - File error reading binary ") + table +
                              " table.\n"))
            << table;
    }
}

TEST_F(BinaryPatchDeathTest, ATextOf1200CharactersStopsTheProgram)
{
    Dump dump = ServedDump(Form::kRelease16);
    dump.texts[5] = std::string(1199, 'x');
    Convert(WriteBinary(dump));  // the longest text that fits
    dump.texts[5] = std::string(1200, 'x');
    EXPECT_EXIT(Convert(WriteBinary(dump)), ::testing::ExitedWithCode(1),
                HasSubstr("Dehacked: Error - Text string exceeds internal buffer length.\n"
                          "[> 1200 characters, from binary patch file]\n"));
}
}  // namespace
