// The fighter templates "Characters/SwordMaster" and "Characters/Shadow": one
// object layout for both, with the values of assets/Characters/<name>.json.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/characters/shadow.hpp"
#include "game/characters/shadow_of_character.hpp"
#include "game/characters/sword_master.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/damage_number.hpp"
#include "game/fighter/dust_effect.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/rpcs.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/triggers.hpp"
#include "game/fighter/world_text.hpp"

namespace game {
namespace {

using engine::Object;
using engine::Vec2;
using nlohmann::json;

// Parsed once per client thread; the files do not change while the game runs.
const json& CharacterFile(const std::string& path) {
    // A std::map keeps its nodes in place, so the reference handed out stays valid when another
    // file is added. Each thread fills its own copy, so no lock is needed.
    static thread_local std::map<std::string, json> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        std::optional<json> doc = engine::Resources::ReadJson(path);
        if (!doc || !doc->is_object()) {
            // A bad file is stored as an empty object: the look-ups below then give their
            // fallbacks, and the error is logged once per thread instead of at each spawn.
            engine::Log::Error("fighter template: '{}' is missing or not an object", path);
            doc = json::object();
        }
        it = cache.emplace(path, std::move(*doc)).first;
    }
    return it->second;
}

// An absent key and a value of another type both give the fallback; an integer in the file is
// converted to float.
float Number(const json& doc, const char* key, float fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<float>() : fallback;
}

// Takes an array of exactly two numbers. [1, 2, 3] or [1, "2"] gives the whole fallback, not a mix
// of file and fallback values.
Vec2 Point(const json& doc, const char* key, Vec2 fallback) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

// The empty object is static because a reference to it is returned. It lets calls be chained:
// Point(Member(doc, "Xet"), ...) works without the member and yields the fallback.
const json& Member(const json& doc, const char* key) {
    static const json kEmpty = json::object();
    auto it = doc.find(key);
    return it != doc.end() && it->is_object() ? *it : kEmpty;
}

// Entries that are not strings are dropped, and later ones move up: ["a", 1, "b"] gives two
// strings with "b" at index 1.
std::vector<std::string> Strings(const json& doc, const char* key) {
    std::vector<std::string> out;
    if (auto it = doc.find(key); it != doc.end() && it->is_array())
        for (const json& v : *it)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// The name becomes part of the path that Transform::Find takes, as in "UI/Bar/Health", so renaming
// a child breaks the look-ups by name. The position is local to the parent, with z at 0.
Object& Child(Object& parent, const std::string& name, Vec2 at = {}) {
    Object* child = parent.world().CreateObject(name, &parent.transform());
    child->transform().SetLocalPosition({at, 0});
    return *child;
}

// The box is a trigger, so it reports overlaps without pushing bodies apart. Without values in the
// file it is 0.5 by 0.5 at the child's origin.
void AddTriggerArea(Object& root, const std::string& name, const json& area) {
    Object& child = Child(root, name);
    auto& box = child.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.offset = Point(area, "offset", {});
    box.size = Point(area, "size", {0.5f, 0.5f});
    child.AddComponent<Triggers>();
}

// A bar that shrinks towards its left end as its x scale falls.
void AddOverheadBar(Object& bar, const std::string& name, Vec2 at, engine::Color color) {
    constexpr Vec2 kSize{1, 0.08f};
    // With the pivot on the left edge, the object is moved left by half the width to centre the
    // full bar. At x 0 it sits at -0.5 and spans -0.5 to 0.5; at an x scale of 0.4 it spans -0.5
    // to -0.1.
    auto& sprite =
        Child(bar, name, {at.x - kSize.x / 2, at.y}).AddComponent<engine::SpriteRenderer>();
    sprite.sortingLayer = "Effects";
    sprite.size = kSize;
    sprite.pivot = {0, 0.5f};
    sprite.color = color;
}

// "UI": the overhead bar (shown on fighters not owned) and the damage numbers,
// each number text in a parent object of its own.
void AddOverheadUI(Object& root, const json& ui, HealthManager& hm) {
    Object& overhead = Child(root, "UI", Point(ui, "position", {0, 1.25f}));
    Object& bar = Child(overhead, "Bar");
    Child(bar, "Name", {0, 0.25f}).AddComponent<WorldText>().lineHeight = 0.22f;
    AddOverheadBar(bar, "Health", {}, {0.85f, 0.2f, 0.2f, 1});
    AddOverheadBar(bar, "Mana", {0, -0.12f}, {0.25f, 0.5f, 1, 1});
    bar.SetActive(false);
    // The count is cut to a whole number, so 2.9 makes two texts; zero or less makes none and
    // leaves TakeHPs as it was.
    int texts = static_cast<int>(Number(ui, "damageTexts", 3));
    for (int i = 1; i <= texts; ++i) {
        Object& parent = Child(overhead, "TakeHP " + std::to_string(i), {0, 0.5f});
        Object& number = Child(parent, "Text");
        auto& text = number.AddComponent<WorldText>();
        text.color = {1, 0.9f, 0.3f, 1};
        number.AddComponent<engine::Animator>().LoadController(DamageNumber::kClipPath);
        number.AddComponent<DamageNumber>();
        // The parent is switched off and not the text, so activating the parent is enough to show
        // the number.
        parent.SetActive(false);
        hm.TakeHPs.emplace_back(&text);
    }
}

// Builds the puffs "Dust 1", "Dust 2" and so on, four without a count in the file. They share one
// lifetime and start switched off.
void AddDust(Object& root, const json& flash) {
    Object& parent = Child(root, "Flash", Point(flash, "position", {0, -1.1f}));
    int count = static_cast<int>(Number(flash, "dust", 4));
    float lifetime = Number(flash, "lifetime", 0.3f);
    for (int i = 1; i <= count; ++i) {
        Object& dust = Child(parent, "Dust " + std::to_string(i));
        auto& sprite = dust.AddComponent<engine::SpriteRenderer>();
        sprite.sprite = "Effects/Dust";
        sprite.sortingLayer = "Player";
        sprite.size = {0.6f, 0.4f};
        dust.AddComponent<DustEffect>().lifetime = lifetime;
        dust.SetActive(false);
    }
}

// A clip needs both "name" and "file" as strings. The object test comes first because value()
// throws on anything but an object. A skipped entry moves the later clips down one place in
// AudioClips.
void SetAudio(Object& root, const json& doc, AudioManager& am, Controller& ctl) {
    if (auto it = doc.find("AudioClips"); it != doc.end() && it->is_array())
        for (const json& c : *it)
            if (c.is_object() && c.value("name", json()).is_string() &&
                c.value("file", json()).is_string())
                am.AudioClips.push_back(
                    {c["name"].get<std::string>(), c["file"].get<std::string>()});
    int sources = static_cast<int>(Number(doc, "AudioSources", 1));
    for (int i = 0; i < sources; ++i)
        root.AddComponent<engine::AudioSource>();
    // The clip is looked up while the fighter is built; without the entry Sound_Win keeps the
    // controller's own default.
    if (auto it = doc.find("Sound_Win"); it != doc.end() && it->is_string())
        ctl.Sound_Win = engine::AudioSystem::Of(root.world()).Clip(it->get<std::string>());
}

// Adds the components first, because later steps write into them: AddOverheadUI fills hm.TakeHPs,
// SetAudio fills am and ctl. The caller adds the move set afterwards, when the siblings that
// MoveSet::FindReferences asks for are on the object.
void BuildFighter(Object& root, const std::string& file) {
    const json& doc = CharacterFile(file);

    auto& ctl = root.AddComponent<Controller>();
    auto& hm = root.AddComponent<HealthManager>();
    root.AddComponent<ManaManager>();
    root.AddComponent<DamageManager>();
    auto& config = root.AddComponent<Config>();
    auto& ss = root.AddComponent<SharedScript>();
    auto& am = root.AddComponent<AudioManager>();
    root.AddComponent<RPCs>();

    // Preset so that the value is defined before the look-up. A name that is not recognised is
    // logged and the build goes on.
    Characters name = Characters::SwordMaster;
    if (!CharacterFromName(doc.value("Name", std::string()), name))
        engine::Log::Warn("fighter template: '{}' names no character", file);
    ctl.Name = name;
    ctl.Speed = Number(doc, "Speed", 3);
    ctl.Jump = Number(doc, "Jump", 10);
    ctl.AutoTeleport = Number(doc, "AutoTeleport", 2);
    ctl.TimeOutRequest = Number(doc, "TimeOutRequest", 5);
    const json& material = Member(doc, "NonePhysics");
    ctl.NonePhysics = {Number(material, "friction", 0), Number(material, "bounciness", 0)};
    // Both values come from one number, so the fighter starts at full health.
    hm.TotalHealth = hm.CurrentHealth = static_cast<int>(Number(doc, "Health", 1000));
    hm.feel = HitFeel::Read(Member(doc, "HitFeel"));
    config.Load(Member(doc, "Config"), file);
    ss.Effects = Strings(doc, "Effects");

    const json& body = Member(doc, "Body");
    auto& rb = root.AddComponent<engine::Rigidbody>();
    rb.mass = Number(body, "mass", 1);
    rb.gravityScale = Number(body, "gravityScale", 1);
    rb.constraints = engine::Constraints::FreezeRotation;
    auto& box = root.AddComponent<engine::BoxCollider>();
    // The fallbacks are the constants that MoveSet hands to ChangeSizeBox2D when it restores the
    // standing box. A file with another y offset or height would see its box change at the first
    // such reset.
    box.offset = Point(body, "offset", {0, Controller::kBoxOffsetY});
    box.size = Point(body, "size", {0.8f, Controller::kBoxHeight});

    Object& sprites = Child(root, "Sprites", Point(Member(doc, "Sprites"), "offset", {}));
    auto& sprite = sprites.AddComponent<engine::SpriteRenderer>();
    sprite.sortingLayer = "Player";
    sprite.placeholder = engine::PlaceholderShape::Fighter;
    sprite.size = Point(Member(doc, "Sprites"), "size", {1.8f, 2.6f});

    AddOverheadUI(root, Member(doc, "UI"), hm);
    AddTriggerArea(root, "Triggers", Member(doc, "Triggers"));
    AddTriggerArea(root, "TEnemy", Member(doc, "TEnemy"));
    Object& xet = Child(root, "Xet");
    auto& flashSprite = xet.AddComponent<engine::SpriteRenderer>();
    flashSprite.sprite = "Effects/Xet";
    flashSprite.blend = engine::SpriteBlend::Additive;  // a burst of light over the fighter
    flashSprite.sortingLayer = "Player";
    flashSprite.size = Point(Member(doc, "Xet"), "size", {2.4f, 3});
    xet.SetActive(false);
    // The fallback is the lower edge of the body box the template test expects: offset -0.2964888
    // minus half of the height 1.829746 gives -1.2113618. Change the two together.
    Child(root, "Bottom", Point(doc, "Bottom", {0, -1.2113618f}));
    AddDust(root, Member(doc, "Flash"));

    auto& animator = root.AddComponent<engine::Animator>();
    // The renderer sits on the child "Sprites", not on the root with the animator, so it has to be
    // handed over.
    animator.SetSpriteRenderer(&sprite);
    // The first level's controller is the starting one. The test is needed because front() on an
    // empty vector is undefined.
    if (!config.Levels.empty()) animator.LoadController(config.Levels.front());
    root.AddComponent<AnimationMirror>();
    SetAudio(root, doc, am, ctl);
    root.AddComponent<engine::net::NetworkObject>();
}

// The move set, with the template's allowance for its special beyond its clip.
template <typename M>
void AddMoveSet(Object& root, const std::string& file) {
    M& moves = root.AddComponent<M>();
    // The class's own margin is the fallback. MoveSet::SpecialDeadline adds this number to the
    // clip length. The file is already in the cache here, so it is not parsed again.
    moves.SpecialMargin = Number(CharacterFile(file), "SpecialMargin", moves.SpecialMargin);
}

// Both calls must name the same file, or the fighter would take its special's margin from another
// one's data.
DUEL_REGISTER_TEMPLATE("Characters/SwordMaster", [](Object& root) {
    BuildFighter(root, "Characters/SwordMaster.json");
    AddMoveSet<SwordMaster>(root, "Characters/SwordMaster.json");
});
// The extra part is attached once the shared layout exists and before the move set is added.
DUEL_REGISTER_TEMPLATE("Characters/Shadow", [](Object& root) {
    BuildFighter(root, "Characters/Shadow.json");
    ShadowOfCharacter::AddTo(root);
    AddMoveSet<Shadow>(root, "Characters/Shadow.json");
});

}  // namespace
}  // namespace game
