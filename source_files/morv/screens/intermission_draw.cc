// Drawing the intermission screens.

#include "morv/screens/intermission_draw.h"

#include <cstdio>

#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_records.h"
#include "morv/images/replacement_queries.h"
#include "morv/render/gl/render_backend.h"
#include "morv/rules/player.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/intermission.h"
#include "morv/screens/title_picture.h"

namespace
{
// Shared by the labels in DrawSingleStatistics and the values in DrawTime, so that both stand on
// one row.
constexpr float kTimeRowY = 168;
// In seconds. IntermissionTimeText, DrawTime and MeasureTime all switch to "Sucks" at this same
// limit, which keeps letters out of their digit lookups.
constexpr int kOneHour = 3600;

// The image is read without a null test, so callers check it first.
float ScaledWidth(const Image *image)
{
    return image->width_ * image->scale_x_;
}
float ScaledHeight(const Image *image)
{
    return image->height_ * image->scale_y_;
}

// A picture the screen draws instead of its text: only one that an add-on supplies.
bool IsAddOnPicture(const Image *image, const char *name)
{
    // A loaded picture is not enough: when the lump comes from elsewhere the answer is false and
    // the caller writes its text.
    return image != nullptr && IsLumpFromPwadOrPack(name);
}

void AlignLeftTop()
{
    SetDrawAlignment(kHudAlignStart, kHudAlignStart);
}
void AlignCentreTop()
{
    SetDrawAlignment(kHudAlignCentre, kHudAlignStart);
}

// A background of a level: a flat tiled over the wide screen, a graphic at full height.
void DrawBackground(const IntermissionBackground &background)
{
    // Callers may pass a background that has no image; whatever was drawn earlier then stays
    // visible.
    if (background.image == nullptr)
        return;
    // The tiles run from x = -240 to 580, so they reach past both sides of the 320-unit screen.
    if (background.is_flat)
        DrawTiledImage(-240, 0, 820, 200, background.image, 0, 0);
    else
        DrawTitlePicture(background.image);
}

// The caption font: the style's TITLE kind when it has a font of its own, else TEXT.
int CaptionKind(const HudStyle *style)
{
    return style->fonts_[kTextStyleTitle] != nullptr ? kTextStyleTitle : kTextStyleText;
}

// The y of the caption below a title of height b. The per-size extra height of the caption
// font is 0 for the patch and image fonts of the shipped styles and is taken as 0 for all.
float CaptionY(float b)
{
    // The title starts at y 6, so b + 6 is its lower edge and the caption sits a quarter further
    // down: a title 14 units high gives (14 + 6) * 5 / 4 = 25.
    return (b + 6) * 5 / 4;
}

// A level's name at y: its name picture when an add-on supplies it, else its DESCRIPTION in
// the TEXT kind, narrowed to fit 320 units; returns the height it takes.
float DrawLevelName(const LevelDefinition *level, Image *name_picture, float y)
{
    // The text path writes at x = 160 and relies on the caller having set centre-top alignment.
    // The picture path works out its own left edge, so it switches to left-top and leaves it that
    // way; callers set the alignment again afterwards.
    if (IsAddOnPicture(name_picture, level->name_graphic_.c_str()))
    {
        AlignLeftTop();
        const float width = ScaledWidth(name_picture);
        // A picture wider than the screen is squeezed in width alone, its height staying as it
        // was.
        if (width > 320)
            DrawStretchedImage(0, y, 320, ScaledHeight(name_picture), name_picture);
        else
            DrawImage(160 - width / 2, y, name_picture);
        return ScaledHeight(name_picture);
    }
    HudStyle *style = stats_style;
    const char *text = ddf_languages.GetText(level->description_.c_str());
    const float style_scale = style->definition_->text_[kTextStyleText].scale_;
    // A style scale of 0 counts as 1, since multiplying by 0 would make every text seem to fit.
    const int width = static_cast<int>(style->KindTextWidth(kTextStyleText, text) *
                                       (style_scale == 0 ? 1 : style_scale));
    // Narrowed text is fitted to 310 units, leaving a small margin: a width of 400 gives a factor
    // of 0.775.
    const float factor = width > 320 ? 310.0f / width : 1.0f;
    style->WriteText(kTextStyleText, 160, static_cast<int>(y), text, factor);
    return style->KindCellHeight(kTextStyleText);
}

void DrawAnimations()
{
    const LevelDefinition *next = intermission_stats.next_level;
    for (const WorldMapAnimation &animation : intermission_map.animations)
    {
        // A negative frame means that there is no frame to show, and it must not reach the index
        // below.
        if (animation.frame < 0)
            continue;
        // An animation tied to a level is shown just while that level comes next; with no next
        // level it is skipped.
        if (animation.definition->type_ == kIntermissionAnimationLevel &&
            (next == nullptr || animation.definition->level_ != next->name_))
            continue;
        const WorldMapFrame &frame = animation.frames[animation.frame];
        DrawImage(static_cast<float>(frame.definition->x_),
                  static_cast<float>(frame.definition->y_), frame.image);
    }
}

void DrawScreenBackground()
{
    // A camera view replaces both the background picture and the map animations.
    if (intermission_camera != nullptr)
    {
        DrawWorldView(0, 0, 320, 200, intermission_camera, 0);
        // The statistics and captions that follow use 2D screen coordinates, so the matrices are
        // set up again after the world view.
        render_backend->SetupMatrices(kMatrixSetupScreen2D);
        return;
    }
    const IntermissionBackground &background = intermission_images.main_background;
    // Without a main background the animations are left out too, as they belong on top of it.
    if (background.image == nullptr)
        return;
    DrawBackground(background);
    DrawAnimations();
}

// ---- statistics -------------------------------------------------------------------------

struct StatisticsRow
{
    const char *picture_name;
    // A pointer to member, so the table names a field and the picture itself is read from
    // intermission_images when the row is drawn.
    Image *IntermissionImages::*picture;
    const char *label_key;
    // Points at the counter itself; while its value is negative, the label is drawn without a
    // number.
    const int32_t *shown;
};

void DrawStatisticsValue(int32_t value, bool picture_label, float y)
{
    if (value < 0)
        return;
    char text[32];
    std::snprintf(text, sizeof(text), "%d%%", value);
    // The value follows its label: picture digits beside a picture, ALT text beside text. Both end
    // at x = 265, so the width is measured first and a value 30 units wide starts at 235.
    if (picture_label)
    {
        float width = 0;
        for (const char *c = text; *c != '\0'; c++)
        {
            // The value is not negative here, so the text holds just digits and '%' and the digit
            // index stays within 0 to 9.
            const Image *image =
                *c == '%' ? intermission_images.percent : intermission_images.digits[*c - '0'];
            // A missing picture adds no width, matching DrawPatchNumber, which skips it without
            // moving on. The right edge depends on the two agreeing.
            if (image != nullptr)
                width += ScaledWidth(image);
        }
        DrawPatchNumber(text, 265 - width, y);
        return;
    }
    const int x = static_cast<int>(265 - stats_style->KindTextWidth(kTextStyleAlt, text));
    stats_style->WriteText(kTextStyleAlt, x, static_cast<int>(y), text);
}

// The label of a row at (x, y): the add-on's picture, else the text; true for the picture.
bool DrawLabel(Image *picture, const char *picture_name, const char *text, float x, float y)
{
    // The result tells the caller which form was used, so that it can draw the value in the same
    // one.
    if (IsAddOnPicture(picture, picture_name))
    {
        DrawImage(x, y, picture);
        return true;
    }
    stats_style->WriteText(kTextStyleAlt, static_cast<int>(x), static_cast<int>(y), text);
    return false;
}

void DrawSingleStatistics()
{
    const Image *zero = intermission_images.digits[0];
    // Rows are one and a half digit heights apart: digits 12 units high put the three rows at y
    // 70, 88 and 106.
    const float line = 1.5f * (zero != nullptr ? ScaledHeight(zero) : 0);
    // Comes first because it may paint a background over the whole screen, and because it leaves
    // the left-top alignment that the rows need.
    DrawLevelFinished();
    const StatisticsRow rows[] = {
        {"WIOSTK", &IntermissionImages::kills, "IntermissionKills", &shown_kills[0]},
        {"WIOSTI", &IntermissionImages::items, "IntermissionItems", &shown_items[0]},
        {"WISCRT2", &IntermissionImages::secrets, "IntermissionSecrets", &shown_secrets[0]},
    };
    float y = 70;
    for (const StatisticsRow &row : rows)
    {
        const bool picture = DrawLabel(intermission_images.*row.picture, row.picture_name,
                                       ddf_languages.GetText(row.label_key), 55, y);
        DrawStatisticsValue(*row.shown, picture, y);
        y += line;
    }

    // DrawLabel returns true for a picture, so the negation asks for a text value beside a text
    // label.
    const bool time_as_text = !DrawLabel(intermission_images.time, "WITIME",
                                         ddf_languages.GetText("IntermissionTime"), 16, kTimeRowY);
    // A negative time is not shown yet. Subtracting the measured width makes the value end at x =
    // 144; DrawTime and MeasureTime must be given the same as_text for that to hold.
    if (shown_time >= 0)
        DrawTime(shown_time, time_as_text, 144 - MeasureTime(shown_time, time_as_text));
    // A par time of 0 means no par, so the label goes as well as the value.
    if (intermission_stats.par_time == 0)
        return;
    const bool par_as_text = !DrawLabel(intermission_images.par, "WIPAR", "Par", 170, kTimeRowY);
    if (shown_par >= 0)
        DrawTime(shown_par, par_as_text, 304 - MeasureTime(shown_par, par_as_text));
}

// The row kind of a ranked player: ALT for the console player, TEXT for the others.
int RowKind(int rank)
{
    // ranked_players maps a rank to a player index, and that index is what is compared with the
    // console player.
    return ranked_players[rank] == console_player ? kTextStyleAlt : kTextStyleText;
}

void WriteNumber(int kind, const char *format, int32_t value, int x, int y)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    net_stats_style->WriteText(kind, x, y, text);
}

