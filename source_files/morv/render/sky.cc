// The sky: depth-only sky shapes during the walk, the sky box or cylinder behind them, the
// level's sky heights, sky-box faces, sky colours and scrolling.

#include "morv/render/sky.h"

#include <SDL2/SDL_opengl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/tic_counters.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/replacement_queries.h"
#include "morv/images/sky_image.h"
#include "morv/images/texture_cache.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/mirrors.h"
#include "morv/render/world_view.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"

// Draws the sky in two stages. Between BeginSky and DrawSky colour writes are off, and AddSkyPlane
// and AddSkyWall collect sky areas as triangles in a shared batch that leaves only depth.
// FinishSkyUnits must close that batch before DrawSky, which turns colour back on and, if any sky
// was met, paints a box or a cylinder under its own matrices. RefreshSkyBox chooses between the
// two and keeps the answer until the sky picture or colourmap changes, while the scroll offsets
// advance with the game tic.
ConsoleVariable sky_stretch_mode("sky_stretch_mode", "0", kConsoleVariableFlagArchive, nullptr, 0,
                                 3);

SkyBoxRecord sky_box_records[2] = {};
bool sky_box_active = false;
PackedColour sky_bottom_colour = 0x000000FF;
float sky_circle[kSkyCirclePoints][2];

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kNoBoxFaceSize = 256;
constexpr float kTransferTextureLift = 28;
constexpr int kBandSegments = kSkyCirclePoints;
constexpr int kBlendingSkyNoFog = kBlendingNoFog | kBlendingNoZBuffer;  // 0x140
constexpr int kBlendingSkyFog = kBlendingNoZBuffer;                     // 0x40
// 2^32 / 360 rounded up, so 360 units make about one full turn of a 32-bit angle.
constexpr double kBAMPerDegreeOfOffset = 11930465;
const char kFaceLetters[kSkyBoxFaces] = {'N', 'E', 'S', 'W', 'T', 'B'};
enum SkyFace
{
    kFaceNorth,
    kFaceEast,
    kFaceSouth,
    kFaceWest,
    kFaceTop,
    kFaceBottom
};

// Set by ReserveSkyVertices and cleared only by BeginSky; closing a batch leaves it set for
// DrawSky.
bool sky_needed = false;
bool batch_open = false;
UnitVertex *batch_vertices = nullptr;
int batch_count = 0;
int last_cylinder_stretch = kSkyStretchMirror;
bool circle_built = false;

// The scroll state.
float scroll_s = 0, scroll_t = 0, previous_scroll_s = 0, previous_scroll_t = 0;
int32_t scroll_tic = -1;

// ---- The sky batch ----------------------------------------------------------------------

void CloseBatch()
{
    if (!batch_open)
        return;
    // The unit was opened for the maximum, so the real count is handed over only here.
    EndRenderUnit(batch_count);
    FinishUnitBatch();
    batch_open = false;
    batch_count = 0;
    batch_vertices = nullptr;
}

// Room for the given vertices in an open batch.
UnitVertex *ReserveSkyVertices(int count)
{
    // A piece is not split over two batches: if it would not fit, the open batch is finished and a
    // new one begun. The count moves only in EndSkyPiece, so each reservation must be filled and
    // ended before the next.
    if (batch_open && batch_count + count > kMaximumLocalVertices)
        CloseBatch();
    if (!batch_open)
    {
        StartUnitBatch(false);
        batch_vertices = BeginRenderUnit(GL_TRIANGLES, kMaximumLocalVertices, GL_MODULATE, 0, 0,
                                         0, 0, kBlendingNone);
        batch_open = true;
        batch_count = 0;
    }
    sky_needed = true;
    return batch_vertices + batch_count;
}

void PutSkyVertex(UnitVertex *vertex, float x, float y, float z)
{
    *vertex = UnitVertex{};
    vertex->rgba = 0xFFFFFFFFu;
    vertex->position[0] = x;
    vertex->position[1] = y;
    vertex->position[2] = z;
}

