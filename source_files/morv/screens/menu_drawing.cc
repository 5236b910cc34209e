/*
 * Draws the active menu: the backdrop first, then a message, the option menu, the bot match menu
 * or the current page. A page is drawn in passes: a layout pass writes position and size into the
 * page's own items, a second pass draws the rows from them, and the cursor is placed by the
 * current row. The three sizes below carry layout results to the later passes, so DrawMenuItems
 * must run before DrawMenuCursor. Coordinates are units of a 320 x 200 screen, with 160 as its
 * middle. The slider stands apart and takes its look from the "OPTIONS" style.
 */
#include "morv/screens/menu_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/font.h"
#include "ddf/style.h"
#include "kri/string_utilities.h"
#include "morv/core/program_variables.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/render/colourmaps.h"
#include "morv/screens/bot_match_menu.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/option_menu.h"
#include "morv/screens/title_picture.h"

// Read by DrawMenuBackdrop: 0 turns the backdrop off.
ConsoleVariable use_menu_backdrop("use_menu_backdrop", "1", kConsoleVariableFlagArchive);

// Width of the widest measured row. Right-aligned rows, the cursor beside them and a bordered
// cursor are placed or sized by it.
float widest_item_width = 0;
float tallest_item_height = 0;
// The one row height of a text page, or the smallest row height of a graphic page. DrawMenuCursor
// may replace it while fitting its image, and the next layout sets it again.
float cursor_height = 0;

