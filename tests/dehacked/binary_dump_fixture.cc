// The binary patch fixtures: the served game's tables as a table dump of each binary form,
// its bytes as that form lays them out, and the text patch that says the same.

#include "binary_dump_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "dehacked/deh_text.h"

namespace
{
// The Doom 1.2 numbering as published with the layouts: what each old number stands for.
const char kDoom12ThingOrder[] =
    "0, 11, 1-2, 12-14, 18, 15, 19, 21, 30-32, 16, 33-35, 37-39, 41-61, 63-77, 81-126";
// The place of a number in the expanded list is its old number: 0-31 keep theirs, 49 becomes old
// frame 32, and 949 at the end is old frame 511. Changing one range moves the old numbers of what
// follows it.
const char kDoom12FrameOrder[] =
    "0-31, 49-106, 522-526, 107-129, 149-202, 207-235, 442-469, 475-495, 502-515, 527-548, "
    "585-631, 674-700, 130-141, 802-812, 816-856, 861-884, 886-949";
const char kDoom12SoundOrder[] = "0-3, 8-27, 31-45, 51-52, 55, 57, 59-69, 75-77, 81-86";
// The order is not ascending: sprite 41 comes between 19 and 20 and has old number 19. Going back
// from a current number therefore needs a map and not a sorted search.
const char kDoom12SpriteOrder[] =
    "0-5, 7-19, 41, 20-25, 28-30, 39-40, 42, 44-45, 49, 26, 55-58, 60-73, 75-92, 94-126";

// Turns a list such as "0-3, 8-27" into the single numbers, both ends of a range included. The
// blank after a comma stays in the item, and std::stoi skips it.
std::vector<int32_t> ExpandOrder(const char *text)
{
    std::vector<int32_t> numbers;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
    {
        const size_t dash = item.find('-');
        // With no dash the position is npos and substr takes the whole item, so a lone number is a
        // range of one. A minus sign would be taken for a dash, so the lists can hold no negative
        // numbers.
        const int32_t first = std::stoi(item.substr(0, dash));
        const int32_t last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int32_t number = first; number <= last; number++)
            numbers.push_back(number);
    }
    return numbers;
}

// Builds both directions from one list so that they cannot disagree. For the sounds, current[4] is
// 8 and old_of[8] is 4. A number listed twice would keep just its last old number in the map.
Numbering MakeNumbering(const char *text)
{
    Numbering numbering;
    numbering.current = ExpandOrder(text);
    for (size_t old = 0; old < numbering.current.size(); old++)
        numbering.old_of[numbering.current[old]] = static_cast<int32_t>(old);
    return numbering;
}

// The returned pointer is to a static table, so it stays valid until the program ends. Null means
// the word is a plain value, which the callers pass through unchanged.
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
    // A member pointer lets the same row read the field when writing and replace it when
    // converting numbers.
    int32_t DehackedThing::*field;
    Numbers numbers;
};

// The order of the rows is the order of the words in the binary record: 23 words of four bytes
// make 92 bytes a thing. Moving a row changes the layout WriteBinary produces. The old forms leave
// out the last word, which makes their records 88 bytes.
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

// Needs no numbering of its own, because each field listed below is a frame number. The ammo type
// is handled apart, since it is not one.
struct WeaponWord
{
    const char *name;
    int32_t DehackedWeapon::*field;
};

// Together with the ammo type written in front of them, these five words make a weapon record of
// 24 bytes.
const WeaponWord kWeaponWords[] = {
    {"Deselect frame", &DehackedWeapon::deselect_state},
    {"Select frame", &DehackedWeapon::select_state},
    {"Bobbing frame", &DehackedWeapon::bobbing_state},
    {"Shooting frame", &DehackedWeapon::shooting_state},
    {"Firing frame", &DehackedWeapon::firing_state},
};

// A word of the dump as the current number it stands for.
int32_t CurrentNumber(Form form, Numbers numbers, int32_t word)
{
    const Numbering *numbering = NumberingOf(numbers);
    if (!UsesDoom12Numbers(form) || numbering == nullptr)
        return word;
    // at() throws for a word outside the numbering, and a negative word becomes a huge index and
    // throws too. A dump holding illegal old numbers can thus go through WriteBinary but not
    // through WriteText.
    return numbering->current.at(static_cast<size_t>(word));
}

// The served game's tables as a dump of that form holds them.
void AddWord(std::string &bytes, int32_t value)
{
    // Unsigned, so that shifting a negative value is well defined and brings in zero bits.
    const uint32_t word = static_cast<uint32_t>(value);
    // Lowest byte first, whatever the host's byte order: 0x1234 becomes 34 12 00 00, and -7
    // becomes F9 FF FF FF.
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
}

