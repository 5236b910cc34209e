// Things in the view without a GL context: which objects CollectThing keeps, the rotation it
// picks seen directly and in mirrors, the slice it hangs a record on, bobbing, the blending
// and pass of a sprite, the floor clip, the translucent order, the sprite-frame lookup, the
// crosshair list and the weapon sprite's fog.

#include "morv/render/things.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/filesystem.h"
#include "morv/core/directories.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/sprite_table.h"
#include "morv/render/crosshairs.h"
#include "morv/render/draw_pools.h"
#include "morv/render/mirror_fixtures.h"
#include "morv/render/mirrors.h"
#include "morv/render/weapon_sprites.h"
#include "morv/rules/level_ticker.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
constexpr BAMAngle kDegree = kBAMAnglePerDegree;
constexpr BAMAngle kHalfStep = 0x10000000;  // 22.5 degrees

class CollectThingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AllocateDrawPools();
        for (int i = 0; i < 8; i++)
        {
            rotation_images_[i].name_ = "ROT" + std::to_string(i + 1);
            rotation_images_[i].width_ = 32;
            rotation_images_[i].height_ = 64;
            rotation_images_[i].scale_x_ = rotation_images_[i].scale_y_ = 1;
        }
        single_image_.width_ = 16;
        single_image_.height_ = 16;
        single_image_.scale_x_ = single_image_.scale_y_ = 1;
        auto *sprite = new SpriteRecord;
        sprite->total_frames_ = 2;
        sprite->frames_.resize(2);
        SpriteFrameRecord &turning = sprite->frames_[0];
        turning.finished_ = true;
        turning.rotations_ = 8;
        for (int i = 0; i < 8; i++)
        {
            turning.images_[i] = &rotation_images_[i];
            turning.flip_[i] = (i % 2) == 1;
        }
        SpriteFrameRecord &single = sprite->frames_[1];
        single.finished_ = true;
        single.rotations_ = 1;
        single.images_[0] = &single_image_;
        single.flip_[0] = true;
        sprite_count = 2;
        sprites.assign(2, nullptr);
        sprites[1] = sprite;

        state_.sprite = 1;
        state_.frame = 0;
        sector_ = sector_t{};
        sector_.c_h = 256;
        sector_.p = &sector_.props;
        subsector_ = Subsector{};
        subsector_.sector = &sector_;

        view_state = ViewState{};
        view_state.cosine_ = 1;
        view_state.clip_scope_ = 0x40000000;  // a 90-degree view
        view_state.camera_ = &camera_;
        time_stop_active = false;
        erraticism_active = false;
        level_time = 0;
        NewFrame();
    }
    void TearDown() override
    {
        walk_mirror_set.active_ = 0;
        FreeSprites();
        FreeDrawPools();
        view_state = ViewState{};
        level_time = 0;
        time_stop_active = false;
    }

    // A fresh frame: one slice up to the ceiling, or the slices with the tops given.
    void NewFrame(std::vector<float> tops = {256})
    {
        ResetDrawPools();
        vs_ = VisibleSubsector{};
        vs_.subsector = &subsector_;
        for (float top : tops)
        {
            VisibleFloor *slice = GetVisibleFloor();
            *slice = VisibleFloor{};
            slice->top_h = top;
            slice->props = &sector_.props;
            vs_.floors.push_back(slice);
        }
    }
    MapObject Thing(float x, float y, BAMAngle angle = 0)
    {
        MapObject mo;
        mo.x = x;
        mo.y = y;
        mo.angle = angle;
        mo.radius = 20;
        mo.height = 56;
        mo.visibility = 1;
        mo.state_ = &state_;
        mo.subsector_ = &subsector_;
        return mo;
    }
    // The records hung on the slices, lowest slice first.
    std::vector<DrawThing *> Collected() const
    {
        std::vector<DrawThing *> records;
        for (const VisibleFloor *slice : vs_.floors)
            for (DrawThing *thing = slice->things; thing != nullptr; thing = thing->next)
                records.push_back(thing);
        return records;
    }
    DrawThing *CollectOne(MapObject *mo)
    {
        NewFrame();
        CollectThing(&vs_, mo);
        const std::vector<DrawThing *> records = Collected();
        return records.size() == 1 ? records[0] : nullptr;
    }

    Image rotation_images_[8];
    Image single_image_;
    State state_;
    sector_t sector_;
    Subsector subsector_;
    VisibleSubsector vs_;
    MapObject camera_;
};

