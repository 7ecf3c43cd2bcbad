#include "engine/render/world_renderer.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/render/painter.hpp"
#include "engine/render/picture_library.hpp"

namespace engine {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

constexpr Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};

// A 200 × 200 frame; the camera sees 10 world units from top to bottom at z = 0,
// so one unit is 20 pixels and the world origin is the frame's centre.
class WorldRendererTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(presenter.Open(200, 200));
        Object* eye = world.CreateObject("Main Camera");
        camera = &eye->AddComponent<Camera>();
        camera->fieldOfView = 2 * std::atan(0.5f) * mathf::kRad2Deg;  // tan(fov/2) = 0.5
        camera->backgroundColor = Color::Black();
        eye->transform().SetPosition({0, 0, -10});
    }

    SpriteRenderer& Sprite(Vec3 position, Color color, std::string picture = "") {
        Object* o = world.CreateObject("Sprite");
        o->transform().SetPosition(position);
        auto& s = o->AddComponent<SpriteRenderer>();
        s.color = color;
        s.sprite = std::move(picture);
        s.size = {2, 2};
        return s;
    }

    // A picture whose left half is red and right half green.
    std::string TwoColourPicture() {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Rect left{0, 0, 4, 8}, right{4, 0, 4, 8};
        SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
        SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 255, 0, 255));
        EXPECT_TRUE(PictureLibrary::Of(world).AddSurface("Test/TwoColour", s));
        SDL_FreeSurface(s);
        return "Test/TwoColour";
    }

    Rgb Pixel(int x, int y) {
        world.Frame(1.f / 60);
        SDL_Surface* s = presenter.Surface();
        uint32_t p =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
        uint8_t r, g, b;
        SDL_GetRGB(p, s->format, &r, &g, &b);
        return {r, g, b};
    }
    // Pixels of a row that differ from the background.
    int CoveredInRow(int y) {
        world.Frame(1.f / 60);
        int n = 0;
        for (int x = 0; x < 200; ++x)
            if (!(PixelNoFrame(x, y) == Rgb{0, 0, 0})) ++n;
        return n;
    }
    Rgb PixelNoFrame(int x, int y) {
        SDL_Surface* s = presenter.Surface();
        uint32_t p =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
        uint8_t r, g, b;
        SDL_GetRGB(p, s->format, &r, &g, &b);
        return {r, g, b};
    }

    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    Camera* camera = nullptr;
};

TEST_F(WorldRendererTest, SortsByLayerThenOrderThenDistanceThenCreation) {
    struct Side {
        const char* layer;
        int order;
        float z;
    };
    struct Case {
        Side first, second;  // first is red and created first, second is blue
        Rgb top;
    } cases[] = {
        {{"Default", 0, 0}, {"Default", 0, 0}, {0, 0, 255}},        // later creation on top
        {{"Default", 1, 0}, {"Default", 0, 0}, {255, 0, 0}},        // order beats creation
        {{"Fighters", -5, 0}, {"Default", 9, 0}, {255, 0, 0}},      // layer beats order
        {{"Default", 0, -1}, {"Default", 0, 1}, {255, 0, 0}},       // the nearer one on top
        {{"Background", 0, -5}, {"Default", 0, 0}, {0, 0, 255}},    // layer beats distance
        {{"No Such Layer", 1, 0}, {"Default", 0, 0}, {255, 0, 0}},  // unknown layer is Default
    };
    for (const Case& c : cases) {
        SpriteRenderer& a = Sprite({0, 0, c.first.z}, kRed);
        SpriteRenderer& b = Sprite({0, 0, c.second.z}, kBlue);
        a.sortingLayer = c.first.layer;
        a.sortingOrder = c.first.order;
        b.sortingLayer = c.second.layer;
        b.sortingOrder = c.second.order;
        Rgb top = Pixel(100, 100);
        EXPECT_EQ(top, c.top) << c.first.layer << "/" << c.first.order << " vs " << c.second.layer
                              << "/" << c.second.order;
        Object::Destroy(&a.object());
        Object::Destroy(&b.object());
        world.Frame(1.f / 60);
    }
}

