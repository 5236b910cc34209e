// Binary patch fixtures for the converter tests and the program test's patch writer: the
// served game's tables as a table dump of each binary form (Doom 1.2 numbers in the old
// forms, by the numbering as published with the layouts), the dump's bytes as its form lays
// them out, and the text patch that says what the dump says.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dehacked/deh_frames.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"

// What each Doom 1.2 number stands for, and back.
struct Numbering
{
    std::vector<int32_t> current;       // by old number
    std::map<int32_t, int32_t> old_of;  // by current number
};

const Numbering &Doom12Things();
const Numbering &Doom12Frames();
const Numbering &Doom12Sounds();
const Numbering &Doom12Sprites();

enum class Form
{
    kRelease19,
    kRelease16,   // with the text table
    kRelease12,   // the binary form with Doom 1.2's tables
    kReallyOld1,  // things, ammo and weapons
    kReallyOld2,  // and frames
};

inline bool UsesDoom12Numbers(Form form)
{
    return form == Form::kRelease12 || form == Form::kReallyOld1 || form == Form::kReallyOld2;
}

// Which numbering a word is in.
enum class Numbers
{
    kPlain,
    kFrames,
    kSounds,
    kSprites,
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
int32_t DumpNumber(Form form, Numbers numbers, int32_t value);

// The served game's tables as a dump of that form holds them.
Dump ServedDump(Form form);
// The patch bytes of a dump, laid out as its form has them.
std::string WriteBinary(const Dump &dump);
// The text patch that says what the dump says: every thing and frame of the dump, the ammo
// and weapons it changes, and its texts as Text replacements of the rows of their numbers.
std::string WriteText(const Dump &dump);

// The record of a thing or a frame in the dump (the program stops when there is none).
DehackedThing &ThingOf(Dump &dump, int32_t mt_num);
DehackedState &FrameOf(Dump &dump, int32_t frame);

constexpr int32_t kZombieman = 1;
constexpr int32_t kImp = 11;
constexpr int32_t kPistol = 1;
constexpr int32_t kChaingun = 3;

// Changes to things, ammo, weapons and frames, in the numbers of the dump's form: the
// zombieman's hit points 1234, its pain chance 256 and the shadow flag; the imp's speed,
// alert sound, injury frame and mass; 400 bullets at most and 8 shells a clip; the pistol
// on shells with another shooting frame, the chaingun on ammo type 4; frame 185 and 186.
void ChangeDump(Dump &dump);