namespace
{
// Starting value for the search for the smallest row; finding it unchanged afterwards means that
// no row was measured.
constexpr float kNoRowHeight = 10000;
constexpr float kEmptyGraphicStep = 15;
constexpr float kUnmeasuredWidth = 121;
constexpr float kUnmeasuredHeight = 20;
// The gap between cursor and row, as a share of the cursor's width.
constexpr float kCursorGapFactor = 0.2f;
constexpr float kSliderWidth = 50;
constexpr uint32_t kBlack = 0x000000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Positions of the layout are kept in 16 bits, as the pages' coordinates are.
int Short(float value)
{
    // The fraction is dropped toward zero before narrowing: 12.9 becomes 12 and -3.7 becomes -3.
    return static_cast<int16_t>(static_cast<int>(value));
}

// Floats equal within four units in the last place (not-a-number never equal).
bool NearlyEqual(float a, float b)
{
    // Must come before the bit comparison, where two not-a-number values could look like
    // neighbours.
    if (std::isnan(a) || std::isnan(b))
        return false;
    int32_t ia = 0;
    int32_t ib = 0;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    // Bit patterns of opposite sign are far apart even for 0 and -0, so plain comparison decides;
    // those two zeros still count as equal.
    if ((ia < 0) != (ib < 0))
        return a == b;
    // Floats of one sign have bit patterns in order of size, so the difference counts the
    // representable steps between them.
    return std::abs(static_cast<int64_t>(ia) - ib) <= 4;
}

// The title picture behind the save and load pages and the option menus.
void DrawMenuBackdrop()
{
    Image *backdrop = menu_backdrop;
    if (use_menu_backdrop.value_ == 0 || backdrop == nullptr)
        return;
    // The main, skill and episode pages, among others, leave here and keep the screen behind them
    // visible.
    if (!option_menu_on && network_game_menu_on == 0 && current_menu_page != &save_menu_page &&
        current_menu_page != &load_menu_page)
        return;
    if (title_scaling.value_ != 0)
    {
        // Called before blurred_copy_ is read on the next line; its own result is not used.
        backdrop->GetBlurredImage();
        // Three times the screen in each direction, so the area beside the picture is filled too.
        // The black box below covers the same area.
        DrawStretchedImage(-320, -200, 960, 600, backdrop->blurred_copy_);
    }
    else
    {
        DrawSolidBox(-320, -200, 960, 600, kBlack);
    }
    // Drawn last, over the blurred copy or the black box.
    DrawImageFillHeight(backdrop);
}

bool PageUsesGraphics(const MenuPage *page)
{
    // Three pages can use pictures, each by its own flag; the rest are laid out as text.
    if (page == &main_menu_page)
        return custom_menu_main;
    if (page == &skill_menu_page)
        return custom_menu_difficulty;
    if (page == &episode_menu_page)
        return custom_menu_episode;
    return false;
}

void LayOutTextRows(HudStyle *style)
{
    MenuPage *page = current_menu_page;
    const StyleDefinition *definition = style->definition_;
    const TextStyleDefinition &text = definition->text_[kTextStyleText];
    const float s = text.scale_;
    HudFont *font = StyleFont(style, kTextStyleText);
    const bool centre = definition->entry_alignment_ == kStyleAlignCenter;
    // All text rows share one font and so one height, which makes the tallest row and the cursor
    // height the same.
    cursor_height = tallest_item_height = s * font->GetCellHeight();
    widest_item_width = 0;
    int y = Short(page->y_);
    for (int index = 0; index < page->item_count_; index++)
    {
        MenuPageItem &row = page->items_[index];
        row.height_ = cursor_height;
        // Half the scaled text width is taken from the screen middle: a text 80 units wide starts
        // at 160 - 40 = 120, plus the style's offset.
        if (centre)
            row.x_ = Short(160 - font->GetTextWidth(row.text_.c_str()) * s * 0.5f +
                           text.x_offset_);
        else
            row.x_ = Short(page->x_ + definition->x_offset_ + text.x_offset_);
        // The style's offsets go into the row but not into the running y, or they would add up
        // from row to row.
        row.y_ = Short(y + definition->y_offset_ + text.y_offset_);
        // A negative width means not measured yet. A width of 0 or more is kept, so it survives
        // later layouts even if the text differs.
        if (row.width_ < 0)
            row.width_ = font->GetTextWidth(row.text_.c_str()) * s;
        widest_item_width = std::max(widest_item_width, row.width_);
        // One unit and the style's spacing separate the rows: from y 20, a height of 10 and
        // spacing of 2 lead to 33.
        y = Short(y + 1 + row.height_ + definition->entry_spacing_);
    }
}

// False when no row could be measured: the page then draws nothing.
bool LayOutGraphicRows(HudStyle *style)
{
    MenuPage *page = current_menu_page;
    const StyleDefinition *definition = style->definition_;
    const TextStyleDefinition &text = definition->text_[kTextStyleText];
    const float s = text.scale_;
    const bool centre = definition->entry_alignment_ == kStyleAlignCenter;
    // The smallest height starts high and the largest at 0, so the first measured row replaces
    // both.
    cursor_height = kNoRowHeight;
    tallest_item_height = 0;
    widest_item_width = 0;
    int y = Short(page->y_);
    for (int index = 0; index < page->item_count_; index++)
    {
        MenuPageItem &row = page->items_[index];
        // An item without a picture name takes no room on the page.
        if (row.image_name_.empty())
            continue;
        // The picture is looked up once and kept in the item for later draws.
        if (row.image_ == nullptr)
            row.image_ = ImageLookup(row.image_name_.c_str(), kImageKindGraphic, 0);
        const Image *image = row.image_;
        row.height_ = image->height_ * image->scale_y_ * s;
        row.width_ = image->width_ * image->scale_x_ * s;
        // An empty picture still holds a place in the list, with a fixed step, but must not count
        // in the row sizes, where it would distort the cursor and the alignment.
        if (image->is_empty_)
        {
            row.x_ = page->x_;
            row.y_ = y;
            y = Short(y + definition->entry_spacing_ + kEmptyGraphicStep);
            continue;
        }
        cursor_height = std::min(cursor_height, row.height_);
        tallest_item_height = std::max(tallest_item_height, row.height_);
        widest_item_width = std::max(widest_item_width, row.width_);
        if (centre)
            row.x_ = Short(160 - image->width_ * image->scale_x_ * s * 0.5f + text.x_offset_);
        else
            row.x_ = Short(image->offset_x_ * s + page->x_ + definition->x_offset_ +
                           text.x_offset_);
        // As on text pages, offsets affect this row alone and the running y leaves them out.
        row.y_ = Short(y + image->offset_y_ * s + definition->y_offset_ + text.y_offset_);
        y = Short(y + row.height_ + definition->entry_spacing_);
    }
    // Both values are still at their start, so no row counted. Fixed sizes are set because
    // DrawPage may go on to draw the cursor, which reads them.
    if (NearlyEqual(cursor_height, kNoRowHeight) && NearlyEqual(tallest_item_height, 0))
    {
        widest_item_width = kUnmeasuredWidth;
        cursor_height = tallest_item_height = kUnmeasuredHeight;
        return false;
    }
    return true;
}

void DrawRow(HudStyle *style, bool graphics, int index)
{
    const StyleDefinition *definition = style->definition_;
    MenuPageItem &row = current_menu_page->items_[index];
    const bool current = index == item_on;
    // The current row changes font only if the style has a SELECTED font; otherwise it keeps the
    // TEXT look.
    const bool selected = current && style->fonts_[kTextStyleSelected] != nullptr;
    const int kind = selected ? kTextStyleSelected : kTextStyleText;
    // A row drawn in its selected font is centred by its width in that font. Graphic rows
    // keep the place their picture gave them.
    if (selected && !graphics && definition->entry_alignment_ == kStyleAlignCenter)
    {
        // The layout centred the row by its TEXT width. The new place is written to row.x_, which
        // DrawMenuCursor reads afterwards, so the cursor follows the text as drawn.
        const TextStyleDefinition &chosen = definition->text_[kTextStyleSelected];
        row.x_ = Short(160 - StyleTextWidth(style, kTextStyleSelected, row.text_.c_str()) *
                                 chosen.scale_ * 0.5f +
                       chosen.x_offset_);
    }
    // Saved here and put back at the end, so one row's translucency does not carry over to later
    // drawing.
    const float alpha = GetDrawAlpha();
    SetDrawAlpha(definition->text_[kind].translucency_);
    int x = row.x_;
    // Shifts the row so that right edges line up: at x 50, with the widest row 100 and this one
    // 60, it starts at 90. The shift stays out of row.x_, and CursorPositions allows for it.
    if (definition->entry_alignment_ == kStyleAlignRight)
        x = Short(row.x_ + widest_item_width - row.width_);
    if (graphics)
    {
        if (!row.image_name_.empty() && row.image_ != nullptr)
        {
            // Graphic rows are marked by colourmap, so this depends on the SELECTED colourmap and
            // not on the SELECTED font.
            const bool tinted =
                current && definition->text_[kTextStyleSelected].colourmap_ != nullptr;
            const TextStyleDefinition &look =
                definition->text_[tinted ? kTextStyleSelected : kTextStyleText];
            DrawStretchedImage(x - look.scale_ * row.image_->offset_x_, row.y_, row.width_,
                               row.height_, row.image_, 0, 0, look.colourmap_);
        }
    }
    else
    {
        style->WriteText(kind, x, row.y_, row.text_.c_str(), 1);
    }
    SetDrawAlpha(alpha);
}

void DrawPage()
{
    MenuPage *page = current_menu_page;
    const bool graphics = PageUsesGraphics(page);
    HudStyle *style = *page->style_;
    style->FillBackground();
    // Runs after the background and before the rows, so the page's own drawing lies between the
    // two.
    if (page->draw_routine_ != nullptr)
        page->draw_routine_();
    DrawMenuItems(style, graphics);
    // The save and load pages mark their current row themselves.
    if (page != &save_menu_page && page != &load_menu_page)
        DrawMenuCursor(style, graphics);
}

// The cursor positions of the style's CURSOR POSITION; two for BOTH.
int CursorPositions(const StyleDefinition *definition, bool text_cursor, bool border,
                    float cw, float w, float X, float image_width, float *xs)
{
    // X is the left edge stored in the current row, w its width and cw the cursor's width. The
    // examples below use X = 100, w = 60, W = 80, cw = 10, so the gap is 2.
    const float gap = kCursorGapFactor * cw;
    const float W = widest_item_width;
    const int entries = definition->entry_alignment_;
    const TextStyleDefinition &text = definition->text_[kTextStyleText];
    switch (definition->cursor_.alignment_)
    {
        case kStyleAlignRight:
            // Centred rows end at different places, so the cursor follows the row itself, at 162;
            // otherwise it stands in one column past the widest row, at 182.
            xs[0] = entries == kStyleAlignCenter ? X + w + gap : X + W + gap;
            return 1;
        case kStyleAlignBoth:
            if (entries == kStyleAlignRight)
            {
                // A right-aligned row is drawn from X + W - w = 120, so the left cursor goes to
                // 120 - 10 - 2 = 108 and the right one to 182.
                xs[0] = (X + W - gap) - w - cw;
                xs[1] = X + W + gap;
            }
            else
            {
                // Here the row begins at X, which puts the cursors at 88 and 162.
                xs[0] = X - cw - gap;
                xs[1] = X + w + gap;
            }
            return 2;
        case kStyleAlignCenter:
            // A text or plain image is centred on the screen by its own width. A bordered image
            // starts at the row's edge instead, because it is stretched over the widest row.
            if (text_cursor)
                xs[0] = 160 - cw * 0.5f + text.x_offset_;
            else if (border)
                xs[0] = X;
            else
                xs[0] = 160 - image_width * 0.5f + text.x_offset_;
            return 1;
        default:
            xs[0] = X - cw - gap;
            return 1;
    }
}
}  // namespace

