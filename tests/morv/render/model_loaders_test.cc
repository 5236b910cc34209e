// The model loaders on tiny files the tests write: what an MD2, MD3 or MDL file becomes, the
// format errors, the repaired normal indices, and files whose counts or offsets point past
// their end, which are refused without a byte read outside them. Also the two tables the
// formats publish: the 162 normals and the MDL skin palette.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "kri/file.h"
#include "morv/data_file_fixture.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/model_file_writer.h"
#include "morv/render/model_test_support.h"
#include "morv/render/model_normals.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;

namespace
{

// The caller owns the model through the unique_ptr. A null radius is fine: LoadModelFromBytes then
// hands the loader a local float to write into.
std::unique_ptr<MD2Model> LoadMD2(const std::string &bytes, float *radius = nullptr)
{
    return LoadModelFromBytes<MD2Model>(MD2LoadModel, bytes, radius);
}
// An MD3 file becomes an MD2Model as well, so the MD3 tests read the same strips_, points_ and
// frames_ as the MD2 ones.
std::unique_ptr<MD2Model> LoadMD3(const std::string &bytes, float *radius = nullptr)
{
    return LoadModelFromBytes<MD2Model>(MD3LoadModel, bytes, radius);
}
std::unique_ptr<MDLModel> LoadMDL(const std::string &bytes, float *radius = nullptr)
{
    return LoadModelFromBytes<MDLModel>(MDL_LoadModel, bytes, radius);
}

// Compares component by component with a tolerance of 1e-5, so a table entry matches however its
// last digits were rounded, and -0 matches 0.
bool SameNormal(const float *a, float x, float y, float z)
{
    return std::fabs(a[0] - x) < 1e-5f && std::fabs(a[1] - y) < 1e-5f &&
           std::fabs(a[2] - z) < 1e-5f;
}

// ---- The published tables ---------------------------------------------------------------

TEST(ModelNormalsTest, TableHoldsUnitVectorsClosedUnderSignChanges)
{
    // Each normal becomes three integers, its components times 1e5 and rounded, so that the set
    // can compare exactly. Rounding to an integer also turns -0 into 0. Two equal normals would
    // share a key and leave the set smaller than 162.
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < kModelNormalCount; i++)
    {
        const float *n = kModelNormals[i];
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-4f) << i;
        seen.insert({static_cast<int>(std::lround(n[0] * 1e5f)),
                     static_cast<int>(std::lround(n[1] * 1e5f)),
                     static_cast<int>(std::lround(n[2] * 1e5f))});
    }
    EXPECT_EQ(seen.size(), 162u) << "every normal differs from the others";
    // The low three bits of signs choose the axes to negate: 5 is binary 101 and flips x and z.
    // Zero is skipped because it would only find the normal itself. Where a component is 0 its
    // flip changes nothing, so such a normal can be its own mirror.
    for (int i = 0; i < kModelNormalCount; i++)
        for (int signs = 1; signs < 8; signs++)
        {
            const float x = (signs & 1) ? -kModelNormals[i][0] : kModelNormals[i][0];
            const float y = (signs & 2) ? -kModelNormals[i][1] : kModelNormals[i][1];
            const float z = (signs & 4) ? -kModelNormals[i][2] : kModelNormals[i][2];
            bool found = false;
            for (int j = 0; j < kModelNormalCount && !found; j++)
                found = SameNormal(kModelNormals[j], x, y, z);
            EXPECT_TRUE(found) << "mirror " << signs << " of normal " << i;
        }

    // The comparisons include 0, so normals lying on the planes between octants and on the axes
    // count here too. The indices are gathered in table order, which makes first_octant[0] the
    // lowest of them.
    std::vector<int> first_octant;
    for (int i = 0; i < kModelNormalCount; i++)
        if (kModelNormals[i][0] >= 0 && kModelNormals[i][1] >= 0 && kModelNormals[i][2] >= 0)
            first_octant.push_back(i);
    // This has to be an ASSERT: the next line reads element 0 and must not run on an empty vector.
    ASSERT_EQ(first_octant.size(), 27u);
    EXPECT_TRUE(SameNormal(kModelNormals[first_octant[0]], 0, 0, 1));
}

