// Savegame slots: folder names, file names, emptying and copying.

#include "morv/flow/savegame_slots.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/flow/savegame_chunk.h"

namespace
{
// Maps slot and map names to paths below savegame_directory, and empties, copies and replaces
// whole slot folders. SV_ReplaceSlotWithCopy builds the new content in a staged folder beside the
// destination, commits the writes and only then lets SwapFolders put it in place, so a failed copy
// does not touch the destination. SV_CopySlot writes straight into the destination and ends the
// program on failure. Both copy plain files only and skip sub-folders.
constexpr const char *kSaveExtension = "msv";
constexpr const char *kHeadName = "head";

std::string SlotFolder(const std::string &slot_name)
{
    return PathJoin(savegame_directory, slot_name);
}

// Deletes the files of a folder, then the folder; a missing folder is no failure.
bool RemoveSlotFolder(const std::string &folder)
{
    // Reports success when there is nothing to remove, so callers can use it for cleaning up
    // without checking first.
    if (!PathIsDirectory(folder))
        return true;
    std::vector<DirectoryItem> items;
    if (ListDirectory(items, folder, "*.*"))
    {
        for (const DirectoryItem &item : items)
            if (!item.is_dir)
                RemoveFile(item.name);
    }
    // rmdir only removes an empty folder, so a sub-folder or a file that could not be deleted
    // makes the result false.
    return rmdir(folder.c_str()) == 0;
}

// The staged folder takes the place of the folder: one atomic exchange where the system has
// one, else the old folder is moved aside first.
bool SwapFolders(const std::string &staged, const std::string &folder)
{
    // With no folder to replace, a plain rename is enough.
    if (!PathIsDirectory(folder))
        return std::rename(staged.c_str(), folder.c_str()) == 0;
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    // After an exchange the staged name holds the previous content, which the caller then deletes.
    // If the call fails, for instance on a filesystem without support for it, the renames below
    // are tried instead.
    if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
        return true;
#endif
    const std::string aside = folder + ".old";
    // A leftover ".old" folder with files in it would make the rename below fail.
    RemoveSlotFolder(aside);
    if (std::rename(folder.c_str(), aside.c_str()) != 0)
        return false;
    if (std::rename(staged.c_str(), folder.c_str()) != 0)
    {
        // Moves the old folder back, so a failed replacement leaves the slot under its usual name.
        std::rename(aside.c_str(), folder.c_str());
        return false;
    }
    RemoveSlotFolder(aside);
    return true;
}
}  // namespace

std::string SV_SlotName(int slot)
{
    if (slot < 0 || slot >= kSaveSlotCount)
    {
        PrintWarning("SV_SlotName: no savegame slot %d (slots are 0 to %d)\n", slot,
                     kSaveSlotCount - 1);
        return std::string();
    }
    char name[16];
    // Slot 7 gives "slot007". The range test above keeps the text at seven characters, well within
    // the buffer.
    std::snprintf(name, sizeof(name), "slot%03d", slot);
    return name;
}

std::string SV_FileName(const std::string &slot_name, const std::string &name)
{
    // Slot "slot007" and name "head" give "slot007/head.msv" below the savegame folder.
    return PathJoin(savegame_directory, slot_name + "/" + name + "." + kSaveExtension);
}

// "E1M1" becomes "e1m1" and "MAP-01" becomes "map_01". Characters are tested as single bytes
// against ASCII ranges, so the result does not depend on the locale.
std::string SV_HubMapName(const std::string &map_name)
{
    std::string name = map_name;
    for (char &character : name)
    {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
        const bool kept = (character >= 'a' && character <= 'z') ||
                          (character >= '0' && character <= '9') || character == '_';
        if (!kept)
            character = '_';
    }
    // Compared after lowering, so "HEAD" and "Head" are caught as well.
    if (name == kHeadName)
        name = std::string("_") + kHeadName;
    return name;
}

void SV_ClearSlot(const std::string &slot_name)
{
    const std::string folder = SlotFolder(slot_name);
    CreateDirectoryAt(folder);  // fails harmlessly when it exists
    std::vector<DirectoryItem> items;
    // If the folder cannot be listed, its files stay where they are and the caller is not told.
    if (!ListDirectory(items, folder, "*.*"))
    {
        PrintDebug("Failed to read directory: %s\n", folder.c_str());
        return;
    }
    PrintDebug("SV_ClearSlot: removing %d files\n", static_cast<int>(items.size()));
    for (const DirectoryItem &item : items)
    {
        if (item.is_dir)
            continue;
        PrintDebug("  Deleting %s\n", item.name.c_str());
        RemoveFile(item.name);
    }
}

void SV_CopySlot(const std::string &source_name, const std::string &destination_name)
{
    const std::string source = SlotFolder(source_name);
    const std::string destination = SlotFolder(destination_name);
    std::vector<DirectoryItem> items;
    if (!ListDirectory(items, source, "*.*"))
        ExitWithError("SV_CopySlot: failed to read dir: %s\n", source.c_str());
    PrintDebug("SV_CopySlot: copying %d files\n", static_cast<int>(items.size()));
    for (const DirectoryItem &item : items)
    {
        if (item.is_dir)
            continue;
        // The listed name carries its folder, so only the file part is joined to the destination.
        const std::string target = PathJoin(destination, PathFileName(item.name));
        PrintDebug("  Copying %s --> %s\n", item.name.c_str(), target.c_str());
        if (!DuplicateFile(item.name, target))
            ExitWithError("SV_CopySlot: failed to copy '%s' to '%s'\n", item.name.c_str(),
                          target.c_str());
    }
}

bool SV_ReplaceSlotWithCopy(const std::string &source_name, const std::string &destination_name)
{
    const std::string source = SlotFolder(source_name);
    const std::string destination = SlotFolder(destination_name);
    const std::string staged = destination + kSaveTemporarySuffix;
    // It has to go first, because creating a folder that already exists fails and stale files
    // would end up in the new save.
    RemoveSlotFolder(staged);  // what an interrupted save left
    std::vector<DirectoryItem> items;
    if (!CreateDirectoryAt(staged) || !ListDirectory(items, source, "*.*"))
    {
        PrintWarning("Unable to copy the savegame into %s\n", destination.c_str());
        RemoveSlotFolder(staged);
        return false;
    }
    for (const DirectoryItem &item : items)
    {
        if (item.is_dir)
            continue;
        const std::string target = PathJoin(staged, PathFileName(item.name));
        if (!DuplicateFile(item.name, target))
        {
            PrintWarning("Unable to copy the savegame file %s into %s\n", item.name.c_str(),
                         staged.c_str());
            RemoveSlotFolder(staged);
            return false;
        }
    }
    // Committed before the swap, so that the copied files are written out before they replace the
    // previous save.
    CommitFileWrites();
    if (!SwapFolders(staged, destination))
    {
        PrintWarning("Unable to replace the savegame folder %s\n", destination.c_str());
        RemoveSlotFolder(staged);
        return false;
    }
    // Does nothing when the staged folder was renamed into place, as that name no longer exists
    // then.
    RemoveSlotFolder(staged);  // the previous save, after an exchange
    CommitFileWrites();
    return true;
}
