/*
 * Turns two binary model formats into one in-memory MD2Model and passes that model on to the
 * shared model drawing. A loader checks the ident, the version and the extent of every table it
 * uses against the file, then allocates the model and fills in points, strips and frames. Each
 * finished frame goes through FinishModelFrame together with the caller's radius, which starts at
 * 1. The draw entry points copy no geometry: they pass pointers to the model's vectors, so the
 * model has to stay alive and unchanged for the length of the call.
 */
#include "morv/render/md2_models.h"

#include <algorithm>
#include <cstring>

#include "ddf/command_table.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/images/texture_cache.h"
#include "morv/render/model_drawing.h"
#include "morv/render/model_file_bytes.h"
#include "morv/render/model_normals.h"

namespace
{

constexpr int kMD2HeaderSize = 68;
constexpr int kMD2FrameHeaderSize = 40;  // scale, translate, name
constexpr int kMD3HeaderSize = 108;
constexpr int kMD3SurfaceHeaderSize = 108;
constexpr int kMD3FrameSize = 56;

// The MD2 header's int32 fields by their place.
enum MD2HeaderField : int
{
    // A field's byte offset is four times its place: kMD2FrameOffset, 14, is read at byte 56.
    kMD2Version = 1,
    kMD2VerticesPerFrame = 6,
    kMD2GLCommandCount = 9,
    kMD2FrameCount = 10,
    kMD2FrameOffset = 14,
    kMD2GLCommandOffset = 15,
};

// Both loaders call this ahead of their checks, so the ident and version of a refused file are
// reported as well.
void PrintIdentLine(const ModelFileBytes &bytes)
{
    PrintDebug("MODEL IDENT: [%c%c%c%c] VERSION: %d", bytes.Byte(0), bytes.Byte(1), bytes.Byte(2),
               bytes.Byte(3), bytes.Int32(4));
}

// The fatal text is the same one a wrong ident gives; the debug line before it is what tells which
// part was too large. Being noreturn, it lets callers carry on below the test without a return of
// their own.
[[noreturn]] void RefuseMD2(const char *what)
{
    PrintDebug("MD2LoadModel: %s does not fit in the file\n", what);
    ExitWithError("MD2LoadModel: file is not an MD2 model!");
}

[[noreturn]] void RefuseMD3(const char *what)
{
    PrintDebug("MD3LoadModel: %s does not fit in the file\n", what);
    ExitWithError("MD3LoadModel: file is not an MD3 model!");
}

// The ident checked as the header's text, so that a file shorter than four bytes fails too.
bool HasIdent(const ModelFileBytes &bytes, const char *ident)
{
    return ComparePrefix(bytes.Text(0, 4), ident) == 0;
}

// Counts the strips and points of the GL commands, refusing a command that runs past them.
void CountGLCommands(const ModelFileBytes &bytes, int offset, int words, int *strips, int *points)
{
    *strips = 0;
    *points = 0;
    // Counted in four-byte words from the start of the commands, not in bytes.
    int word = 0;
    while (word < words)
    {
        const int64_t count = bytes.Int32(offset + 4 * static_cast<int64_t>(word));
        // A zero count ends the list, and words behind it are ignored. A list without one ends
        // where the words run out.
        if (count == 0)
            break;
        // Widened to 64 bits first, because the lowest int32 has no positive counterpart in 32
        // bits.
        const int64_t n = count < 0 ? -count : count;
        // A point takes three words and the count itself one. With 8 words and word at 0, 7 / 3
        // leaves room for 2 points, so a count of 3 is refused. Dividing the remainder, instead of
        // multiplying n, also keeps n small enough for the int casts below.
        if (n > (words - word - 1) / 3)
            RefuseMD2("a GL command");
        *strips += 1;
        *points += static_cast<int>(n);
        word += 1 + static_cast<int>(n) * 3;
    }
}

// Reads without bounds checks of its own: CountGLCommands must have walked the same commands
// first, and total_strips_ must hold its result, which stops this loop before the closing zero.
void ReadGLCommands(const ModelFileBytes &bytes, int offset, MD2Model *md)
{
    int64_t position = offset;
    for (int strip_index = 0; strip_index < md->total_strips_; strip_index++)
    {
        const int32_t count = bytes.Int32(position);
        position += 4;
        ModelStrip strip;
        // The sign of the count picks the primitive and its size is the number of points: -5 is a
        // fan of 5 points, 5 a strip of 5.
        strip.mode = count < 0 ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP;
        strip.count = count < 0 ? -count : count;
        // Taken before the strip's points are appended, so it is the index the first of them will
        // get.
        strip.first = static_cast<int32_t>(md->points_.size());
        for (int i = 0; i < strip.count; i++)
        {
            ModelPoint point_record;
            point_record.s = bytes.Float(position);
            // The file counts t from the top and ModelPoint from the bottom, so 0.25 becomes 0.75.
            point_record.t = 1.0f - bytes.Float(position + 4);
            point_record.vert_idx = bytes.Int32(position + 8);
            position += 12;
            // A vertex the frames do not have is damage in the file, refused like the rest.
            if (point_record.vert_idx < 0 || point_record.vert_idx >= md->vertices_per_frame_)
                RefuseMD2("a GL command's vertex");
            md->points_.push_back(point_record);
        }
        md->strips_.push_back(strip);
    }
}

// Frames lie back to back, each a 40-byte header and then four bytes a vertex, so one running
// position reaches them all. The caller has already checked that the whole run fits.
void ReadMD2Frames(const ModelFileBytes &bytes, int offset, MD2Model *md, float *radius)
{
    int64_t position = offset;
    md->frames_.resize(static_cast<size_t>(md->total_frames_));
    for (int f = 0; f < md->total_frames_; f++)
    {
        ModelFrame &frame = md->frames_[static_cast<size_t>(f)];
        float scale[3], translate[3];
        for (int axis = 0; axis < 3; axis++)
        {
            // The scale takes bytes 0 to 11 of the header, the translation 12 to 23 and the name
            // the last 16.
            scale[axis] = bytes.Float(position + 4 * axis);
            translate[axis] = bytes.Float(position + 12 + 4 * axis);
        }
        frame.name = bytes.Text(position + 24, 16);
        position += kMD2FrameHeaderSize;
        frame.vertices.resize(static_cast<size_t>(md->vertices_per_frame_));
        for (int v = 0; v < md->vertices_per_frame_; v++)
        {
            ModelVertex &vertex = frame.vertices[static_cast<size_t>(v)];
            // Coordinates are stored as bytes within the frame's own box: with scale 0.5 and
            // translate -10, byte 100 becomes 40.
            vertex.x = bytes.Byte(position) * scale[0] + translate[0];
            vertex.y = bytes.Byte(position + 1) * scale[1] + translate[1];
            vertex.z = bytes.Byte(position + 2) * scale[2] + translate[2];
            // A byte can reach 255 while the normal table ends at 161, so the raw value must not
            // be stored as it is.
            vertex.normal_index = RepairNormalIndex(bytes.Byte(position + 3), v, f);
            position += 4;
        }
        // Needs the complete vertex list. The same radius goes in for each frame, so it can grow
        // over the whole model.
        FinishModelFrame(&frame, radius);
    }
}

// The last member is for triangle indices, which MDL models use in place of strips.
ModelGeometry GeometryOf(const MD2Model *md)
{
    return {&md->frames_, &md->points_, &md->strips_, nullptr};
}

}  // namespace

