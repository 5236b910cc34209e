// Automatic dynamic-light colours: a thing's light takes the mean hue of a picture.
//
// A thing definition whose DLIGHT names an AUTOCOLOUR image, or a projectile whose attack
// link pass left a sprite number in it, gets the saturation-weighted mean colour of that
// picture as its light colour. The start-up computes them once, after the sprites are set
// up; each definition is done once (its AUTOCOLOUR is emptied, the sprite number set to -1).
// Main thread only.

#pragma once

class MapObjectDefinition;

void ComputeDynamicLightColour(MapObjectDefinition *definition);
// Every thing with a dynamic light, in container order, then every attack's projectile
// with one.
void ComputeAllDynamicLightColours();