void EndSkyPiece(int written)
{
    batch_count += written;
    if (batch_count > kSkyBatchFlushVertices)
        CloseBatch();
}

// One convex sky piece of level points. The sky pieces are met during the walk: inside a
// mirror the points go through the walk's mirror entries, innermost first, as everything
// else the walk sees, and the piece is cut to the mirror's opening as the mirror's other
// surfaces are by its clip planes, so that no sky shows outside the opening.
void AddSkyPiece(float (*points)[3], int count)
{
    // The points are changed in place, so callers pass scratch arrays, not level data.
    for (int i = 0; i < count; i++)
    {
        walk_mirror_set.TransformCoordinate(&points[i][0], &points[i][1]);
        walk_mirror_set.TransformHeight(&points[i][2]);
    }
    float clipped[kMirrorClipMostPoints][3];
    const float(*piece)[3] = points;
    if (walk_mirror_set.HasActiveEntries())
    {
        count = ClipPolygonToMirrorOpening(walk_mirror_set, points, count, clipped);
        piece = clipped;
    }
    // Clipping may have left fewer than 3 points, which draw nothing. Otherwise a fan from corner
    // 0 turns n points into n - 2 triangles: a quad gives (0, 1, 2) and (0, 2, 3), 6 vertices.
    if (count < 3)
        return;
    UnitVertex *vertex = ReserveSkyVertices(3 * (count - 2));
    for (int i = 1; i + 1 < count; i++)
    {
        for (const int corner : {0, i, i + 1})
            PutSkyVertex(vertex++, piece[corner][0], piece[corner][1], piece[corner][2]);
    }
    EndSkyPiece(3 * (count - 2));
}

// ---- Sky box faces ----------------------------------------------------------------------

Image *LookUpFace(const Image *sky, char letter, int flags)
{
    // A sky named SKY1 has its north face looked up as SKY1_N; a result longer than 127 characters
    // is cut.
    char name[128];
    std::snprintf(name, sizeof(name), "%s_%c", sky->name_.c_str(), letter);
    return ImageLookup(name, kImageKindTexture, flags);
}

// Step 3 of RefreshSkyBox: the two average colours of the sky picture.
void MeasureSkyColours(Image *sky)
{
    std::unique_ptr<ImageBuffer> block(ReadAsBlock(sky));
    if (block->depth_ == 1)
    {
        std::unique_ptr<uint8_t[]> storage;
        // storage must outlive the expansion, because the palette may point into it.
        const uint8_t *palette = ImagePaletteFor(sky, &storage);
        ImageBuffer *expanded = ExpandPalettedImage(block.get(), palette, sky->opacity_);
        // Resetting a unique_ptr to the pointer it already holds would delete the block still in
        // use.
        if (expanded != block.get())
            block.reset(expanded);
    }
    const int width = block->width_, height = block->height_;
    // For a height of 128 the top colour comes from the rows from 0 to 64 and the bottom colour
    // from 96 to 128; DrawSkyCylinder paints its caps with them.
    sky_top_colour = block->MostFrequentColor(0, width, 0, height / 2);
    sky_bottom_colour = block->MostFrequentColor(0, width, 3 * height / 4, height);
}

// ---- The cylinder -----------------------------------------------------------------------

struct SkyFog
{
    PackedColour colour;
    float density;
    int blending;
};

SkyFog ChooseSkyFog(float factor)
{
    SkyFog fog = {kPackedColourNone, 0, kBlendingSkyNoFog};
    const PackedColour outdoor =
        current_map != nullptr ? current_map->outdoor_fog_colour_ : kPackedColourNone;
    // Non-zero draw_culling turns sky fog off. Otherwise the level's outdoor fog wins over the fog
    // of the view's region, and only its density is scaled by a further 0.01: 50 with factor 0.01
    // gives 0.005.
    if (draw_culling.value_ != 0)
        return fog;
    fog.blending = kBlendingSkyFog;
    if (outdoor == kPackedColourNone)
    {
        const region_properties_t *const properties = view_state.properties_;
        if (properties != nullptr && properties->fog_color != kPackedColourNone)
        {
            fog.colour = properties->fog_color;
            fog.density = properties->fog_density * factor;
        }
        return fog;
    }
    fog.colour = outdoor;
    fog.density = factor * current_map->outdoor_fog_density_ * 0.01f;
    return fog;
}