HudFont *StyleFont(HudStyle *style, int kind)
{
    // SetDrawFont is used to turn the style's font into a HudFont, and the second call clears the
    // setting. A font that the caller had set before is therefore gone afterwards.
    HudFont *font = SetDrawFont(style->fonts_[kind]);
    SetDrawFont(nullptr);
    return font;
}

float StyleTextWidth(HudStyle *style, int kind, const char *text)
{
    HudFont *font = StyleFont(style, kind);
    return font != nullptr ? font->GetTextWidth(text) : 0;
}

void DrawMenus()
{
    if (!menu_active)
        return;
    // Drawn before the message test, so a message also appears over the backdrop.
    DrawMenuBackdrop();
    // A pending message replaces the menu; nothing below it is drawn until the state is back to
    // none.
    if (message_state != kMenuMessageNone)
    {
        DrawMenuMessage();
        return;
    }
    // The option menu takes precedence over the network game menu, and both over the page.
    if (option_menu_on)
        DrawOptionMenu();
    else if (network_game_menu_on != 0)
        DrawBotMatchMenu();
    else
        DrawPage();
}

void DrawMenuItems(HudStyle *style, bool graphics)
{
    if (graphics)
    {
        // Without a measured row, nothing is drawn.
        if (!LayOutGraphicRows(style))
            return;
    }
    else
    {
        LayOutTextRows(style);
    }
    // A separate pass, because right alignment needs the widest of all rows before the first one
    // is drawn.
    for (int index = 0; index < current_menu_page->item_count_; index++)
        DrawRow(style, graphics, index);
}

