/*
 * Checks name lookup in the picture library against three sources: the sprites under the resource
 * root, a temporary root filled with good and broken files, and encoded bytes handed over at run
 * time. A lookup takes a sheet's name and a frame's name joined by a slash, or a picture's name
 * alone, and must answer null when nothing usable stands behind it. Each test asks the library of
 * its own World.
 */
#include "engine/render/picture_library.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/resources.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

TEST(PictureLibraryTest, FindsSheetFramesAndWholePictures) {
    World world;
    PictureLibrary& pictures = PictureLibrary::Of(world);
    const Picture* button = pictures.Find("UI/Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->rect.w, 48);
    EXPECT_TRUE(button->HasBorder());
    const Picture* knob = pictures.Find("UI/Knob");
    ASSERT_NE(knob, nullptr);
    // Points run from 0 to 1 across the frame: the knob's middle is opaque, its corner at 0.02 is
    // clear, and 1.5 lies outside the frame and must read as 0.
    EXPECT_GT(knob->AlphaAt({0.5f, 0.5f}), 0.99f);
    EXPECT_EQ(knob->AlphaAt({0.02f, 0.02f}), 0.f);
    EXPECT_EQ(knob->AlphaAt({1.5f, 0.5f}), 0.f);
    // A sheet's picture file is also a picture of its own.
    const Picture* whole = pictures.Find("UI");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->rect.w, whole->sheet->Width());
    EXPECT_EQ(pictures.Find("UI/NoSuchFrame"), nullptr);
    // A name that climbs out with two dots must find nothing.
    EXPECT_EQ(pictures.Find("../settings/defaults"), nullptr);
}

// Bad sheet files from a designer or a broken install: the frame is missing
// (and logged), nothing crashes, and the good frames still load.
TEST(PictureLibraryTest, BadSheetsGiveMissingPictures) {
    duel::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sprites");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / "sprites" / name, std::ios::binary) << text;
    };
    std::filesystem::copy_file(Resources::Root() / "sprites/Props.png",
                               dir.path() / "sprites/Good.png");
    // Only A is a usable frame. Outside would end at column 100 + 64 = 164, Negative has a width
    // of -4, and Text gives its x as a string. One bad entry must not cost the sheet its good
    // ones.
    write("Good.json", R"({"frames": {"A": {"x": 0, "y": 0, "w": 64, "h": 64},
                                      "Outside": {"x": 100, "y": 0, "w": 64, "h": 64},
                                      "Negative": {"x": 0, "y": 0, "w": -4, "h": 64},
                                      "Text": {"x": "0", "y": 0, "w": 4, "h": 4}}})");
    write("Broken.json", "{ \"frames\": ");
    // The sheet itself is valid here, but no picture file of that name is written beside it.
    write("NoPicture.json", R"({"frames": {"A": {"x": 0, "y": 0, "w": 1, "h": 1}}})");
    write("NotAPicture.png", "this is no picture at all");
    // A PNG header that claims a picture far too large to decode.
    const unsigned char bomb[] = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                  0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xa0,
                                  0,    1,   0x86, 0xa0, 8,    6,    0,    0,    0};
    write("Huge.png",
          std::string(reinterpret_cast<const char*>(bomb), sizeof bomb));  // 100000 x 100000

    // The root is shared by the whole process, so it must be put back for later tests. The checks
    // in between are EXPECT, because a failing ASSERT would return before the root is restored.
    // The inner block ends the World while the temporary root is still set.
    auto savedRoot = Resources::Root();
    Resources::SetRoot(dir.path());
    {
        World world;
        PictureLibrary& pictures = PictureLibrary::Of(world);
        EXPECT_NE(pictures.Find("Good/A"), nullptr);
        for (const char* name : {"Good/Outside", "Good/Negative", "Good/Text", "Broken/A",
                                 "NoPicture/A", "NotAPicture", "Huge"})
            EXPECT_EQ(pictures.Find(name), nullptr) << name;
    }
    Resources::SetRoot(savedRoot);
}

TEST(PictureLibraryTest, RegistersDecodedBytesAndRefusesOthers) {
    World world;
    PictureLibrary& pictures = PictureLibrary::Of(world);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
    auto encode = [](SDL_Surface* picture) {
        // The 65536 bytes are ample for these tiny pictures. The stream stays open after saving
        // (the 0 argument), so its position tells how many bytes were written and the buffer can
        // be cut to that length.
        std::vector<char> png(1 << 16);
        SDL_RWops* rw = SDL_RWFromMem(png.data(), static_cast<int>(png.size()));
        EXPECT_EQ(IMG_SavePNG_RW(picture, rw, 0), 0);
        png.resize(static_cast<size_t>(SDL_RWtell(rw)));
        SDL_RWclose(rw);
        return png;
    };
    std::vector<char> png = encode(s);
    size_t size = png.size();
    SDL_FreeSurface(s);

    ASSERT_TRUE(pictures.AddFromBytes("Avatars/42", png.data(), size));
    const Picture* avatar = pictures.Find("Avatars/42");
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->rect.w, 3);
    EXPECT_EQ(avatar->rect.h, 2);
    // Half a PNG keeps a valid start but loses its end, so it must be refused as a whole.
    EXPECT_FALSE(pictures.AddFromBytes("Avatars/43", png.data(), size / 2));
    EXPECT_FALSE(pictures.AddFromBytes("Avatars/44", "GIF89a", 6));
    // A refused picture must leave no entry behind under its name.
    EXPECT_EQ(pictures.Find("Avatars/43"), nullptr);

    // A small file that would decode into a picture wider than allowed.
    SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, PictureLibrary::kMaxSide + 1, 1, 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
    std::vector<char> widePng = encode(wide);
    SDL_FreeSurface(wide);
    EXPECT_FALSE(pictures.AddFromBytes("Avatars/45", widePng.data(), widePng.size()));
}

}  // namespace
}  // namespace engine