// Heights are factors of the radius. bottom is the end given first and is the higher one in the
// bands used here; an alpha of 0 lets the cap behind show through.
struct CylinderBand
{
    float bottom, top, bottom_alpha, top_alpha;
};

void DrawSkyCylinderBand(GLuint texture, int blending, const SkyFog &fog, const CylinderBand &band,
                         float radius, float s_step, float t_scale, float s_offset, float t_offset,
                         bool mirror)
{
    UnitVertex *vertex = BeginRenderUnit(GL_QUADS, 4 * kBandSegments, GL_MODULATE, texture, 0, 0,
                                         0, blending, fog.colour, fog.density);
    const PackedColour bottom_colour =
        0xFFFFFF00u | static_cast<uint8_t>(static_cast<int>(band.bottom_alpha * 255));
    const PackedColour top_colour =
        0xFFFFFF00u | static_cast<uint8_t>(static_cast<int>(band.top_alpha * 255));
    const auto t_of = [&](float factor) {
        // In mirror mode a band whose top lies below -0.5 negates t, so the picture runs back.
        // With t_scale 2 and no offset, height 0 gives 1 from the upper band and -1 from the
        // lower, two whole repeats apart, so the seam closes.
        if (mirror && band.top < -0.5f)
            return -(t_offset + t_scale / 2 * (factor + 1));
        return t_scale / 2 * (factor + 1) - t_offset;
    };
    const float t_bottom = t_of(band.bottom), t_top = t_of(band.top);
    for (int k = 0; k < kBandSegments; k++)
    {
        // The position wraps to point 0 to close the circle, but s goes on with k + 1, since
        // wrapping it would run the whole picture backwards across the last segment.
        const int next = (k + 1) % kBandSegments;
        const float s1 = s_offset + k * s_step, s2 = s_offset + (k + 1) * s_step;
        const struct
        {
            int point;
            float factor, s, t;
            PackedColour colour;
        } corners[4] = {{k, band.bottom, s1, t_bottom, bottom_colour},
                        {k, band.top, s1, t_top, top_colour},
                        {next, band.top, s2, t_top, top_colour},
                        {next, band.bottom, s2, t_bottom, bottom_colour}};
        for (const auto &corner : corners)
        {
            *vertex = UnitVertex{};
            vertex->rgba = corner.colour;
            vertex->position[0] = radius * sky_circle[corner.point][0];
            vertex->position[1] = -radius * sky_circle[corner.point][1];
            vertex->position[2] = radius * corner.factor;
            vertex->texture_coordinates[0][0] = corner.s;
            vertex->texture_coordinates[0][1] = corner.t;
            vertex++;
        }
    }
    EndRenderUnit(4 * kBandSegments);
}

// An untextured square of half-size `half` at height z.
void DrawSkyCap(float half, float z, PackedColour colour, const SkyFog &fog)
{
    UnitVertex *vertex =
        BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0, fog.blending, fog.colour, fog.density);
    const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    for (int i = 0; i < 4; i++)
    {
        PutSkyVertex(&vertex[i], corners[i][0], corners[i][1], z);
        vertex[i].rgba = colour | 0xFF;
    }
    EndRenderUnit(4);
}

