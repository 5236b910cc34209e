// Picture folders: the GL textures of every "*.png" and "*.tga" file of a named folder in the
// home folder (made when missing) and in the game folder, keyed by the file's stem, the first
// file of a stem winning. The overlays and the crosshairs are collected this way. A folder
// that exists and cannot be listed gives the warning "<collector>: Failed to read '<folder>'
// directory!". Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <map>
#include <string>

void CollectPictureFolders(const char *folder_name, const char *collector,
                           std::map<std::string, GLuint> *textures, int upload_flags,
                           int pixel_budget);
