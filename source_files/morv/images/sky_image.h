// The level's sky image: the game flow looks it up as a texture when a level starts, sky
// transfer lines and scripts change it, savegames keep it; the sky drawing and the level's
// image precache read it. Null outside a level. Main thread only.

#pragma once

class Image;

extern const Image *sky_image;
