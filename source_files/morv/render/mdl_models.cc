/*
 * Decodes MDL models, whose skins are stored inside the model file, and passes them to the shared
 * model drawing. Loading walks the file in order: the skins are converted to RGB and uploaded as
 * textures, then the triangles are expanded into separate points, and last the frames are
 * unpacked. Because of the uploads, a GL context must be current while a model loads. Drawing
 * picks one of the uploaded textures by skin number and passes it on with pointers to the model's
 * vectors, so the model must outlive the call.
 */
#include "morv/render/mdl_models.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ddf/command_table.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/images/image_buffer.h"
#include "morv/images/texture_upload.h"
#include "morv/render/model_drawing.h"
#include "morv/render/model_file_bytes.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"

// The MDL format's published palette, sixteen colours a row.
const uint8_t kMDLSkinPalette[256][3] = {
    {0, 0, 0},       {15, 15, 15},    {31, 31, 31},    {47, 47, 47},    {63, 63, 63},
    {75, 75, 75},    {91, 91, 91},    {107, 107, 107}, {123, 123, 123}, {139, 139, 139},
    {155, 155, 155}, {171, 171, 171}, {187, 187, 187}, {203, 203, 203}, {219, 219, 219},
    {235, 235, 235}, {15, 11, 7},     {23, 15, 11},    {31, 23, 11},    {39, 27, 15},
    {47, 35, 19},    {55, 43, 23},    {63, 47, 23},    {75, 55, 27},    {83, 59, 27},
    {91, 67, 31},    {99, 75, 31},    {107, 83, 31},   {115, 87, 31},   {123, 95, 35},
    {131, 103, 35},  {143, 111, 35},  {11, 11, 15},    {19, 19, 27},    {27, 27, 39},
    {39, 39, 51},    {47, 47, 63},    {55, 55, 75},    {63, 63, 87},    {71, 71, 103},
    {79, 79, 115},   {91, 91, 127},   {99, 99, 139},   {107, 107, 151}, {115, 115, 163},
    {123, 123, 175}, {131, 131, 187}, {139, 139, 203}, {0, 0, 0},       {7, 7, 0},
    {11, 11, 0},     {19, 19, 0},     {27, 27, 0},     {35, 35, 0},     {43, 43, 7},
    {47, 47, 7},     {55, 55, 7},     {63, 63, 7},     {71, 71, 7},     {75, 75, 11},
    {83, 83, 11},    {91, 91, 11},    {99, 99, 11},    {107, 107, 15},  {7, 0, 0},
    {15, 0, 0},      {23, 0, 0},      {31, 0, 0},      {39, 0, 0},      {47, 0, 0},
    {55, 0, 0},      {63, 0, 0},      {71, 0, 0},      {79, 0, 0},      {87, 0, 0},
    {95, 0, 0},      {103, 0, 0},     {111, 0, 0},     {119, 0, 0},     {127, 0, 0},
    {19, 19, 0},     {27, 27, 0},     {35, 35, 0},     {47, 43, 0},     {55, 47, 0},
    {67, 55, 0},     {75, 59, 7},     {87, 67, 7},     {95, 71, 7},     {107, 75, 11},
    {119, 83, 15},   {131, 87, 19},   {139, 91, 19},   {151, 95, 27},   {163, 99, 31},
    {175, 103, 35},  {35, 19, 7},     {47, 23, 11},    {59, 31, 15},    {75, 35, 19},
    {87, 43, 23},    {99, 47, 31},    {115, 55, 35},   {127, 59, 43},   {143, 67, 51},
    {159, 79, 51},   {175, 99, 47},   {191, 119, 47},  {207, 143, 43},  {223, 171, 39},
    {239, 203, 31},  {255, 243, 27},  {11, 7, 0},      {27, 19, 0},     {43, 35, 15},
    {55, 43, 19},    {71, 51, 27},    {83, 55, 35},    {99, 63, 43},    {111, 71, 51},
    {127, 83, 63},   {139, 95, 71},   {155, 107, 83},  {167, 123, 95},  {183, 135, 107},
    {195, 147, 123}, {211, 163, 139}, {227, 179, 151}, {171, 139, 163}, {159, 127, 151},
    {147, 115, 135}, {139, 103, 123}, {127, 91, 111},  {119, 83, 99},   {107, 75, 87},
    {95, 63, 75},    {87, 55, 67},    {75, 47, 55},    {67, 39, 47},    {55, 31, 35},
    {43, 23, 27},    {35, 19, 19},    {23, 11, 11},    {15, 7, 7},      {187, 115, 159},
    {175, 107, 143}, {163, 95, 131},  {151, 87, 119},  {139, 79, 107},  {127, 75, 95},
    {115, 67, 83},   {107, 59, 75},   {95, 51, 63},    {83, 43, 55},    {71, 35, 43},
    {59, 31, 35},    {47, 23, 27},    {35, 19, 19},    {23, 11, 11},    {15, 7, 7},
    {219, 195, 187}, {203, 179, 167}, {191, 163, 155}, {175, 151, 139}, {163, 135, 123},
    {151, 123, 111}, {135, 111, 95},  {123, 99, 83},   {107, 87, 71},   {95, 75, 59},
    {83, 63, 51},    {67, 51, 39},    {55, 43, 31},    {39, 31, 23},    {27, 19, 15},
    {15, 11, 7},     {111, 131, 123}, {103, 123, 111}, {95, 115, 103},  {87, 107, 95},
    {79, 99, 87},    {71, 91, 79},    {63, 83, 71},    {55, 75, 63},    {47, 67, 55},
    {43, 59, 47},    {35, 51, 39},    {31, 43, 31},    {23, 35, 23},    {15, 27, 19},
    {11, 19, 11},    {7, 11, 7},      {255, 243, 27},  {239, 223, 23},  {219, 203, 19},
    {203, 183, 15},  {187, 167, 15},  {171, 151, 11},  {155, 131, 7},   {139, 115, 7},
    {123, 99, 7},    {107, 83, 0},    {91, 71, 0},     {75, 55, 0},     {59, 43, 0},
    {43, 31, 0},     {27, 15, 0},     {11, 7, 0},      {0, 0, 255},     {11, 11, 239},
    {19, 19, 223},   {27, 27, 207},   {35, 35, 191},   {43, 43, 175},   {47, 47, 159},
    {47, 47, 143},   {47, 47, 127},   {47, 47, 111},   {47, 47, 95},    {43, 43, 79},
    {35, 35, 63},    {27, 27, 47},    {19, 19, 31},    {11, 11, 15},    {43, 0, 0},
    {59, 0, 0},      {75, 7, 0},      {95, 7, 0},      {111, 15, 0},    {127, 23, 7},
    {147, 31, 7},    {163, 39, 11},   {183, 51, 15},   {195, 75, 27},   {207, 99, 43},
    {219, 127, 59},  {227, 151, 79},  {231, 171, 95},  {239, 191, 119}, {247, 211, 139},
    {167, 123, 59},  {183, 155, 55},  {199, 195, 55},  {231, 227, 87},  {127, 191, 255},
    {171, 231, 255}, {215, 255, 255}, {103, 0, 0},     {139, 0, 0},     {179, 0, 0},
    {215, 0, 0},     {255, 0, 0},     {255, 243, 147}, {255, 247, 199}, {255, 255, 255},
    {159, 91, 83},
};