// The release goes in as one raw byte, not as digits, and the format byte 4 follows it. With the
// 28 characters of text the header is 30 bytes long.
std::string BinaryHeader(int release)
{
    return std::string("Patch File for DeHackEd v2.1") + static_cast<char>(release) + '\x04';
}

// The patch bytes of a dump, laid out as its form has them.
}  // namespace

// Each of these four tables is built at its first call and then shared, so references and pointers
// to it may be kept.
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

// The way back from CurrentNumber. In an old form sound 8 becomes 4, while frame 32, which is not
// in the list, becomes 0 and cannot be recovered. In the new forms a value passes unchanged, even
// an illegal one.
int32_t DumpNumber(Form form, Numbers numbers, int32_t value)
{
    const Numbering *numbering = NumberingOf(numbers);
    if (!UsesDoom12Numbers(form) || numbering == nullptr)
        return value;
    const auto found = numbering->old_of.find(value);
    return found != numbering->old_of.end() ? found->second : 0;
}

// Walks the records in the order the form stores them. Each thing or frame is kept beside its
// current number, while the numbers inside the record are already those of the form.
Dump ServedDump(Form form)
{
    Dump dump;
    dump.form = form;
    const bool old = UsesDoom12Numbers(form);
    const int32_t things = old ? static_cast<int32_t>(Doom12Things().current.size()) : 137;
    for (int32_t record = 0; record < things; record++)
    {
        // In the old forms the record index is the old number: record 1 is thing 11 and record 2
        // is thing 1.
        const int32_t mt_num = old ? Doom12Things().current[record] : record;
        DehackedThing thing = GetThingTableRow(mt_num);
        for (const ThingWord &word : kThingWords)
            thing.*word.field = DumpNumber(form, word.numbers, thing.*word.field);
        dump.things.emplace_back(mt_num, thing);
    }
    // The ammo arrays are globals that reading a patch changes, so they are reset before they are
    // copied as the served amounts.
    ResetAmmo();
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
    {
        dump.ammo_maximum[ammo] = ammo_maximum[ammo];
        dump.ammo_clip[ammo] = ammo_clip[ammo];
    }
    // The old forms have one weapon record fewer, and the binary layout has no count that could
    // tell a reader otherwise.
    for (int32_t weapon = 0; weapon < (old ? 8 : 9); weapon++)
    {
        DehackedWeapon row = kServedWeaponTable[weapon];
        for (const WeaponWord &word : kWeaponWords)
            row.*word.field = DumpNumber(form, Numbers::kFrames, row.*word.field);
        dump.weapons.push_back(row);
    }
    // Leaves the frames empty, which is what ChangeDump checks before it touches a frame.
    if (form == Form::kReallyOld1)
        return dump;
    const int32_t frames = old ? static_cast<int32_t>(Doom12Frames().current.size()) : 966;
    for (int32_t record = 0; record < frames; record++)
    {
        const int32_t number = old ? Doom12Frames().current[record] : record;
        DehackedState state = GetStateTableRow(number);
        // Sprite and next frame are the two words that refer to other tables; the subnumber and
        // the duration are plain and stay as they are.
        state.sprite = DumpNumber(form, Numbers::kSprites, state.sprite);
        state.next = DumpNumber(form, Numbers::kFrames, state.next);
        dump.frames.emplace_back(number, state);
    }
    return dump;
}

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
        // These forms start with two raw bytes and no text. Neither byte is zero, so assigning
        // from the literal loses nothing.
        bytes = "\x0c\x01";
        break;
    case Form::kReallyOld2:
        bytes = "\x0c\x02";
        break;
    }
    for (const auto &[mt_num, thing] : dump.things)
    {
        // Writing the respawn frame in an old form would push each later record four bytes out of
        // place.
        for (const ThingWord &word : kThingWords)
            if (!old || word.field != &DehackedThing::raisestate)
                AddWord(bytes, thing.*word.field);
    }
    // The maxima stand together before the clips, not in pairs. Four of each make the 32 bytes
    // between things and weapons.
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
    // The frame's number is not written; the place of the record carries it, so the vector must
    // stay in record order.
    for (const auto &[number, state] : dump.frames)
    {
        // The three constants fill words that WriteText does not mention. If the converter let one
        // of them reach its output, the binary and the text patch would no longer agree. Seven
        // words make 28 bytes.
        for (const int32_t value : {state.sprite, state.frame, state.tics, 0x1234, state.next,
                                    0x5678, -7})
            AddWord(bytes, value);
    }
    if (dump.form == Form::kReallyOld1 || dump.form == Form::kReallyOld2)
        return bytes;
    // The old counts are one below the 63 sound numbers and equal to the 105 sprite numbers.
    const int sounds = old ? 62 : 107;
    const int sprites = old ? 105 : 138;
    // A sound takes nine words and a sprite one. The filler is not zero, so that a converter using
    // these tables would show a difference from the text patch.
    for (int word = 0; word < sounds * 9 + sprites; word++)
        AddWord(bytes, 0x7F7F7F7F);
    // In the other forms the texts of the dump are silently left out.
    if (dump.form != Form::kRelease16)
        return bytes;
    // Texts are found by counting records from 1, so a number without a text still needs its empty
    // record.
    for (int32_t number = 1; number <= 1053; number++)
    {
        const auto found = dump.texts.find(number);
        const std::string text = found != dump.texts.end() ? found->second : std::string();
        // The end byte is added before the padding: "abc" takes 4 bytes, "abcd" takes 8, and an
        // empty text takes 4.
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
    // The header is the same for each form, because the numbers below are turned back into current
    // ones first.
    std::string text = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 5\n\n";
    auto line = [&text](const char *name, int32_t value) {
        text += std::string(name) + " = " + std::to_string(value) + "\n";
    };
    for (const auto &[mt_num, thing] : dump.things)
    {
        // Text patches count things from 1, so thing 11 is written as Thing 12. Frames, ammo and
        // weapons are written with their numbers as they are.
        text += "Thing " + std::to_string(mt_num + 1) + "\n";
        for (const ThingWord &word : kThingWords)
            if (!old || word.field != &DehackedThing::raisestate)
                line(word.name, CurrentNumber(dump.form, word.numbers, thing.*word.field));
        text += "\n";
    }
    // The comparison below is against the served amounts, which the globals hold only after a
    // reset.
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
        // The served frame is converted before comparing. A frame Doom 1.2 lacks is 0 on both
        // sides and does not count as a change.
        for (const WeaponWord &word : kWeaponWords)
            changed = changed || dump.weapons[weapon].*word.field !=
                                     DumpNumber(dump.form, Numbers::kFrames,
                                                kServedWeaponTable[weapon].*word.field);
        if (!changed)
            continue;
        text += "Weapon " + std::to_string(weapon) + "\n";
        // One changed field brings the whole record along, as a binary weapon record holds its
        // fields together.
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
            // The header line gives the lengths of the old and the new text, and the two then
            // follow with nothing between them. A seven-character text replaced by "Binary words"
            // starts with Text 7 12.
            text += "Text " + std::to_string(std::strlen(row.text)) + " " +
                    std::to_string(new_text.size()) + "\n" + row.text + new_text + "\n";
            break;
        }
    }
    return text;
}