void DrawSkyCylinder(int stretch)
{
    Image *const sky = const_cast<Image *>(sky_image);
    if (sky == nullptr)
        return;
    last_cylinder_stretch = stretch;
    // The precache builds the circle; a level started without precaching builds it here.
    if (!circle_built)
        BuildSkyCircleTable();
    const GLuint texture = GetImageTexture(sky, true, view_state.view_colourmap_);
    const float far = 2 * renderer_far_clip.float_value_;
    const float picture = sky->height_ * sky->scale_y_;
    const bool vanilla = stretch == kSkyStretchVanilla;
    const bool mirror = stretch == kSkyStretchMirror;
    // For a picture above 128, h is where the cylinder ends, g where its fade begins and l the
    // height of the upper cap. A picture 192 high in repeat mode gives h 0.75 and g 0.5625.
    float h, g, l;
    if (picture > 128)
    {
        if (stretch == kSkyStretchStretch)
        {
            h = 1;
            g = 0.75f;
            l = far;
        }
        else
        {
            h = picture / 256;
            g = vanilla ? h * 0.98f : h * 0.75f;
            l = far * h;
        }
    }
    else if (vanilla)
    {
        h = 0.5f;
        g = 0.49f;
        l = far / 2;
    }
    else
    {
        h = 1;
        g = 0.75f;
        l = far;
    }
    const SkyFog fog = ChooseSkyFog(vanilla ? 0.03f : 0.01f);
    // The caps come first and opaque; the bands, fading to alpha 0 at their ends, blend over them,
    // so picture and cap colour merge. The vanilla mode closes at height 0 because its bands do
    // not go below the horizon.
    DrawSkyCap(2 * far, l, sky_bottom_colour, fog);
    DrawSkyCap(2 * far, vanilla ? 0 : -l, mirror ? sky_bottom_colour : sky_top_colour, fog);

    const float width = sky->width_ * sky->scale_x_;
    // 32 segments of 0.125 repeat a picture of up to 256 wide 4 times round the cylinder; at 1024
    // the step is 0.03125 and it goes round once.
    float s_step = width > 256 ? 0.125f / (width / 256) : 0.125f;
    // A flipped transfer runs the picture the other way round the cylinder.
    if (sky_transfer_flipped && sky_transfer_side != nullptr)
        s_step = -s_step;
    float s_offset, t_offset;
    SkyScrollOffsets(&s_offset, &t_offset);

    std::vector<CylinderBand> bands;
    float radius = far, t_scale = 2;
    const bool small = picture <= 128;
    switch (stretch)
    {
        case kSkyStretchMirror:
            // Mirror splits the wall at height 0, where t changes direction; repeat and stretch
            // cross it in one band.
            if (small)
                bands = {{1, 0.75f, 0, 1}, {0.75f, 0, 1, 1}, {0, -0.75f, 1, 1}, {-0.75f, -1, 1, 0}};
            else
                bands = {{h, g, 0, 1}, {g, 0, 1, 1}, {0, -g, 1, 1}, {-g, -h, 1, 0}};
            break;
        case kSkyStretchVanilla:
            if (small)
            {
                // With t_scale 3, t is 1.5 * (factor + 1): 3 at the top and just under 2 at 0.33,
                // so about one copy of the picture is drawn above the horizon.
                bands = {{1, 0.98f, 0, 1}, {0.98f, 0.35f, 1, 1}, {0.35f, 0.33f, 1, 0}};
                radius = far / 3;
                t_scale = 3;
            }
            else
            {
                bands = {{h, g, 0, 1}, {g, h - g, 1, 1}, {h - g, 0, 1, 0}};
                radius = far / 2;
                t_scale = 2;
            }
            break;
        default:  // REPEAT and STRETCH share their bands
            if (small)
                bands = {{1, 0.75f, 0, 1}, {0.75f, -0.75f, 1, 1}, {-0.75f, -1, 1, 0}};
            else
                bands = {{h, g, 0, 1}, {g, -g, 1, 1}, {-g, -h, 1, 0}};
            // For a small picture without scrolling t then runs from 0 to 1 over the whole wall,
            // one copy instead of the two of repeat mode.
            if (stretch == kSkyStretchStretch)
                t_scale = small ? 1 : picture / 256;
            break;
    }
    for (const CylinderBand &band : bands)
        DrawSkyCylinderBand(texture, fog.blending | kBlendingAlpha, fog, band, radius, s_step,
                            t_scale, s_offset, t_offset, mirror);
}

