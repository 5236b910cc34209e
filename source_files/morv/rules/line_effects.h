// The LINE_EFFECT and SECTOR_EFFECT sets of line types: translucent middles, wall scrollers,
// texture scaling, skewing and stretching, borrowed lighting, sky transfer, blocking
// changes, flat scrolling, conveyor pushes, Boom friction, wind, current and point forces,
// flat alignment and scaling, and Boom deep-water heights.
//
// The line specials run them when a line type is activated, and the level start for every
// line that carries effects. In each, the source line is the line that carries the line type
// and the target is the line or sector being changed. Main thread only.

#pragma once

class LineType;
struct line_t;
struct sector_t;
struct side_t;

// The LINE_EFFECT bits that act on the line that carries them whatever its tag (the Boom
// wall scroller by its own offsets, the sky from its own upper texture); the others act on
// the lines that share its tag.
constexpr int kLineEffectsOfTheLineItself = 0x0004 | 0x0200 | 0x8000;

// The effects of the line type's LINE_EFFECT set, those of `effects` only, on the target line.
void ApplyLineEffect(line_t *target, line_t *source, const LineType *line_type,
                     int effects = -1);
// The effects of the line type's SECTOR_EFFECT set on the target sector.
void ApplySectorEffect(sector_t *target, line_t *source, const LineType *line_type);
// Scales the selected parts' textures by the part image's width x horizontal scale over
// the length: along x by width, else along y. parts 0 selects all; the right side's bits
// are 0x1, 0x2, 0x4, the left side's 0x10, 0x20, 0x40. Nothing without a side.
void StretchSideTextures(side_t *side, bool is_left_side, int parts, float length, bool by_width);
// The move factor of a friction value: how much of a thing's own push takes effect on a
// surface this slippery (ice below 1) or sticky (mud).
float FrictionMoveFactor(float friction);