void DrawMenuCursor(HudStyle *style, bool graphics)
{
    MenuPage *page = current_menu_page;
    // An empty page has no current row to index.
    if (page->item_count_ == 0)
        return;
    const StyleDefinition *definition = style->definition_;
    const CursorStyleDefinition &cursor = definition->cursor_;
    const float s = definition->text_[kTextStyleText].scale_;
    HudFont *font = StyleFont(style, kTextStyleText);
    MenuPageItem &row = page->items_[item_on];

    // The style's cursor text comes first, then its image, then the general menu cursor. If no
    // image is found, the text path is taken with an empty text, which has no width and shows
    // nothing.
    bool text_cursor = !cursor.cursor_text_.empty();
    Image *image = nullptr;
    if (!text_cursor)
    {
        image = cursor.image_.empty()
                    ? menu_image_cursor
                    : ImageLookup(cursor.image_.c_str(), kImageKindGraphic, kLookupNullIfMissing);
        text_cursor = image == nullptr;
    }

    float cw = 0;
    float dy = 0;
    float offset_x = 0;  // the cursor image's offsets while it is drawn
    float offset_y = 0;
    float image_width = 0;
    if (text_cursor)
    {
        cw = font->GetTextWidth(cursor.cursor_text_.c_str()) * s;
    }
    else
    {
        // Without this flag the image's offsets stay 0 and the cursor is placed by its corner.
        if (cursor.force_offsets_)
        {
            offset_x = static_cast<int>(image->offset_x_);
            offset_y = static_cast<int>(image->offset_y_);
        }
        // TrueType text is drawn with a shift, so the cursor takes the font's cell height and
        // moves down by the same reference shift.
        if (!graphics && font->definition_->type_ == kFontTypeTrueType)
        {
            cursor_height = s * font->GetCellHeight();
            dy = s * font->GetReferenceShift();
        }
        const float ih = image->height_ * image->scale_y_;
        const float iw = image->width_ * image->scale_x_;
        if (cursor.scaling_)
        {
            // Keeps the image's proportions: 20 wide and 10 high at a cursor height of 15 gives a
            // width of 30.
            cw = iw * cursor_height / ih;
        }
        else
        {
            // The cursor keeps its own height; the row is centred on it.
            row.y_ = Short(row.y_ - (ih - cursor_height) * 0.5f);
            // The rows are drawn by now, so the changed y moves just the cursor in this pass.
            cursor_height = ih;
            cw = iw;
        }
        image_width = iw * s;
    }

    float w = 0;
    // Graphic rows are measured by their picture, cut to whole units; a row without a picture has
    // width 0.
    if (graphics)
        w = row.image_ != nullptr
                ? static_cast<int>(row.image_->width_ * row.image_->scale_x_ * s)
                : 0;
    else
        w = font->GetTextWidth(row.text_.c_str()) * s;
    const float X = row.x_;
    float Y = Short(row.y_ + dy);
    float xs[2];
    const int count = CursorPositions(definition, text_cursor, cursor.border_, cw, w, X,
                                      image_width, xs);
    const bool centred = cursor.alignment_ == kStyleAlignCenter;
    if (graphics && row.image_ != nullptr)
    {
        // Cursors beside a graphic row also follow its picture offset, counted twice: scale 1 and
        // offset 4 move them 8 units left. A centred cursor keeps its x.
        for (int i = 0; i < count && !centred; i++)
            xs[i] = xs[i] - 2 * s * row.image_->offset_x_;
        Y = Y - s * row.image_->offset_y_;
    }

    // Restored after the loop, so the cursor's translucency ends with the cursor.
    const float alpha = GetDrawAlpha();
    SetDrawAlpha(cursor.translucency_);
    for (int i = 0; i < count; i++)
    {
        const int x = Short(xs[i]);
        const int y = Short(Y);
        if (text_cursor)
            style->WriteText(kTextStyleText, x, y, cursor.cursor_text_.c_str(), 1);
        else if (centred && cursor.border_)
            DrawStretchedImageWithoutOffsets(x, Short(y - s * offset_y), widest_item_width,
                                             tallest_item_height, image);
        else
            DrawStretchedImageWithoutOffsets(Short(x - s * offset_x), Short(y - s * offset_y),
                                             cw, cursor_height, image);
    }
    SetDrawAlpha(alpha);
}

