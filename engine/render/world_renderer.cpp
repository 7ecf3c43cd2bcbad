/*
 * Collects the sprites each active camera can see, orders them back to front and paints them
 * through a Painter. The constructor fixes the layer order that LayerIndex later looks up. Draw
 * runs the cameras one after another; each DrawCamera call refills the shared entries_ list, sorts
 * it and passes its entries to DrawSprite, which projects a sprite to pixels and draws its picture
 * or a placeholder.
 */
#include "engine/render/world_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/painter.hpp"

namespace engine {
namespace {
constexpr int kCircleSegments = 28;

Color Darker(Color c) {
    return {c.r * 0.3f, c.g * 0.3f, c.b * 0.3f, c.a};
}

// The sprite's picture, from the alternate palette of its sheet when it asks for
// one and the sheet has it.
const Picture* PictureOf(PictureLibrary& pictures, const SpriteRenderer& s) {
    if (s.alternatePalette)
        if (const Picture* alternate = pictures.Find(AlternatePaletteOf(s.sprite)))
            return alternate;
    return pictures.Find(s.sprite);
}

// Point (u, v) of a quad given by its corners bottom-left, bottom-right, top-right, top-left.
Vec2 QuadPoint(const std::vector<Vec2>& q, float u, float v) {
    Vec2 bottom = q[0] + (q[1] - q[0]) * u;
    Vec2 top = q[3] + (q[2] - q[3]) * u;
    return bottom + (top - bottom) * v;
}
}  // namespace

WorldRenderer::WorldRenderer() {
    if (auto doc = Resources::ReadJson("sprites/sorting_layers.json"))
        if (auto it = doc->find("layers"); it != doc->end() && it->is_array())
            for (auto& name : *it)
                if (name.is_string()) layers_.push_back(name.get<std::string>());
    // Default must be in the table, as LayerIndex falls back to it. When the list lacks it or
    // can't be read, it goes last, in front of any listed layers.
    if (std::find(layers_.begin(), layers_.end(), "Default") == layers_.end())
        layers_.push_back("Default");
    for (size_t i = 0; i < layers_.size(); ++i)
        layerIndex_[layers_[i]] = static_cast<int>(i);
    defaultLayer_ = layerIndex_["Default"];
}

int WorldRenderer::LayerIndex(const std::string& name) {
    auto it = layerIndex_.find(name);
    if (it != layerIndex_.end()) return it->second;
    if (unknownLayers_.insert(name).second)
        Log::Warn("sorting layer '{}' is not in sprites/sorting_layers.json; drawn as Default",
                  name);
    return defaultLayer_;
}

void WorldRenderer::Draw(World& world, Painter& painter) {
    std::vector<Camera*> cameras;
    for (Camera* c : world.FindObjectsOfType<Camera>())
        if (c->IsActiveAndEnabled()) cameras.push_back(c);
    // Cameras of equal depth keep the order they were found in; a later one paints over an earlier
    // one.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (Camera* c : cameras)
        DrawCamera(world, *c, painter);
}

void WorldRenderer::DrawCamera(World& world, Camera& camera, Painter& painter) {
    if (camera.clearBackground) painter.Clear(camera.backgroundColor);
    Vec3 eye = camera.transform().Position();
    entries_.clear();
    size_t sequence = 0;
    for (SpriteRenderer* s : world.FindObjectsOfType<SpriteRenderer>()) {
        if (!s->IsActiveAndEnabled() || !camera.DrawsLayer(s->object().layer)) continue;
        // Measured along z only: a sprite at z = 0 seen from z = -10 is at distance 10, and one
        // behind the eye comes out negative.
        float distance = s->transform().Position().z - eye.z;
        if (distance < camera.nearClip || distance > camera.farClip) continue;
        entries_.push_back({LayerIndex(s->sortingLayer), s->sortingOrder, distance, sequence++, s});
    }
    // The sequence differs for each entry, so no two compare equal and std::sort, which isn't
    // stable, still leaves ties in the order found.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.sequence < b.sequence;
    });
    for (const Entry& e : entries_)
        DrawSprite(camera, painter, e, eye);
}

