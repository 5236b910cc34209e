// The patch reader: decides what kind of patch a buffer holds and reads the text forms,
// DeHackEd text patches (format 5) and BEX patches (format 6, with or without the DeHackEd
// header), line by line: directives, section headers, field lines, the multi-line texts of
// "Text" replacements and BEX strings. Each field goes to the module that owns its section.
//
// Binary patches go to the binary patch reader. A Thing header above the highest thing
// number the converter keeps is refused like any other illegal number.
//
// Called by DehackedConvert only; one buffer at a time.

#pragma once

#include <cstdint>
#include <string>

class PatchInputBuffer;

// The section names, in the order headers are tried.
enum PatchSection
{
    kSectionNone = -1,
    kSectionThing = 0,
    kSectionSound = 1,
    kSectionFrame = 2,
    kSectionSprite = 3,
    kSectionAmmo = 4,
    kSectionWeapon = 5,
    kSectionPointer = 6,
    kSectionCheat = 7,
    kSectionMisc = 8,
    kSectionHelper = 9,
    kSectionStrings = 10,
    kSectionPars = 11,
    kSectionCodePointer = 12,
    kSectionSprites = 13,
    kSectionSounds = 14,
    kSectionMusic = 15,
    kTotalSections = 16,
};

int LoadPatchBuffer(PatchInputBuffer *buffer);  // a PatchResult

// A short printable form of a text for warnings: leading blanks skipped, quotes as
// apostrophes, line feeds as "\n", other unprintable bytes as '?', runs of three or more
// shown as two, "..." after 28 characters; "<<EMPTY>>" for nothing.
std::string MakeTextPreview(const std::string &text);

int32_t PatchLineNumber();  // the line last read, 1-based
int32_t PatchFormat();      // 1, 2, 4, 5 or 6
int32_t PatchDoomVersion();  // as the patch's "Doom version" line gave it (16 or 19 without)
int32_t PatchActiveObject();
