// The owning list of the definition kinds found by number (line types, sector types), with
// its cache of 211 slots.
//
// Entries are kept in creation order and never move; a lookup tries the number's slot and
// otherwise searches from the newest entry to the oldest, remembering what it found in the
// slot. Only positive numbers name entries: a negative number matches nothing. The kind's
// container adds the rule for number 0 (its default entry). Main thread only.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Reads the leading decimal number of an entry name or a TEMPLATE value; false when the
// text holds no number or the number is 0 or negative. Numbers too large for 32 bits read
// as the largest.
inline bool DDFReadEntryNumber(const char *text, int32_t *number)
{
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || value <= 0)
        return false;
    *number = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    return true;
}

template <typename Definition>
class DDFNumberedList
{
public:
    DDFNumberedList() { std::fill(cache_, cache_ + kCacheSize, nullptr); }
    DDFNumberedList(const DDFNumberedList &) = delete;
    DDFNumberedList &operator=(const DDFNumberedList &) = delete;
    ~DDFNumberedList() { Reset(); }

    // The newest entry of that number (member number_); null when none or negative.
    Definition *Lookup(int32_t number)
    {
        if (number < 0)
            return nullptr;
        const int slot = number % kCacheSize;
        if (cache_[slot] != nullptr && cache_[slot]->number_ == number)
            return cache_[slot];
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        {
            if ((*entry)->number_ == number)
            {
                cache_[slot] = *entry;
                return *entry;
            }
        }
        return nullptr;
    }

    void Append(Definition *definition) { entries_.push_back(definition); }  // takes ownership

    // Deletes every entry and empties the cache.
    void Reset()
    {
        for (Definition *entry : entries_)
            delete entry;
        entries_.clear();
        std::fill(cache_, cache_ + kCacheSize, nullptr);
    }

    int Count() const { return static_cast<int>(entries_.size()); }
    Definition *At(int index) const { return entries_[index]; }
    typename std::vector<Definition *>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Definition *>::const_iterator end() const { return entries_.end(); }

private:
    static constexpr int kCacheSize = 211;

    std::vector<Definition *> entries_;
    Definition *cache_[kCacheSize];
};