TEST_F(CollectThingTest, TheRotationFollowsTheViewersSideOfTheThing)
{
    // The viewer at the origin looks east at a thing 128 units ahead; rel is the viewer's
    // direction from the thing relative to its facing.
    const struct
    {
        BAMAngle rel;
        int slot;
    } cases[] = {
        {0, 0},                          // straight in front
        {kHalfStep - 1, 0},              // just short of the switch
        {kHalfStep, 1},                  // 22.5 degrees
        {kBAMAngle180, 4},               // from behind
        {kBAMAngle90 * 3 + kHalfStep, 7},  // 292.5 degrees
        {0u - kHalfStep, 0},             // 337.5 degrees
        {0u - kHalfStep - 1, 7},
    };
    for (const auto &c : cases)
    {
        // rel = angle from the viewer to the thing (0) - facing + 180 degrees.
        MapObject mo = Thing(128, 0, kBAMAngle180 - c.rel);
        const DrawThing *thing = CollectOne(&mo);
        ASSERT_NE(thing, nullptr) << c.rel;
        EXPECT_EQ(thing->image, &rotation_images_[c.slot]) << c.rel;
        EXPECT_EQ(thing->flip, (c.slot % 2) == 1) << c.rel;
        EXPECT_EQ(SpriteRotationSlot(c.rel, 8), c.slot) << c.rel;
    }
    EXPECT_EQ(SpriteRotationSlot(0x08000000, 16), 1);
    EXPECT_EQ(SpriteRotationSlot(0x07FFFFFF, 16), 0);
    EXPECT_EQ(SpriteRotationSlot(0xF8000000, 16), 0);

    // A frame with one rotation shows it from every side, with its own flip.
    state_.frame = 1;
    MapObject mo = Thing(128, 0, 123 * kDegree);
    const DrawThing *thing = CollectOne(&mo);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->image, &single_image_);
    EXPECT_TRUE(thing->flip);
}

// The viewer at the origin looks east at a mirror on x = 256; a thing at (128, 0) shows in
// it at (384, 0). In the mirror the viewer sees the side the thing turns to the mirror's
// viewpoint (the viewer reflected, at (512, 0)), drawn flipped; in a second mirror behind
// the viewer, seen in the first, the image is the right way round again.
TEST_F(CollectThingTest, AThingSeenInAMirrorShowsTheSideTheMirrorSeesFlipped)
{
    TestMirrorLine east, west;
    east.Place(256, 128, 256, -128, &sector_);
    west.Place(-256, -128, -256, 128, &sector_);
    VisibleMirror east_mirror = east.Opening(false), west_mirror = west.Opening(false);
    const struct
    {
        int mirrors;
        BAMAngle facing;
        int slot;  // rotation 0 is the front, 2 the thing's left, 6 its right
        float x;
    } cases[] = {
        {1, 0, 0, 384},                   // facing the mirror: its front
        {1, kBAMAngle90, 6, 384},         // facing north, seen from the east: its right
        {1, kBAMAngle90 / 2, 7, 384},     // facing north-east
        {1, kBAMAngle180, 4, 384},        // its back
        {1, kBAMAngle180 + kBAMAngle90, 2, 384},
        // Reflected in the west mirror (x -640) and then the east one (x 1152): the viewer
        // sees the side the thing turns to the viewer twice reflected, at (-1024, 0).
        {2, kBAMAngle180, 0, 1152},
        {2, kBAMAngle90, 2, 1152},
    };
    for (const auto &c : cases)
    {
        walk_mirror_set.PushEntry(&east_mirror);
        if (c.mirrors == 2)
            walk_mirror_set.PushEntry(&west_mirror);
        MapObject mo = Thing(128, 0, c.facing);
        const DrawThing *thing = CollectOne(&mo);
        walk_mirror_set.active_ = 0;
        ASSERT_NE(thing, nullptr) << c.mirrors << " " << c.facing / kDegree;
        EXPECT_NEAR(thing->x, c.x, 0.01f) << c.facing / kDegree;
        EXPECT_EQ(thing->image, &rotation_images_[c.slot])
            << c.mirrors << " mirrors, facing " << c.facing / kDegree;
        // The fixture flips the odd rotations; one mirror inverts that, two do not.
        const bool own_flip = (c.slot % 2) == 1;
        EXPECT_EQ(thing->flip, c.mirrors == 1 ? !own_flip : own_flip)
            << c.mirrors << " mirrors, facing " << c.facing / kDegree;
    }

    // A frame with one rotation keeps its own image and flip in a mirror.
    state_.frame = 1;
    walk_mirror_set.PushEntry(&east_mirror);
    MapObject mo = Thing(128, 0, 77 * kDegree);
    const DrawThing *thing = CollectOne(&mo);
    walk_mirror_set.active_ = 0;
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->image, &single_image_);
    EXPECT_TRUE(thing->flip);
}