// ---- The box ----------------------------------------------------------------------------

// The corners of each face in map coordinates (x east, y north) as seen from inside, from the
// bottom left anticlockwise, with the texture running left to right and bottom to top. The
// box matrices look along map angle 90 - yaw with a mirrored frustum, so the box frame takes
// map x and y the other way round.
const float kFaceCorners[kSkyBoxFaces][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},      // north
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // east
    {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},  // south
    {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}},  // west
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // top: its bottom edge meets north
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},  // bottom: its top edge meets north
};
const float kCornerTexture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void DrawSkyBox(int record_index)
{
    KRI_ASSERT(record_index >= 0);
    const SkyBoxRecord &record = sky_box_records[record_index];
    const float half = renderer_far_clip.float_value_ / 2;
    // Half a texel is kept off at each edge so that filtering does not mix in the opposite edge of
    // a repeating texture; a face 256 wide is sampled from about 0.002 to 0.998.
    const float border = renderer_dumb_clamp.value_ != 0 ? 0.5f / record.face_size : 0.0f;
    const SkyFog fog = ChooseSkyFog(last_cylinder_stretch == kSkyStretchVanilla ? 0.015f : 0.045f);
    // The view's light tints the box, whereas the cylinder's picture keeps white vertices.
    const PackedColour colour = MakePackedColour(
        static_cast<uint8_t>(view_state.light_red_ * 255),
        static_cast<uint8_t>(view_state.light_green_ * 255),
        static_cast<uint8_t>(view_state.light_blue_ * 255), 255);
    const int order[kSkyBoxFaces] = {kFaceTop,   kFaceBottom, kFaceNorth,
                                     kFaceEast, kFaceSouth,  kFaceWest};
    for (const int face : order)
    {
        UnitVertex *vertex = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, record.textures[face], 0, 0,
                                             0, fog.blending, fog.colour, fog.density);
        for (int corner = 0; corner < 4; corner++)
        {
            const float *const c = kFaceCorners[face][corner];
            PutSkyVertex(&vertex[corner], c[1] * half, c[0] * half, c[2] * half);
            vertex[corner].rgba = colour;
            for (int axis = 0; axis < 2; axis++)
                vertex[corner].texture_coordinates[0][axis] =
                    border + kCornerTexture[corner][axis] * (1 - 2 * border);
        }
        EndRenderUnit(4);
    }
}
}  // namespace

// Returns the record to draw, or -1 when the cylinder is to be used, and sets sky_box_active to
// match. Record 0 serves views without a colourmap and record 1 views with one, so switching
// between the two does not force a rebuild. A sky without a box is remembered as well, so its
// faces are not looked up again in each frame.
int RefreshSkyBox()
{
    const int index = view_state.view_colourmap_ != nullptr ? 1 : 0;
    SkyBoxRecord &record = sky_box_records[index];
    Image *const sky = const_cast<Image *>(sky_image);
    if (record.made && record.sky == sky && record.colourmap == view_state.view_colourmap_)
    {
        sky_box_active = record.has_box;
        return record.has_box ? index : -1;
    }
    record.sky = sky;
    record.colourmap = view_state.view_colourmap_;
    record.made = true;
    record.has_box = false;
    record.face_size = kNoBoxFaceSize;
    for (int face = 0; face < kSkyBoxFaces; face++)
    {
        record.faces[face] = nullptr;
        record.textures[face] = 0;
    }
    sky_box_active = false;
    if (sky == nullptr)
        return -1;
    Image *north = LookUpFace(sky, 'N', kLookupNullIfMissing);
    // The north face alone decides whether there is a box; an overridden stock box counts as
    // having none.
    if (IsStockSkyboxOverridden(sky->name_.c_str()))
        north = nullptr;
    // Measured before the early return, because it is the cylinder that needs the colours.
    MeasureSkyColours(sky);
    if (north == nullptr)
        return -1;
    record.has_box = true;
    record.face_size = north->width_;
    record.faces[kFaceNorth] = north;
    for (int face = kFaceEast; face < kSkyBoxFaces; face++)
        record.faces[face] = LookUpFace(sky, kFaceLetters[face], 0);
    for (int face = 0; face < kSkyBoxFaces; face++)
        record.textures[face] =
            GetImageTexture(record.faces[face], true, view_state.view_colourmap_, false);
    sky_box_active = true;
    return index;
}