// The returned model is made with new and handed to the caller.
MD2Model *MD2LoadModel(File *file, float *radius)
{
    *radius = 1.0f;
    const ModelFileBytes bytes(file);
    PrintIdentLine(bytes);
    if (!HasIdent(bytes, "IDP2"))
        ExitWithError("MD2LoadModel: file is not an MD2 model!");
    // Has to pass before the counts and offsets below are read from the header.
    if (!bytes.Fits(0, 1, kMD2HeaderSize))
        RefuseMD2("the header");
    if (bytes.Int32(4 * kMD2Version) != 8)
        ExitWithError("MD2LoadModel: strange version!");

    const int vertices = bytes.Int32(4 * kMD2VerticesPerFrame);
    const int words = bytes.Int32(4 * kMD2GLCommandCount);
    const int frames = bytes.Int32(4 * kMD2FrameCount);
    const int frame_offset = bytes.Int32(4 * kMD2FrameOffset);
    const int command_offset = bytes.Int32(4 * kMD2GLCommandOffset);
    if (!bytes.Fits(command_offset, words, 4))
        RefuseMD2("the GL commands");
    // The sign is tested first because vertices is part of the record size: -10 would make a frame
    // 40 - 40 = 0 bytes long. A valid 100 gives 440 bytes a frame.
    if (vertices < 0 ||
        !bytes.Fits(frame_offset, frames, kMD2FrameHeaderSize + 4 * static_cast<int64_t>(vertices)))
        RefuseMD2("the frames");

    int strips, points;
    // Counting before allocating gives the exact sizes to reserve and refuses an overlong command
    // before a model exists.
    CountGLCommands(bytes, command_offset, words, &strips, &points);

    MD2Model *md = new MD2Model;
    md->total_frames_ = frames;
    md->total_points_ = points;
    md->total_strips_ = strips;
    md->vertices_per_frame_ = vertices;
    md->points_.reserve(static_cast<size_t>(points));
    md->strips_.reserve(static_cast<size_t>(strips));
    PrintDebug("  frames:%d  points:%d  strips: %d\n", frames, points, strips);
    PrintDebug("  vertices_per_frame_:%d glcmds:%d\n", vertices, words);

    // Relies on total_strips_ and vertices_per_frame_ being set above; the second is the limit for
    // the vertex indices.
    ReadGLCommands(bytes, command_offset, md);
    ReadMD2Frames(bytes, frame_offset, md, radius);
    return md;
}