TEST_F(CollectThingTest, ThingsOutsideTheViewAreDroppedUnlessTheViewIsWiderThanAHalfTurn)
{
    const struct
    {
        float x, y;
        bool kept;
    } cases[] = {
        {128, 0, true},
        {-128, 0, false},  // straight behind
        {0, 64, false},    // depth 0
        {5, 200, false},   // depth 5 below |lateral| / 32
        {3, 200, true},    // too near for the lateral test
        {100, 200, true},
    };
    for (const auto &c : cases)
    {
        MapObject mo = Thing(c.x, c.y);
        EXPECT_EQ(CollectOne(&mo) != nullptr, c.kept) << c.x << " " << c.y;
    }
    view_state.clip_scope_ = kBAMAngle180;
    MapObject behind = Thing(-128, 0);
    EXPECT_NE(CollectOne(&behind), nullptr);

    // The camera's own object and an invisible one are never collected.
    camera_ = Thing(128, 0);
    EXPECT_EQ(CollectOne(&camera_), nullptr);
    MapObject invisible = Thing(128, 0);
    invisible.visibility = 0;
    EXPECT_EQ(CollectOne(&invisible), nullptr);
    invisible.visibility = 0.005f;
    EXPECT_NE(CollectOne(&invisible), nullptr);
    // Sprite number 0 shows nothing.
    state_.sprite = 0;
    MapObject unseen = Thing(128, 0);
    EXPECT_EQ(CollectOne(&unseen), nullptr);
}

TEST_F(CollectThingTest, TheRecordHangsOnTheSliceAroundTheThingsMiddle)
{
    const struct
    {
        float z;
        size_t slice;
    } cases[] = {
        {0, 0},    // middle 28, below the first slice's top 64
        {36, 0},   // middle exactly 64
        {40, 1},   // middle 68
        {300, 1},  // above every slice: the last one
    };
    for (const auto &c : cases)
    {
        NewFrame({64, 256});
        MapObject mo = Thing(128, 0);
        mo.z = c.z;
        CollectThing(&vs_, &mo);
        for (size_t i = 0; i < vs_.floors.size(); i++)
            EXPECT_EQ(vs_.floors[i]->things != nullptr, i == c.slice) << c.z;
    }
}

