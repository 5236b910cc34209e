// Drawing the finale's stages.

#include "morv/screens/finale_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/style.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/data/model_table.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmaps.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/things.h"
#include "morv/screens/finale.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/hud_text.h"
#include "morv/screens/menus.h"
#include "morv/screens/title_picture.h"

namespace
{
constexpr size_t kFinaleLineLength = 197;
constexpr int kFinaleTextX = 10;
constexpr uint32_t kCastTitleColour = 0xFFFF00FF;  // yellow

// Both casts drop fractions, so the order of the steps shows in the result. A cell of 8 at scale 1
// gives 11; at scale 0.5 it is 9.5 cut to 9, then 4.5 cut to 4.
int FontLineHeight(float scale, float cell)
{
    const int c = static_cast<int>(cell);
    return static_cast<int>(scale * static_cast<int>(c + 3 * scale));
}

// ---- text -------------------------------------------------------------------------------

void DrawTextBackground()
{
    if (finale_background == nullptr)
        return;
    SetDrawScale(1);
    // Same order of choice as in FinaleBeginRoutine, so this tells which kind of image was loaded.
    // A flat is tiled over the whole width between the screen's left and right edges; a graphic is
    // drawn like a title picture.
    if (!current_finale->text_flat_.empty())
    {
        SetCoordinateSystem(266, 200);
        DrawTiledImage(hud_draw_state.x_left_, 0, hud_draw_state.x_right_ - hud_draw_state.x_left_,
                       200, finale_background, 0, 0);
    }
    else
    {
        DrawTitlePicture(finale_background);
    }
    ResetDrawState();
}

void DrawTextStage()
{
    DrawTextBackground();
    // The inverse of the sum in TickTextStage: at speed 3, tic 30 shows 10 characters. Jumping the
    // count to the whole length there therefore shows the full text here.
    const int visible = std::max(0, static_cast<int>(finale_count / current_finale->text_speed_));
    const TextStyleDefinition &text_style =
        interlevel_text_style->definition_->text_[kTextStyleText];
    // A colourmap in the style takes precedence over the finale's own colour.
    uint32_t colour = finale_text_colour;
    if (text_style.colourmap_ != nullptr)
        colour = GetColourmapColour(text_style.colourmap_);
    HudFont *font = interlevel_text_style->fonts_[kTextStyleText];
    if (font != nullptr)
        SetDrawFont(font);
    // Measured on the whole text, not on the visible part, so the size and the line spacing stay
    // the same while the characters appear.
    const FinaleTextLayout layout = LayOutFinaleText(CountTextLines(finale_text), text_style.scale_,
                                                     font != nullptr ? font->GetCellHeight() : 0);
    if (layout.scale != 0)
        SetDrawScale(layout.scale);

    const float shadow = layout.layout_scale * text_style.scale_ * text_style.shadow_offset_;
    // The first line starts one line height down. That is why the layout reckons with one line
    // more than the text has.
    float y = static_cast<float>(layout.line_height);
    for (const std::string &line : SplitFinaleText(finale_text, visible))
    {
        // The shadow goes first so that the text covers it.
        if (text_style.shadow_colourmap_ != nullptr)
        {
            SetDrawTextColor(GetColourmapColour(text_style.shadow_colourmap_));
            DrawText(kFinaleTextX + shadow, y + shadow, line.c_str());
        }
        SetDrawTextColor(colour);
        DrawText(kFinaleTextX, y, line.c_str());
        y += layout.line_height;
    }
    // Font, scale and colour are put back by hand, since they would otherwise carry over to
    // whatever is drawn next.
    SetDrawFont(nullptr);
    SetDrawScale(1);
    SetDrawTextColor(kHudTextColourNone);
}

// ---- pictures and the bunny -------------------------------------------------------------

void DrawPictureStage()
{
    const std::vector<std::string> &pictures = current_finale->pictures_;
    // Keeps the index within the list, as the ticker raises picture_number past the last picture.
    // The list is not empty here, because HasFinale offers this stage only when there are
    // pictures.
    const size_t index = std::min(static_cast<size_t>(picture_number), pictures.size() - 1);
    DrawTitlePicture(ImageLookup(pictures[index].c_str(), kImageKindGraphic, 0));
}

// END0 shows from tic 1130 to 1179. After that the number rises every 5 tics up to END6 at tic
// 1210; tic 1195, for example, gives 15 / 5 = 3.
void DrawBunnyEndPicture()
{
    if (finale_count < 1130)
        return;
    int stage = 0;
    if (finale_count < 1180)
    {
        bunny_end_stage = 0;
    }
    else
    {
        stage = std::min((finale_count - 1180) / 5, 6);
        // Several frames can fall in one tic, so the sound is tied to a rise above the number last
        // reached. Otherwise it would play again in each frame.
        if (stage > bunny_end_stage)
        {
            PlayMenuSound(sound_menu_select);
            bunny_end_stage = stage;
        }
    }
    char name[16];
    std::snprintf(name, sizeof(name), "END%i", stage);
    DrawImage(108, 68, ImageLookup(name, kImageKindGraphic, 0));
}

void DrawBunnyStage()
{
    Image *a = ImageLookup("PFUB2", kImageKindGraphic, 0);
    Image *b = ImageLookup("PFUB1", kImageKindGraphic, 0);
    // The first picture is scaled to a height of 200, and its width then serves for both pictures,
    // which must line up side by side.
    const float k = 200.0f / a->height_;
    const float w = a->width_ * k;
    const float left = 160 - w / 2;
    const float right = left + w;
    const int scrolled = (finale_count - 230) / 2;
    // With pictures of 320 by 200, left is 0 and right is 320. Up to tic 230 p stays at 320 and
    // PFUB1 fills the screen; at tic 550 it is 160, half of each; from tic 870 it is 0 and PFUB2
    // has moved in fully from the left.
    const int p = std::max(
        0, std::min(static_cast<int>(right - scrolled), static_cast<int>(std::lround(right))));
    DrawStretchedImage(left - p, 0, w, 200, a);
    // One unit further left than the edge of the other picture, so that the two overlap and leave
    // no gap.
    DrawStretchedImage(right - p - 1, 0, w, 200, b);
    DrawBunnyEndPicture();
}

// ---- the cast call ----------------------------------------------------------------------

void DrawCastBackground()
{
    if (cast_screen_style->background_image_ != nullptr)
        cast_screen_style->FillBackground();
    else
        DrawTitlePicture(ImageLookup("BOSSBACK", kImageKindGraphic, 0));
}

void DrawCastTitle()
{
    const TextStyleDefinition &text = cast_screen_style->definition_->text_[kTextStyleText];
    SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
    SetDrawTextColor(text.colourmap_ != nullptr ? GetColourmapColour(text.colourmap_)
                                                : kCastTitleColour);
    SetDrawScale(text.scale_);
    if (cast_screen_style->fonts_[kTextStyleText] != nullptr)
        SetDrawFont(cast_screen_style->fonts_[kTextStyleText]);
    DrawText(160, 180, cast_title);
    ResetDrawState();
}

void DrawCastModel(float x, float y, float fx, float fy)
{
    ModelEntry *model = FindOrLoadModel(cast_state->sprite);
    if (model == nullptr)
        return;
    const int skin_number = cast_order->model_skin_;
    Image *skin = nullptr;
    if (skin_number >= 0 && skin_number < kMaximumModelSkins)
        skin = model->skins_[skin_number];
    // A skin number out of range and an empty skin slot both end here, so the model is still
    // drawn.
    if (skin == nullptr)
        skin = GetDummySkinImage();
    // Depth left over from earlier drawing would hide parts of the model. The test is on only for
    // the model, and is switched off again for the flat drawing that follows.
    render_state->Clear(GL_DEPTH_BUFFER_BIT);
    render_state->Enable(GL_DEPTH_TEST);
    if (model->md2_model_ != nullptr)
        MD2DrawModelOnScreen(model->md2_model_, skin, cast_state->frame, x, y, fx, fy, cast_order);
    else if (model->mdl_model_ != nullptr)
        MDL_DrawModelOnScreen(model->mdl_model_, cast_state->frame, x, y, fx, fy, cast_order);
    render_state->Disable(GL_DEPTH_TEST);
}

void DrawCastSprite(float x, float y, float fx, float fy)
{
    bool flip = false;
    Image *image = GetSpriteFrameImage(cast_state->sprite, cast_state->frame, &flip);
    if (image == nullptr)
        return;
    const float gx = fx * cast_order->sprite_scale_ * cast_order->sprite_aspect_;
    const float gy = fy * cast_order->sprite_scale_;
    const float sx = image->scale_x_;
    const float sy = image->scale_y_;
    // A mirrored picture needs its offset mirrored too. With a width of 40, an offset of 4 and a
    // factor of 3, the plain sprite reaches from x - 72 to x + 48 and the flipped one from x - 48
    // to x + 72.
    const float ox = flip ? -image->offset_x_ : image->offset_x_;
    const float width = gx * image->width_ * sx;
    const float height = gy * image->height_ * sy;
    const float left = x - gx * (image->width_ * sx / 2 + sx * ox);
    const float bottom = y + gy * sy * image->offset_y_;
    const GLuint texture = GetImageTexture(image, false, cast_order->palette_remap_, false);
    // Flipping swaps the left and right texture coordinates; the rectangle itself is not reversed.
    DrawScreenTexture(left, bottom, left + width, bottom + height, texture, image->opacity_,
                      flip ? 1.0f : 0.0f, 0.0f, flip ? 0.0f : 1.0f, 1.0f, 1.0f);
}

void DrawCastStage()
{
    DrawCastBackground();
    DrawCastTitle();
    float factor = cast_screen_style->definition_->text_[kTextStyleHeader].scale_;
    // A header scale of exactly 1 counts as not set and becomes 3, so a style cannot ask for a
    // member at scale 1.
    if (factor == 1.0f)
        factor = 3.0f;
    float x = 0, y = 0, fx = 0;
    GetCastModelPlacement(&x, &y, &fx, factor);
    // Only the horizontal factor comes from the placement; the vertical one is the plain factor.
    const float fy = factor;
    if (cast_state->flags & kStateFlagModel)
        DrawCastModel(x, y, fx, fy);
    else
        DrawCastSprite(x, y, fx, fy);
}
}  // namespace