// Searches by current number, since in the old forms the index is not the thing's number. The
// reference points into the dump, so changes through it are made in place.
DehackedThing &ThingOf(Dump &dump, int32_t mt_num)
{
    for (auto &[number, thing] : dump.things)
        if (number == mt_num)
            return thing;
    std::fprintf(stderr, "the dump has no thing %d\n", mt_num);
    std::abort();
}

// Also stops for a dump of the first really old form, which has no frames.
DehackedState &FrameOf(Dump &dump, int32_t frame)
{
    for (auto &[number, state] : dump.frames)
        if (number == frame)
            return state;
    std::fprintf(stderr, "the dump has no frame %d\n", frame);
    std::abort();
}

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
    // Old forms store 154 here, the place of frame 185 in their numbering; the pistol's frame 52
    // below becomes 35.
    imp.painstate = DumpNumber(form, Numbers::kFrames, 185);
    imp.mass = 50;
    dump.ammo_maximum[0] = 400;
    dump.ammo_clip[1] = 8;
    dump.weapons[kPistol].ammo_type = 1;
    dump.weapons[kPistol].shooting_state = DumpNumber(form, Numbers::kFrames, 52);
    dump.weapons[kChaingun].ammo_type = kAmmoTypeUnused;  // read as no ammo
    // Without frames the lookups below would abort the program.
    if (dump.frames.empty())
        return;
    DehackedState &frame = FrameOf(dump, 185);
    frame.frame = 5;  // not bright any more
    frame.tics = 7;
    frame.sprite = DumpNumber(form, Numbers::kSprites, 20);
    // Old forms store 143 for frame 174.
    FrameOf(dump, 186).next = DumpNumber(form, Numbers::kFrames, 174);
}