// Each triangle becomes a strip of its own with three points, so the result can be drawn by the
// same code as an MD2 model.
MD2Model *MD3LoadModel(File *file, float *radius)
{
    *radius = 1.0f;
    const ModelFileBytes bytes(file);
    PrintIdentLine(bytes);
    if (!HasIdent(bytes, "IDP3"))
        ExitWithError("MD3LoadModel: file is not an MD3 model!");
    if (!bytes.Fits(0, 1, kMD3HeaderSize))
        RefuseMD3("the header");
    if (bytes.Int32(4) != 15)
        ExitWithError("MD3LoadModel: strange version!");
    const int surfaces = bytes.Int32(84);
    const int frame_offset = bytes.Int32(92);
    const int surface = bytes.Int32(100);
    if (surfaces < 1)
        RefuseMD3("a surface");
    if (surfaces > 1)
        PrintWarning("Ignoring extra meshes in MD3 model.\n");
    if (!bytes.Fits(surface, 1, kMD3SurfaceHeaderSize))
        RefuseMD3("the first surface");

    // The frame count comes from the surface, and the frame records of the file header are later
    // checked against this same count.
    const int frames = bytes.Int32(surface + 72);
    const int num_verts = bytes.Int32(surface + 80);
    const int triangles = bytes.Int32(surface + 84);
    // Offsets inside a surface count from the surface's start: a surface at 200 with a triangle
    // offset of 108 has its triangles at 308. The sum is made in 64 bits so that a damaged offset
    // cannot overflow.
    const int64_t triangle_offset = surface + static_cast<int64_t>(bytes.Int32(surface + 88));
    const int64_t coordinate_offset = surface + static_cast<int64_t>(bytes.Int32(surface + 96));
    const int64_t vertex_offset = surface + static_cast<int64_t>(bytes.Int32(surface + 100));
    PrintDebug("  frames:%d  verts:%d  triangles: %d\n", frames, num_verts, triangles);
    if (num_verts < 0 || !bytes.Fits(coordinate_offset, num_verts, 8))
        RefuseMD3("the texture coordinates");
    if (triangles < 0 || !bytes.Fits(triangle_offset, triangles, 12))
        RefuseMD3("the triangles");
    // Every frame holds a full set of vertices at 8 bytes each, so 10 frames of 100 vertices need
    // 8000 bytes. num_verts is known not to be negative by now.
    if (frames < 0 || !bytes.Fits(vertex_offset, frames, 8 * static_cast<int64_t>(num_verts)))
        RefuseMD3("the vertices");
    if (!bytes.Fits(frame_offset, frames, kMD3FrameSize))
        RefuseMD3("the frames");

    MD2Model *md = new MD2Model;
    md->total_frames_ = frames;
    md->total_strips_ = triangles;
    md->total_points_ = 3 * triangles;
    md->vertices_per_frame_ = num_verts;

    // A vertex has a single texture coordinate here, so one prepared point per vertex can be
    // copied to each triangle that uses it.
    std::vector<ModelPoint> corners(static_cast<size_t>(num_verts));
    for (int v = 0; v < num_verts; v++)
    {
        corners[static_cast<size_t>(v)].s = bytes.Float(coordinate_offset + 8 * v);
        corners[static_cast<size_t>(v)].t = 1.0f - bytes.Float(coordinate_offset + 8 * v + 4);
        corners[static_cast<size_t>(v)].vert_idx = v;
    }
    md->strips_.resize(static_cast<size_t>(triangles));
    md->points_.resize(static_cast<size_t>(md->total_points_));
    for (int i = 0; i < triangles; i++)
    {
        const int64_t at = triangle_offset + 12 * static_cast<int64_t>(i);
        const int a = bytes.Int32(at), b = bytes.Int32(at + 4), c = bytes.Int32(at + 8);
        // Must come before the lookups in corners, which do not check their index.
        if (a < 0 || b < 0 || c < 0 || a >= num_verts || b >= num_verts || c >= num_verts)
            RefuseMD3("a triangle's vertex");
        // Triangle i owns points 3i to 3i + 2; triangle 2 starts at point 6.
        md->strips_[static_cast<size_t>(i)] = {GL_TRIANGLES, 3, 3 * i};
        md->points_[static_cast<size_t>(3 * i)] = corners[static_cast<size_t>(a)];
        md->points_[static_cast<size_t>(3 * i + 1)] = corners[static_cast<size_t>(b)];
        md->points_[static_cast<size_t>(3 * i + 2)] = corners[static_cast<size_t>(c)];
    }

    md->frames_.resize(static_cast<size_t>(frames));
    for (int f = 0; f < frames; f++)
    {
        ModelFrame &frame = md->frames_[static_cast<size_t>(f)];
        frame.vertices.resize(static_cast<size_t>(num_verts));
        int64_t position = vertex_offset + 8 * static_cast<int64_t>(num_verts) * f;
        for (int v = 0; v < num_verts; v++, position += 8)
        {
            ModelVertex &vertex = frame.vertices[static_cast<size_t>(v)];
            // Positions are signed 16-bit numbers in steps of 1/64: 640 becomes 10.
            vertex.x = bytes.Int16(position) / 64.0f;
            vertex.y = bytes.Int16(position + 2) / 64.0f;
            vertex.z = bytes.Int16(position + 4) / 64.0f;
            // The two bytes hold a direction, not a table index; converting it here lets both
            // formats share one normal table.
            vertex.normal_index = static_cast<int16_t>(
                MD3NormalIndex(bytes.Byte(position + 6), bytes.Byte(position + 7)));
        }
        FinishModelFrame(&frame, radius);
    }
    // Names sit in the file's frame records, apart from the surface's vertices, at byte 40 of each
    // 56-byte record.
    for (int f = 0; f < frames; f++)
    {
        ModelFrame &frame = md->frames_[static_cast<size_t>(f)];
        frame.name = bytes.Text(frame_offset + static_cast<int64_t>(kMD3FrameSize) * f + 40, 16);
        PrintDebug("Frame %d = '%s'\n", f + 1, frame.name.c_str());
    }
    return md;
}

