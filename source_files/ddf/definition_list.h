// The owning list that most definition kinds keep their entries in.
//
// A kind's container derives from DDFDefinitionList<Definition> and names its own lookups
// (FindByName, Lookup) after the search its kind uses: the oldest or the newest entry whose
// name (the member kName, name_ unless the kind says otherwise) matches by DDFLooseCompare. Entries
// are held by pointer and never move, so pointers between definitions stay valid while the list
// grows; a redefined entry keeps its place.
//
// The list owns its entries: Clear and the destructor delete them. Main thread only.

#pragma once

#include <string>
#include <vector>

#include "ddf/command_table.h"

template <typename Definition, std::string Definition::*kName = &Definition::name_>
class DDFDefinitionList
{
public:
    DDFDefinitionList() = default;
    DDFDefinitionList(const DDFDefinitionList &) = delete;
    DDFDefinitionList &operator=(const DDFDefinitionList &) = delete;
    ~DDFDefinitionList() { Clear(); }

    // The oldest entry of that name; null for a null or empty name or no match.
    Definition *FindOldest(const char *name) const
    {
        if (name == nullptr || name[0] == 0)
            return nullptr;
        for (Definition *entry : entries_)
        {
            if (DDFLooseCompare((entry->*kName).c_str(), name) == 0)
                return entry;
        }
        return nullptr;
    }

    // The newest entry of that name; null for a null or empty name or no match.
    Definition *FindNewest(const char *name) const
    {
        if (name == nullptr || name[0] == 0)
            return nullptr;
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        {
            if (DDFLooseCompare(((*entry)->*kName).c_str(), name) == 0)
                return *entry;
        }
        return nullptr;
    }

    void Add(Definition *entry) { entries_.push_back(entry); }  // takes ownership

    // Deletes every entry of that name (by DDFLooseCompare).
    void RemoveAllNamed(const char *name)
    {
        std::vector<Definition *> kept;
        for (Definition *entry : entries_)
        {
            if (DDFLooseCompare((entry->*kName).c_str(), name) == 0)
                delete entry;
            else
                kept.push_back(entry);
        }
        entries_.swap(kept);
    }

    void Clear()
    {
        for (Definition *entry : entries_)
            delete entry;
        entries_.clear();
    }

    int Count() const { return static_cast<int>(entries_.size()); }
    Definition *At(int index) const { return entries_[index]; }
    typename std::vector<Definition *>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Definition *>::const_iterator end() const { return entries_.end(); }

protected:
    std::vector<Definition *> entries_;
};