TEST_F(WorldRendererTest, FlipsAboutThePivotAndTints) {
    std::string picture = TwoColourPicture();
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), picture);  // covers x 80..120
    EXPECT_EQ(Pixel(85, 100), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelNoFrame(115, 100), (Rgb{0, 255, 0}));

    s.flipX = true;
    EXPECT_EQ(Pixel(85, 100), (Rgb{0, 255, 0}));
    s.flipX = false;
    s.transform().SetLocalScale({-1, 1, 1});  // a mirrored scale flips the same way
    EXPECT_EQ(Pixel(85, 100), (Rgb{0, 255, 0}));

    // Mirroring about a pivot at the left edge puts the picture left of the object.
    s.transform().SetLocalScale({1, 1, 1});
    s.pivot = {0, 0.5f};
    s.flipX = true;
    EXPECT_EQ(Pixel(115, 100), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelNoFrame(65, 100), (Rgb{0, 255, 0}));
    EXPECT_EQ(PixelNoFrame(95, 100), (Rgb{255, 0, 0}));

    // Turned half a circle about its centre, the halves swap sides too.
    s.pivot = {0.5f, 0.5f};
    s.flipX = false;
    s.transform().SetRotation(180);
    EXPECT_EQ(Pixel(85, 100), (Rgb{0, 255, 0}));
    EXPECT_EQ(PixelNoFrame(115, 100), (Rgb{255, 0, 0}));
    s.transform().SetRotation(0);
    s.color = {0.5f, 1, 1, 0.5f};  // half red, half transparent over black
    Rgb tinted = Pixel(85, 100);
    EXPECT_NEAR(tinted.r, 64, 2);
    EXPECT_EQ(tinted.g, 0);
}

TEST_F(WorldRendererTest, MovingTheCameraInZoomsTheStage) {
    Sprite({0, 0, 0}, kRed);
    // Shapes cover their edge pixels too, hence one pixel of slack.
    EXPECT_NEAR(CoveredInRow(100), 40, 1);
    camera->transform().SetPosition({0, 0, -5});
    EXPECT_NEAR(CoveredInRow(100), 80, 1);
    camera->transform().SetPosition({0, 0, -20});
    EXPECT_NEAR(CoveredInRow(100), 20, 1);
}

// A zooming camera asks for every picture a pixel larger each frame: copies made
// for nearly the same size are reused, drawn at their own size on the same centre.
TEST_F(WorldRendererTest, ZoomingReusesPreparedCopiesOfNearlyTheSameSize) {
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), TwoColourPicture());
    s.size = {8, 4};  // 160 × 80 pixels at the start
    Painter& painter = *presenter.painter();
    world.Frame(1.f / 60);
    int64_t before = painter.PreparedMade();
    constexpr int kFrames = 40;
    for (int i = 1; i <= kFrames; ++i) {
        float width = 160.f + static_cast<float>(i);
        camera->transform().SetPosition({0, 0, -10 * 160.f / width});
        int covered = CoveredInRow(100);
        EXPECT_NEAR(covered, width, width * Painter::kNearSizeFraction + 1) << "frame " << i;
        // The halves stay on their sides of the centre.
        EXPECT_EQ(PixelNoFrame(100 - static_cast<int>(width / 2) + 8, 100), (Rgb{255, 0, 0}));
        EXPECT_EQ(PixelNoFrame(100 + static_cast<int>(width / 2) - 8, 100), (Rgb{0, 255, 0}));
    }
    // A new copy only once the size has moved past the slack of the last one
    // (a copy for every frame before).
    EXPECT_LE(painter.PreparedMade() - before, kFrames / 2);
    // Back to a size drawn before: that copy again, nothing new.
    int64_t made = painter.PreparedMade();
    camera->transform().SetPosition({0, 0, -10});
    EXPECT_NEAR(CoveredInRow(100), 160, 1);
    EXPECT_EQ(painter.PreparedMade(), made);
}

// Opaque pictures are copied without blending; a picture with see-through pixels
// must still show what is behind them, whichever way it is drawn: straight from
// its sheet, as a prepared copy, or scaled by the renderer when too large to prepare.
TEST_F(WorldRendererTest, SeeThroughPixelsShowWhatIsBehindAtEverySize) {
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, 4, 8}, right{4, 0, 4, 8};
    SDL_FillRect(sheet, &left, SDL_MapRGBA(sheet->format, 0, 0, 0, 0));
    SDL_FillRect(sheet, &right, SDL_MapRGBA(sheet->format, 0, 255, 0, 255));
    ASSERT_TRUE(PictureLibrary::Of(world).AddSurface("Test/HalfClear", sheet));
    SDL_FreeSurface(sheet);
    camera->backgroundColor = kRed;
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), "Test/HalfClear");
    struct Case {
        float size, x;         // world units (20 pixels each)
        int clearAt, greenAt;  // frame columns inside each half, away from the edge
    };
    // 8 and 40 pixels wide on the centre; 1200 pixels moved right, so the frame
    // sees the middle of the clear half (a smoothing renderer mixes near the edge).
    for (Case c : {Case{0.4f, 0, 97, 102}, Case{2, 0, 85, 115}, Case{60, 15, 100, -1}}) {
        s.size = {c.size, c.size};
        s.transform().SetPosition({c.x, 0, 0});
        EXPECT_EQ(Pixel(c.clearAt, 100), (Rgb{255, 0, 0})) << c.size;
        if (c.greenAt >= 0) {
            EXPECT_EQ(PixelNoFrame(c.greenAt, 100), (Rgb{0, 255, 0})) << c.size;
        }
    }
}

