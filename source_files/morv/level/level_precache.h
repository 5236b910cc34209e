// Level precache: the GL textures of everything a new level shows, made before play starts.
//
// The level set-up calls PrecacheLevelImages once the level's sides, sectors and map objects
// exist; it preloads the sprites in view (PrecacheSprites), then each distinct wall and plane
// image once, never the sky flat (which only marks sky ceilings), then the skins of the
// level's models unless every model was loaded at start-up (PrecacheLevelModels). Main
// thread only.

#pragma once

void PrecacheLevelImages();
// The frames of every sprite that a live map object shows now, and of every sprite with a
// weapon frame. Removed objects still in the list are passed over.
void PrecacheSprites();
// The models of the level's live things and of every weapon state, with the models sharing
// the first four letters of their names; each is loaded if needed and its skins preloaded.
void PrecacheLevelModels();