void DrawCooperativeStatistics()
{
    DrawLevelFinished();
    AlignLeftTop();
    HudStyle *style = net_stats_style;
    style->WriteText(kTextStyleTitle, 6, 70, "Player");
    style->WriteText(kTextStyleTitle, 56, 70, ddf_languages.GetText("IntermissionKills"));
    style->WriteText(kTextStyleTitle, 98, 70, ddf_languages.GetText("IntermissionItems"));
    style->WriteText(kTextStyleTitle, 142, 70, ddf_languages.GetText("IntermissionSecrets"));
    // The same flag is tested again for each row below, so headings and values appear or vanish
    // together.
    if (show_frag_columns != 0)
    {
        style->WriteText(kTextStyleTitle, 190, 70, "Frags");
        style->WriteText(kTextStyleTitle, 232, 70, "Total");
    }
    // The first negative entry ends the ranking, so ranks are filled from 0 without gaps. The
    // bound is tested before the entry is read.
    for (int rank = 0; rank < kIntermissionRankedPlayers && ranked_players[rank] >= 0; rank++)
    {
        // Rank 0 stands at y 82, rank 3 at 118.
        const int y = 82 + 12 * rank;
        const int kind = RowKind(rank);
        style->WriteText(kind, 6, y, players[ranked_players[rank]]->player_name_);
        // The shown_ arrays are indexed by rank, while players is indexed by the player number
        // found at that rank.
        WriteNumber(kind, "%3d%%", shown_kills[rank], 64, y);
        WriteNumber(kind, "%3d%%", shown_items[rank], 106, y);
        WriteNumber(kind, "%3d%%", shown_secrets[rank], 158, y);
        if (show_frag_columns != 0)
        {
            WriteNumber(kind, "%5d", shown_frags[rank], 190, y);
            WriteNumber(kind, "%11d", shown_total_frags[rank], 232, y);
        }
    }
}