// Enlarged copies are filtered: an edge gets in-between shades instead of blocks,
// and a see-through neighbour fades the colour out without darkening it.
TEST_F(WorldRendererTest, EnlargedPicturesBlendSmoothlyWithoutDarkFringes) {
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, 4, 8}, right{4, 0, 4, 8};
    SDL_FillRect(sheet, &left, SDL_MapRGBA(sheet->format, 0, 0, 0, 0));
    SDL_FillRect(sheet, &right, SDL_MapRGBA(sheet->format, 0, 255, 0, 255));
    ASSERT_TRUE(PictureLibrary::Of(world).AddSurface("Test/ClearAndGreen", sheet));
    SDL_FreeSurface(sheet);
    camera->backgroundColor = kRed;
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), "Test/ClearAndGreen");
    s.size = {4, 4};  // 80 pixels from 8: the edge falls on the frame's column 100
    world.Frame(1.f / 60);
    int between = 0;
    for (int x = 90; x < 110; ++x) {
        Rgb c = PixelNoFrame(x, 80);
        EXPECT_GE(c.r + c.g, 235) << "column " << x << " is darker than red or green";
        if (c.g > 30 && c.g < 225) ++between;
    }
    EXPECT_GE(between, 3) << "the edge shows in-between shades";
}

// A floor strip near the camera is drawn tens of thousands of pixels wide: only the
// part on screen is scaled, and it must show the same source pixels as a whole copy
// would, wherever the strip's edges fall and whichever way it faces.
TEST_F(WorldRendererTest, APictureFarLargerThanTheScreenShowsItsRightPart) {
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 8, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    auto column = [](int i) { return Rgb{32 * i, 0, 255 - 32 * i}; };
    for (int i = 0; i < 8; ++i) {
        SDL_Rect c{i, 0, 1, 2};
        Rgb rgb = column(i);
        SDL_FillRect(sheet, &c,
                     SDL_MapRGBA(sheet->format, static_cast<uint8_t>(rgb.r), 0,
                                 static_cast<uint8_t>(rgb.b), 255));
    }
    ASSERT_TRUE(PictureLibrary::Of(world).AddSurface("Test/Columns", sheet));
    SDL_FreeSurface(sheet);
    // 8000 x 80 pixels, centred: each source column is 1000 pixels wide and the
    // boundary between columns 3 and 4 falls on the frame's column 100.
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), "Test/Columns");
    s.size = {400, 4};
    Painter& painter = *presenter.painter();
    struct Case {
        bool flip;
        float cameraX;  // world units, 20 pixels each
        int x;
        int expected;
    } cases[] = {
        {false, 0, 0, 3},   {false, 0, 99, 3},    {false, 0, 100, 4},   {false, 0, 199, 4},
        {true, 0, 99, 4},   {true, 0, 100, 3},    {false, 1.5f, 69, 3}, {false, 1.5f, 70, 4},
        {false, -56, 0, 2}, {false, -56, 199, 2},
    };
    for (const Case& c : cases) {
        s.flipX = c.flip;
        camera->transform().SetPosition({c.cameraX, 0, -10});
        EXPECT_EQ(Pixel(c.x, 60), column(c.expected))
            << "flip " << c.flip << ", camera " << c.cameraX << ", column " << c.x;
        EXPECT_EQ(PixelNoFrame(c.x, 10), (Rgb{0, 0, 0})) << "above the strip";
    }
    EXPECT_EQ(painter.PreparedPictures(), 0u) << "no copy of the whole strip is kept";
}

