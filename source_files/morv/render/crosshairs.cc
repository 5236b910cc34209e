// The crosshair pictures and the screen crosshair.

#include "morv/render/crosshairs.h"

#include <cmath>

#include "ddf/weapon.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/picture_folders.h"
#include "morv/images/texture_upload.h"
#include "morv/rules/player.h"

// Draws a tinted picture at the centre of the player's view and keeps the name-to-texture table it
// is picked from. CollectCrosshairs fills the table and sets the chosen name back to None when no
// picture has it; FreeCrosshairs empties it again. DrawCrosshair first rules out the cases that
// show nothing, then takes texture, colour and size from the console variables on each call, so a
// changed setting shows at the next draw.
ConsoleVariable crosshair_image("crosshair_image", "None", kConsoleVariableFlagArchive);
ConsoleVariable crosshair_color("crosshair_color", "0", kConsoleVariableFlagArchive);
ConsoleVariable crosshair_size("crosshair_size", "16.0", kConsoleVariableFlagArchive);
ConsoleVariable crosshair_brightness("crosshair_brightness", "1.0", kConsoleVariableFlagArchive);

std::map<std::string, GLuint> crosshair_textures = {{"None", 0}};

namespace
{
constexpr int kCrosshairPixelBudget = 1 << 30;
constexpr float kLeastCrosshairSetting = 0.1f;

const PackedColour kCrosshairColours[8] = {
    0xD3D3D3FF, 0x0000FFFF, 0x00FF00FF, 0x00FFFFFF, 0xFF0000FF, 0xFF00FFFF, 0xFFFF00FF, 0xFF8C00FF,
};

// The weapon's zoom state shows while the view is zoomed.
bool IsZoomedWithZoomState(const Player *player)
{
    if (!view_state.zoomed_)
        return false;
    const int slot = player->ready_weapon_;
    // A negative slot means no weapon is ready, so the range check has to come before the slot
    // indexes weapons_.
    if (slot < 0 || slot >= kMaximumWeapons)
        return false;
    const WeaponDefinition *weapon = player->weapons_[slot].info;
    return weapon != nullptr && weapon->zoom_state_ > 0;
}
}  // namespace

void CollectCrosshairs()
{
    crosshair_textures["None"] = 0;
    CollectPictureFolders("crosshairs", "CollectCrosshairs", &crosshair_textures, kTextureSmooth,
                          kCrosshairPixelBudget);
    // The chosen name may match no picture found by the scan. None was stored above, so the
    // fallback is in the table.
    if (!crosshair_textures.count(crosshair_image.text_))
        crosshair_image.SetText("None");
}

void FreeCrosshairs()
{
    for (auto &entry : crosshair_textures)
    {
        if (entry.second != 0 && render_state != nullptr)
            render_state->DeleteTexture(&entry.second);
    }
    crosshair_textures.clear();
    crosshair_textures["None"] = 0;
}

PackedColour CrosshairColour()
{
    // The mask keeps the index in 0..7: a setting of 9 picks entry 1, blue.
    const PackedColour colour = kCrosshairColours[crosshair_color.value_ & 7];
    const float brightness = crosshair_brightness.float_value_;
    const auto channel = [brightness](int value) {
        // The clamp is needed because brightness has no upper limit here: 211 at 0.5 gives 105,
        // but 211 at 2.0 gives 422, which is held at 255 instead of wrapping in the byte.
        const int scaled = static_cast<int>(value * brightness);
        return static_cast<uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    };
    return MakePackedColour(channel(GetPackedRed(colour)), channel(GetPackedGreen(colour)),
                            channel(GetPackedBlue(colour)), 255);
}

GLuint CrosshairTexture()
{
    return crosshair_textures[crosshair_image.text_];
}

void DrawCrosshair(const Player *player)
{
    if (IsZoomedWithZoomState(player))
        return;
    const bool weapon_ready = player->ready_weapon_ >= 0;
    if (weapon_ready && player->psprites_[kPlayerSpriteCrosshair].state != nullptr)
        return;
    if (player->health_ <= 0)
        return;
    if (crosshair_size.float_value_ < kLeastCrosshairSetting ||
        crosshair_brightness.float_value_ < kLeastCrosshairSetting)
        return;
    const GLuint texture = CrosshairTexture();
    if (texture == 0)
        return;
    const PackedColour colour = CrosshairColour();
    const ViewWindow &window = view_state.view_window_;
    const float cx = window.x + window.width / 2;
    const float cy = window.y + window.height / 2;
    // Half the side of the square, scaled with the screen height so that it covers the same share
    // at every resolution: 480 lines at size 16 give 12, a picture 24 pixels across.
    const float s = std::roundf(screenheight * crosshair_size.float_value_ / 640.0f);
    const float corners[4][4] = {
        {cx - s, cy - s, 0, 0}, {cx - s, cy + s, 0, 1}, {cx + s, cy + s, 1, 1}, {cx + s, cy - s, 1, 0}};
    StartUnitBatch(false);
    // The texture is multiplied by the colour and added to the view, so black parts of the picture
    // leave the view unchanged and a lower brightness makes the crosshair fainter, not darker.
    UnitVertex *vertices = BeginRenderUnit(GL_POLYGON, 4, GL_MODULATE, texture,
                                           kTextureEnvironmentDisable, 0, 0, kBlendingAdd);
    for (int i = 0; i < 4; i++)
    {
        vertices[i] = UnitVertex{};
        vertices[i].rgba = colour;
        vertices[i].position[0] = corners[i][0];
        vertices[i].position[1] = corners[i][1];
        vertices[i].texture_coordinates[0][0] = corners[i][2];
        vertices[i].texture_coordinates[0][1] = corners[i][3];
    }
    EndRenderUnit(4);
    FinishUnitBatch();
}