namespace
{

constexpr int kMDLHeaderSize = 84;
constexpr int kMDLFrameHeaderSize = 28;  // type, two bounds, name
constexpr int kSkinPixelBudget = 1 << 30;

// The header's fields by their byte offset.
enum MDLHeaderField : int
{
    // These are plain byte offsets, used without scaling. kMDLScale and kMDLTranslate each start a
    // run of three floats, bytes 8 to 19 and 20 to 31.
    kMDLVersion = 4,
    kMDLScale = 8,
    kMDLTranslate = 20,
    kMDLSkinCount = 48,
    kMDLSkinWidth = 52,
    kMDLSkinHeight = 56,
    kMDLVertexCount = 60,
    kMDLTriangleCount = 64,
    kMDLFrameCount = 68,
};

// Ends the program with the text a wrong ident gives; the debug line names the part that was too
// large.
[[noreturn]] void RefuseMDL(const char *what)
{
    PrintDebug("MDL_LoadModel: %s does not fit in the file\n", what);
    ExitWithError("MDL_LoadModel: lump is not an MDL model!");
}

// Reads the skins from *position on, uploading each; a group skin is fatal.
void ReadSkins(const ModelFileBytes &bytes, int skins, int64_t *position, MDLModel *md)
{
    // Every skin has the same size, so this one product is the step from skin to skin. It is made
    // in 64 bits because both factors come from the file.
    const int64_t pixels = static_cast<int64_t>(md->skin_width_) * md->skin_height_;
    for (int i = 0; i < skins; i++)
    {
        if (!bytes.Fits(*position, 1, 4))
            RefuseMDL("a skin");
        // Each skin opens with a four-byte kind, where zero is a single picture. A group is laid
        // out differently, so the plain step to the next skin would land in the wrong place.
        if (bytes.Int32(*position) != 0)
            ExitWithError("MDL_LoadModel: Group skins unsupported!\n");
        *position += 4;
        if (!bytes.Fits(*position, pixels, 1))
            RefuseMDL("a skin");
        // Three bytes a pixel, without alpha. The buffer is needed just until the upload and is
        // freed at the end of each round.
        std::unique_ptr<ImageBuffer> buffer(new ImageBuffer(md->skin_width_, md->skin_height_, 3));
        const uint8_t *indices = bytes.Data(*position);
        for (int y = 0; y < md->skin_height_; y++)
            for (int x = 0; x < md->skin_width_; x++)
            {
                // A skin pixel is one byte and the palette has 256 entries, so no index can fall
                // outside it. Rows are stored one after another: in a skin 4 wide, x 1 and y 2 is
                // byte 9.
                const uint8_t *colour = kMDLSkinPalette[indices[y * md->skin_width_ + x]];
                uint8_t *pixel = buffer->PixelAt(x, y);
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
            }
        // Appended in file order, which is what lets MDLSkinTexture turn a skin number into an
        // index.
        md->skins_.push_back(UploadImageAsTexture(buffer.get(), 5, kSkinPixelBudget));
        *position += pixels;
    }
}

// The strips stay null: MDL geometry is a list of triangles, each given by the index of its first
// point.
ModelGeometry GeometryOf(const MDLModel *md)
{
    return {&md->frames_, &md->points_, nullptr, &md->triangle_indices_};
}

}  // namespace