std::vector<std::string> SplitFinaleText(const char *text, int visible)
{
    std::vector<std::string> lines;
    std::string line;
    // Newlines count as visible characters although they are not kept: "AB\nC" with 3 visible
    // gives "AB" and an empty line.
    for (int i = 0; i < visible && text[i] != '\0'; i++)
    {
        const char c = text[i];
        if (c == '\n')
        {
            lines.push_back(line);
            line.clear();
            continue;
        }
        // The break waits for the next character, so a line of exactly 197 characters followed by
        // a newline leaves no empty line behind.
        if (line.size() >= kFinaleLineLength)
        {
            lines.push_back(line);
            line.clear();
        }
        line += c;
    }
    // Added even when empty, so there is at least one line, also for an empty text.
    lines.push_back(line);
    return lines;
}

FinaleTextLayout LayOutFinaleText(int line_count, float style_scale, float cell)
{
    FinaleTextLayout layout;
    layout.scale = style_scale;
    // Without a style scale the draw scale is left alone, but the layout still needs a number to
    // work with.
    layout.layout_scale = style_scale != 0 ? style_scale : 0.9f;
    const bool has_font = cell > 0;
    layout.line_height = has_font ? FontLineHeight(layout.layout_scale, cell) : 11;
    const int product = (line_count + 1) * layout.line_height;
    if (product > 200)
    {
        // The new scale replaces the style's. For 24 lines of cell height 8 at scale 1, the height
        // is 25 * 11 = 275, so the scale becomes about 0.73 and the line height 7, and 25 * 7 =
        // 175 fits.
        layout.layout_scale = 200.0f / product;
        layout.scale = layout.layout_scale;
        layout.line_height = has_font ? FontLineHeight(layout.layout_scale, cell) : 11;
    }
    return layout;
}

void FinaleDrawer()
{
    KRI_ASSERT(game_state == kGameStateFinale);
    switch (finale_stage)
    {
        case kFinaleStageText:
            DrawTextStage();
            break;
        case kFinaleStageMovie:
            break;
        case kFinaleStagePicture:
            DrawPictureStage();
            break;
        case kFinaleStageBunny:
            DrawBunnyStage();
            break;
        case kFinaleStageCast:
            DrawCastStage();
            break;
        default:
            ExitWithError("FinaleDrawer: bad finale_stage #%d\n", finale_stage);
    }
}
