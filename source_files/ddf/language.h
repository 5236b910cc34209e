// Languages: every text the player reads, looked up by its reference name.
//
// language.ldf texts (kind Languages, lump DDFLANG) define one entry per language, each a
// list of REFERENCE = "text"; commands. Texts are keyed by DDFCreateStringHash of the
// reference name, so MAIN_NEW_GAME and MainNewGame are one entry. ddf_languages holds every
// language in the order their names first appeared; an override table (filled from UMAPINFO)
// is consulted before any language. Until a language is chosen GetText returns reference
// names unchanged.
//
// Main thread only. Returned texts stay valid until the table that holds them changes.

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct LanguageTable
{
    std::string name_;
    std::unordered_map<uint32_t, std::string> texts_;  // by hash of the reference name
};

class language_c
{
public:
    language_c() = default;
    ~language_c();
    language_c(const language_c &) = delete;
    language_c &operator=(const language_c &) = delete;

    // The text of a reference name: the override table, the current language, then every
    // language in list order. Null gives ""; not found (or no current language) the name.
    const char *GetText(const char *reference) const;
    // Whether the override table or the current language (no other) holds the name.
    bool HasEntry(const char *reference) const;
    // Name of a language; a negative index means the current one. "ENGLISH" when none is
    // loaded; a bad index is fatal.
    const char *GetName(int index) const;
    int GetChoiceCount() const { return static_cast<int>(tables_.size()); }

    bool ChooseByName(const char *name);  // false when no language has that name
    bool ChooseByIndex(int index);        // false when the index is out of range

    void SetOverride(const char *reference, const char *text);
    // The first table of that name, or a new empty one appended to the list.
    LanguageTable *ObtainTable(const char *name);
    void Clear();  // every table and the override table; no current language

private:
    static const char *FindIn(const LanguageTable *table, uint32_t hash);

    std::vector<LanguageTable *> tables_;
    LanguageTable *overrides_ = nullptr;
    int32_t current_ = -1;
};

extern language_c ddf_languages;

// Reads one language.ldf text.
void DDFReadLanguages(const std::string &text);
// Finishing pass: no language at all is fatal.
void DDFLanguageCleanUp();
