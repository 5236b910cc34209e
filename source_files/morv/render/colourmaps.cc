// The screen tint of the palette effects and the colours of colourmaps.

#include "morv/render/colourmaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/colourmap.h"
#include "kri/message.h"
#include "morv/rules/player.h"

namespace
{
// Works out the colours of screen tints and colourmaps. UpdatePlayerPaletteEffect chooses
// current_palette_effect from the console player's state, and GetPaletteEffectTint turns that
// effect into RGB. For colourmaps, TransformColourmap derives colour_ and gl_color_ once and
// stores them in the colourmap; GetColourmapRGB and GetColourmapColour call it when the value they
// need is still kPackedColourNone. ParseColourName reaches the same path for text that names a
// colourmap.
constexpr PackedColour kUnknownColourName = 0xFF00FFFF;
constexpr PackedColour kNearNoColour = 0x01FFFFFF;
constexpr int kStrongestBonusEffect = 12;
constexpr float kStrongBonusFlash = 0.95f;
constexpr float kAcidSuitSteadyTics = 128;  // below it the tint blinks
constexpr int kAcidSuitBlinkPeriod = 16;

// Colourmaps already warned about for having neither a table nor a GL colour.
std::set<const Colourmap *> colourless_colourmaps_warned;

const uint8_t *PaletteZeroColour(int index)
{
    return global_palette.palettes[0][index];
}

bool HasTableSource(const Colourmap *colourmap)
{
    return !colourmap->lump_.empty() || !colourmap->pack_name_.empty() ||
           colourmap->lump_index_ >= 0;
}

int ScaleGrayChannel(int channel)
{
    // Measures a channel against the gray level, so a table that leaves gray unchanged gives a
    // white tint.
    return channel >= kGrayLevel ? 255 : channel * 255 / kGrayLevel;
}

PackedColour TintFromTable(const Colourmap *colourmap)
{
    // Reads the first level of the table, so cache_ must be loaded; TransformColourmap sees to
    // that.
    const uint8_t *colour = PaletteZeroColour(colourmap->cache_[global_palette.gray]);
    return MakePackedColour(ScaleGrayChannel(colour[0]), ScaleGrayChannel(colour[1]),
                            ScaleGrayChannel(colour[2]));
}

// The average ratio of mapped to original channel over palette 0, gray colours weighing
// three times, scaled down together when the largest exceeds 255.
PackedColour GLColourFromTable(const Colourmap *colourmap)
{
    long sums[3] = {0, 0, 0};
    long weights = 0;
    for (int index = 0; index < 256; index++)
    {
        const uint8_t *original = PaletteZeroColour(index);
        const uint8_t *mapped = PaletteZeroColour(colourmap->cache_[index]);
        // Gray entries count three times, so the table's overall cast outweighs its effect on
        // single hues.
        const int weight = (original[0] == original[1] && original[1] == original[2]) ? 3 : 1;
        for (int channel = 0; channel < 3; channel++)
        {
            // 255 means unchanged: 100 mapped to 50 gives 127. Raising both sides to at least 4
            // avoids dividing by zero and makes black mapped to black count as unchanged. The cap
            // stops a dark entry that turns bright from swamping the average: 4 mapped to 255
            // would give 16256.
            const long ratio = std::min<long>(
                std::max<int>(mapped[channel], 4) * 255 / std::max<int>(original[channel], 4),
                4096);
            sums[channel] += ratio * weight;
        }
        weights += weight;
    }
    long averages[3];
    for (int channel = 0; channel < 3; channel++)
        averages[channel] = sums[channel] / weights;
    const long largest = std::max({averages[0], averages[1], averages[2]});
    if (largest > 255)
    {
        // One common factor keeps the hue: averages of 510, 255 and 127 become 255, 127 and 63.
        for (long &average : averages)
            average = average * 255 / largest;
    }
    return MakePackedColour(std::min<long>(averages[0], 255), std::min<long>(averages[1], 255),
                            std::min<long>(averages[2], 255));
}
}  // namespace

