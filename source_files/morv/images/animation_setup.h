// Animation set-up: the anims.ddf definitions linked into rings of images.
//
// SetupImageAnimations runs once at start-up after every image record exists. It walks the
// animation definitions from the newest to the oldest, so a newer definition of a range is
// linked first; an explicit SEQUENCE is looked up by name, a FIRST..LAST range is found in
// one WAD's flat list, in one texture set, or else among the standalone (TX_) textures.
// Images not found are left out of their ring. Main thread only.

#pragma once

class AnimationDefinition;

void SetupImageAnimations();

// A FIRST..LAST range of the standalone texture names, in the order they were added;
// `kind` is an image lookup kind (graphic, texture, flat).
void AnimateStandaloneRange(const AnimationDefinition &definition, int kind);