// The returned model is made with new and handed to the caller, with its textures already
// uploaded. Format errors do not return.
MDLModel *MDL_LoadModel(File *file, float *radius)
{
    *radius = 1.0f;
    const ModelFileBytes bytes(file);
    PrintDebug("MODEL IDENT: [%c%c%c%c] VERSION: %d", bytes.Byte(0), bytes.Byte(1), bytes.Byte(2),
               bytes.Byte(3), bytes.Int32(kMDLVersion));
    if (ComparePrefix(bytes.Text(0, 4), "IDPO") != 0)
        ExitWithError("MDL_LoadModel: lump is not an MDL model!");
    // Has to pass before the counts below are read from the header.
    if (!bytes.Fits(0, 1, kMDLHeaderSize))
        RefuseMDL("the header");
    if (bytes.Int32(kMDLVersion) != 6)
        ExitWithError("MDL_LoadModel: strange version!");

    const int skins = bytes.Int32(kMDLSkinCount);
    const int width = bytes.Int32(kMDLSkinWidth);
    const int height = bytes.Int32(kMDLSkinHeight);
    const int vertices = bytes.Int32(kMDLVertexCount);
    const int triangles = bytes.Int32(kMDLTriangleCount);
    const int frames = bytes.Int32(kMDLFrameCount);
    // Every count is checked before anything it sizes is made.
    if (skins < 0 || (skins > 0 && (width <= 0 || height <= 0)) ||
        (skins > 0 && !bytes.Fits(kMDLHeaderSize, skins, 4 + static_cast<int64_t>(width) * height)))
        RefuseMDL("the skins");
    // A triangle record takes 16 bytes and a coordinate record 12, so a file of 1600 bytes cannot
    // hold more than 100 triangles. This rough limit comes before the model is made; the exact
    // check has to wait until the skins have been passed and the position of the tables is known.
    if (vertices < 0 || triangles < 0 || frames < 0 || triangles > bytes.Size() / 16 ||
        vertices > bytes.Size() / 12)
        RefuseMDL("the counts");

    MDLModel *md = new MDLModel;
    md->total_frames_ = frames;
    // Corners are not shared between triangles, because the same vertex can need a different s in
    // a front and in a back triangle.
    md->total_points_ = 3 * triangles;
    md->total_triangles_ = triangles;
    md->skin_width_ = width;
    md->skin_height_ = height;

    int64_t position = kMDLHeaderSize;
    // Leaves position just behind the last skin, or right behind the header when there are none.
    // The tables below are located from there.
    ReadSkins(bytes, skins, &position, md);

    // The file gives no offsets for these tables; each starts where the one before it ends. With
    // 10 vertices and 20 triangles, the triangles begin 120 bytes after the coordinates and the
    // frames 320 bytes after that.
    const int64_t coordinates = position;
    const int64_t triangle_records = coordinates + 12 * static_cast<int64_t>(vertices);
    const int64_t frame_records = triangle_records + 16 * static_cast<int64_t>(triangles);
    // All frames have the same size, for example 28 + 40 = 68 bytes with 10 vertices.
    const int64_t frame_size = kMDLFrameHeaderSize + 4 * static_cast<int64_t>(vertices);
    // Covers every read made below, so the loops need no bounds checks except for the vertex
    // numbers that the triangles themselves name.
    if (!bytes.Fits(coordinates, vertices, 12) || !bytes.Fits(triangle_records, triangles, 16) ||
        !bytes.Fits(frame_records, frames, frame_size))
        RefuseMDL("the coordinates, triangles or frames");

    PrintDebug("  frames:%d  points:%d  tris: %d\n", frames, md->total_points_, triangles);
    md->vertices_per_frame_ = vertices;
    PrintDebug("  vertices_per_frame_:%d\n", vertices);

    md->points_.reserve(static_cast<size_t>(md->total_points_));
    md->triangle_indices_.reserve(static_cast<size_t>(triangles));
    for (int t = 0; t < triangles; t++)
    {
        const int64_t record = triangle_records + 16 * static_cast<int64_t>(t);
        const bool faces_front = bytes.Int32(record) != 0;
        // Taken before the three corners are appended, so the entries run 0, 3, 6 and so on.
        md->triangle_indices_.push_back(static_cast<int32_t>(md->points_.size()));
        for (int corner = 0; corner < 3; corner++)
        {
            ModelPoint point_record;
            point_record.vert_idx = bytes.Int32(record + 4 + 4 * corner);
            // Must come before the number is used to find the coordinate record, or a damaged one
            // would lead outside the table.
            if (point_record.vert_idx < 0 || point_record.vert_idx >= vertices)
                RefuseMDL("a triangle's vertex");
            const int64_t coordinate =
                coordinates + 12 * static_cast<int64_t>(point_record.vert_idx);
            const bool on_seam = bytes.Int32(coordinate) != 0;
            // Just the low 16 bits count, read as a signed number: 0xFFFF is -1.
            const int s = static_cast<int16_t>(bytes.Int32(coordinate + 4) & 0xFFFF);
            const int t_texel = static_cast<int16_t>(bytes.Int32(coordinate + 8) & 0xFFFF);
            float shifted = static_cast<float>(s);
            // The skin holds the front view in its left half and the back view in its right. A
            // vertex on the seam is stored once, with its front position, so a back triangle has
            // to move it half a skin to the right. In a skin 200 wide, s 10 becomes 110.
            if (on_seam && !faces_front)
                shifted += width * 0.5f;
            // Half a texel is added to aim at the texel's centre: 110 in a width of 200 gives
            // 110.5 / 200 = 0.5525.
            point_record.s = (shifted + 0.5f) / width;
            // Not turned over as in the MD2 loader, since ReadSkins puts row y of the file into
            // row y of the buffer.
            point_record.t = (t_texel + 0.5f) / height;
            md->points_.push_back(point_record);
        }
    }

    md->frames_.resize(static_cast<size_t>(frames));
    // One scale and translation from the header serve all frames, whereas an MD2 frame brings its
    // own.
    float scale[3], translate[3];
    for (int axis = 0; axis < 3; axis++)
    {
        scale[axis] = bytes.Float(kMDLScale + 4 * axis);
        translate[axis] = bytes.Float(kMDLTranslate + 4 * axis);
    }
    for (int f = 0; f < frames; f++)
    {
        ModelFrame &frame = md->frames_[static_cast<size_t>(f)];
        // Found by multiplication, in 64 bits: with 68-byte frames, frame 3 starts 204 bytes into
        // the table.
        const int64_t record = frame_records + frame_size * f;
        // The name follows the four-byte type and the two four-byte bounds, and its 16 bytes end
        // the 28-byte header.
        frame.name = bytes.Text(record + 12, 16);
        frame.vertices.resize(static_cast<size_t>(vertices));
        for (int v = 0; v < vertices; v++)
        {
            const int64_t at = record + kMDLFrameHeaderSize + 4 * static_cast<int64_t>(v);
            ModelVertex &vertex = frame.vertices[static_cast<size_t>(v)];
            // Byte 0 lands on the translation itself and byte 255 on the far side of the box, 255
            // times the scale away.
            vertex.x = bytes.Byte(at) * scale[0] + translate[0];
            vertex.y = bytes.Byte(at + 1) * scale[1] + translate[1];
            vertex.z = bytes.Byte(at + 2) * scale[2] + translate[2];
            // The file's byte can exceed the last index of the normal table, so it is repaired
            // before it is stored.
            vertex.normal_index = RepairNormalIndex(bytes.Byte(at + 3), v, f);
        }
        // Runs once the frame's vertices are all in place, and carries the radius on from frame to
        // frame.
        FinishModelFrame(&frame, radius);
    }
    return md;
}