void DrawDeathmatchStatistics()
{
    DrawLevelFinished();
    AlignLeftTop();
    HudStyle *style = net_stats_style;
    style->WriteText(kTextStyleTitle, 20, 70, "Player");
    style->WriteText(kTextStyleTitle, 100, 70, "Frags");
    style->WriteText(kTextStyleTitle, 200, 70, "Total");
    // The same end rule as in the cooperative table: a negative entry or the full count stops the
    // list.
    for (int rank = 0; rank < kIntermissionRankedPlayers && ranked_players[rank] >= 0; rank++)
    {
        const int y = 82 + 12 * rank;
        const int kind = RowKind(rank);
        style->WriteText(kind, 20, y, players[ranked_players[rank]]->player_name_);
        WriteNumber(kind, "%5d", deathmatch_frags[rank], 100, y);
        WriteNumber(kind, "%11d", deathmatch_totals[rank], 200, y);
    }
}

void DrawWorldMapPhase()
{
    // With no next level there is nothing to caption, so the marks alone are drawn over the screen
    // background.
    if (intermission_stats.next_level != nullptr)
        DrawEnteringLevel();
    else
        DrawMapPositions();
}

void DrawMarks(bool with_pointer)
{
    const LevelDefinition *next = intermission_stats.next_level;
    for (const WorldMapPosition &position : intermission_map.positions)
    {
        // A finished level gets a single candidate picture; if it does not fit, the mark is left
        // out.
        if (position.done)
            PlacePatchOnLevel(position, intermission_images.splat, nullptr);
        // The pointer needs a next level whose name matches the position, and is drawn after that
        // position's splat. The two pointer pictures are alternatives, the second being tried when
        // the first would leave the screen.
        if (with_pointer && pointer_visible && next != nullptr &&
            position.definition->name_ == next->name_)
            PlacePatchOnLevel(position, intermission_images.pointer[0],
                              intermission_images.pointer[1]);
    }
}
}  // namespace

