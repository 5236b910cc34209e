// Package resources: the media folders of folder and zip packages.
//
// A package's media files are found by the top-level folder they lie in (flats, graphics,
// skins, textures, sprites, sounds, music, colormaps, hires). ProcessPackageResources turns
// one package's image files into images, or points the images.ddf, sound, playlist and
// colourmap definitions that name a lump at the package file of that name, unless a later
// data file has the lump. A package file's lump name is its stem upper-cased, with '^' for
// '\'. The start-up runs it for every package in data-file order (ProcessAllPackageResources);
// AddPackHiresImages serves the high-resolution replacements and GetPackSpriteFiles the
// sprite set-up. Main thread only.

#pragma once

#include <string>
#include <vector>

class PackFile;

// index is the package's place in data_files.
void ProcessPackageResources(PackFile *pack, int index);
// Registers the images, sounds, music and colourmaps of every package in index order.
void ProcessAllPackageResources();
void AddPackHiresImages(PackFile *pack, int index);
// The package paths of the usable image files of the sprites folder, in entry order.
std::vector<std::string> GetPackSpriteFiles(PackFile *pack);

// Whether a package file's extension (any case) is one of the image extensions; the sprite
// list does not take ".raw".
bool IsPackImageExtension(const std::string &name, bool allow_raw);