TEST_F(CollectThingTest, APositionBetweenTicsBlendsAndAGlideWalksFromItsStart)
{
    fractional_tic = 0.25f;
    MapObject mo = Thing(128, 0);
    mo.old_x = 96;
    mo.old_y = 8;
    mo.floorz = 16;
    mo.old_floorz = 0;
    mo.interpolate = true;
    const DrawThing *thing = CollectOne(&mo);
    ASSERT_NE(thing, nullptr);
    EXPECT_FLOAT_EQ(thing->x, 104);
    EXPECT_FLOAT_EQ(thing->y, 6);
    EXPECT_FLOAT_EQ(thing->floor_height, 4);
    EXPECT_FLOAT_EQ(thing->depth, 104);

    // Step 2 of a four-tic glide from (64, 0, 0), a quarter through the tic.
    mo.interpolation_number = 4;
    mo.interpolation_position = 2;
    mo.interpolation_from[0] = 64;
    thing = CollectOne(&mo);
    ASSERT_NE(thing, nullptr);
    EXPECT_FLOAT_EQ(thing->x, 64 + 64 * (1.25f / 4));
    fractional_tic = 0;
}

TEST_F(CollectThingTest, APickupBobsOnABobbingFloorButNotUnderExtrafloors)
{
    sector_.bob_depth = 0.5f;
    MapObject pickup = Thing(128, 0);
    pickup.flags = kMapObjectFlagSpecial;
    std::vector<float> offsets;
    for (int time : {0, 16, 32})  // a quarter turn of the phase apart
    {
        level_time = time;
        const DrawThing *thing = CollectOne(&pickup);
        ASSERT_NE(thing, nullptr);
        EXPECT_FLOAT_EQ(thing->bob_offset, pickup.bob_offset);
        EXPECT_LE(std::fabs(thing->bob_offset), 0.5f * 56 * 0.5f + 0.001f);
        offsets.push_back(thing->bob_offset);
    }
    EXPECT_GT(std::fabs(offsets[0]) + std::fabs(offsets[1]), 1.0f);
    EXPECT_NEAR(offsets[2], -offsets[0], 0.01f);  // half a turn on

    // While time stands still the stored offset is kept.
    time_stop_active = true;
    level_time = 48;
    EXPECT_FLOAT_EQ(CollectOne(&pickup)->bob_offset, offsets[2]);
    time_stop_active = false;

    // Not with extrafloors, a height sector, off the floor, or for a plain thing.
    sector_.extrafloor_used = 1;
    EXPECT_EQ(CollectOne(&pickup)->bob_offset, 0);
    sector_.extrafloor_used = 0;
    pickup.z = 8;
    EXPECT_EQ(CollectOne(&pickup)->bob_offset, 0);
    MapObject plain = Thing(128, 0);
    EXPECT_EQ(CollectOne(&plain)->bob_offset, 0);

    // A sinking floor lowers the thing by half its height times the sink depth.
    sector_.bob_depth = 0;
    sector_.sink_depth = 0.25f;
    const DrawThing *sunk = CollectOne(&plain);
    EXPECT_FLOAT_EQ(sunk->bob_offset, -0.25f * 56 * 0.5f);
    EXPECT_FLOAT_EQ(sunk->sink_depth, 0.25f);

    // A hovering thing bobs by up to 4 units anywhere.
    sector_.sink_depth = 0;
    MapObject hover = Thing(128, 0);
    hover.hyperflags = kHyperFlagHover;
    hover.z = 40;
    float largest = 0;
    for (int time : {0, 16})
    {
        level_time = time;
        largest = std::fmax(largest, std::fabs(CollectOne(&hover)->bob_offset));
    }
    EXPECT_GT(largest, 2.0f);
    EXPECT_LE(largest, 4.0f);
}

