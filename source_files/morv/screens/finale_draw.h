// The finale's pictures, by stage: the text screen on its flat or picture, the pictures, the
// bunny scroller with its end pictures, and the cast call with its member drawn as a sprite
// or a model. The display calls FinaleDrawer once per frame in the finale game state; the
// movie stage draws nothing (the movie player draws itself). Main thread only.

#pragma once

#include <string>
#include <vector>

void FinaleDrawer();

// The lines the text screen shows of its first `visible` characters: a newline ends a line
// and is dropped; a line of 197 characters ends there and the next character begins the next.
std::vector<std::string> SplitFinaleText(const char *text, int visible);

// The line height and the text scale of a text of `line_count` lines in a font of cell height
// `cell` (0: no font), starting from the style's scale (0: none): a text too tall for 200
// units is drawn smaller.
struct FinaleTextLayout
{
    float scale;         // the draw scale to set; 0 leaves it alone
    float layout_scale;  // the scale the drop shadow and the layout use
    int line_height;
};
FinaleTextLayout LayOutFinaleText(int line_count, float style_scale, float cell);