TEST(ModelNormalsTest, MD3AnglesFindTheNearestTableNormalInTheirOctant)
{
    // (0, 0) points up; the latitude byte 128 (grid row 64) points down; row 32 with the
    // longitude 0 lies on +x and with longitude 128 (column 64) on -x.
    EXPECT_TRUE(SameNormal(kModelNormals[MD3NormalIndex(0, 0)], 0, 0, 1));
    EXPECT_TRUE(SameNormal(kModelNormals[MD3NormalIndex(128, 0)], 0, 0, -1));
    EXPECT_TRUE(SameNormal(kModelNormals[MD3NormalIndex(64, 0)], 1, 0, 0));
    EXPECT_TRUE(SameNormal(kModelNormals[MD3NormalIndex(64, 128)], -1, 0, 0));
    // Longitude byte 64 is column 32, and 32 x pi / 64 is a quarter turn, so on the equator row
    // the direction is +y.
    EXPECT_TRUE(SameNormal(kModelNormals[MD3NormalIndex(64, 64)], 0, 1, 0));
    // Every cell names a normal within a few degrees of its direction.
    for (int a = 0; a < 256; a += 7)
        for (int b = 0; b < 256; b += 5)
        {
            // The integer division drops the lowest bit, as two neighbouring bytes share one cell:
            // a = 7 gives row 3 and theta = 3 pi / 64. Rows above 64 run past the lower pole,
            // where the sine turns negative and the direction comes up on the opposite side.
            const double theta = (a / 2) * M_PI / 64, phi = (b / 2) * M_PI / 64;
            const double d[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                 std::cos(theta)};
            const float *n =
                kModelNormals[MD3NormalIndex(static_cast<uint8_t>(a), static_cast<uint8_t>(b))];
            // Both vectors have unit length, so the sum is the cosine of the angle between them. A
            // bound of 0.93 lets the table normal lie up to about 21 degrees from the exact
            // direction.
            EXPECT_GT(n[0] * d[0] + n[1] * d[1] + n[2] * d[2], 0.93) << a << "," << b;
        }
}