TEST_F(CollectThingTest, BlendingAndPassFollowVisibilityFuzzAndTheDepthBuffer)
{
    Image complex;
    complex.opacity_ = kOpacityComplex;
    const struct
    {
        float visibility;
        uint32_t flags, hyperflags;
        const Image *image;
        int blending;
        bool solid;
    } cases[] = {
        {1, 0, 0, &single_image_, 0x2, true},
        {0.995f, 0, 0, &single_image_, 0x2, true},
        {0.5f, 0, 0, &single_image_, 0x6, false},
        {0.1f, 0, 0, &single_image_, 0x5, false},
        {0.005f, 0, 0, &single_image_, 0x5, false},
        {1, 0, 0, &complex, 0x5, false},
        {1, kMapObjectFlagFuzzy, 0, &single_image_, 0x5, false},
        {1, 0, kHyperFlagNoZBuffer, &single_image_, 0x42, false},
        {1, kMapObjectFlagFuzzy, kHyperFlagNoZBuffer, &single_image_, 0x46, false},
    };
    for (const auto &c : cases)
    {
        MapObject mo = Thing(128, 0);
        mo.visibility = c.visibility;
        mo.flags = c.flags;
        mo.hyperflags = c.hyperflags;
        bool solid = !c.solid;
        EXPECT_EQ(ThingSpriteBlending(&mo, c.image, &solid), c.blending) << c.visibility;
        EXPECT_EQ(solid, c.solid) << c.visibility;
    }
}

TEST_F(CollectThingTest, TheFloorClipRaisesASpriteSunkWhollyBelowTheFloor)
{
    MapObjectDefinition missile_definition;
    missile_definition.flags_ = kMapObjectFlagMissile;
    const struct
    {
        float z;
        uint32_t flags, hyperflags;
        float sink;
        const MapObjectDefinition *info;
        float bottom, top;
    } cases[] = {
        {0, 0, 0, 0, nullptr, 36, 100},    // 64 high, wholly below a floor at 100
        {50, 0, 0, 0, nullptr, 50, 114},   // partly below: kept as it is
        {120, 0, 0, 0, nullptr, 120, 184},  // above the floor
        {0, kMapObjectFlagFuzzy, 0, 0, nullptr, 0, 64},
        {0, 0, kHyperFlagFloorClip, 0, nullptr, 0, 64},
        {0, 0, 0, 0.5f, nullptr, 0, 64},
        {0, 0, 0, 0, &missile_definition, 0, 64},
    };
    for (const auto &c : cases)
    {
        MapObject mo = Thing(128, 0);
        mo.z = c.z;
        mo.flags = c.flags;
        mo.hyperflags = c.hyperflags;
        mo.info_ = c.info;
        DrawThing thing = {};
        thing.map_object = &mo;
        thing.image = &rotation_images_[0];
        thing.z = c.z;
        thing.floor_height = 100;
        thing.sink_depth = c.sink;
        thing.mirror_xy_scale = thing.mirror_z_scale = 1;
        EXPECT_TRUE(ComputeThingExtent(&thing));
        EXPECT_FLOAT_EQ(thing.bottom, c.bottom) << c.z << " " << c.flags << " " << c.hyperflags;
        EXPECT_FLOAT_EQ(thing.top, c.top) << c.z << " " << c.flags << " " << c.hyperflags;
    }

    // The corners run along the view's right; a flip mirrors the offset.
    MapObject mo = Thing(128, 0);
    rotation_images_[0].offset_x_ = -4;
    DrawThing thing = {};
    thing.map_object = &mo;
    thing.image = &rotation_images_[0];
    thing.mirror_xy_scale = thing.mirror_z_scale = 1;
    ComputeThingExtent(&thing);
    EXPECT_FLOAT_EQ(thing.left_dy, 12);  // the view's right is -y when looking east
    EXPECT_FLOAT_EQ(thing.right_dy, -20);
    thing.flip = true;
    ComputeThingExtent(&thing);
    EXPECT_FLOAT_EQ(thing.left_dy, 20);
    EXPECT_FLOAT_EQ(thing.right_dy, -12);
}

