// What the screens drawn over the world have open, for the code below them that must know:
// the menus, the automap and the intermission's camera. The screens set them; the game flow,
// the savegames, the level ticker, the damage code and the world view read them (the game
// flow and the savegames clear them too). Main thread only.

#pragma once

struct MapObject;

extern bool menu_active;     // a page, the option menus or a message box is up
extern bool automap_active;  // the map is open (read by the game flow, menus, finale, tips)
extern MapObject *intermission_camera;  // the view behind the intermission screen, or null
