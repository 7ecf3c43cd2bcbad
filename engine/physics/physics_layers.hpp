#pragma once
// Named physics layers and the matrix of which layers meet. An object's layer is
// the index of its name in assets/physics/layers.json; two layers either collide
// (solid contacts and trigger overlaps), meet only through triggers, or ignore
// each other. The table is read once per process and never changes afterwards,
// so every world thread may read it.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

inline constexpr int kMaxLayers = 32;

enum class LayerContact : uint8_t { None, TriggerOnly, Collide };

// A set of layers, one bit per layer number.
class LayerMask {
public:
    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t bits) : bits_(bits) {}

    // The layers of these names; unknown names are logged and left out.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
    static constexpr LayerMask Everything() { return LayerMask(0xffffffffu); }
    static constexpr LayerMask OfLayer(int layer) {
        return layer >= 0 && layer < kMaxLayers ? LayerMask(1u << layer) : LayerMask();
    }

    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < kMaxLayers && ((bits_ >> layer) & 1u) != 0;
    }
    constexpr LayerMask operator|(LayerMask o) const { return LayerMask(bits_ | o.bits_); }
    constexpr bool operator==(const LayerMask&) const = default;

private:
    uint32_t bits_ = 0;
};

class PhysicsLayers {
public:
    // Only "Default", meeting everything: what a world gets when the file is unusable.
    PhysicsLayers();

    // Reads a layer document; bad entries are logged and skipped.
    static PhysicsLayers Parse(const nlohmann::json& doc);
    // The process-wide table from assets/physics/layers.json.
    static const PhysicsLayers& Get();

    // Shortcuts on the process-wide table.
    static int NameToLayer(std::string_view name);  // -1 when unknown
    static std::string LayerToName(int layer);      // "" when unknown

    int Find(std::string_view name) const;
    const std::string& Name(int layer) const;
    int Count() const { return static_cast<int>(names_.size()); }
    // Layers out of range meet nothing.
    LayerContact Contact(int a, int b) const;

private:
    void Link(int a, int b, LayerContact kind);

    std::vector<std::string> names_;
    std::array<uint32_t, kMaxLayers> collide_{};
    std::array<uint32_t, kMaxLayers> triggerOnly_{};
};

}  // namespace engine
