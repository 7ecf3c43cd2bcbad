// Builds the result screen from its look data (assets/ui/end_match.json) and
// runs its two small animations.
#include "game/match/end_match_panel.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"
#include "game/match/end_match.hpp"

namespace game {
namespace {
using engine::Color;
using engine::Image;
using engine::RectTransform;
using engine::Text;
using engine::TextAnchor;
using engine::Vec2;
using nlohmann::json;

constexpr const char* kLookFile = "ui/end_match.json";
// Sizes the icon, label and colour arrays in BuildStats. "/stats/iconColors" in the look file must
// hold exactly this many entries or the whole list is refused.
constexpr int kStatRows = 5;

// Reads members of the look file by JSON pointer; a member that is missing
// keeps the built-in value, one of the wrong kind is reported and keeps it too.
class LookFile {
public:
    // When the file is missing or its root is not an object, doc_ stays the empty object, so every
    // later lookup finds nothing and yields its fallback. That costs one warning here instead of
    // one per member.
    LookFile() {
        if (auto doc = engine::Resources::ReadJson(kLookFile); doc && doc->is_object())
            doc_ = std::move(*doc);
        else
            engine::Log::Warn("{}: missing or not an object; the built-in look is used", kLookFile);
    }

    float Number(const char* at, float fallback) const {
        const json* v = Find(at);
        if (!v) return fallback;
        if (v->is_number()) return v->get<float>();
        // The comma expression logs first and then yields the fallback; the other readers use the
        // same form.
        return Bad(at, "a number"), fallback;
    }
    // Goes through Number, so a fractional value is accepted and rounded, halves away from zero:
    // 14.5 becomes 15.
    int Int(const char* at, int fallback) const {
        return static_cast<int>(std::lround(Number(at, float(fallback))));
    }
    // Takes the pair whole or not at all: [620, 78] gives {620, 78}, while a list of three, or one
    // with a string in it, keeps both fallback values.
    Vec2 Pair(const char* at, Vec2 fallback) const {
        const json* v = Find(at);
        if (!v) return fallback;
        if (v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number())
            return {(*v)[0].get<float>(), (*v)[1].get<float>()};
        return Bad(at, "a pair of numbers"), fallback;
    }
    Color Colour(const char* at, Color fallback) const {
        const json* v = Find(at);
        if (!v) return fallback;
        // ColourOf has already warned about a bad value, so only the fallback is left to apply.
        return ColourOf(*v, at).value_or(fallback);
    }
    // The length must match N exactly, because callers index the result by row or grade. Past that
    // check entries are judged singly: `fallback` is a by-value copy that good colours overwrite,
    // so a bad entry is reported and keeps the built-in colour at its own index.
    template <size_t N>
    std::array<Color, N> Colours(const char* at, std::array<Color, N> fallback) const {
        const json* v = Find(at);
        if (!v) return fallback;
        if (!v->is_array() || v->size() != N) return Bad(at, "a list of colours"), fallback;
        for (size_t i = 0; i < N; ++i)
            if (auto c = ColourOf((*v)[i], at)) fallback[i] = *c;
        return fallback;
    }
    template <size_t N>
    std::array<float, N> Numbers(const char* at, std::array<float, N> fallback) const {
        const json* v = Find(at);
        if (!v) return fallback;
        if (!v->is_array() || v->size() != N) return Bad(at, "a list of numbers"), fallback;
        // Entries are merged by index: for a fallback of {-190, 190, 0, 0}, the list [-200, "x",
        // 0, 0] gives {-200, 190, 0, 0}.
        for (size_t i = 0; i < N; ++i)
            if ((*v)[i].is_number()) fallback[i] = (*v)[i].get<float>();
        return fallback;
    }

private:
    // Returns a pointer into doc_, valid only while this LookFile lives. The contains() test comes
    // first because at() throws on an absent member. A member present as null is found, so the
    // callers treat it as the wrong kind, not as missing.
    const json* Find(const char* at) const {
        json::json_pointer pointer(at);
        return doc_.contains(pointer) ? &doc_.at(pointer) : nullptr;
    }
    // For an entry of a list, `at` is the path of the list itself, so the warning names the list
    // and not the index.
    std::optional<Color> ColourOf(const json& v, const char* at) const {
        auto c = v.is_string() ? engine::ParseColor(v.get<std::string>()) : std::nullopt;
        if (!c) Bad(at, "a colour like \"#rrggbbaa\"");
        return c;
    }
    static void Bad(const char* at, const char* what) {
        engine::Log::Warn("{}: \"{}\" is not {}", kLookFile, at, what);
    }
    json doc_ = json::object();
};

// For the built-in colours; a literal that does not parse shows as white instead of stopping the
// build.
Color Hex(const char* text) {
    return engine::ParseColor(text).value_or(Color::White());
}

// Starts with empty text, which the caller or the filled result supplies. It is no raycast target,
// so a label lying over a button does not take its touches, and a long line runs past its box
// instead of wrapping.
Text& Label(RectTransform& parent, const char* name, Vec2 position, Vec2 size, int fontSize,
            Color color, TextAnchor alignment = TextAnchor::MiddleCenter) {
    Text& text = engine::ui::CreateText(parent, name, "", position, size, fontSize);
    text.alignment = alignment;
    text.color = color;
    text.raycastTarget = false;
    text.horizontalOverflow = engine::HorizontalWrap::Overflow;
    return text;
}

Image& Picture(RectTransform& parent, const char* name, const char* sprite, Vec2 position,
               Vec2 size, Color color) {
    Image& image = engine::ui::CreateImage(parent, name, sprite, position, size);
    image.color = color;
    image.raycastTarget = false;
    return image;
}

RectTransform& Stretched(RectTransform& parent, const char* name) {
    RectTransform& rect = engine::ui::CreateElement(parent, name, {0, 0}, {0, 0});
    engine::ui::Stretch(rect);
    return rect;
}

void BuildTitle(EndMatch& screen, RectTransform& panel, const LookFile& look) {
    float y = look.Number("/title/y", 206);
    Color color = look.Colour("/title/color", Hex("#8ea2c4ff"));
    screen.Info = &Label(panel, "Info", {0, y}, {260, 24}, look.Int("/title/fontSize", 15), color);
    // The gap is measured from the panel's centre to the inner end of each line. With the built-in
    // values a line is centred at 112 + 75 = 187 and spans 112 to 262, clear of the 260-wide
    // title, which ends at 130.
    float width = look.Number("/title/lineWidth", 150);
    float gap = look.Number("/title/lineGap", 112);
    for (float side : {-1.f, 1.f})
        Picture(panel, "Title Line", "EndMatch/Line", {side * (gap + width / 2), y}, {width, 4},
                color);
}

// Returns the group, not the band, so that the reveal scales glow, band and text together about
// one centre.
RectTransform& BuildOutcome(EndMatch& screen, RectTransform& panel, const LookFile& look) {
    float y = look.Number("/result/y", 150);
    Vec2 banner = look.Pair("/result/bannerSize", {620, 78});
    RectTransform& group = engine::ui::CreateElement(panel, "Result", {0, y}, banner);
    Picture(group, "Glow", "EndMatch/Glow", {0, 0}, look.Pair("/result/glowSize", {640, 190}),
            look.Colour("/result/glow", Hex("#ffffff30")));
    Image& band = Picture(group, "Banner", "EndMatch/Banner", {0, 0}, banner, Color::White());
    band.type = Image::Type::Sliced;
    screen.Banner = &band;
    Text& text =
        Label(group, "Text", {0, 2}, banner, look.Int("/result/fontSize", 54), Color::White());
    text.outline = true;
    text.outlineColor = look.Colour("/result/outline", Hex("#180c02ff"));
    text.outlineWidth = look.Number("/result/outlineWidth", 3);
    screen.text = &text;
    // The outcome is unknown while building, so both colour sets are stored on the screen, and the
    // band and text stay white until one is chosen.
    screen.WinColor = look.Colour("/result/win", Hex("#c98a14ff"));
    screen.LoseColor = look.Colour("/result/lose", Hex("#7d2130ff"));
    screen.WinTextColor = look.Colour("/result/winText", Hex("#fff3c6ff"));
    screen.LoseTextColor = look.Colour("/result/loseText", Hex("#ffe2e2ff"));
    return group;
}

void BuildStats(EndMatch& screen, RectTransform& panel, const LookFile& look) {
    Vec2 size = look.Pair("/stats/size", {380, 180});
    Image& card = engine::ui::CreateImage(panel, "Stats", "UI/Panel",
                                          look.Pair("/stats/position", {-160, 10}), size);
    card.type = Image::Type::Sliced;
    card.color = look.Colour("/stats/color", Hex("#101828f2"));
    card.raycastTarget = false;
    float rowHeight = look.Number("/stats/rowHeight", 33);
    float iconSize = look.Number("/stats/iconSize", 20);
    int fontSize = look.Int("/stats/fontSize", 17);
    Color ink = look.Colour("/stats/text", Hex("#e7ecf6ff"));
    Color shade = look.Colour("/stats/rowShade", Hex("#ffffff0c"));
    auto icons = look.Colours<kStatRows>(
        "/stats/iconColors",
        {Hex("#5fd27aff"), Hex("#e05a5aff"), Hex("#7dbbffff"), Hex("#ffc94aff"), Hex("#ffd54fff")});
    static constexpr const char* kIcons[kStatRows] = {
        "EndMatch/Won", "EndMatch/Lost", "EndMatch/Exp", "EndMatch/RankUp", "EndMatch/Coin"};
    // Runs parallel to kIcons and to the icon colours: index i is the same row in all three, so a
    // reordering must be made in each, the look file's list included.
    engine::Ref<Text>* labels[kStatRows] = {&screen.RoundsWon, &screen.RoundsLost, &screen.Exp,
                                            &screen.Rank, &screen.Reward};
    RectTransform& body = card.rect();
    // Centres the rows on the card. Five rows of 33 take 165 of its 180 height: top is 82.5, the
    // first row's centre 82.5 - 16.5 = 66 and the last one's -66.
    float top = (kStatRows * rowHeight) / 2;
    for (int i = 0; i < kStatRows; ++i) {
        float y = top - rowHeight * (i + 0.5f);
        if (i % 2 == 0) Picture(body, "Row Shade", "", {0, y}, {size.x - 16, rowHeight - 2}, shade);
        // Positions are relative to the card's centre, so its left edge is minus half the width.
        // At 380 wide the edge is -190, the icon sits at -164, and the label is 310 wide around
        // 15, spanning -140 to 170.
        float left = -size.x / 2;
        Picture(body, "Icon", kIcons[i], {left + 26, y}, {iconSize, iconSize}, icons[i]);
        *labels[i] = &Label(body, "Label", {left + 50 + (size.x - 70) / 2, y},
                            {size.x - 70, rowHeight}, fontSize, ink, TextAnchor::MiddleLeft);
    }
}

RectTransform& BuildGrade(EndMatch& screen, RectTransform& panel, const LookFile& look) {
    float badge = look.Number("/grade/badgeSize", 150);
    RectTransform& group = engine::ui::CreateElement(
        panel, "Grade", look.Pair("/grade/position", {222, 10}), {badge, badge});
    float glowSize = look.Number("/grade/glowSize", 290);
    Image& glow = Picture(group, "Glow", "EndMatch/Glow", {0, 0}, {glowSize, glowSize},
                          {1, 1, 1, look.Number("/grade/glowAlpha", 0.45f)});
    screen.RankGlow = &glow;
    Image& gem = Picture(group, "Badge", "EndMatch/Badge", {0, 0}, {badge, badge}, Color::White());
    gem.preserveAspect = true;
    screen.RankBadge = &gem;
    Text& letter = Label(group, "Letter", {0, 2}, {badge, badge}, look.Int("/grade/fontSize", 70),
                         look.Colour("/grade/text", Color::White()));
    letter.outline = true;
    letter.outlineColor = look.Colour("/grade/outline", Hex("#0b0f1aff"));
    letter.outlineWidth = look.Number("/grade/outlineWidth", 3);
    screen.RankInMatch = &letter;
    // Indexed by grade, lowest first, so the order of the list in the look file carries meaning
    // and its length must be kGradeCount.
    screen.GradeColors = look.Colours<EndMatch::kGradeCount>(
        "/grade/colors", {Hex("#8c939fff"), Hex("#a3aebfff"), Hex("#4fae5eff"), Hex("#3fc1a5ff"),
                          Hex("#3f8ee6ff"), Hex("#8f5ae8ff"), Hex("#f2b632ff"), Hex("#ff6a3dff")});
    return group;
}

void BuildSlot(EndMatch& screen, RectTransform& panel, const LookFile& look, int slot) {
    Vec2 size = look.Pair("/slot/size", {172, 62});
    // x is 0 for now: where a slot belongs depends on the number of fighters, and the centres for
    // both cases are kept in SlotsX1vs1 and SlotsX2vs2.
    Image& card = engine::ui::CreateImage(panel, ("Slot " + std::to_string(slot)).c_str(),
                                          "UI/Panel", {0, look.Number("/slot/y", -139)}, size);
    card.type = Image::Type::Sliced;
    card.color = look.Colour("/slot/color", Hex("#141e33f2"));
    card.raycastTarget = false;
    RectTransform& body = card.rect();
    float left = -size.x / 2;
    // Even slots belong to the player's own team and odd ones to the enemy. The built-in centres
    // agree: in 2 vs 2, slots 0 and 2 lie left of the middle, 1 and 3 right.
    bool ownTeam = slot % 2 == 0;
    float accent = look.Number("/slot/accentWidth", 5);
    Picture(body, "Accent", "", {left + 4 + accent / 2, 0}, {accent, size.y - 14},
            ownTeam ? look.Colour("/slot/ownAccent", Hex("#4fc26bff"))
                    : look.Colour("/slot/enemyAccent", Hex("#e0564fff")));
    float avatar = look.Number("/slot/avatarSize", 44);
    // Laid out from the left edge: accent, avatar, then text in what remains. For the built-in 172
    // width the avatar is centred at -86 + 14 + 5 + 22 = -45, the text starts at -13 and is 93
    // wide, ending 6 short of the right edge.
    float avatarX = left + 14 + accent + avatar / 2;
    Picture(body, "Avatar BG", "UI/Panel", {avatarX, 0}, {avatar, avatar},
            look.Colour("/slot/placeholderColor", Hex("#3a4763ff")));
    Image& picture =
        Picture(body, "Avatar", "EndMatch/Avatar", {avatarX, 0}, {avatar, avatar}, Color::White());
    Image& frame = Picture(body, "Frame", "EndMatch/Frame", {avatarX, 0}, {avatar + 4, avatar + 4},
                           look.Colour("/slot/frameColor", Hex("#ffffff55")));
    frame.type = Image::Type::Sliced;
    float textLeft = avatarX + avatar / 2 + 10;
    float textWidth = size.x / 2 - textLeft - 6;
    screen.Avatars[slot] = &picture;
    screen.Names[slot] =
        &Label(body, "Name", {textLeft + textWidth / 2, 11}, {textWidth, 20},
               look.Int("/slot/nameSize", 14), look.Colour("/slot/nameColor", Hex("#f2f5faff")),
               TextAnchor::MiddleLeft);
    screen.Levels[slot] =
        &Label(body, "Level", {textLeft + textWidth / 2, -12}, {textWidth, 18},
               look.Int("/slot/levelSize", 12), look.Colour("/slot/levelColor", Hex("#ffc94aff")),
               TextAnchor::MiddleLeft);
    Vec2 addSize = look.Pair("/slot/addSize", {48, 22});
    // Right-aligned on the level's line: its centre is 86 - 8 - 24 = 54, so it spans 30 to 78.
    engine::Button& add = engine::ui::CreateButton(body, "Bt Add", "",
                                                   {size.x / 2 - 8 - addSize.x / 2, -12}, addSize);
    add.targetGraphic->color = look.Colour("/slot/addColor", Hex("#3f8ee6ff"));
    if (auto* label = add.transform().Find("Text"))
        if (auto* t = label->object().GetComponent<Text>()) {
            t->fontSize = look.Int("/slot/addFontSize", 12);
            engine::ui::Stretch(t->rect(), 1);
        }
    add.object().SetActive(false);
    screen.AddButtons[slot] = &add;
    screen.Slots[slot] = &body;
    card.object().SetActive(false);
}

void BuildPlayers(EndMatch& screen, RectTransform& panel, const LookFile& look) {
    screen.Players =
        &Label(panel, "Players", {0, look.Number("/players/y", -96)}, {300, 20},
               look.Int("/players/fontSize", 14), look.Colour("/players/color", Hex("#8ea2c4ff")));
    // Shares the slots' height so that it stands in the row. In 2 vs 2 the inner slots are centred
    // at -106 and 106 and are 172 wide, which leaves -20 to 20 free, just this label's 40.
    Text& versus =
        Label(panel, "VS", {0, look.Number("/slot/y", -139)}, {40, 24},
              look.Int("/players/vsSize", 18), look.Colour("/players/vsColor", Hex("#f2b632ff")));
    versus.text = "VS";
    versus.outline = true;
    versus.outlineColor = Color::Black();
    for (int slot = 0; slot < EndMatch::kSlotCount; ++slot)
        BuildSlot(screen, panel, look, slot);
    // Indexed by slot number, not from left to right. With one fighter a side only the first two
    // entries matter.
    screen.SlotsX1vs1 = look.Numbers<EndMatch::kSlotCount>("/slot/x1vs1", {-190, 190, 0, 0});
    screen.SlotsX2vs2 = look.Numbers<EndMatch::kSlotCount>("/slot/x2vs2", {-288, 106, -106, 288});
}

void BuildAccept(EndMatch& screen, RectTransform& panel, const LookFile& look) {
    engine::Button& accept =
        engine::ui::CreateButton(panel, "Bt Accept", "", {0, look.Number("/accept/y", -200)},
                                 look.Pair("/accept/size", {220, 40}));
    accept.targetGraphic->color = look.Colour("/accept/color", Hex("#f2b632ff"));
    if (auto* label = accept.transform().Find("Text"))
        if (auto* t = label->object().GetComponent<Text>()) {
            t->fontSize = look.Int("/accept/fontSize", 18);
            t->color = look.Colour("/accept/text", Hex("#2a1800ff"));
            // Accept is set only if the button has a "Text" child with a Text component; otherwise
            // the reference stays empty.
            screen.Accept = t;
        }
    screen.AcceptButton = &accept;
}

void BuildLoading(EndMatch& screen, RectTransform& root, const LookFile& look) {
    Image& dim = engine::ui::CreateImage(root, EndMatch::kLoadingName, "", {0, 0}, {0, 0});
    engine::ui::Stretch(dim.rect());
    dim.color = look.Colour("/loading/color", Hex("#000000b8"));  // takes every touch
    float dot = look.Number("/loading/dotSize", 14);
    float spacing = look.Number("/loading/dotSpacing", 26);
    Color dotColor = look.Colour("/loading/dotColor", Hex("#f2b632ff"));
    // The dots are centred on the middle one: -26, 0 and 26 with the built-in spacing. LoadingLock
    // bounces every child of this object that has a RectTransform, so anything else added here
    // would bounce too.
    for (int i = 0; i < 3; ++i)
        Picture(dim.rect(), "Dot", "EndMatch/Dot", {(i - 1) * spacing, 0}, {dot, dot}, dotColor);
    auto& lock = dim.object().AddComponent<LoadingLock>();
    lock.bounceHeight = look.Number("/loading/bounceHeight", 10);
    lock.cycleSeconds = look.Number("/loading/cycleSeconds", 0.9f);
    dim.object().SetActive(false);
    screen.loading = &dim.object();
}

// A little past full size and back, so what lands bounces.
float EaseOutBack(float t) {
    // u runs from -1 to 0, so the curve starts at 1 - 2.7 + 1.7 = 0 and ends at exactly 1. In
    // between it peaks at about 1.10 near t = 0.58; a larger constant overshoots further.
    constexpr float kOvershoot = 1.7f;
    float u = t - 1;
    return 1 + (kOvershoot + 1) * u * u * u + kOvershoot * u * u;
}

// Accepts null, so an animation can go on when its target is unset or gone.
void SetScale(engine::RectTransform* rect, float scale) {
    if (rect) rect->transform().SetLocalScale({scale, scale, 1});
}

}  // namespace

// --- building

EndMatch& EndMatch::Create(engine::World& world) {
    // Read anew for each screen and needed only during the build, since the getters return copies
    // and nothing keeps a pointer into it.
    LookFile look;
    world.BeginBatch();  // the screen's fields are all set before it wakes
    engine::Canvas& canvas = engine::Canvas::Create(world, "EndMatch Canvas");
    canvas.sortingOrder = look.Int("/sortingOrder", 500);
    RectTransform& root = Stretched(canvas.rect(), "EndMatch");
    EndMatch& screen = root.object().AddComponent<EndMatch>();

    Image& backdrop = engine::ui::CreateImage(root, kPanelName, "", {0, 0}, {0, 0});
    engine::ui::Stretch(backdrop.rect());
    backdrop.color = look.Colour("/backdrop", Hex("#04070ee8"));  // the fight stops taking touches
    RectTransform& panel = backdrop.rect();
    BuildTitle(screen, panel, look);
    RectTransform& outcome = BuildOutcome(screen, panel, look);
    BuildStats(screen, panel, look);
    RectTransform& grade = BuildGrade(screen, panel, look);
    BuildPlayers(screen, panel, look);
    BuildAccept(screen, panel, look);
    auto& reveal = panel.object().AddComponent<EndMatchReveal>();
    reveal.group = &panel.object().AddComponent<engine::CanvasGroup>();
    reveal.banner = &outcome;
    reveal.grade = &grade;
    reveal.fadeSeconds = look.Number("/reveal/fadeSeconds", 0.25f);
    reveal.popSeconds = look.Number("/reveal/popSeconds", 0.35f);
    reveal.gradeDelay = look.Number("/reveal/gradeDelay", 0.3f);
    // Starts hidden; activating the panel later is what runs EndMatchReveal::OnEnable and with it
    // the opening animation.
    panel.object().SetActive(false);

    // Comes after the panel because the panel has to remain the first child of the EndMatch
    // object.
    BuildLoading(screen, root, look);
    world.EndBatch();
    return screen;
}

// --- the reveal

void EndMatchReveal::OnEnable() {
    // The starting state is set before the coroutine runs, so the panel is not drawn at full size
    // for a frame first.
    if (group) group->alpha = 0;
    SetScale(banner.Get(), 0);
    SetScale(grade.Get(), 0);
    StartCoroutine(Reveal());
}

engine::Routine EndMatchReveal::Reveal() {
    // Runs until the later of the two ends: with the built-in times, max(0.25, 0.3 + 0.35) = 0.65
    // seconds.
    float total = std::max(fadeSeconds, gradeDelay + popSeconds);
    for (float t = 0; t < total;) {
        co_await engine::NextFrame();
        // Unscaled time keeps the reveal at its own pace when the game's time scale is slowed or
        // stopped.
        t += object().world().UnscaledDeltaTime();
        // Maps elapsed time to 0..1 for a part that begins at `start`: the grade, with delay 0.3
        // and length 0.35, is at 0 until 0.3 and at 0.5 by 0.475. A length of zero counts as
        // finished, which also avoids dividing by it.
        auto progress = [&](float start, float seconds) {
            return seconds > 0 ? std::clamp((t - start) / seconds, 0.f, 1.f) : 1.f;
        };
        if (group) group->alpha = progress(0, fadeSeconds);
        SetScale(banner.Get(), EaseOutBack(progress(0, popSeconds)));
        SetScale(grade.Get(), EaseOutBack(progress(gradeDelay, popSeconds)));
    }
    // Needed when the total is 0: the loop body then never runs, and the panel would keep the zero
    // alpha and scales from OnEnable.
    if (group) group->alpha = 1;
    SetScale(banner.Get(), 1);
    SetScale(grade.Get(), 1);
}

// --- the loading overlay

void LoadingLock::Play(std::string_view state) {
    // An unknown state is logged and changes nothing, so a bounce already running goes on.
    if (state != kLockState) {
        engine::Log::Warn("loading overlay has no state '{}'", state);
        return;
    }
    state_ = std::string(state);
    // Ends the previous loop first; otherwise two coroutines would move the same dots.
    StopCoroutine(routine_);
    routine_ = StartCoroutine(Bounce());
}

engine::Routine LoadingLock::Bounce() {
    std::vector<engine::Ref<RectTransform>> dots;
    std::vector<Vec2> rest;
    for (int i = 0; i < transform().ChildCount(); ++i) {
        auto* rect = transform().GetChild(i)->object().GetComponent<RectTransform>();
        if (!rect) continue;
        dots.emplace_back(rect);
        // Lifts are added to this remembered position and not to the current one, so the dots do
        // not drift over time.
        rest.push_back(rect->AnchoredPosition());
    }
    // Has no end of its own; it runs until the coroutine is stopped.
    for (float t = 0;; t += object().world().UnscaledDeltaTime()) {
        for (size_t i = 0; i < dots.size(); ++i) {
            if (!dots[i]) continue;
            // Each dot trails the one before by 0.15 of a cycle, 0.135 s at 0.9 s a cycle. A cycle
            // length of zero keeps the phase at 0, so the dots rest.
            float phase = cycleSeconds > 0 ? t / cycleSeconds - 0.15f * float(i) : 0;
            // Clamping the sine's negative half leaves a dot resting for half of each cycle. The
            // first dot is highest at a quarter cycle, 0.225 s; the later ones begin with a
            // negative phase and stay down until their turn.
            float lift = std::max(0.f, std::sin(phase * 2 * engine::mathf::kPi));
            dots[i]->SetAnchoredPosition({rest[i].x, rest[i].y + bounceHeight * lift});
        }
        co_await engine::NextFrame();
    }
}

}  // namespace game
