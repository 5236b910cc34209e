// Writing and reading the struct, array and data chunks of a savegame.

#include "morv/flow/savegame_contents.h"

#include <cstring>

#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_structures.h"
#include "morv/world/map_object.h"

namespace
{
// Carries the program's registered struct and array tables into "Stru", "Arry" and "Data" chunks
// and back. While loading, each definition read joins a loaded list and is linked both ways,
// through counterpart, to the program's definition of the same name. Element data is then walked
// by the file's field list, while the program's offsets and get routines store it, so the two
// layouts may differ. The lists and links are shared state: SV_BeginLoad clears them, the chunks
// fill them, and SV_FinishLoad or SV_AbandonLoad frees them.
constexpr int kElementChunkHeader = 8;  // id and length

// Set by SV_BeginLoad and kept for the whole load. While true, arrays without allow_hub are
// neither created, filled nor finished.
bool loading_hub = false;
// The file's definitions, newest first: walking the arrays gives the reverse of the order
// they were read.
SaveStructDef *loaded_structs = nullptr;
SaveArrayDef *loaded_arrays = nullptr;

// A null never matches, not even another null, so a definition or field without a name finds no
// partner.
bool SameName(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// ---- Writing -------------------------------------------------------------------------------

bool HasSubName(SaveFieldKind kind)
{
    // The file holds a sub-name for these two kinds only. Writer, reader and comparison all ask
    // here, so that they agree on whether the string is present.
    return kind == kSaveFieldIndex || kind == kSaveFieldStruct;
}

// The field table ends at a kSaveFieldInvalid row. It is walked once to count and once to write,
// because the count stands before the fields in the chunk.
void WriteStructDefinition(const SaveStructDef *info)
{
    int field_count = 0;
    for (const SaveField *field = info->fields; field->type.kind != kSaveFieldInvalid; field++)
        field_count++;

    SV_PushWriteChunk("Stru");
    SV_PutInt(static_cast<uint32_t>(field_count));
    SV_PutString(info->struct_name);
    SV_PutString(info->marker);
    for (const SaveField *field = info->fields; field->type.kind != kSaveFieldInvalid; field++)
    {
        SV_PutByte(field->type.kind);
        // The size takes one byte and the count two, so a size must stay within 255: 260 would be
        // written as 4.
        SV_PutByte(static_cast<uint8_t>(field->type.size));
        SV_PutShort(static_cast<uint16_t>(field->count));
        SV_PutString(field->field_name);
        if (HasSubName(field->type.kind))
            SV_PutString(field->type.sub_name);
    }
    SV_PopWriteChunk();
}

// The count written here is the number of elements LoadArrayData expects, so count_elems must give
// the same answer when WriteArrayData asks again later in the save.
void WriteArrayDefinition(const SaveArrayDef *info)
{
    SV_PushWriteChunk("Arry");
    SV_PutInt(static_cast<uint32_t>(info->count_elems()));
    SV_PutString(info->array_name);
    SV_PutString(info->sdef->struct_name);
    SV_PopWriteChunk();
}

void WriteArrayData(const SaveArrayDef *info)
{
    SV_PushWriteChunk("Data");
    SV_PutString(info->array_name);
    const int count = info->count_elems();
    for (int index = 0; index < count; index++)
    {
        // Set before the field routines run. SV_WriteStruct does not change it, so it still names
        // the array's element while a sub-struct's fields are written.
        sv_current_elem = info->get_elem(index);
        KRI_ASSERT(sv_current_elem);
        SV_WriteStruct(sv_current_elem, info->sdef);
    }
    SV_PopWriteChunk();
}

// ---- Loaded definitions --------------------------------------------------------------------

// The definition of that exact name in a linked list of definitions, or null.
template <typename Definition>
Definition *FindByName(Definition *list, const char *Definition::*name_member, const char *name)
{
    // The first match wins. Loaded lists grow at the head, so if a file defines a struct the
    // program lacks twice, the later definition is found.
    for (Definition *info = list; info != nullptr; info = info->next)
    {
        if (SameName(info->*name_member, name))
            return info;
    }
    return nullptr;
}

SaveStructDef *FindProgramStruct(const char *name)
{
    return FindByName(sv_known_structs, &SaveStructDef::struct_name, name);
}

SaveArrayDef *FindProgramArray(const char *name)
{
    return FindByName(sv_known_arrays, &SaveArrayDef::array_name, name);
}

SaveStructDef *FindLoadedStruct(const char *name)
{
    return FindByName(loaded_structs, &SaveStructDef::struct_name, name);
}

SaveArrayDef *FindLoadedArray(const char *name)
{
    return FindByName(loaded_arrays, &SaveArrayDef::array_name, name);
}

// Fields are matched by name and not by position, so the program's table can be reordered or
// extended while older files still find their fields.
const SaveField *FindProgramField(const SaveStructDef *info, const char *name)
{
    for (const SaveField *field = info->fields; field->type.kind != kSaveFieldInvalid; field++)
    {
        if (SameName(field->field_name, name))
            return field;
    }
    return nullptr;
}

// A field the program holds with another kind, size or sub-name would be read misaligned
// by the program's routine; it is skipped by the file's description instead. The size that
// earlier builds declared for the same bytes agrees too.
bool FieldsAgree(const SaveField &loaded, const SaveField &actual)
{
    // A legacy_size of 0 means there is none. With a size of 8 and a legacy_size of 4, a file
    // declaring 8 or 4 agrees and one declaring 2 does not.
    const bool same_size =
        loaded.type.size == actual.type.size ||
        (actual.type.legacy_size != 0 && loaded.type.size == actual.type.legacy_size);
    if (loaded.type.kind != actual.type.kind || !same_size)
        return false;
    return !HasSubName(loaded.type.kind) || SameName(loaded.type.sub_name, actual.type.sub_name);
}

// Settles once per definition what SV_LoadStruct needs for every record: known_field points at the
// program's field, or is null when the file's bytes are to be skipped.
void MatchLoadedField(SaveField &loaded, const SaveStructDef *info)
{
    const SaveField *actual = FindProgramField(info, loaded.field_name);
    if (actual != nullptr && !FieldsAgree(loaded, *actual))
    {
        PrintDebug("SV_LoadStruct: field %s of %s differs in kind or size, skipped\n",
                   loaded.field_name, info->struct_name);
        actual = nullptr;
    }
    loaded.known_field = actual;
}

// The loaded definitions own their strings and field rows, and both go here. The program's own
// definitions stay and only lose their links.
void FreeLoadedDefinitions()
{
    while (loaded_structs != nullptr)
    {
        SaveStructDef *info = loaded_structs;
        loaded_structs = info->next;
        SV_FreeString(info->struct_name);
        SV_FreeString(info->marker);
        for (int index = 0; index < info->field_count; index++)
        {
            SV_FreeString(info->fields[index].field_name);
            SV_FreeString(info->fields[index].type.sub_name);
        }
        delete[] info->fields;
        delete info;
    }
    while (loaded_arrays != nullptr)
    {
        SaveArrayDef *info = loaded_arrays;
        loaded_arrays = info->next;
        SV_FreeString(info->array_name);
        // The array's sdef is not freed with it: it points into the loaded struct list, which the
        // loop above has already emptied.
        delete info;
    }
    // A link left behind would point at freed memory, and the next load would take its first
    // definition of that name for a duplicate.
    for (SaveStructDef *info = sv_known_structs; info != nullptr; info = info->next)
        info->counterpart = nullptr;
    for (SaveArrayDef *info = sv_known_arrays; info != nullptr; info = info->next)
        info->counterpart = nullptr;
}

// ---- Reading the top-level chunks --------------------------------------------------------

void LoadStructDefinition()
{
    SaveStructDef *info = new SaveStructDef;
    const int field_count = static_cast<int>(SV_GetInt());
    info->struct_name = SV_GetString();
    info->marker = SV_GetString();
    info->next = loaded_structs;
    // Linked before any check, so a definition refused below is still freed with the list.
    loaded_structs = info;
    // SV_LoadStruct compares this marker with the four-character id of each element chunk, so a
    // marker of another length could not match one.
    if (info->marker == nullptr || std::strlen(info->marker) != 4)
    {
        SV_ReportCorrupt("LOADGAME: Corrupt savegame (STRU bad marker)\n");
        return;
    }

    SaveStructDef *program = FindProgramStruct(info->struct_name);
    if (program != nullptr && program->counterpart != nullptr)
    {
        SV_ReportCorrupt("LOADGAME: Corrupt savegame (STRU `%s' given twice)\n",
                         info->struct_name);
        return;
    }
    // Each field takes at least five bytes in the file; a count beyond that is damage.
    if (field_count < 0 || field_count > SV_RemainingChunkSize() / 5)
    {
        // With 52 bytes left in the chunk, 52 / 5 allows 10 fields. A count of 11 ends here,
        // before memory is taken for the rows.
        SV_ReportCorrupt("LOADGAME: Corrupt savegame (STRU bad field count)\n");
        return;
    }
    info->counterpart = program;
    if (program != nullptr)
        program->counterpart = info;
    info->fields = new SaveField[field_count + 1];
    // Set together with the rows it counts, since FreeLoadedDefinitions walks this many of them.
    info->field_count = field_count;
    for (int index = 0; index < info->field_count; index++)
    {
        SaveField &field = info->fields[index];
        field.type.kind = static_cast<SaveFieldKind>(SV_GetByte());
        field.type.size = SV_GetByte();
        field.count = SV_GetShort();
        field.field_name = SV_GetString();
        // Reading a sub-name for another kind, or missing one here, would shift every field that
        // follows.
        if (HasSubName(field.type.kind))
            field.type.sub_name = SV_GetString();
        // Matching waits until the sub-name is read, because FieldsAgree compares it.
        if (info->counterpart != nullptr)
            MatchLoadedField(field, info->counterpart);
    }
}

void LoadArrayDefinition()
{
    // Reads the file's count and struct name, then has the program's array create that many
    // elements, so that the "Data" chunk only has to fill them.
    SaveArrayDef *info = new SaveArrayDef;
    info->loaded_size = static_cast<int>(SV_GetInt());
    info->array_name = SV_GetString();
    char *struct_name = SV_GetString();
    info->next = loaded_arrays;
    loaded_arrays = info;

    // Only structs already read are searched, so an array's "Stru" chunk must come before its
    // "Arry" chunk.
    info->sdef = FindLoadedStruct(struct_name);
    if (info->sdef == nullptr)
        SV_ReportCorrupt("LOADGAME: Coding Error ! (no STRU `%s' for ARRY)\n",
                         struct_name != nullptr ? struct_name : "");
    SV_FreeString(struct_name);
    // Every element takes at least its chunk's id and length in the "Data" chunks still to
    // come, so a count beyond what they can hold is damage, refused before any record is
    // made.
    if (info->loaded_size < 0 ||
        static_cast<uint64_t>(info->loaded_size) >
            SV_RemainingContentSize() / kElementChunkHeader)
    {
        // With 800 bytes of content still to come, 800 / 8 lets 100 elements through, and 101 are
        // refused.
        SV_ReportCorrupt("LOADGAME: Corrupt savegame (ARRY bad count)\n");
        info->loaded_size = 0;
    }
    // The checks above only report. Leaving here keeps a missing struct from reaching the
    // comparison and message below, which use info->sdef.
    if (SV_HasError())
        return;

    // Records are read through the program struct matched to the file's; an array whose
    // records are of another struct than the file's cannot take the file's elements.
    SaveArrayDef *program = FindProgramArray(info->array_name);
    if (program != nullptr && program->sdef->counterpart != info->sdef)
    {
        PrintDebug("LOADGAME: array %s holds %s, the file %s: skipped\n", info->array_name,
                   program->sdef->struct_name, info->sdef->struct_name);
        // Without a counterpart the array's elements are stepped over in LoadArrayData, and the
        // rest of the file still loads.
        program = nullptr;
    }
    info->counterpart = program;
    if (program == nullptr)
        return;
    if (program->counterpart != nullptr)
    {
        SV_ReportCorrupt("LOADGAME: Corrupt savegame (ARRY `%s' given twice)\n",
                         info->array_name);
        info->counterpart = nullptr;
        return;
    }
    // The link is made even when a hub load leaves the array uncreated. ArrayIsLoaded repeats the
    // condition below and must stay in step with it, or get_elem would be asked for elements that
    // were not created.
    program->counterpart = info;
    if (!loading_hub || program->allow_hub)
        program->create_elems(info->loaded_size);
}

bool ArrayIsLoaded(const SaveArrayDef *loaded)
{
    return loaded->counterpart != nullptr && (!loading_hub || loaded->counterpart->allow_hub);
}

// False when the chunk ends before its last element or an element is not of its struct.
bool LoadArrayData()
{
    char *array_name = SV_GetString();
    SaveArrayDef *info = FindLoadedArray(array_name);
    if (info == nullptr)
        SV_ReportCorrupt("LOADGAME: Coding Error ! (no ARRY `%s' for DATA)\n",
                         array_name != nullptr ? array_name : "");
    SV_FreeString(array_name);
    if (info == nullptr)
        return false;

    for (int index = 0; index < info->loaded_size; index++)
    {
        // An element chunk takes at least its id and length; less than that left is the
        // padding after the last element, so the chunk has ended early.
        if (SV_RemainingChunkSize() < kElementChunkHeader)
            return false;
        if (!ArrayIsLoaded(info))
        {
            // An array that is not loaded is still passed element by element, each skipped as one
            // whole chunk whatever its struct holds.
            char marker[5];
            SV_GetMarker(marker);
            SV_SkipReadChunk(marker);
            continue;
        }
        sv_current_elem = info->counterpart->get_elem(index);
        if (sv_current_elem == nullptr)
        {
            SV_ReportCorrupt("SV_LoadDATA: FIXME: skip elems\n");
            return false;
        }
        // The file's struct is passed, not the program's, because it describes the bytes that are
        // present. Its known_field links lead to the program's offsets.
        if (!SV_LoadStruct(sv_current_elem, info->sdef))
            return false;
    }
    return true;
}

// Consumes the bytes of one element, so the caller repeats it for the field's count: a numeric
// field of size 4 and count 3 takes three calls and 12 bytes.
void SkipFieldElement(const SaveField &field)
{
    switch (field.type.kind)
    {
        case kSaveFieldNumeric:
        case kSaveFieldIndex:
            for (int byte = 0; byte < field.type.size; byte++)
                SV_GetByte();
            break;
        case kSaveFieldString:
            // A string's length is known only by reading it, so it is read and freed at once.
            SV_FreeString(SV_GetString());
            break;
        case kSaveFieldStruct:
        {
            char marker[5];
            SV_GetMarker(marker);
            SV_SkipReadChunk(marker);
            break;
        }
        default:
            // The kind is a raw byte from the file and may be none of the known ones. How many
            // bytes to skip is then unknown, so the file is reported as corrupt.
            SV_ReportCorrupt("SV_LoadStruct: BAD TYPE IN FIELD.\n");
    }
}
}  // namespace

// ---- Saving ------------------------------------------------------------------------------

void SV_BeginSave()
{
    PrintDebug("SV_BeginSave...\n");
    // Dead links are released first, so the numbering sees the objects as the release leaves them.
    // The numbers last until SV_FinishSave.
    ReleaseAllDeadLinks();
    SV_NumberMapObjects();
}

void SV_FinishSave()
{
    PrintDebug("SV_FinishSave...\n");
    SV_ForgetMapObjectNumbers();
}

void SV_SaveContents()
{
    // The loader resolves names only against definitions already read, so the order of the three
    // passes matters: structs, then arrays, then data.
    for (SaveStructDef *info = sv_known_structs; info != nullptr; info = info->next)
    {
        if (info->define_me)
            WriteStructDefinition(info);
    }
    for (SaveArrayDef *info = sv_known_arrays; info != nullptr; info = info->next)
    {
        if (info->define_me)
            WriteArrayDefinition(info);
    }
    for (SaveArrayDef *info = sv_known_arrays; info != nullptr; info = info->next)
    {
        if (info->define_me)
            WriteArrayData(info);
    }
}

void SV_WriteStruct(void *record, SaveStructDef *info)
{
    SV_PushWriteChunk(info->marker);
    for (const SaveField *field = info->fields; field->type.kind != kSaveFieldInvalid; field++)
    {
        if (field->field_put == nullptr)
            continue;
        // The routine gets the address of the field's start each time and steps by the index
        // itself: a count of 3 gives the same address with 0, 1 and 2.
        for (int index = 0; index < field->count; index++)
            field->field_put(static_cast<char *>(record) + field->offset, index);
    }
    SV_PopWriteChunk();
}

// ---- Loading -------------------------------------------------------------------------------

void SV_BeginLoad(bool is_hub)
{
    PrintDebug("SV_BeginLoad...\n");
    loading_hub = is_hub;
    // Also drops what an earlier load may have left, so the new file's definitions start from
    // empty lists and cleared links.
    FreeLoadedDefinitions();
    SV_ForgetMapObjectNumbers();
}

bool SV_LoadContents()
{
    // Only the "ENDE" marker gives true. An error raised inside a chunk is noticed here, before
    // another marker is read.
    while (!SV_HasError())
    {
        char id[5];
        SV_GetMarker(id);
        if (std::strcmp(id, "ENDE") == 0)
            return true;

        SV_PushReadChunk(id);
        bool loaded = true;
        if (std::strcmp(id, "Stru") == 0)
        {
            LoadStructDefinition();
        }
        else if (std::strcmp(id, "Arry") == 0)
        {
            LoadArrayDefinition();
        }
        else if (std::strcmp(id, "Data") == 0)
        {
            loaded = LoadArrayData();
        }
        else
        {
            PrintWarning("LOADGAME: Unexpected top-level chunk [%s]\n", id);
        }
        // An element chunk that failed may leave nested chunks entered; the whole top-level
        // chunk is left, so the file can still be closed.
        while (SV_ChunkDepth() > 0)
            SV_PopReadChunk();
        if (!loaded)
            return false;
    }
    return false;
}

bool SV_LoadStruct(void *record, SaveStructDef *info)
{
    char marker[5];
    SV_GetMarker(marker);
    // The marker is already consumed when this fails, so the caller cannot try the element again
    // and has to end the load.
    if (!SameName(marker, info->marker))
        return false;
    SV_PushReadChunk(marker);
    for (int field_index = 0; field_index < info->field_count; field_index++)
    {
        const SaveField &field = info->fields[field_index];
        const SaveField *actual = field.known_field;
        for (int index = 0; index < field.count; index++)
        {
            // If the file has 6 elements and the program 4, indexes 0 to 3 are stored, and 4 and 5
            // are skipped. If the file has only 2, the program's elements 2 and 3 keep what the
            // record held before.
            if (actual == nullptr || index >= actual->count)
            {
                SkipFieldElement(field);
                continue;
            }
            KRI_ASSERT(actual->field_get);
            actual->field_get(static_cast<char *>(record) + actual->offset, index);
        }
    }
    SV_PopReadChunk();
    return true;
}

bool SV_FileHasField(const SaveStructDef *program_struct, const char *field_name)
{
    const SaveStructDef *loaded = program_struct->counterpart;
    // Null when the file does not describe the struct, and again once the loaded definitions are
    // freed.
    if (loaded == nullptr)
        return false;
    for (int index = 0; index < loaded->field_count; index++)
    {
        const SaveField &field = loaded->fields[index];
        // A field whose kind or size disagreed has no known_field and counts as missing, since its
        // value was skipped.
        if (field.known_field != nullptr && SameName(field.field_name, field_name))
            return true;
    }
    return false;
}

// Elements the arrays have already created are not removed here. They stay for the caller to deal
// with.
void SV_AbandonLoad()
{
    PrintDebug("SV_AbandonLoad...\n");
    FreeLoadedDefinitions();
    SV_ForgetMapObjectNumbers();
}

bool SV_LoadAndFinishContents()
{
    bool loaded = SV_LoadContents() && !SV_HasError();
    if (loaded)
    {
        SV_FinishLoad();
        // Finishing routines can report damage too, so the error is checked again. SV_AbandonLoad
        // then finds the lists already empty and only repeats the resets.
        loaded = !SV_HasError();
    }
    if (!loaded)
        SV_AbandonLoad();
    while (SV_ChunkDepth() > 0)
        SV_PopReadChunk();
    return loaded;
}

void SV_FinishLoad()
{
    PrintDebug("SV_FinishLoad...\n");
    // Every reference is read; the finishing routines may change the list.
    SV_ForgetMapObjectNumbers();
    // The list is newest first, so arrays read as A, B, C are finished as C, B, A.
    for (const SaveArrayDef *info = loaded_arrays; info != nullptr; info = info->next)
    {
        if (ArrayIsLoaded(info) && info->counterpart->finalise_elems != nullptr)
            info->counterpart->finalise_elems();
    }
    // Freed only after the finishing routines, because SV_FileHasField answers them from these
    // definitions.
    FreeLoadedDefinitions();
}