void GetPaletteEffectTint(int palette_index, uint8_t *rgb, PackedColour colour, float strength)
{
    // Before the first effect is chosen (-1) the tint is the plain colour, as with none.
    if (current_palette_effect <= 1)
    {
        const uint8_t channels[3] = {GetPackedRed(colour), GetPackedGreen(colour),
                                     GetPackedBlue(colour)};
        for (int channel = 0; channel < 3; channel++)
        {
            // A channel of 255 reaches full tint at strength 102; beyond that the clamp holds it,
            // where the cast to a byte would wrap.
            const int value = static_cast<int>(strength * channels[channel] / 255.0f * 2.5f);
            rgb[channel] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
        return;
    }
    // Keeps an effect number beyond the last palette inside the array. In this branch colour and
    // strength have no influence.
    const int effect = std::min(current_palette_effect, kPaletteCount - 1);
    std::memcpy(rgb, global_palette.palettes[effect][palette_index], 3);
}

void UpdatePlayerPaletteEffect()
{
    // With no console player the pointer is null and the assertion fails, so call this only once
    // that player exists.
    Player *p = console_player >= 0 ? players[console_player] : nullptr;
    KRI_ASSERT(p);
    int effect = 0;
    if (p->damage_count_ != 0)
        effect = 0;  // the view code draws the damage tint
    else if (p->bonus_count_ > 0)
    {
        // The tint weakens as the count runs down: 24 or more gives the strongest effect, 23 gives
        // kFirstBonusEffect + 3 and 1 gives kFirstBonusEffect + 1.
        const float v = (p->bonus_count_ + 7) / 32.0f;
        effect = v >= kStrongBonusFlash ? kStrongestBonusEffect
                                        : static_cast<int>(v * 4 + kFirstBonusEffect);
    }
    else
    {
        const float acid_suit = p->powers_[kPowerTypeAcidSuit];
        // At 128 tics or less the tint is on for 8 tics of every 16: 90 leaves 10 and shows it,
        // 100 leaves 4 and does not. With no suit power left the remainder is 0, so the effect
        // stays off.
        if (acid_suit > kAcidSuitSteadyTics ||
            static_cast<int>(acid_suit) % kAcidSuitBlinkPeriod >= kAcidSuitBlinkPeriod / 2)
            effect = kAcidSuitEffect;
    }
    // Until the palettes are loaded the effect keeps its value, so GetPaletteEffectTint is not
    // sent to palettes that are not there.
    if (global_palette.loaded && effect != current_palette_effect)
        current_palette_effect = effect;
}

void TransformColourmap(Colourmap *colourmap)
{
    if (colourmap->cache_.empty() && HasTableSource(colourmap) && colourmap->length_ > 0)
        LoadColourmapTable(colourmap);
    // Tested after the load above, so a table read just now counts.
    const bool has_table = !colourmap->cache_.empty();
    if (!has_table && colourmap->gl_color_ == kPackedColourNone)
    {
        // Neither a table nor a GL colour: no tint rather than a stop.
        if (colourless_colourmaps_warned.insert(colourmap).second)
            PrintWarning("Colourmap [%s] has neither a table nor a GL colour: no tint\n",
                         colourmap->name_.c_str());
        // Both colours stay kPackedColourNone, so callers must handle that value, and later calls
        // come through here again; the set keeps the warning to one per colourmap.
        return;
    }
    // Must come before gl_color_ is filled in below. In the other order colour_ would copy the
    // average derived from the table instead of taking the gray tint.
    if (colourmap->colour_ == kPackedColourNone)
        colourmap->colour_ = colourmap->gl_color_ != kPackedColourNone ? colourmap->gl_color_
                                                                       : TintFromTable(colourmap);
    if (colourmap->gl_color_ == kPackedColourNone)
        colourmap->gl_color_ = GLColourFromTable(colourmap);
    PrintDebug("TransformColourmap [%s]\n", colourmap->name_.c_str());
    PrintDebug("- gl_color_   = #%06x\n", colourmap->gl_color_ >> 8);
}

void GetColourmapRGB(Colourmap *colourmap, float *red, float *green, float *blue)
{
    if (colourmap->gl_color_ == kPackedColourNone)
        TransformColourmap(colourmap);
    const PackedColour colour = colourmap->gl_color_;
    // A colourmap without any colour gives white, which leaves whatever it multiplies unchanged.
    if (colour == kPackedColourNone)
    {
        *red = *green = *blue = 1.0f;
        return;
    }
    *red = GetPackedRed(colour) / 255.0f;
    *green = GetPackedGreen(colour) / 255.0f;
    *blue = GetPackedBlue(colour) / 255.0f;
}

PackedColour GetColourmapColour(const Colourmap *colourmap)
{
    if (colourmap == nullptr)
        return kPackedColourNone;
    if (colourmap->colour_ == kPackedColourNone)
        TransformColourmap(const_cast<Colourmap *>(colourmap));
    // Can still be kPackedColourNone when the colourmap has neither a table nor a GL colour.
    return colourmap->colour_;
}

PackedColour ParseColourName(const char *text, bool strict)
{
    if (text == nullptr || text[0] == 0)
        return kPackedColourNone;
    PackedColour colour;
    if (text[0] == '#')
    {
        unsigned int red = 0, green = 0, blue = 0;
        // All three fields must be read: "#FFF" yields only two and ends with the error.
        if (std::sscanf(text, " #%2x%2x%2x ", &red, &green, &blue) != 3)
            ExitWithError("Bad RGB colour value: %s\n", text);
        colour = MakePackedColour(red, green, blue);
    }
    else
    {
        const Colourmap *colourmap = colourmaps.FindByName(text);
        if (colourmap == nullptr)
        {
            if (strict)
                ExitWithError("Unknown colormap: '%s'\n", text);
            PrintDebug("Unknown colormap: '%s'\n", text);
            return kUnknownColourName;
        }
        colour = GetColourmapColour(colourmap);
    }
    // Keeps kPackedColourNone for null or empty text alone, so a caller can tell a missing colour
    // from one that was given but happens to equal that value.
    return colour == kPackedColourNone ? kNearNoColour : colour;
}
