// Writing and reading the struct, array and data chunks of a savegame.
//
// Saving: SV_OpenWriteFile, the globals chunk, SV_BeginSave, SV_SaveContents,
// SV_FinishSave, SV_CloseWriteFile. Loading: SV_BeginLoad, the globals chunk,
// SV_LoadContents, SV_FinishLoad, SV_CloseReadFile. The loaded definitions and the
// counterpart links between them and the program's exist only between SV_BeginLoad and
// SV_FinishLoad. Structural damage of a verified file is reported as its corruption
// (SV_ReportCorrupt) and, like a marker mismatch or a "Data" chunk that ends early, makes the
// load return false; SV_AbandonLoad then lets go of the file's definitions without running
// the arrays' finishing routines. Main thread only.

#pragma once

struct SaveStructDef;

void SV_BeginSave();
void SV_FinishSave();
// Every "Stru", "Arry" and "Data" chunk of the definitions whose define flag is set.
void SV_SaveContents();
// One element chunk of `record`; sub-struct fields call it for their elements.
void SV_WriteStruct(void *record, SaveStructDef *info);

void SV_BeginLoad(bool is_hub);
// True when every chunk up to the trailer loaded.
bool SV_LoadContents();
// Reads one element chunk into `record` through the loaded struct `info` (a field of the
// file that the program lacks, or holds with another kind or size, is skipped). False when
// the element's marker is not `info`'s. Sub-struct fields call it with the loaded
// counterpart of their element struct.
bool SV_LoadStruct(void *record, SaveStructDef *info);
// During a load (until SV_FinishLoad has freed the file's definitions): whether the file
// describes the program struct with a field of that name that the program reads. Fields
// added in later builds are missing from older files; their finishing routines take the
// value such a file implies instead.
bool SV_FileHasField(const SaveStructDef *program_struct, const char *field_name);
void SV_FinishLoad();
// Ends a load that failed: frees the file's definitions; no array is finished.
void SV_AbandonLoad();
// The contents of a file whose globals chunk has been read: SV_LoadContents, then
// SV_FinishLoad, or SV_AbandonLoad when the contents or the finishing routines found damage;
// every chunk is left. True when the whole file loaded; the error flag is left for the caller.
bool SV_LoadAndFinishContents();
