#pragma once
// Draws the stage: for every enabled camera (in rising depth) the sprite
// renderers of the layers it sees, sorted by sorting layer (in the order of
// assets/sprites/sorting_layers.json), then sorting order, then distance (far
// first), then creation. A sprite whose picture is missing is drawn as its
// placeholder shape, filled with its colour and outlined, so it is never invisible.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/math.hpp"

namespace engine {

class Camera;
class Painter;
class World;

class WorldRenderer {
public:
    WorldRenderer();
    void Draw(World& world, Painter& painter);
    // Position of a sorting layer; unknown names sort as "Default" (logged once).
    int LayerIndex(const std::string& name);
    const std::vector<std::string>& SortingLayers() const { return layers_; }

    static void DrawPlaceholder(Painter& painter, const std::vector<Vec2>& corners,
                                PlaceholderShape shape, Color color, bool facingLeft);

private:
    struct Entry {
        int layer;
        int order;
        float distance;
        size_t sequence;
        SpriteRenderer* sprite;
    };
    void DrawCamera(World& world, Camera& camera, Painter& painter);
    void DrawSprite(const Camera& camera, Painter& painter, const Entry& entry, Vec3 eye);

    std::vector<std::string> layers_;
    std::unordered_map<std::string, int> layerIndex_;
    int defaultLayer_ = 0;
    std::unordered_set<std::string> unknownLayers_;
    std::vector<Entry> entries_;  // reused between frames
};

}  // namespace engine