TEST_F(CollectThingTest, TranslucentThingsAtOneDepthKeepOneOrderEveryFrame)
{
    std::vector<MapObject> objects;
    for (float y : {32.0f, -32.0f, 0.0f})
        objects.push_back(Thing(128, y));
    objects.push_back(Thing(200, 0));  // the farthest
    objects.push_back(Thing(64, 0));   // the nearest
    std::vector<const MapObject *> first_order;
    for (int frame = 0; frame < 2; frame++)
    {
        NewFrame();
        // The second frame collects them in the opposite order.
        for (size_t i = 0; i < objects.size(); i++)
            CollectThing(&vs_, &objects[frame == 0 ? i : objects.size() - 1 - i]);
        std::vector<const MapObject *> order;
        for (DrawThing *t = SortTranslucentThings(vs_.floors[0]); t != nullptr; t = t->render_next)
            order.push_back(t->map_object);
        ASSERT_EQ(order.size(), objects.size());
        EXPECT_EQ(order.front(), &objects[3]);
        EXPECT_EQ(order.back(), &objects[4]);
        if (frame == 0)
            first_order = order;
        else
            EXPECT_EQ(order, first_order);
    }
}

TEST_F(CollectThingTest, TheSpriteFrameImageIsRotationZeroOrTheDummy)
{
    bool flip = true;
    EXPECT_EQ(GetSpriteFrameImage(0, 0, &flip), nullptr);
    EXPECT_FALSE(flip);
    EXPECT_EQ(GetSpriteFrameImage(1, 0, &flip), &rotation_images_[0]);
    EXPECT_FALSE(flip);
    EXPECT_EQ(GetSpriteFrameImage(1, 1, &flip), &single_image_);
    EXPECT_TRUE(flip);
    EXPECT_EQ(GetSpriteFrameImage(1, 5, &flip), GetDummySpriteImage());
    EXPECT_FALSE(flip);
}

TEST(CrosshairListTest, UnknownNamesJoinTheListWithoutATextureAndStartUpFallsBackToNone)
{
    TemporaryFolder home;
    const std::string saved_home = home_directory, saved_game = game_directory;
    home_directory = game_directory = home.Path();
    FreeCrosshairs();
    crosshair_image.SetText("nothere");
    CollectCrosshairs();
    EXPECT_TRUE(PathIsDirectory(home.Join("crosshairs")));
    EXPECT_EQ(crosshair_image.text_, "None");
    EXPECT_EQ(crosshair_textures.size(), 1u);

    crosshair_image.SetText("nothere");
    EXPECT_EQ(CrosshairTexture(), 0u);
    EXPECT_EQ(crosshair_textures.count("nothere"), 1u);
    FreeCrosshairs();
    EXPECT_EQ(crosshair_textures.size(), 1u);
    crosshair_image.ResetToDefault();
    home_directory = saved_home;
    game_directory = saved_game;
}

TEST(CrosshairListTest, TheColourTableScalesByBrightness)
{
    const struct
    {
        const char *colour, *brightness;
        PackedColour expected;
    } cases[] = {
        {"0", "1.0", 0xD3D3D3FF}, {"4", "1.0", 0xFF0000FF}, {"7", "0.5", 0x7F4600FF},
        {"12", "1.0", 0xFF0000FF},  // & 7
        {"3", "2.0", 0x00FFFFFF},   // channels stay within 255
    };
    for (const auto &c : cases)
    {
        crosshair_color.SetText(c.colour);
        crosshair_brightness.SetText(c.brightness);
        EXPECT_EQ(CrosshairColour(), c.expected) << c.colour << " " << c.brightness;
    }
    crosshair_color.ResetToDefault();
    crosshair_brightness.ResetToDefault();
}

TEST(WeaponSpriteFogTest, ADenseFogTurnsTheSectorLightIntoTheFogColour)
{
    const struct
    {
        int value, fog;
        float density;
        int expected;
    } cases[] = {
        {200, 40, 0, 200},
        {200, 40, 1.0f / 75, 40},
        {200, 40, 0.5f, 40},
        {300, 0, 0, 255},          // clamped first
        {200, 100, 0.5f / 75, 149},  // k = 128
    };
    for (const auto &c : cases)
        EXPECT_EQ(MixFogChannel(c.value, c.fog, c.density), c.expected) << c.density;
}
}  // namespace