// Light adds to what it covers, whichever way the picture is drawn: straight from
// its sheet, prepared (scaled or tinted), turned, or scaled by the renderer; an
// alpha-blended picture of the same colour hides the background instead.
TEST_F(WorldRendererTest, AddedLightBrightensWhatItCoversOnEveryDrawingPath) {
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 0, 200, 0, 255));
    ASSERT_TRUE(PictureLibrary::Of(world).AddSurface("Test/Light", sheet));
    SDL_FreeSurface(sheet);
    camera->backgroundColor = {0.4f, 0, 0, 1};
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), "Test/Light");
    struct Case {
        const char* path;
        float size, angle;
        Color tint;
    };
    for (Case c : {Case{"from the sheet", 2, 0, Color::White()},
                   Case{"prepared", 3, 0, {1, 1, 1, 0.999f}}, Case{"turned", 2, 30, Color::White()},
                   Case{"scaled by the renderer", 60, 0, Color::White()}}) {
        SCOPED_TRACE(c.path);
        s.size = {c.size, c.size};
        s.color = c.tint;
        s.transform().SetRotation(c.angle);
        s.blend = SpriteBlend::Additive;
        Rgb added = Pixel(100, 100);
        EXPECT_NEAR(added.r, 102, 2) << "the background shows through";
        EXPECT_NEAR(added.g, 200, 2) << "and the light is added to it";
        s.blend = SpriteBlend::Alpha;
        EXPECT_EQ(Pixel(100, 100).r, 0) << "an opaque blended picture covers it";
    }
}

// A sprite asking for the alternate palette draws the frame of the same name from
// the alternate sheet, and its own picture while there is none.
TEST_F(WorldRendererTest, TheAlternatePaletteIsTheFrameOfTheAlternateSheet) {
    EXPECT_EQ(AlternatePaletteOf("Shadow/Idle_0"), "ShadowAlt/Idle_0");
    EXPECT_EQ(AlternatePaletteOf("Sprites/Shadow 1/Idle_0"), "Sprites/Shadow 1Alt/Idle_0");
    SDL_Surface* red = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(red, nullptr, SDL_MapRGBA(red->format, 255, 0, 0, 255));
    ASSERT_TRUE(PictureLibrary::Of(world).AddSurface("Fighter/Pose", red));
    SDL_FreeSurface(red);
    SpriteRenderer& s = Sprite({0, 0, 0}, Color::White(), "Fighter/Pose");
    s.alternatePalette = true;
    EXPECT_EQ(Pixel(100, 100), (Rgb{255, 0, 0})) << "no alternate sheet yet";
    SDL_Surface* blue = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(blue, nullptr, SDL_MapRGBA(blue->format, 0, 0, 255, 255));
    ASSERT_TRUE(PictureLibrary::Of(world).AddSurface("FighterAlt/Pose", blue));
    SDL_FreeSurface(blue);
    EXPECT_EQ(Pixel(100, 100), (Rgb{0, 0, 255}));
    s.alternatePalette = false;
    EXPECT_EQ(Pixel(100, 100), (Rgb{255, 0, 0}));
}

TEST_F(WorldRendererTest, MissingPicturesDrawAnOutlinedPlaceholder) {
    SpriteRenderer& s = Sprite({0, 0, 0}, {0.9f, 0.6f, 0.1f, 1}, "Nowhere/Nothing");
    s.placeholder = PlaceholderShape::Fighter;
    Rgb fill = Pixel(100, 110);
    Rgb edge = PixelNoFrame(80, 110);
    EXPECT_GT(fill.r, 200);
    EXPECT_LT(edge.r, fill.r / 2) << "the outline is darker than the fill";
    EXPECT_GT(edge.r + edge.g + edge.b, 0) << "the outline is drawn";
    // The facing mark sits in the upper half on the side the fighter faces.
    EXPECT_LT(PixelNoFrame(110, 91).r, fill.r / 2);
    EXPECT_EQ(PixelNoFrame(90, 91), fill);
    s.flipX = true;
    EXPECT_LT(Pixel(90, 91).r, fill.r / 2);
    EXPECT_EQ(PixelNoFrame(110, 91), fill);

    s.placeholder = PlaceholderShape::Circle;
    EXPECT_EQ(Pixel(100, 100), fill);
    EXPECT_EQ(PixelNoFrame(81, 81), (Rgb{0, 0, 0})) << "a circle leaves the corners empty";

    // A long thin box turned upright.
    s.placeholder = PlaceholderShape::Box;
    s.size = {2, 0.5f};
    s.transform().SetRotation(90);
    EXPECT_EQ(Pixel(100, 85), fill);
    EXPECT_EQ(PixelNoFrame(85, 100), (Rgb{0, 0, 0}));
}

TEST_F(WorldRendererTest, SkipsWhatTheCameraDoesNotDraw) {
    SpriteRenderer& s = Sprite({0, 0, 0}, kGreen);
    s.object().layer = 3;
    camera->cullingMask = ~(1u << 3);
    EXPECT_EQ(Pixel(100, 100), (Rgb{0, 0, 0}));
    camera->cullingMask = ~0u;
    s.SetEnabled(false);
    EXPECT_EQ(Pixel(100, 100), (Rgb{0, 0, 0}));
    s.SetEnabled(true);
    s.transform().SetPosition({0, 0, -12});  // behind the camera
    EXPECT_EQ(Pixel(100, 100), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace engine
