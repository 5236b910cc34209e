// The level set-up with its image precache on, in a real GL context: MAP01 of freedoom2
// loads through the program's own data files, and the textures built during the load are
// exactly one for each distinct wall and plane picture the test reads from the map's
// SIDEDEFS and SECTORS (the sky flat never; a switch picture brings its other state, as
// every texture preload does), and one for each picture of every finished frame of the
// sprites that the spawned objects show and of the sprites with weapon frames.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "kri/string_utilities.h"
#include "morv/data/resource_test_support.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
constexpr size_t kSidedefSize = 30;
constexpr size_t kSectorSize = 26;

// The distinct picture names of a map's sides and sectors, from its lumps.
struct MapPictureNames
{
    std::set<std::string> walls;
    std::set<std::string> planes;
};

MapPictureNames ReadMapPictureNames(const TestWad &wad, const std::string &map)
{
    MapPictureNames names;
    for (size_t i = 0; i < wad.lumps.size(); i++)
    {
        if (wad.lumps[i].name != map)
            continue;
        for (size_t j = i + 1; j < wad.lumps.size() && j <= i + 10; j++)
        {
            const std::string data = wad.Data(wad.lumps[j]);
            if (wad.lumps[j].name == "SIDEDEFS")
                for (size_t at = 0; at + kSidedefSize <= data.size(); at += kSidedefSize)
                    for (size_t field : {4, 12, 20})
                        if (NameAt(data, at + field) != "-")
                            names.walls.insert(NameAt(data, at + field));
            if (wad.lumps[j].name == "SECTORS")
                for (size_t at = 0; at + kSectorSize <= data.size(); at += kSectorSize)
                    for (size_t field : {4, 12})
                        names.planes.insert(NameAt(data, at + field));
        }
        break;
    }
    return names;
}

int BuiltTextures(const Image *image)
{
    int built = 0;
    for (const TextureCacheRecord *record : image->texture_cache_)
        built += record->texture_id != 0;
    return built;
}

// Every image record that has a texture now, each once.
std::set<Image *> ImagesWithTextures()
{
    std::set<Image *> built;
    for (const ImageContainer *container :
         {&image_textures, &image_graphics, &image_flats, &image_sprites})
        for (Image *image : container->AllImages())
            if (BuiltTextures(image) > 0)
                built.insert(image);
    return built;
}

// The pictures of every finished frame of the sprites that live objects show and of the
// sprites with a weapon frame.
std::set<Image *> ExpectedSpritePictures()
{
    std::set<int> wanted;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->state_->sprite > 0)
            wanted.insert(mo->state_->sprite);
    for (int number = 1; number < sprite_count; number++)
        for (const SpriteFrameRecord &frame : sprites[number]->frames_)
            if (frame.is_weapon_)
                wanted.insert(number);
    std::set<Image *> pictures;
    for (int number : wanted)
        for (const SpriteFrameRecord &frame : sprites[number]->frames_)
            if (frame.finished_)
                for (Image *image : frame.images_)
                    if (image != nullptr)
                        pictures.insert(image);
    return pictures;
}

// "SW1xxx" and "SW2xxx" are the two states of one switch.
std::string OtherSwitchState(const std::string &name)
{
    if (name.compare(0, 3, "SW1") == 0)
        return "SW2" + name.substr(3);
    if (name.compare(0, 3, "SW2") == 0)
        return "SW1" + name.substr(3);
    return std::string();
}

class FreedoomLevelPrecacheTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        StartProgramData(iwad_, {}, cache_.Path(), true);
        precache_level_images = true;
    }
    void TearDown() override
    {
        StopProgramData();
        GLContextTest::TearDown();
    }

    TemporaryFolder cache_;
    std::string iwad_;
};

TEST_F(FreedoomLevelPrecacheTest, Map01BuildsEachLevelPictureOnceAndEveryShownSprite)
{
    const MapPictureNames names = ReadMapPictureNames(ReadTestWad(iwad_), "MAP01");
    ASSERT_FALSE(names.walls.empty());
    ASSERT_TRUE(names.planes.count("F_SKY1")) << "MAP01 has sky ceilings";
    std::set<std::string> expected = names.walls;
    for (const std::string &plane : names.planes)
        if (plane != "F_SKY1")
            expected.insert(plane);

    const std::set<Image *> before = ImagesWithTextures();
    LoadTestLevel("MAP01");
    ASSERT_TRUE(level_active);

    const std::set<Image *> sprite_pictures = ExpectedSpritePictures();
    ASSERT_FALSE(sprite_pictures.empty());
    std::map<std::string, int> level_builds;  // by name, the builds of level pictures
    std::set<Image *> built_sprites;
    std::set<std::string> switch_states;
    for (Image *image : ImagesWithTextures())
    {
        if (before.count(image))
            continue;
        if (sprite_pictures.count(image))
        {
            built_sprites.insert(image);
            EXPECT_EQ(BuiltTextures(image), 1) << image->name_;
            continue;
        }
        std::string name = image->name_;
        MakeUpperCase(name);
        if (expected.count(name))
            level_builds[name] += BuiltTextures(image);
        else if (expected.count(OtherSwitchState(name)))
            switch_states.insert(name);
        else
            ADD_FAILURE() << "a texture for " << name << ", which MAP01 does not show";
    }
    ASSERT_NE(sky_flat_image, nullptr);
    EXPECT_EQ(BuiltTextures(sky_flat_image), 0);
    EXPECT_EQ(level_builds.size(), expected.size());
    for (const std::string &name : expected)
        EXPECT_EQ(level_builds[name], 1) << name;
    EXPECT_EQ(built_sprites, sprite_pictures);
    RecordProperty("level_pictures", static_cast<int>(expected.size()));
    RecordProperty("other_switch_states", static_cast<int>(switch_states.size()));
    RecordProperty("sprite_pictures", static_cast<int>(sprite_pictures.size()));
}
}  // namespace
