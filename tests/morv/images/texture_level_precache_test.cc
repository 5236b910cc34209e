// Level precache: the sprites that live objects show and every weapon sprite, then each
// distinct wall and plane image of a small level and the level's sky get their textures
// before play; the sky flat, removed objects and unwanted sprites get none.

#include <gtest/gtest.h>

#include <vector>

#include "ddf/states.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/sky_image.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/level/level_precache.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/renderer_bindings.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

namespace
{
// GL limits without a context.
class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return 2048; }
};

// Runs the precache on a small grid level, two columns wide, with pictures and sprites made by the
// test and GL calls going to a recorder instead of a context. The object list, the render backend,
// the sprites and the level are globals, so SetUp replaces them and TearDown restores or frees
// them.
class LevelPrecacheTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        BindRendererSeams();  // the precache's sky circle
        GridLevelOptions options;
        options.columns = 2;
        BuildGridLevel(options);
        saved_head_ = map_object_list_head;
        // Starts the object list empty, so that only objects added with Link can make a sprite
        // wanted.
        map_object_list_head = nullptr;
        saved_backend_ = render_backend;
        render_backend = &backend_;
    }
    void TearDown() override
    {
        // The linked objects are locals of a test that has ended, so the head must stop pointing
        // at them before later clean-up can walk the list.
        map_object_list_head = saved_head_;
        render_backend = saved_backend_;
        FreeSprites();
        FreeTestLevel();
        ImageStateTest::TearDown();
        for (Image *picture : pictures_)  // in no container: the test's own
            delete picture;
    }
    Image *Picture(const char *name)
    {
        pictures_.push_back(CreateDummyImage(name, 0x112233, 0x445566));
        return pictures_.back();
    }
    static bool HasTexture(const Image *image)
    {
        // An image that was never asked for has an empty cache. Only the first record is looked
        // at, which is enough where an image is built in one way.
        return !image->texture_cache_.empty() && image->texture_cache_[0]->texture_id != 0;
    }
    // Sprites 1..count-1, each with one finished frame of one picture.
    void MakeSprites(const std::vector<Image *> &pictures, int weapon_sprite)
    {
        // Slot 0 stays null and numbering starts at 1, so four pictures give a count of 5, and
        // sprite 2 shows pictures[1]. A weapon_sprite of 0 therefore marks no sprite as a weapon.
        sprite_count = static_cast<int>(pictures.size()) + 1;
        sprites.assign(sprite_count, nullptr);
        for (int number = 1; number < sprite_count; number++)
        {
            auto *sprite = new SpriteRecord;
            sprite->total_frames_ = 1;
            sprite->frames_.resize(1);
            sprite->frames_[0].finished_ = true;
            sprite->frames_[0].rotations_ = 1;
            sprite->frames_[0].images_[0] = pictures[number - 1];
            sprite->frames_[0].is_weapon_ = number == weapon_sprite;
            sprites[number] = sprite;
        }
    }
    // Puts the object at the head of the list without taking ownership; both the object and its
    // state must outlive the precache call.
    void Link(MapObject *mo, const State *state)
    {
        mo->state_ = state;
        mo->next_ = map_object_list_head;
        map_object_list_head = mo;
    }

    std::vector<Image *> pictures_;
    MapObject *saved_head_ = nullptr;
    FixedSizeBackend backend_;
    RenderBackend *saved_backend_ = nullptr;
};

TEST_F(LevelPrecacheTest, SpritesOfLiveObjectsAndWeaponsAreLoaded)
{
    Image *shown = Picture("SHOWA0");
    Image *weapon = Picture("PISGA0");
    Image *unseen = Picture("UNSNA0");
    Image *removed_only = Picture("GONEA0");
    // Sprite 1 is wanted through a live object and sprite 2 through its weapon frame alone.
    // Nothing points at sprites 3 and 4, and the removed object has no state to read a sprite
    // from.
    MakeSprites({shown, weapon, unseen, removed_only}, 2);
    State shown_state;
    shown_state.sprite = 1;
    MapObject live;
    MapObject removed;  // state_ null: waiting for its free
    Link(&live, &shown_state);
    Link(&removed, nullptr);
    GLRecorder recorder;
    PrecacheSprites();
    EXPECT_TRUE(HasTexture(shown));
    EXPECT_TRUE(HasTexture(weapon));
    EXPECT_FALSE(HasTexture(unseen));
    EXPECT_FALSE(HasTexture(removed_only));
}

TEST_F(LevelPrecacheTest, EachDistinctWallAndPlaneImageOnceAndNeverTheSkyFlat)
{
    // With no linked objects and no weapon sprite, this picture is never wanted and adds nothing
    // to the texture count below.
    MakeSprites({Picture("NONEA0")}, 0);
    Image *wall = Picture("WALL");
    Image *upper = Picture("UPPER");
    Image *floor = Picture("FLOOR");
    Image *unused = Picture("UNUSED");
    sky_flat_image = Picture("F_SKY1");
    // All sides share one wall image, so a precache that worked side by side without dropping
    // repeats would generate more than the three textures expected for wall, upper and floor.
    for (int i = 0; i < total_level_sides; i++)
        level_sides[i].middle.image = wall;
    level_sides[0].top.image = upper;
    for (int i = 0; i < total_level_sectors; i++)
    {
        level_sectors[i].floor.image = floor;
        level_sectors[i].ceil.image = sky_flat_image;
    }
    GLRecorder recorder;
    PrecacheLevelImages();
    EXPECT_TRUE(HasTexture(wall));
    EXPECT_TRUE(HasTexture(upper));
    EXPECT_TRUE(HasTexture(floor));
    EXPECT_FALSE(HasTexture(sky_flat_image));
    EXPECT_FALSE(HasTexture(unused));
    EXPECT_EQ(recorder.Count("glGenTextures"), 3);  // one texture per distinct image
}
TEST_F(LevelPrecacheTest, TheLevelsSkyIsLoadedWithTheWalls)
{
    MakeSprites({Picture("NONEA0")}, 0);
    Image *const sky = Picture("SKY1");
    Image *const wall = Picture("WALL");
    for (int i = 0; i < total_level_sides; i++)
        level_sides[i].middle.image = wall;
    const Image *const saved_sky = sky_image;
    sky_image = sky;
    GLRecorder recorder;
    PrecacheLevelImages();
    // Put back right after the call, because the test's picture is deleted in TearDown and the
    // global must not keep pointing at it.
    sky_image = saved_sky;
    EXPECT_TRUE(HasTexture(sky));
    EXPECT_TRUE(HasTexture(wall));
}
}  // namespace