// The result counts from 0, while the MD3 loader's debug list numbers the same frames from 1.
int MD2LookupFrame(const MD2Model *md, const char *name)
{
    KRI_ASSERT(strlen(name) > 0);
    for (int f = 0; f < md->total_frames_; f++)
        if (DDFLooseCompare(md->frames_[static_cast<size_t>(f)].name.c_str(), name) == 0)
            return f;
    return -1;
}

float ModelFrameBlend(const int tics, const int tics_left, const bool interpolating,
                      const float tic_fraction)
{
    // Also keeps zero and negative lengths away from the division below.
    if (tics <= 1)
        return 1.0f;
    const float step = interpolating ? tic_fraction : 1.0f;
    // With 4 tics and 3 left, the blend is (1 + 1) / 4 = 0.5 without interpolation, and (1 + 0.5)
    // / 4 = 0.375 at a tic fraction of 0.5.
    const float blend = (static_cast<float>(tics - tics_left) + step) / static_cast<float>(tics);
    // More tics left than the state has would give a negative blend: 4 tics with 6 left come to
    // -0.25, which is shown as 0.
    return std::clamp(blend, 0.0f, 1.0f);
}

void MD2RenderModel(MD2Model *md, Image *skin_image, bool is_weapon, int frame1, int frame2,
                    float lerp, float x, float y, float z, MapObject *mo,
                    region_properties_t *properties, float scale, float aspect, float bias,
                    BAMAngle rotation)
{
    // Starts out empty, so mdl_texture, which belongs to the MDL path, stays 0 here.
    ModelDrawing drawing = {};
    drawing.geometry = GeometryOf(md);
    drawing.is_mdl = false;
    drawing.skin_image = skin_image;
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

// A frame outside the model draws nothing. The definition may be null, in which case the skin is
// fetched without a palette remap.
void MD2DrawModelOnScreen(MD2Model *md, Image *skin_image, int frame, float x, float y, float,
                          float fy, const MapObjectDefinition *definition)
{
    if (frame < 0 || frame >= md->total_frames_)
        return;
    const GLuint texture = GetImageTexture(
        skin_image, false, definition != nullptr ? definition->palette_remap_ : nullptr);
    DrawModelFrameOnScreen(GeometryOf(md), texture, frame, x, y, fy, definition);
}
