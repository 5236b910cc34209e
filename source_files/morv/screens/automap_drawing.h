// Drawing the automap into a frame of the virtual screen: the background, the grid, the
// level's lines coloured by what they separate, keyed doors, player arrows, things (under
// the cheat), marks and key labels.
//
// DrawAutomapView (hud_draw.h) calls RenderAutomap after clipping to the frame. Lines are not
// drawn one by one: they are handed out from the automap's line pool (render/draw_pools.h),
// collected into four lists by width and drawn in bulk as line render units by
// FlushAutomapLines. Every per-frame list is empty again when RenderAutomap returns; the
// pool's records and the lists' capacity persist. Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Image;
struct AutomapLine;
struct MapObject;
struct line_t;

// The four line lists, by the width they are drawn with.
enum AutomapLineList : int
{
    kAutomapListThin = 0,     // width 1.0: grid, arrows, thing figures
    kAutomapListLevel = 1,    // width 1.5: level lines, collision boxes
    kAutomapListKeyDoor = 2,  // width 3.5: keyed doors while automap_keydoor_blink is off
    kAutomapListPulsing = 3,  // the pulsing width: keyed doors while it is on
    kTotalAutomapLineLists = 4,
};

constexpr int kAutomapLineListReserve = 32767;
constexpr int kAutomapUnitVertices = 16383;  // the most one line render unit asks for

// A keyed door's label: its midpoint in frame coordinates and the line type's key bits.
struct AutomapKeyLabel
{
    float x, y;
    int32_t keys;
};

extern std::vector<AutomapLine *> automap_line_lists[kTotalAutomapLineLists];
extern std::vector<AutomapKeyLabel> automap_key_labels;

// Draws the map into the virtual frame (x, y, w, h) for the camera's point of view. A
// missing automap style is an internal error.
void RenderAutomap(float x, float y, float w, float h, MapObject *camera);
// Draws the four lists (3, 2, 1, 0) as line units, empties them, resets the pool's count and
// sets the line width back to 1.0.
void FlushAutomapLines();
// Room for 32767 lines in each list (once per level).
void ReserveAutomapLineLists();

// The colour of a seen line of the level and the list it goes to; false when the line is
// not drawn. Keyed doors record their label when automap_keydoor_text asks for labels, at
// the frame point given.
bool ChooseAutomapLineColour(const line_t &line, float label_x, float label_y, uint32_t *colour,
                             int *list);
// The width of the pulsing list at a game tic: 2.0 down to 0.5, then 3.6 up to 5.1.
float AutomapKeyDoorPulseWidth(int game_tic);
// The text label of a door's key bits (automap_keydoor_text 1): "All keys" for the
// all-keys bit, else the name of the thing that gives the key with blanks for underscores;
// empty (after the definitions' warning) when no thing gives it.
std::string AutomapKeyLabelText(int32_t keys);
// The label's sprite (automap_keydoor_text 2 and more): rotation 0 of the key thing's spawn
// state; null for a model frame, the dummy sprite or a key no thing gives.
Image *AutomapKeyLabelImage(int32_t keys);