void WorldRenderer::DrawSprite(const Camera& camera, Painter& painter, const Entry& entry,
                               Vec3 eye) {
    const SpriteRenderer& s = *entry.sprite;
    const Transform& t = s.transform();
    Vec2 screen{static_cast<float>(painter.Width()), static_cast<float>(painter.Height())};
    float k = camera.PixelsPerUnit(entry.distance, screen);
    Vec3 scale = t.LossyScale();
    float w = s.size.x * std::fabs(scale.x) * k;
    float h = s.size.y * std::fabs(scale.y) * k;
    if (w < 0.01f || h < 0.01f || s.color.a <= 0) return;
    // The clip's offset (a shake) moves the picture with the object's own axes.
    Vec3 position = t.Position() + Vec3{s.offset.x * scale.x, s.offset.y * scale.y, 0};
    Vec2 at{screen.x * 0.5f + (position.x - eye.x) * k, screen.y * 0.5f - (position.y - eye.y) * k};
    // With the pivot inside the picture, no corner is farther from it than the diagonal, at most
    // about 1.42 times the longer side, so twice that side covers any rotation.
    float reach = std::max(w, h) * 2;
    if (painter.Culled({at.x - reach, at.y - reach, reach * 2, reach * 2})) return;

    // A negative scale mirrors like a flip: about the pivot.
    bool flipX = s.flipX != (scale.x < 0);
    bool flipY = s.flipY != (scale.y < 0);
    // Mirroring moves the pivot to the other side of the rectangle: with pivot.x = 0, w = 40 and
    // at.x = 100, a flip gives px = 1 and dst spans 60 to 100.
    float px = flipX ? 1 - s.pivot.x : s.pivot.x;
    float py = flipY ? 1 - s.pivot.y : s.pivot.y;
    // The pivot is measured up from the bottom but dst down from the top, hence 1 - py.
    ScreenRect dst{at.x - px * w, at.y - (1 - py) * h, w, h};
    // Screen y points down, which reverses the sense of a turn.
    float angle = -t.Rotation();

    if (const Picture* picture = PictureOf(painter.Pictures(), s)) {
        painter.DrawPicture(*picture, dst, s.color, {flipX, flipY, angle, {px, 1 - py}, s.blend});
        return;
    }
    if (angle == 0) {
        painter.DrawPlaceholder(dst, s.placeholder, s.color, flipX);
        return;
    }
    // Corners bottom-left, bottom-right, top-right, top-left, turned about the pivot.
    float r = angle * mathf::kDeg2Rad, c = std::cos(r), sn = std::sin(r);
    auto turn = [&](float x, float y) {
        Vec2 d{x - at.x, y - at.y};
        return Vec2{at.x + d.x * c - d.y * sn, at.y + d.x * sn + d.y * c};
    };
    std::vector<Vec2> corners{turn(dst.x, dst.Bottom()), turn(dst.Right(), dst.Bottom()),
                              turn(dst.Right(), dst.y), turn(dst.x, dst.y)};
    DrawPlaceholder(painter, corners, s.placeholder, s.color, flipX);
}

void WorldRenderer::DrawPlaceholder(Painter& painter, const std::vector<Vec2>& q,
                                    PlaceholderShape shape, Color color, bool facingLeft) {
    float width = (q[1] - q[0]).Length(), height = (q[3] - q[0]).Length();
    // 6% of the shorter side but at least 2 pixels: 100 gives 6, while 20 gives 2 instead of 1.2.
    float outline = std::max(2.f, std::min(width, height) * 0.06f);
    std::vector<Vec2> shapeCorners;
    if (shape == PlaceholderShape::Circle) {
        // The points go through QuadPoint, so the circle follows the quad's turn and becomes an
        // ellipse when the sides differ.
        for (int i = 0; i < kCircleSegments; ++i) {
            float a = 2 * mathf::kPi * static_cast<float>(i) / kCircleSegments;
            shapeCorners.push_back(
                QuadPoint(q, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
        }
    } else {
        shapeCorners = q;
    }
    painter.FillPolygon(shapeCorners, color);
    painter.OutlinePolygon(shapeCorners, Darker(color), outline);
    if (shape != PlaceholderShape::Fighter) return;
    // The facing mark: a wedge in the upper half pointing the way the fighter looks.
    float tip = facingLeft ? 0.1f : 0.9f, base = facingLeft ? 0.55f : 0.45f;
    painter.FillPolygon(
        {QuadPoint(q, base, 0.58f), QuadPoint(q, tip, 0.72f), QuadPoint(q, base, 0.86f)},
        Darker(color));
}

}  // namespace engine
