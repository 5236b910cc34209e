// Level precache: the GL textures of everything a new level shows, made before play starts.
//
// The level set-up calls PrecacheLevelImages once the level's sides, sectors and map objects
// exist; it preloads the sprites in view (PrecacheSprites), then each distinct wall and plane
// image once, never the sky flat (which only marks sky ceilings). Main thread only.

#pragma once

void PrecacheLevelImages();
// The frames of every sprite that a live map object shows now, and of every sprite with a
// weapon frame. Removed objects still in the list are passed over.
void PrecacheSprites();