void DeleteSkyTextures()
{
    // The face textures belong to the image texture cache, which the same flush deletes: the
    // records forget them and their sky, so the next refresh makes them again.
    for (SkyBoxRecord &record : sky_box_records)
    {
        for (uint32_t &texture : record.textures)
            texture = 0;
        record.sky = nullptr;
        record.colourmap = nullptr;
        record.made = false;
    }
}

void BeginSky()
{
    sky_needed = false;
    render_state->ColorMask(false, false, false, false);
}

void AddSkyPlane(Subsector *subsector, float height)
{
    int count = 0;
    for (const Seg *seg = subsector->segs; seg != nullptr; seg = seg->sub_next)
        count++;
    if (count < 3)
        return;
    const Vertex *const first = subsector->segs->vert1;
    // Fans out from the first vertex, which holds only for a convex outline whose segs are linked
    // in order: 5 segs give 3 triangles. Separate triangles keep each piece within the fixed clip
    // buffer, however many segs there are.
    for (const Seg *seg = subsector->segs->sub_next; seg != nullptr && seg->sub_next != nullptr;
         seg = seg->sub_next)
    {
        float triangle[3][3] = {{first->x, first->y, height},
                                {seg->vert1->x, seg->vert1->y, height},
                                {seg->sub_next->vert1->x, seg->sub_next->vert1->y, height}};
        AddSkyPiece(triangle, 3);
    }
}

void AddSkyWall(Seg *seg, float top, float bottom)
{
    const float x1 = seg->vert1->x, y1 = seg->vert1->y;
    const float x2 = seg->vert2->x, y2 = seg->vert2->y;
    float quad[4][3] = {{x1, y1, top}, {x1, y1, bottom}, {x2, y2, bottom}, {x2, y2, top}};
    AddSkyPiece(quad, 4);
}

void FinishSkyUnits()
{
    CloseBatch();
}

void DrawSky(int depth_mode)
{
    // Undoes BeginSky's mask before the early return, or a view without sky would go on drawing no
    // colour.
    render_state->ColorMask(true, true, true, true);
    if (!sky_needed)
        return;
    if (draw_culling.value_ != 0)
        render_state->Disable(GL_DEPTH_TEST);
    // Mode 0 paints without writing depth. Otherwise GL_GREATER passes only where the stored depth
    // is nearer than the sky, as the sky shapes leave it.
    if (depth_mode == 0)
        render_state->DepthMask(false);
    else
        render_state->DepthFunction(GL_GREATER);

    // Must precede the matrix settings, which read the sky_box_active it sets.
    const int record = RefreshSkyBox();
    const int stretch = ChooseSkyStretchMode();
    sky_matrix_settings.box_active = sky_box_active;
    sky_matrix_settings.stretch = stretch;
    sky_matrix_settings.transfer_yaw = SkyTransferYaw();
    SetupSkyMatrices();
    StartUnitBatch(false);
    EmitSkyUnits(record, stretch);
    FinishUnitBatch();
    FinishSkyMatrices();

    if (depth_mode == 0)
        render_state->DepthMask(true);
    else
        render_state->DepthFunction(GL_LEQUAL);
    if (draw_culling.value_ != 0)
        render_state->Enable(GL_DEPTH_TEST);
}

void EmitSkyUnits(int record, int stretch)
{
    if (sky_box_active)
        DrawSkyBox(record);
    else
        DrawSkyCylinder(stretch);
}

