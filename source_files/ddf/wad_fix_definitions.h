// WAD fix definitions: the WAD directory digests that have a fix package.
//
// A wadfixes text (tag FIXES, lump name WADFIXES) is no DDF kind: the package loader reads
// it from the program's own package with DDFLoadWadFixes before the queued sources are read.
// The data-file layer compares each loaded WAD's directory MD5 with ddf_wad_fixes.
//
// Fixes live for the run and never move in memory.

#pragma once

#include <string>
#include <vector>

class WadFixDefinition
{
public:
    void Default() { md5_.clear(); }
    void CopyDetail(const WadFixDefinition &source) { md5_ = source.md5_; }

    std::string name_;  // a label for people; nothing looks it up
    std::string md5_;   // 32 hexadecimal digits, compared without regard to case
};

class WadFixContainer
{
public:
    ~WadFixContainer() { Clear(); }

    WadFixDefinition *FindByName(const char *name) const;       // first match; null when none
    void Add(WadFixDefinition *fix) { fixes_.push_back(fix); }  // takes ownership
    void Clear();
    int Count() const { return static_cast<int>(fixes_.size()); }
    WadFixDefinition *At(int index) const { return fixes_[index]; }

private:
    std::vector<WadFixDefinition *> fixes_;
};

extern WadFixContainer ddf_wad_fixes;

// Reads one wadfixes text.
void DDFLoadWadFixes(const std::string &text);
void DDFFixInit();     // deletes every fix
void DDFFixCleanUp();  // nothing lasting to finish
