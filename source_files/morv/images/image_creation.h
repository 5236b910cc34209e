// Image creation: records for every source of pictures the engine reads.
//
// Flat lumps, graphic and sprite lumps (Doom patches, PNG, TGA, JPEG, raw blocks), package
// files, TEXTURE1/TEXTURE2 definitions, TX_ and HI_ lumps, images.ddf definitions and the
// built-in placeholders become Image records in their container. Only the header of each
// source is read here (format and size); the pixels are read when a texture is built.
//
// Callers: the resource set-up of the data files (flats, textures, standalone and
// high-resolution textures, package images, sprites), the start-up sequence
// (AddDDFImageDefinitions) and ImageLookup, which makes images from lumps found by name.
// Sources that are no usable picture give a warning and null, so the caller goes on.
// Main thread only.

#pragma once

#include <string>
#include <string_view>
#include <vector>

class Image;
class ImageContainer;
class ImageDefinition;
class File;
class PackFile;
struct TextureDefinition;

// Null when the lump's length is no flat size (no message).
Image *AddFlatImage(std::string_view name, int lump);
// AddFlatImage (lump name, lump) for every lump number of 0 or more, in order.
void AddFlatImages(const std::vector<int> &lumps);

// A picture read from a lump or a package file, inserted into the container. With a
// replaced image the new picture is scaled to show at its size.
Image *AddImageFromLump(std::string_view name, int source_type, int lump, ImageContainer &container,
                        const Image *replaced);
Image *AddImageFromPackage(std::string_view name, int source_type, const std::string &path,
                           ImageContainer &container, const Image *replaced);

// Sprite images with offsets counted from the bottom centre (a weapon sprite is placed on
// a 320x200 screen).
Image *AddSpriteImageFromLump(std::string_view name, int lump, bool weapon);
Image *AddSpriteImageFromPack(const std::string &path, const PackFile *pack, bool weapon);

// AddImageFromPackage into the container of a PackImageType (another type is fatal).
Image *AddPackImageSmart(std::string_view name, int source_type, const std::string &path,
                         int pack_type, const Image *replaced);

// The file an image definition names (a lump, a file in the game folder or a package
// file); null when it cannot be opened. The caller owns it.
File *OpenImageDefinitionFile(const ImageDefinition &definition);

// The image of an images.ddf definition, in the container of its namespace.
Image *AddImageUser(const ImageDefinition *definition);
// Every definition but those of the patch namespace, in container order.
void AddDDFImageDefinitions();

// The placeholders "MORVTEX" and "MORVFLAT" for WADs without textures or flats.
void AddFallbackTextureImage();
void AddFallbackFlatImage();

// One composed-texture image per non-null definition.
void AddComposedTextureImages(TextureDefinition *const *defs, int count);

// A TX_ lump (a standalone texture) or an HI_ lump (the replacement of the texture, flat,
// sprite or graphic of its name; a standalone texture when it replaces nothing).
void AddHiresOrTxImage(int lump, std::string_view name, bool high_resolution);