void ResetSkyState()
{
    scroll_s = scroll_t = previous_scroll_s = previous_scroll_t = 0;
    sky_transfer_side = nullptr;
    sky_transfer_flipped = false;
    scroll_tic = -1;
}

void BuildSkyCircleTable()
{
    for (int k = 0; k < kSkyCirclePoints; k++)
    {
        // Steps of pi / 16 make 32 points a full turn, starting at (0, -1); point 8 is (-1, 0).
        const double angle = k * kPi / 16;
        sky_circle[k][0] = static_cast<float>(-std::sin(angle));
        sky_circle[k][1] = static_cast<float>(-std::cos(angle));
    }
    circle_built = true;
}

bool IsSkyNeeded()
{
    return sky_needed;
}

int ChooseSkyStretchMode()
{
    const int level_mode = current_map != nullptr ? current_map->sky_stretch_ : kSkyStretchNotGiven;
    // A mode given by the level wins; the sky_stretch_mode setting counts only with mouselook, and
    // vanilla is the rest.
    if (level_mode != kSkyStretchNotGiven)
        return level_mode;
    return level_game_flags.mouselook_ ? sky_stretch_mode.value_ : kSkyStretchVanilla;
}

BAMAngle SkyTransferYaw()
{
    if (sky_transfer_side == nullptr || sky_image == nullptr)
        return 0;
    const surface_t &upper = sky_transfer_side->top;
    float offset = upper.offset[0];
    if (!AlmostEquals(upper.offset[0], upper.old_offset[0]) && !IsPlaneInterpolationHeld())
        offset = upper.old_offset[0] * (1 - fractional_tic) + upper.offset[0] * fractional_tic;
    // One picture width of offset counts as one degree: an offset of 512 over a picture 256 wide
    // gives 2, and -512 gives 358 after the correction below.
    float turn = offset / (sky_image->width_ * sky_image->scale_x_);
    if (turn < 0)
        turn += 360;
    // A floating value too large for the angle type cannot be converted directly, so it goes
    // through 64 bits and wraps.
    return static_cast<BAMAngle>(static_cast<int64_t>(turn * kBAMPerDegreeOfOffset));
}

void SkyScrollOffsets(float *s_offset, float *t_offset)
{
    const Image *const sky = sky_image;
    if (sky_transfer_side != nullptr && sky != nullptr)
    {
        const surface_t &upper = sky_transfer_side->top;
        float y = upper.offset[1];
        // The vertical offset of the transfer side moves t; its horizontal offset is left to
        // SkyTransferYaw, so s stays 0.
        if (!IsPlaneInterpolationHeld())
            y = upper.old_offset[1] * (1 - fractional_tic) + upper.offset[1] * fractional_tic;
        *s_offset = 0;
        *t_offset = (y - kTransferTextureLift) / (sky->height_ * sky->scale_y_);
        return;
    }
    const float speed_s = current_map != nullptr ? current_map->sky_scroll_x_ : 0;
    const float speed_t = current_map != nullptr ? current_map->sky_scroll_y_ : 0;
    // Several sky draws in one tic advance the scroll only once, and tics without a call add
    // nothing. The previous pair is saved first, since blending needs both ends.
    if (scroll_tic != game_tic)
    {
        scroll_tic = game_tic;
        previous_scroll_s = scroll_s;
        previous_scroll_t = scroll_t;
        scroll_s += speed_s;
        scroll_t += speed_t;
    }
    const bool blend = !IsPlaneInterpolationHeld();
    const auto drawn = [&](float speed, float previous, float current) {
        // An axis without speed returns 0 even if an earlier speed left an offset; otherwise 0.10
        // and 0.12 at half a tic give 0.11.
        if (IsNearlyZero(speed))
            return 0.0f;
        return blend ? previous * (1 - fractional_tic) + current * fractional_tic : current;
    };
    *s_offset = drawn(speed_s, previous_scroll_s, scroll_s);
    *t_offset = drawn(speed_t, previous_scroll_t, scroll_t);
}