TEST(ModelNormalsTest, SkinPaletteHasThePublishedEnds)
{
    const uint8_t first[3][3] = {{0, 0, 0}, {15, 15, 15}, {31, 31, 31}};
    for (int i = 0; i < 3; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(kMDLSkinPalette[i][c], first[i][c]) << i;
    // The first entries are greys and would look the same with red and blue swapped. This last
    // entry has three different values, so it also fixes the channel order, and its index shows
    // that the table reaches 255.
    EXPECT_EQ(kMDLSkinPalette[255][0], 159);
    EXPECT_EQ(kMDLSkinPalette[255][1], 91);
    EXPECT_EQ(kMDLSkinPalette[255][2], 83);
}

// ---- MD2 --------------------------------------------------------------------------------

TEST(MD2LoaderTest, ReadsStripsPointsAndDecodedFrames)
{
    MD2Fixture fixture = SmallMD2();
    // A second command: a fan of three points, given by a negative count.
    fixture.commands.pop_back();
    // The word popped above is the zero that ends the list, since the fan has to come before it.
    // The eleven new words are the count -3, three points of s, t and vertex index, and a new
    // closing zero.
    for (const int32_t word : {-3, FloatWord(0.5f), FloatWord(0.25f), 2, FloatWord(0.0f),
                               FloatWord(0.0f), 1, FloatWord(1.0f), FloatWord(1.0f), 0, 0})
        fixture.commands.push_back(word);
    // Only the second frame gets a different scale and translation, so the checks below fail if
    // the loader applies one frame's values to every frame.
    fixture.frames[1].scale[2] = 0.5f;
    fixture.frames[1].translate[0] = 3.0f;

    DebugCapture debug;
    float radius = 0;
    const std::unique_ptr<MD2Model> md = LoadMD2(WriteMD2Bytes(fixture), &radius);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->total_frames_, 2);
    EXPECT_EQ(md->total_strips_, 2);
    EXPECT_EQ(md->total_points_, 6);
    EXPECT_EQ(md->vertices_per_frame_, 3);
    ASSERT_EQ(md->strips_.size(), 2u);
    EXPECT_EQ(md->strips_[0].mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(md->strips_[1].mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
    EXPECT_EQ(md->strips_[1].count, 3);
    // The strip's three points fill points_[0] to points_[2], so the fan begins at 3. All strips
    // share the one points_ array, and each finds its part by first and count.
    EXPECT_EQ(md->strips_[1].first, 3);
    // t is counted from the bottom.
    EXPECT_FLOAT_EQ(md->points_[3].s, 0.5f);
    // The file's t of 0.25 becomes 1 - 0.25 = 0.75, while s is kept as it is.
    EXPECT_FLOAT_EQ(md->points_[3].t, 0.75f);
    EXPECT_EQ(md->points_[3].vert_idx, 2);

    EXPECT_EQ(md->frames_[0].name, "stand1");
    EXPECT_EQ(md->frames_[1].name, "stand2");
    const ModelVertex &v = md->frames_[1].vertices[1];
    EXPECT_FLOAT_EQ(v.x, 13.0f);  // 10 x 1 + 3
    EXPECT_FLOAT_EQ(v.z, 10.0f);  // 20 x 0.5
    // The frame has three vertices but lists a single index: a normal used by several vertices is
    // entered once.
    EXPECT_EQ(md->frames_[0].used_normals, std::vector<int16_t>{5});
    EXPECT_EQ(md->frames_[1].used_normals, std::vector<int16_t>{84});
    // The x of 13 and z of 10 checked above give sqrt(269), about 16.4. The radius is therefore
    // measured on decoded positions, after scale and translation, and not on the bytes in the
    // file.
    EXPECT_FLOAT_EQ(radius, std::sqrt(13.0f * 13.0f + 100.0f));
    EXPECT_THAT(debug.Text(), HasSubstr("MODEL IDENT: [IDP2] VERSION: 8"));
    EXPECT_THAT(debug.Text(), HasSubstr("  frames:2  points:6  strips: 2\n"));
    EXPECT_THAT(debug.Text(), HasSubstr("  vertices_per_frame_:3 glcmds:"));

    EXPECT_EQ(MD2LookupFrame(md.get(), "STAND_2"), 1);  // case and '_' do not count
    // A name that no frame carries gives -1, which must not be used as an index into frames_.
    EXPECT_EQ(MD2LookupFrame(md.get(), "run1"), -1);
}

TEST(MD2LoaderTest, FirstCommandOfZeroGivesNoStripsAndABadNormalIsRepaired)
{
    MD2Fixture fixture = SmallMD2();
    fixture.commands = {0, 3, 1, 2, 3};  // what follows the end is never read
    // The fourth byte of a vertex is its normal index. The table ends at 161, so 200 would read
    // past it when the model is lit.
    fixture.frames[0].vertices[2][3] = 200;
    DebugCapture debug;
    const std::unique_ptr<MD2Model> md = LoadMD2(WriteMD2Bytes(fixture));
    EXPECT_EQ(md->total_strips_, 0);
    EXPECT_EQ(md->total_points_, 0);
    // 38 is 200 - 162, the bad index wrapped round the size of the table.
    EXPECT_EQ(md->frames_[0].vertices[2].normal_index, 38);
    // The list is built from the repaired index. With 200 in it, code that walks used_normals
    // would still read past the table.
    EXPECT_EQ(md->frames_[0].used_normals, (std::vector<int16_t>{5, 38}));
    EXPECT_THAT(debug.Text(), HasSubstr("Vert 2 of Frame 0 has an invalid normal index: 200\n"));
}

TEST(MD2LoaderTest, RadiusIsAtLeastOne)
{
    MD2Fixture fixture = SmallMD2();
    // Only the three coordinates are cleared. The normal index in vertex[3] stays, so the file is
    // still valid and the small radius is the one unusual thing about it.
    for (MD2FixtureFrame &frame : fixture.frames)
        for (auto &vertex : frame.vertices)
            vertex[0] = vertex[1] = vertex[2] = 0;
    // Starting from 0 shows that the loader itself wrote the 1. The returned model is a temporary
    // and is freed at the end of the call below.
    float radius = 0;
    LoadMD2(WriteMD2Bytes(fixture), &radius);
    EXPECT_FLOAT_EQ(radius, 1.0f);
}

// Each damaged file stops the program with the format's message; under the sanitizer build
// a read outside the file would be reported before it.
TEST(MD2LoaderDeathTest, FormatErrorsAndFilesThatDoNotFitAreRefused)
{
    const std::string good = WriteMD2Bytes(SmallMD2());
    struct Case
    {
        // The bytes are held by value, because the fixtures and patched strings they come from
        // live only in the small blocks below, while the cases run after all of those have ended.
        const char *what;
        std::string bytes;
        const char *message;
    };
    std::vector<Case> cases;
    {
        std::string bytes = good;
        // Turns the ident IDP2 into IDP3 and leaves the rest a valid MD2 file, so nothing but the
        // ident can cause the refusal.
        bytes[3] = '3';
        cases.push_back({"other ident", bytes, "MD2LoadModel: file is not an MD2 model!"});
    }
    {
        MD2Fixture fixture = SmallMD2();
        fixture.version = 7;
        cases.push_back({"version 7", WriteMD2Bytes(fixture), "MD2LoadModel: strange version!"});
    }
    // The MD2 header is 68 bytes long. The first 40 still hold a good ident and version, so it is
    // the length that must be checked before the later fields, such as the frame count at byte 40,
    // are read.
    cases.push_back({"cut header", good.substr(0, 40), "MD2LoadModel: file is not an MD2 model!"});
    cases.push_back({"cut in the commands", good.substr(0, good.size() - 8),
                     "MD2LoadModel: file is not an MD2 model!"});
    {
        std::string bytes = good;
        // The header is a row of 32-bit words, so word 10 lies at byte 40. A frame of three
        // vertices takes 40 + 3 x 4 = 52 bytes, and 5000 of them need 260000, far more than the
        // file holds.
        PutInt32(bytes, 4 * 10, 5000);  // frame count
        cases.push_back({"frames past the end", bytes, "MD2LoadModel: file is not an MD2 model!"});
    }
    {
        std::string bytes = good;
        // At four bytes a vertex this comes to exactly 2^32, which is 0 in 32 bits. A size check
        // done in 32-bit arithmetic would take the frames for small ones that fit.
        PutInt32(bytes, 4 * 6, 0x40000000);  // vertices per frame
        cases.push_back({"huge vertex count", bytes, "MD2LoadModel: file is not an MD2 model!"});
    }
    {
        std::string bytes = good;
        // A check that only compares the end of the commands with the file size would let this
        // through, as a negative start makes the end smaller. The offset needs its own lower
        // bound.
        PutInt32(bytes, 4 * 15, -8);  // GL command offset
        cases.push_back({"negative offset", bytes, "MD2LoadModel: file is not an MD2 model!"});
    }
    {
        MD2Fixture fixture = SmallMD2();
        // Ninety points of three words each would take 270 words after the count.
        fixture.commands[0] = 90;  // a strip of 90 points in 11 words
        cases.push_back({"command past its words", WriteMD2Bytes(fixture),
                         "MD2LoadModel: file is not an MD2 model!"});
        // A negative count means a fan whose size is the count negated, but this value has no
        // positive counterpart in 32 bits. It has to be refused before it is negated.
        fixture.commands[0] = static_cast<int32_t>(0x80000000);
        cases.push_back({"most negative count", WriteMD2Bytes(fixture),
                         "MD2LoadModel: file is not an MD2 model!"});
    }
    {
        MD2Fixture fixture = SmallMD2();
        // Word 0 is the count and each point takes three words, so word 9 is the vertex index of
        // the third point. Valid indices are 0 to 2, which makes 3 the first bad one.
        fixture.commands[9] = 3;  // vertex 3 of three
        cases.push_back(
            {"vertex index", WriteMD2Bytes(fixture), "MD2LoadModel: file is not an MD2 model!"});
    }
    // EXPECT_EXIT runs each load in a child process, so the exit ends only the child and the loop
    // goes on. The message is matched as a regular expression against what the child wrote to
    // stderr.
    for (const Case &c : cases)
        EXPECT_EXIT(LoadMD2(c.bytes), ::testing::ExitedWithCode(1), c.message) << c.what;
}

// ---- MD3 --------------------------------------------------------------------------------

TEST(MD3LoaderTest, ReadsTheFirstSurfaceAsTriangles)
{
    DebugCapture debug;
    float radius = 0;
    const std::unique_ptr<MD2Model> md = LoadMD3(WriteMD3Bytes(SmallMD3()), &radius);
    EXPECT_EQ(md->total_frames_, 2);
    // The whole surface becomes one strip entry in GL_TRIANGLES mode, with three points for each
    // triangle, so one triangle gives three points.
    EXPECT_EQ(md->total_strips_, 1);
    EXPECT_EQ(md->total_points_, 3);
    EXPECT_EQ(md->strips_[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_FLOAT_EQ(md->points_[2].t, 0.75f);
    EXPECT_EQ(md->points_[1].vert_idx, 1);
    EXPECT_FLOAT_EQ(md->frames_[0].vertices[1].x, 10.0f);  // 640 / 64
    EXPECT_FLOAT_EQ(md->frames_[1].vertices[0].z, 2.0f);
    EXPECT_EQ(md->frames_[0].vertices[0].normal_index, 5);  // straight up: (0, 0, 1)
    EXPECT_EQ(md->frames_[1].name, "idle2");
    EXPECT_FLOAT_EQ(radius, std::sqrt(104.0f));  // (10, 0, 2) in frame 2
    EXPECT_THAT(debug.Text(), HasSubstr("  frames:2  verts:3  triangles: 1\n"));
    // This text counts frames from 1, so its frame 2 is frames_[1]. The message about an invalid
    // normal index counts them from 0.
    EXPECT_THAT(debug.Text(), HasSubstr("Frame 2 = 'idle2'\n"));
}

TEST(MD3LoaderTest, TwoSurfacesLoadTheFirstWithOneWarning)
{
    MD3Fixture fixture = SmallMD3();
    fixture.surfaces = 2;
    MessageCapture messages;
    const std::unique_ptr<MD2Model> md = LoadMD3(WriteMD3Bytes(fixture));
    EXPECT_EQ(md->total_strips_, 1);
    const std::string text = messages.Text();
    const std::string warning = "Ignoring extra meshes in MD3 model.\n";
    ASSERT_THAT(text, HasSubstr(warning));
    // The first and the last place the warning is found are the same, so it was printed exactly
    // once.
    EXPECT_EQ(text.find(warning), text.rfind(warning));
}

TEST(MD3LoaderDeathTest, FormatErrorsAndFilesThatDoNotFitAreRefused)
{
    const std::string good = WriteMD3Bytes(SmallMD3());
    const char *kRefused = "MD3LoadModel: file is not an MD3 model!";
    struct Case
    {
        const char *what;
        std::string bytes;
        const char *message;
    };
    std::vector<Case> cases;
    {
        MD3Fixture fixture = SmallMD3();
        fixture.version = 16;
        cases.push_back({"version", WriteMD3Bytes(fixture), "MD3LoadModel: strange version!"});
    }
    // A complete and valid MD2 file, so the refusal comes from its ident and not from its length.
    cases.push_back({"ident", WriteMD2Bytes(SmallMD2()), kRefused});
    cases.push_back({"cut", good.substr(0, good.size() - 4), kRefused});
    {
        MD3Fixture fixture = SmallMD3();
        // The loader takes the first surface, so a file with none has nothing to load, even though
        // its header is in order.
        fixture.surfaces = 0;
        cases.push_back({"no surface", WriteMD3Bytes(fixture), kRefused});
    }
    {
        std::string bytes = good;
        PutInt32(bytes, 100, 1 << 30);  // surface offset
        cases.push_back({"surface offset", bytes, kRefused});
    }
    {
        std::string bytes = good;
        // The first surface follows the 108-byte header and two frame records of 56 bytes, at byte
        // 332. Its triangle count is 84 bytes further in. If SmallMD3 gets another frame, this sum
        // must change with it.
        const size_t surface = 108 + 2 * 56;
        // At twelve bytes a triangle this needs 6442450944 bytes, more than 32 bits can hold, so
        // the product must be worked out in a wider type before it is compared with the file size.
        PutInt32(bytes, surface + 84, 1 << 29);  // triangle count
        cases.push_back({"triangle count", bytes, kRefused});
    }
    {
        MD3Fixture fixture = SmallMD3();
        fixture.triangles[0][2] = 3;
        cases.push_back({"vertex of a triangle", WriteMD3Bytes(fixture), kRefused});
        // Tested apart from the 3 above, because a signed comparison with the vertex count alone
        // would accept -1.
        fixture.triangles[0][2] = -1;
        cases.push_back({"negative vertex", WriteMD3Bytes(fixture), kRefused});
    }
    for (const Case &c : cases)
        EXPECT_EXIT(LoadMD3(c.bytes), ::testing::ExitedWithCode(1), c.message) << c.what;
}

// ---- MDL --------------------------------------------------------------------------------

class MDLLoaderTest : public ::testing::Test
{
protected:
    GLRecorder recorder_;  // the skins are uploaded: no context needed
    FixedSizeBackend backend_;
    // Declared after backend_, whose address it takes. Members are destroyed in reverse order, so
    // the swap goes away while backend_ still exists.
    BackendSwap backend_swap_{&backend_};
};

TEST_F(MDLLoaderTest, ReadsSkinsTrianglesAndFrames)
{
    MDLFixture fixture = SmallMDL();
    // A second skin, so that the counts below tell one texture per skin from one per model.
    fixture.skins.push_back(fixture.skins[0]);
    fixture.scale[0] = 2.0f;
    fixture.translate[2] = -1.0f;
    // The last entry of a vertex is its normal index. 170 is past the table and comes back as 170
    // - 162 = 8, the same repair as in MD2 files.
    fixture.frames[1].vertices[0][3] = 170;
    DebugCapture debug;
    float radius = 0;
    const std::unique_ptr<MDLModel> md = LoadMDL(WriteMDLBytes(fixture), &radius);
    EXPECT_EQ(md->total_frames_, 2);
    EXPECT_EQ(md->total_triangles_, 1);
    EXPECT_EQ(md->total_points_, 3);
    EXPECT_EQ(md->skin_width_, 4);
    EXPECT_EQ(md->skins_.size(), 2u);
    EXPECT_EQ(recorder_.Count("glGenTextures"), 2);
    // Each entry is the index in points_ of a triangle's first corner, so a lone triangle gives 0
    // and a second one would begin at 3.
    EXPECT_EQ(md->triangle_indices_, std::vector<int32_t>{0});
    // s = (3 + 0.5) / 4; t = (1 + 0.5) / 2.
    EXPECT_FLOAT_EQ(md->points_[1].s, 0.875f);
    EXPECT_FLOAT_EQ(md->points_[2].t, 0.75f);
    EXPECT_FLOAT_EQ(md->frames_[0].vertices[1].x, 20.0f);
    EXPECT_FLOAT_EQ(md->frames_[0].vertices[1].z, -1.0f);
    EXPECT_EQ(md->frames_[1].vertices[0].normal_index, 8);
    EXPECT_EQ(md->frames_[0].name, "walk1");
    EXPECT_EQ(MDL_LookupFrame(md.get(), "WALK2"), 1);
    EXPECT_THAT(debug.Text(), HasSubstr("MODEL IDENT: [IDPO] VERSION: 6"));
    EXPECT_THAT(debug.Text(), HasSubstr("  frames:2  points:3  tris: 1\n"));
    EXPECT_THAT(debug.Text(), HasSubstr("  vertices_per_frame_:3\n"));
    EXPECT_THAT(debug.Text(), HasSubstr("Vert 0 of Frame 1 has an invalid normal index: 170\n"));
}

TEST_F(MDLLoaderTest, SeamVertexOfABackFacingTriangleShiftsByHalfTheSkin)
{
    MDLFixture fixture = SmallMDL();
    fixture.coordinates[1][0] = 1;  // vertex 1 lies on the seam
    // The first number of a triangle tells whether it faces front, and the other three are its
    // vertices. Both triangles use the same vertices, so any difference between their points comes
    // from that flag.
    fixture.triangles = {{{0, 0, 1, 2}}, {{1, 0, 1, 2}}};
    const std::unique_ptr<MDLModel> md = LoadMDL(WriteMDLBytes(fixture));
    // Points are not shared between triangles, though the vertices are. They can't be: vertex 1
    // needs s = 5.5 / 4 = 1.375 in the first triangle and 3.5 / 4 = 0.875 in the second.
    ASSERT_EQ(md->points_.size(), 6u);
    EXPECT_FLOAT_EQ(md->points_[1].s, (3 + 2 + 0.5f) / 4);  // back-facing: shifted
    EXPECT_FLOAT_EQ(md->points_[4].s, (3 + 0.5f) / 4);      // facing front: not
    EXPECT_FLOAT_EQ(md->points_[0].s, 0.5f / 4);            // not on the seam
    EXPECT_EQ(md->triangle_indices_, (std::vector<int32_t>{0, 3}));
}

TEST_F(MDLLoaderTest, SkinNumbersZeroAndOneTakeTheFirstAndBeyondTheLastTakesTheLast)
{
    MDLFixture fixture = SmallMDL();
    fixture.skins.push_back(fixture.skins[0]);
    const std::unique_ptr<MDLModel> md = LoadMDL(WriteMDLBytes(fixture));
    ASSERT_EQ(md->skins_.size(), 2u);
    EXPECT_EQ(MDLSkinTexture(md.get(), 0), md->skins_[0]);
    EXPECT_EQ(MDLSkinTexture(md.get(), 1), md->skins_[0]);
    EXPECT_EQ(MDLSkinTexture(md.get(), 2), md->skins_[1]);
    // Skin numbers count from 1, so with two skins 2 is the last. Higher numbers fall back to it,
    // and 0 or less falls back to the first, so a bad number never indexes outside skins_.
    EXPECT_EQ(MDLSkinTexture(md.get(), 9), md->skins_[1]);
    EXPECT_EQ(MDLSkinTexture(md.get(), -3), md->skins_[0]);

    // This changes only the fixture; md was loaded before and keeps its skins. With no skin to
    // fall back to the result is 0, which in OpenGL names no texture.
    fixture.skins.clear();
    const std::unique_ptr<MDLModel> bare = LoadMDL(WriteMDLBytes(fixture));
    EXPECT_EQ(MDLSkinTexture(bare.get(), 1), 0u);
}

TEST_F(MDLLoaderTest, FormatErrorsAndFilesThatDoNotFitAreRefused)
{
    const std::string good = WriteMDLBytes(SmallMDL());
    const char *kRefused = "MDL_LoadModel: lump is not an MDL model!";
    struct Case
    {
        const char *what;
        std::string bytes;
        const char *message;
    };
    std::vector<Case> cases;
    {
        MDLFixture fixture = SmallMDL();
        // A group skin has a refusal message of its own, unlike the damaged files below that share
        // kRefused.
        fixture.skins[0].group = 1;
        cases.push_back(
            {"group skin", WriteMDLBytes(fixture), "MDL_LoadModel: Group skins unsupported!\n"});
    }
    {
        MDLFixture fixture = SmallMDL();
        fixture.version = 5;
        cases.push_back({"version", WriteMDLBytes(fixture), "MDL_LoadModel: strange version!"});
    }
    cases.push_back({"ident", WriteMD3Bytes(SmallMD3()), kRefused});
    // One missing byte is enough for a refusal, so the size check has to be exact to the byte.
    cases.push_back({"cut in the frames", good.substr(0, good.size() - 1), kRefused});
    // The MDL header takes 84 bytes. The vertex count at byte 60 is the first field lost here,
    // while the ident and version can still be read.
    cases.push_back({"cut header", good.substr(0, 60), kRefused});
    {
        std::string bytes = good;
        // At one byte a texel the skin would need 4096 x 4096 = 16777216 bytes.
        PutInt32(bytes, 52, 4096);  // skin width
        PutInt32(bytes, 56, 4096);
        cases.push_back({"skin past the end", bytes, kRefused});
    }
    {
        std::string bytes = good;
        PutInt32(bytes, 48, 0x7FFFFFFF);  // skin count
        cases.push_back({"skin count", bytes, kRefused});
    }
    {
        std::string bytes = good;
        // A texture coordinate record takes twelve bytes, so this count needs 12884901876 of them,
        // which does not fit in 32 bits.
        PutInt32(bytes, 60, 0x3FFFFFFF);  // vertex count
        cases.push_back({"vertex count", bytes, kRefused});
    }
    {
        std::string bytes = good;
        // A negative count makes the computed size smaller, so a comparison with the file size
        // alone would accept it.
        PutInt32(bytes, 64, -1);  // triangle count
        cases.push_back({"negative triangles", bytes, kRefused});
    }
    {
        MDLFixture fixture = SmallMDL();
        // Entry 0 of a triangle is the facing flag, so entry 3 is its last vertex, which must be
        // below the vertex count of 3.
        fixture.triangles[0][3] = 7;
        cases.push_back({"vertex of a triangle", WriteMDLBytes(fixture), kRefused});
    }
    for (const Case &c : cases)
        EXPECT_EXIT(LoadMDL(c.bytes), ::testing::ExitedWithCode(1), c.message) << c.what;
}

}  // namespace