void DrawMenuSlider(int x, int y, float value, float step, int divisor, float minimum,
                    float maximum, const char *format)
{
    // The range must not be empty and step must not be 0, as both end up in divisions. From 0 to 1
    // by 0.1 there are 10 steps of 5 units each, so a value of 0.55 stands at 0.5 and fills 25
    // units.
    const float steps = (maximum - minimum) / step;
    const float unit = kSliderWidth / steps;
    // The label shows the value as given, even where the knob is held at the end of the range. No
    // format, or an empty one, means no label.
    const std::string label =
        format != nullptr && format[0] != 0 ? FormatText(format, value) : std::string();
    // The knob stands on the step at or below the value: 0.55 by 0.1 draws as 0.5 (the
    // nearest-step remainder would round it up in float arithmetic).
    float v = std::min(std::max(value, minimum), maximum);
    // The remainder is taken from the minimum, so steps count from there even if the minimum is no
    // multiple of step.
    v -= std::fmod(v - minimum, step);
    const float filled = (v - minimum) / step * unit;

    StyleDefinition *definition = style_definitions.FindByName("OPTIONS");
    // Falls back to the default style, so the lookup below has a definition to work with.
    if (definition == nullptr)
        definition = style_definitions.default_style_;
    HudStyle *style = hud_styles.Lookup(definition);
    const TextStyleDefinition &alt = definition->text_[kTextStyleAlt];
    HudFont *font = StyleFont(style, kTextStyleAlt);
    // A font without a definition is treated as a patch font and gets the picture slider.
    const int type = font->definition_ != nullptr ? font->definition_->type_ : kFontTypePatch;
    if (type == kFontTypeImage || type == kFontTypeTrueType)
    {
        const uint32_t colour = alt.colourmap_ != nullptr ? GetColourmapColour(alt.colourmap_)
                                                          : kWhite;
        const float ch = font->GetCellHeight();
        const float d = font->GetReferenceShift();
        // The outline spans the full width and the solid part grows inside it from the left. Both
        // are moved down by the font's reference shift to line up with the label.
        DrawThinBox(x, y + d, x + kSliderWidth, y + ch + d * 0.5f, colour, 0, 0);
        DrawSolidBox(x, y + d, x + filled, y + ch + d * 0.5f, colour);
        if (!label.empty())
            style->WriteText(kTextStyleAlt, x + static_cast<int>(kSliderWidth) + 8 / divisor,
                             y, label.c_str(), 1);
        return;
    }
    // Whole-number division: divisor 1 gives cells of 8 and divisor 2 cells of 4. The divisor must
    // lie from 1 to 8, since a cell of 0 would be divided by below.
    const int cell = 8 / divisor;
    // Each piece is drawn one unit wider than its cell, so neighbours overlap and no seam shows. A
    // missing picture is skipped.
    auto piece = [&](Image *image, float at)
    {
        if (image != nullptr)
            DrawStretchedImage(at, y, cell + 1, image->height_ * image->scale_y_ / divisor,
                               image);
    };
    piece(menu_image_slider_left, x);
    // Just whole cells are counted: cells of 8 give 6 middle pieces, with the right end at x + 56.
    const int pieces = static_cast<int>(kSliderWidth) / cell;
    for (int i = 1; i <= pieces; i++)
        piece(menu_image_slider_middle, x + i * cell);
    piece(menu_image_slider_right, x + (pieces + 1) * cell);
    // Comes after the track so that the knob lies on top.
    piece(menu_image_slider_knob, x + 1 + filled);
    // Far enough out to clear the right end: with cells of 8 that piece ends at x + 65 and the
    // label starts at x + 68.
    if (!label.empty())
        style->WriteText(kTextStyleAlt, x + static_cast<int>(kSliderWidth) + 2 * (cell + 1), y,
                         label.c_str(), 1);
}
