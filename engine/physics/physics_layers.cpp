/*
 * Turns the layer document into a list of names and two bit matrices, one for pairs that collide
 * and one for pairs that meet through triggers, and answers lookups from them. Get() builds the
 * shared table on its first call by handing the asset to Parse(); the static name lookups and
 * LayerMask::GetMask() go through that table. Parse() has to finish the names before it reads the
 * pairs, since Find() turns each name in a pair into a bit position.
 */
#include "engine/physics/physics_layers.hpp"

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {
namespace {
constexpr const char* kLayersAsset = "physics/layers.json";

// Name() returns a reference, so a layer out of range needs a string that outlives the call.
const std::string& EmptyName() {
    static const std::string empty;
    return empty;
}
}  // namespace

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t bits = 0;
    for (std::string_view name : names) {
        int layer = PhysicsLayers::NameToLayer(name);
        if (layer < 0)
            Log::Warn("layer mask: no layer named '{}'", name);
        else
            bits |= 1u << layer;
    }
    return LayerMask(bits);
}

PhysicsLayers::PhysicsLayers() : names_{"Default"} {
    // Bits are set for unnamed layers too, so Contact(0, 7) is Collide although Count() is 1.
    collide_.fill(0xffffffffu);
}

PhysicsLayers PhysicsLayers::Parse(const nlohmann::json& doc) {
    const auto* list = doc.is_object() && doc.contains("layers") ? &doc["layers"] : nullptr;
    if (!list || !list->is_array() || list->empty()) {
        Log::Error("physics layers: \"layers\" must be a non-empty array of names");
        return {};
    }
    PhysicsLayers table;
    // A new table starts with "Default" and a full matrix; both are cleared so that just what the
    // document lists remains.
    table.names_.clear();
    table.collide_.fill(0);
    for (const auto& entry : *list) {
        if (table.Count() == kMaxLayers) {
            Log::Error("physics layers: more than {} layers, the rest are ignored", kMaxLayers);
            break;
        }
        // A bad or repeated entry still takes a slot, under an empty name, so that later layers
        // keep their numbers: in ["Default", "A", "A", 7, "B"] the layer "B" is 4.
        std::string name = entry.is_string() ? entry.get<std::string>() : std::string();
        if (!entry.is_string()) Log::Error("physics layers: layer {} is not a name", table.Count());
        if (!name.empty() && table.Find(name) >= 0) {
            Log::Error("physics layers: '{}' is listed twice; the second is unnamed", name);
            name.clear();
        }
        table.names_.push_back(std::move(name));
    }
    // Every pair is listed once, under either of its layers; the matrix is symmetric.
    auto readPairs = [&](const char* member, LayerContact kind) {
        if (!doc.contains(member)) return;
        const auto& pairs = doc[member];
        if (!pairs.is_object()) {
            Log::Error("physics layers: \"{}\" must map layer names to lists of names", member);
            return;
        }
        for (const auto& [name, others] : pairs.items()) {
            int a = table.Find(name);
            if (a < 0 || !others.is_array()) {
                Log::Error("physics layers: \"{}\": bad entry '{}'", member, name);
                continue;
            }
            for (const auto& other : others) {
                int b = other.is_string() ? table.Find(other.get<std::string>()) : -1;
                if (b < 0) {
                    Log::Error("physics layers: \"{}\" of '{}': unknown layer {}", member, name,
                               other.dump());
                    continue;
                }
                table.Link(a, b, kind);
            }
        }
    };
    readPairs("triggerOnly", LayerContact::TriggerOnly);
    readPairs("collide", LayerContact::Collide);  // a pair in both lists collides
    return table;
}

const PhysicsLayers& PhysicsLayers::Get() {
    static const PhysicsLayers table = [] {
        auto doc = Resources::ReadJson(kLayersAsset);
        if (!doc) {
            Log::Error("physics layers: using a single layer that meets everything");
            return PhysicsLayers();
        }
        return Parse(*doc);
    }();
    return table;
}

int PhysicsLayers::NameToLayer(std::string_view name) {
    return Get().Find(name);
}

std::string PhysicsLayers::LayerToName(int layer) {
    return Get().Name(layer);
}

int PhysicsLayers::Find(std::string_view name) const {
    // Unnamed slots hold empty strings, and an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& PhysicsLayers::Name(int layer) const {
    return layer >= 0 && layer < Count() ? names_[static_cast<size_t>(layer)] : EmptyName();
}

LayerContact PhysicsLayers::Contact(int a, int b) const {
    // Checked before the shifts below, which are undefined for a negative count or one of 32 and
    // more.
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return LayerContact::None;
    auto ua = static_cast<size_t>(a);
    // Asked first, which is what lets Collide win for a pair set in both matrices.
    if ((collide_[ua] >> b) & 1u) return LayerContact::Collide;
    if ((triggerOnly_[ua] >> b) & 1u) return LayerContact::TriggerOnly;
    return LayerContact::None;
}

// Both numbers must be within 0..31; Parse() has already dropped the -1 of unknown names. For a =
// 1 and b = 4, row 1 gains bit 4 and row 4 gains bit 1, so Contact() gives the same answer in
// either order.
void PhysicsLayers::Link(int a, int b, LayerContact kind) {
    auto& bits = kind == LayerContact::Collide ? collide_ : triggerOnly_;
    bits[static_cast<size_t>(a)] |= 1u << b;
    bits[static_cast<size_t>(b)] |= 1u << a;
}

}  // namespace engine