std::string IntermissionTimeText(int seconds)
{
    // The hour test comes first, so the largest value formatted below is 3599, giving "59:59".
    // Negative seconds give an empty text just as 0 does.
    if (seconds >= kOneHour)
        return "Sucks";
    if (seconds <= 0)
        return "";
    char text[16];
    if (seconds < 60)
        std::snprintf(text, sizeof(text), ":%02d", seconds);
    else
        std::snprintf(text, sizeof(text), "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

void IntermissionDraw()
{
    KRI_ASSERT(game_state == kGameStateIntermission);
    // Clears what earlier drawing left in the draw state before anything here relies on it.
    ResetDrawState();
    DrawScreenBackground();
    switch (intermission_phase)
    {
        case kIntermissionPhaseNextLocation:
            DrawWorldMapPhase();
            break;
        case kIntermissionPhaseLeaving:
            // Must be set before the map is drawn, because DrawMarks reads it; setting it on each
            // call keeps the pointer steady through this phase.
            pointer_visible = true;
            DrawWorldMapPhase();
            break;
        // Every other phase shows statistics, and any mode but deathmatch and cooperative gets the
        // single-player layout.
        default:
            if (intermission_mode == kIntermissionModeDeathmatch)
                DrawDeathmatchStatistics();
            else if (intermission_mode == kIntermissionModeCooperative)
                DrawCooperativeStatistics();
            else
                DrawSingleStatistics();
            break;
    }
    // Whatever is drawn after the intermission finds left-top alignment, whichever branch ran.
    AlignLeftTop();
}

void DrawLevelFinished()
{
    DrawBackground(intermission_images.leaving_background);
    // DrawLevelName centres its text through this setting.
    AlignCentreTop();
    const float b =
        DrawLevelName(intermission_stats.current_level, intermission_images.finished_name, 6);
    AlignLeftTop();
    const int kind = CaptionKind(stats_style);
    const float y = CaptionY(b);
    // DrawLevelName may have left either alignment behind, so centring is set anew for the caption
    // text.
    AlignCentreTop();
    Image *finished = intermission_images.finished;
    if (IsAddOnPicture(finished, "WIF"))
    {
        // The picture's left edge is computed from its width, so centring must be off or it would
        // be shifted twice.
        AlignLeftTop();
        DrawImage(160 - ScaledWidth(finished) / 2, y, finished);
    }
    else
    {
        stats_style->WriteText(kind, 160, static_cast<int>(y),
                               ddf_languages.GetText("IntermissionFinished"));
    }
    AlignLeftTop();
}

void DrawEnteringLevel()
{
    const LevelDefinition *next = intermission_stats.next_level;
    // Leaves before the background is painted, so a call without a next level changes nothing on
    // screen.
    if (next == nullptr)
        return;
    DrawBackground(intermission_images.entering_background);
    const int kind = CaptionKind(stats_style);
    AlignCentreTop();
    float b;
    Image *entering = intermission_images.entering;
    if (IsAddOnPicture(entering, "WIENTER"))
    {
        AlignLeftTop();
        DrawImage(160 - ScaledWidth(entering) / 2, 6, entering);
        // b is the height of whichever caption was drawn; CaptionY turns it into the place of the
        // level name. Here the caption stands on top and the name below, the reverse of
        // DrawLevelFinished.
        b = ScaledHeight(entering);
    }
    else
    {
        stats_style->WriteText(kind, 160, 6, ddf_languages.GetText("IntermissionEntering"));
        b = stats_style->KindCellHeight(kind);
    }
    AlignLeftTop();
    // The marks go on before the level name, so the name stays readable where they meet.
    DrawMarks(true);
    AlignCentreTop();
    DrawLevelName(next, intermission_images.next_name, CaptionY(b));
    AlignLeftTop();
}

void DrawMapPositions()
{
    DrawMarks(true);
}

void PlacePatchOnLevel(const WorldMapPosition &position, Image *first, Image *second)
{
    const float x = static_cast<float>(position.definition->x_);
    const float y = static_cast<float>(position.definition->y_);
    for (Image *image : {first, second})
    {
        if (image == nullptr)
            continue;
        // The edges are worked out for the test alone, while DrawImage gets the plain position. At
        // x = 300 a picture 30 wide with offset 0 would end at 330 and fail; with offset 30 it
        // spans 270 to 300 and fits.
        const float left = x - image->scale_x_ * image->offset_x_;
        const float top = y - image->scale_y_ * image->offset_y_;
        if (left >= 0 && left + ScaledWidth(image) < 320 && top >= 0 &&
            top + ScaledHeight(image) < 200)
        {
            DrawImage(x, y, image);
            // The first picture that fits ends the search, so at most one is drawn.
            return;
        }
    }
    PrintDebug("Could not place patch on level '%s'\n", position.definition->name_.c_str());
}

void DrawPatchNumber(const char *text, float x, float y)
{
    for (const char *c = text; *c != '\0'; c++)
    {
        Image *image = nullptr;
        if (*c == '%')
            image = intermission_images.percent;
        else if (*c >= '0' && *c <= '9')
            image = intermission_images.digits[*c - '0'];
        // Skipped without advancing x, so it leaves no gap.
        if (image == nullptr)
            continue;
        DrawImage(x, y, image);
        x += ScaledWidth(image);
    }
}

void DrawTime(int seconds, bool as_text, float x)
{
    const int ix = static_cast<int>(x);
    // The hour case returns here, so the loop below sees digits and ':' alone and its index stays
    // in range.
    if (seconds >= kOneHour)
    {
        if (!as_text && IsAddOnPicture(intermission_images.sucks, "WISUCKS"))
            DrawImage(x, kTimeRowY, intermission_images.sucks);
        else
            stats_style->WriteText(kTextStyleTitle, ix, static_cast<int>(kTimeRowY), "Sucks");
        return;
    }
    // Zero seconds gives an empty text, and nothing is drawn beside the label.
    const std::string text = IntermissionTimeText(seconds);
    if (as_text)
    {
        stats_style->WriteText(kTextStyleAlt, ix, static_cast<int>(kTimeRowY), text.c_str());
        return;
    }
    for (const char c : text)
    {
        Image *image = c == ':' ? intermission_images.colon : intermission_images.digits[c - '0'];
        if (image == nullptr)
            continue;
        DrawImage(x, kTimeRowY, image);
        x += ScaledWidth(image);
    }
}

float MeasureTime(int seconds, bool as_text)
{
    const std::string text = IntermissionTimeText(seconds);
    // Text is measured in ALT, the kind DrawTime writes for times below an hour, and multiplied by
    // that kind's scale.
    if (as_text)
        return stats_style->KindTextWidth(kTextStyleAlt, text.c_str()) *
               stats_style->definition_->text_[kTextStyleAlt].scale_;
    // Must come before the loop, since the letters of "Sucks" are no index into the digit
    // pictures.
    if (seconds >= kOneHour)
    {
        if (IsAddOnPicture(intermission_images.sucks, "WISUCKS"))
            return ScaledWidth(intermission_images.sucks);
        return stats_style->KindTextWidth(kTextStyleAlt, text.c_str());
    }
    float width = 0;
    for (const char c : text)
    {
        const Image *image =
            c == ':' ? intermission_images.colon : intermission_images.digits[c - '0'];
        // Missing pictures count as no width, as in DrawTime, which keeps the right edge in place.
        if (image != nullptr)
            width += ScaledWidth(image);
    }
    return width;
}
