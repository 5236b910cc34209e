// Package processing: what a folder or package data file feeds to the rest of the program.
//
// ProcessPackage builds a package data file's PackFile and then, in a fixed order, hands on
// the WAD fixes of the definitions package, DDF and RTS texts, DeHackEd/BEX patches, the COAL
// and Lua interface scripts the definitions package must carry, the HUD scripts of any package
// and the WAD files inside the package, which become data files of their own processed at
// once (so their index follows the package's). Images, sounds and music are taken later by
// the resource lists. IdentifyGameInPackWads serves game identification. Main thread only.

#pragma once

#include <string>

class DataFile;

// index is df's position in data_files, given by ProcessFile.
void ProcessPackage(DataFile *df, int index);

// The game-table row of the first WAD inside df's package (df->pack_ built) that is
// recognised, or -1.
int IdentifyGameInPackWads(DataFile *df);

// How messages name a package: its file name, or the whole name when that is empty.
std::string PackageDisplayName(const DataFile *df);
