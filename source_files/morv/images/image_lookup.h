// Image lookup: how every subsystem turns a name into an Image, and image references as
// savegame text.
//
// ImageLookup searches the container of the asked kind, falls back to the other containers
// and to lumps found by name, and for a missing name makes a placeholder image (reported
// once: the placeholder is found by the next lookup), so drawing never meets a null picture
// unless the caller asks for one. Kinds are those of the images.ddf namespaces (graphic,
// texture, flat, sprite); any other value is looked up as a graphic.
//
// Savegames store an image as a letter and a name (ImageMakeSaveString) and read it back
// through ImageParseSaveString, which never gives null for a texture, flat or graphic.
// Main thread only.

#pragma once

#include <cstdint>

#include "ddf/image.h"
#include "kri/colour.h"

class Image;

// Lookup flags, combined.
enum ImageLookupFlag : int
{
    kLookupNullIfMissing = 1,     // null for a missing name: no placeholder, no message
    kLookupOnlyOwnContainer = 2,  // do not look in the other containers
    kLookupNoLumps = 4,           // do not make an image from a lump found by name
    kLookupWhiteDummy = 8,        // a missing graphic gets a white placeholder (and the
                                  // sprites are not searched)
};

// Null for a null or empty name or one beginning with '-'.
Image *ImageLookup(const char *name, int kind = kImageKindGraphic, int flags = 0);

// Writes the letter and as much of the name as fits in `name_size` bytes (NUL included).
void ImageMakeSaveString(const Image *image, char *letter, char *name, int name_size);
// Null only for a sprite reference with a null, empty or '-' name.
Image *ImageParseSaveString(char letter, const char *name);

Image *GetDummySpriteImage();
Image *GetDummySkinImage();
// DUMMY_HOM1 and DUMMY_HOM2 alternate every 16 drawing tics.
Image *GetDummyHomImage();

// Every sprite image made from an image definition, sorted by name (byte order); a new
// array the caller frees with delete[], null with count 0 when there is none.
Image **GetUserSprites(int *count);

// The 8x8 graphic "FOGWALL_<colour>" of a fog colour, made on first use.
Image *GetFogWallImage(PackedColour colour);