// Matches by DDFLooseCompare and returns an index counted from 0, or -1 when no frame matches. Of
// several frames with the same name the lowest wins; an empty name trips the assertion.
int MDL_LookupFrame(const MDLModel *md, const char *name)
{
    KRI_ASSERT(strlen(name) > 0);
    for (int f = 0; f < md->total_frames_; f++)
        if (DDFLooseCompare(md->frames_[static_cast<size_t>(f)].name.c_str(), name) == 0)
            return f;
    return -1;
}

// Skin numbers count from 1, and numbers out of range are brought to the nearest skin. With 3
// skins, 0 and 1 give the first, 3 the last, and 7 the last as well. The result is 0 for a model
// without skins.
GLuint MDLSkinTexture(const MDLModel *md, const int skin_number)
{
    // Tested first because count - 1 would be -1 for an empty list and be used as an index.
    if (md->skins_.empty())
        return 0;
    const int count = static_cast<int>(md->skins_.size());
    const int index = skin_number <= 0 ? 0 : std::min(skin_number - 1, count - 1);
    return md->skins_[static_cast<size_t>(index)];
}

void MDLRenderModel(MDLModel *md, bool is_weapon, int frame1, int frame2, float lerp, float x,
                    float y, float z, MapObject *mo, region_properties_t *properties, float scale,
                    float aspect, float bias, BAMAngle rotation)
{
    // The object is read without a null test, so a caller must supply one for weapons too.
    int skin_number = mo->model_skin;
    // A weapon model takes the skin of the weapon the player holds. With no player, or a
    // ready_weapon_ outside the weapons_ range, the object's own skin number stays in force.
    if (is_weapon && mo->player_ != nullptr && mo->player_->ready_weapon_ >= 0 &&
        mo->player_->ready_weapon_ < kMaximumWeapons)
        skin_number = mo->player_->weapons_[mo->player_->ready_weapon_].model_skin;

    ModelDrawing drawing = {};
    drawing.geometry = GeometryOf(md);
    // Goes together with mdl_texture. The skin_image that the MD2 path fills in stays null here.
    drawing.is_mdl = true;
    drawing.mdl_texture = MDLSkinTexture(md, skin_number);
    drawing.is_weapon = is_weapon;
    drawing.frame1 = frame1;
    drawing.frame2 = frame2;
    drawing.lerp = lerp;
    drawing.x = x;
    drawing.y = y;
    drawing.z = z;
    drawing.mo = mo;
    drawing.properties = properties;
    drawing.scale = scale;
    drawing.aspect = aspect;
    drawing.bias = bias;
    drawing.rotation = rotation;
    DrawModelInView(drawing);
}

// A frame outside the model draws nothing, and the unnamed float is ignored.
void MDL_DrawModelOnScreen(MDLModel *md, int frame, float x, float y, float, float fy,
                           const MapObjectDefinition *definition)
{
    if (frame < 0 || frame >= md->total_frames_)
        return;
    // Uses the first skin, as there is no map object here to supply a skin number.
    const GLuint texture = MDLSkinTexture(md, 1);
    // A model without skins is fatal here, while MDLRenderModel passes texture 0 on. The frame
    // range has to be checked before this, because the message reads the frame's name.
    if (texture == 0)
        ExitWithError("MDL Frame %s missing skins?\n",
                      md->frames_[static_cast<size_t>(frame)].name.c_str());
    DrawModelFrameOnScreen(GeometryOf(md), texture, frame, x, y, fy, definition);
}
