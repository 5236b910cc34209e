// Savegame slots: folder names, file names, emptying and copying.

#include "morv/flow/savegame_slots.h"

#include <cstdio>
#include <vector>

#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"

namespace
{
constexpr const char *kSaveExtension = "msv";
constexpr const char *kHeadName = "head";

std::string SlotFolder(const std::string &slot_name)
{
    return PathJoin(savegame_directory, slot_name);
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
    std::snprintf(name, sizeof(name), "slot%03d", slot);
    return name;
}

std::string SV_FileName(const std::string &slot_name, const std::string &name)
{
    return PathJoin(savegame_directory, slot_name + "/" + name + "." + kSaveExtension);
}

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
    if (name == kHeadName)
        name = std::string("_") + kHeadName;
    return name;
}

void SV_ClearSlot(const std::string &slot_name)
{
    const std::string folder = SlotFolder(slot_name);
    CreateDirectoryAt(folder);  // fails harmlessly when it exists
    std::vector<DirectoryItem> items;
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
        const std::string target = PathJoin(destination, PathFileName(item.name));
        PrintDebug("  Copying %s --> %s\n", item.name.c_str(), target.c_str());
        if (!DuplicateFile(item.name, target))
            ExitWithError("SV_CopySlot: failed to copy '%s' to '%s'\n", item.name.c_str(),
                          target.c_str());
    }
}
