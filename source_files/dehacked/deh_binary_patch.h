// The binary patch reader: the fixed-layout dumps of one Doom release's tables that the
// oldest patches are. Two forms: the really old one (first byte 12, format byte 1 or 2,
// the tables of Doom 1.2) and the binary form of format 4 (after a DeHackEd header of
// version 2.0 to 2.2, for release 12 or 16 to 21). Every value goes into the tables the
// text sections change: things, frames, the weapon table and the ammunition values, and
// (releases 16 and 17) the game texts by number; sound and sprite records are read past.
//
// Every record is dumped as progress lines ("Int: ", "Frame: ", "[n] MODIFIED" ...); an
// illegal frame, sprite, sound or ammo number warns and keeps the field's value. A patch
// cut short gives -1 for what remains of the record it ends in, and the next record stops
// the program with the file error of its table. Doom 1.2 numbers are mapped onto the
// current tables.
//
// Called by the patch reader only (LoadPatchBuffer, ReadPatchHeader); one buffer at a time.

#pragma once

#include <cstdint>

class PatchInputBuffer;

// What a binary patch says of itself; the patch reader keeps these as its own.
struct BinaryPatchKind
{
    int32_t patch_format = 0;      // 1 or 2 (really old), 4 (binary)
    int32_t doom_version = 0;      // 12, or 16 to 21
    int32_t dehacked_version = 0;  // times ten; the binary form takes it from the header
};

// After the first byte 12: the format byte and the Doom 1.2 tables. A PatchResult; a
// refused patch has its reason in the error slot.
int LoadReallyOldPatch(PatchInputBuffer *buffer, BinaryPatchKind &kind);
// After the header "Patch File for DeHackEd v2.x" (kind.dehacked_version set): the release
// and format bytes and the tables of that release. A PatchResult.
int LoadBinaryPatch(PatchInputBuffer *buffer, BinaryPatchKind &kind);
