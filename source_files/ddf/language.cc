// Languages: the global set, its lookups and the language.ldf reader.

#include "ddf/language.h"

#include "ddf/command_table.h"
#include "ddf/name_hash.h"
#include "ddf/reader.h"

// Stores texts by language and answers lookups by the hash of a reference name. The reader
// callbacks fill one LanguageTable at a time through table_being_read, and ObtainTable lets
// several entries add to the same language. Lookups need a chosen language: while current_ is
// negative, even the override table is not consulted. Clearing removes tables, overrides and
// choice together, so a language must be chosen again afterwards.
language_c ddf_languages;

namespace
{
LanguageTable *table_being_read = nullptr;
}

language_c::~language_c()
{
    Clear();
}

// Accepts a null table because overrides_ stays null until the first SetOverride.
const char *language_c::FindIn(const LanguageTable *table, uint32_t hash)
{
    if (table == nullptr)
        return nullptr;
    const auto found = table->texts_.find(hash);
    return (found == table->texts_.end()) ? nullptr : found->second.c_str();
}

const char *language_c::GetText(const char *reference) const
{
    if (reference == nullptr)
        return "";
    if (current_ < 0)
        return reference;
    const uint32_t hash = DDFCreateStringHash(reference);
    if (const char *text = FindIn(overrides_, hash))
        return text;
    if (const char *text = FindIn(tables_[current_], hash))
        return text;
    // The last resort, so a text missing from the current language is shown in the first language
    // that has it.
    for (const LanguageTable *table : tables_)
    {
        if (const char *text = FindIn(table, hash))
            return text;
    }
    return reference;
}

// Narrower than GetText: a name found just in another language gives false here, although GetText
// would return its text.
bool language_c::HasEntry(const char *reference) const
{
    if (reference == nullptr || current_ < 0)
        return false;
    const uint32_t hash = DDFCreateStringHash(reference);
    return FindIn(overrides_, hash) != nullptr || FindIn(tables_[current_], hash) != nullptr;
}

const char *language_c::GetName(int index) const
{
    if (tables_.empty())
        return "ENGLISH";
    if (index < 0)
        index = current_;
    // A negative index was replaced by current_, which is itself -1 when no language is chosen, so
    // that case also ends here.
    if (index < 0 || index >= static_cast<int>(tables_.size()))
        DDFError("Bug in code calling language_c::GetName\n");
    return tables_[index]->name_.c_str();
}

bool language_c::ChooseByName(const char *name)
{
    for (size_t index = 0; index < tables_.size(); index++)
    {
        if (DDFLooseCompare(tables_[index]->name_.c_str(), name) == 0)
        {
            current_ = static_cast<int32_t>(index);
            return true;
        }
    }
    return false;
}

bool language_c::ChooseByIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(tables_.size()))
        return false;
    current_ = index;
    return true;
}

void language_c::SetOverride(const char *reference, const char *text)
{
    if (overrides_ == nullptr)
        overrides_ = new LanguageTable;
    // A second override of the same reference replaces the first.
    overrides_->texts_[DDFCreateStringHash(reference)] = text;
}

LanguageTable *language_c::ObtainTable(const char *name)
{
    for (LanguageTable *table : tables_)
    {
        if (DDFLooseCompare(table->name_.c_str(), name) == 0)
            return table;
    }
    LanguageTable *table = new LanguageTable;
    table->name_ = name;
    // The list holds pointers, so its growth does not move the tables and table_being_read stays
    // valid.
    tables_.push_back(table);
    return table;
}

void language_c::Clear()
{
    for (LanguageTable *table : tables_)
        delete table;
    tables_.clear();
    delete overrides_;
    overrides_ = nullptr;
    current_ = -1;
    // The table being filled may be one of those just deleted.
    table_being_read = nullptr;
}

namespace
{
void DDFLanguageStartEntry(const char *name, bool extend)
{
    (void)extend;  // entries of an existing name always add to that language
    if (name[0] == 0)
    {
        DDFReportProblem("New language entry is missing a name!");
        name = "DEAD_LANGUAGE";
    }
    table_being_read = ddf_languages.ObtainTable(name);
}

void DDFLanguageParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    // Each piece before the last of a comma list is reported and dropped; the last piece is still
    // stored.
    if (!is_last)
    {
        DDFReportProblem("Unexpected comma `,' in LANGUAGE.LDF\n");
        return;
    }
    if (table_being_read != nullptr)
        table_being_read->texts_[DDFCreateStringHash(field)] = contents;
}

void DDFLanguageFinishEntry()
{
    table_being_read = nullptr;
}

void DDFLanguageClearAll()
{
    ddf_languages.Clear();
}
}  // namespace

void DDFReadLanguages(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFLANG",
        "LANGUAGES",
        DDFLanguageStartEntry,
        DDFLanguageParseField,
        DDFLanguageFinishEntry,
        DDFLanguageClearAll,
    };
    DDFReadText(info, text);
}

void DDFLanguageCleanUp()
{
    if (ddf_languages.GetChoiceCount() == 0)
        DDFError("Missing languages !\n");
}
