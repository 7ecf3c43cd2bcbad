/*
 * Decides afresh, for each fighter in the world, whether it wears the alternate palette, then
 * writes that to its sprite renderer and its HUD portrait. Both outcomes are written, so repeated
 * runs change nothing more and a fighter whose twin has gone returns to its normal palette.
 */
#include "game/fighter/mirror_palette.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/ui/image.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"

namespace game {
namespace {

constexpr std::string_view kAlternateSuffix = "Alt";

int ViewIdOf(const Controller& fighter) {
    auto* view = fighter.object().GetComponent<engine::net::NetworkObject>();
    // Fighters without a network view all count as 0, so list order decides between them.
    return view ? view->ViewID() : 0;
}

// True when an earlier fighter (a lower view id, or the same one listed first) is
// of the same character.
bool WearsAlternate(const std::vector<Controller*>& fighters, size_t index) {
    const Controller& me = *fighters[index];
    int myId = ViewIdOf(me);
    for (size_t i = 0; i < fighters.size(); ++i) {
        if (i == index || fighters[i]->Name != me.Name) continue;
        int id = ViewIdOf(*fighters[i]);
        // With ids 1001 and 2001 on the same Name, 1001 finds no lower id and keeps its palette,
        // while 2001 finds 1001 and changes.
        if (id < myId || (id == myId && i < index)) return true;
    }
    return false;
}

bool InAlternateSheet(std::string_view picture) {
    size_t slash = picture.find_last_of('/');
    // The sheet is the part before the last slash; a picture without a slash has an empty sheet
    // and so counts as normal.
    std::string_view sheet = picture.substr(0, slash == std::string_view::npos ? 0 : slash);
    return sheet.size() > kAlternateSuffix.size() && sheet.ends_with(kAlternateSuffix);
}

// The HUD portrait of `fighter`, in the palette it wears.
void RecolourPortrait(engine::World& world, const Controller& fighter, bool alternate) {
    for (Bar* bar : world.FindObjectsOfType<Bar>()) {
        if (!bar->hm || &bar->hm->object() != &fighter.object() || !bar->Avatar) continue;
        std::string& sprite = bar->Avatar->sprite;
        if (alternate == InAlternateSheet(sprite)) continue;
        if (alternate) {
            std::string recoloured = engine::AlternatePaletteOf(sprite);
            // A sheet without the recoloured picture leaves the portrait as it was, instead of
            // naming a picture that does not exist.
            if (engine::PictureLibrary::Of(world).Exists(recoloured)) sprite = recoloured;
        } else {
            size_t slash = sprite.find_last_of('/');
            // InAlternateSheet was true here, so a slash exists with the suffix right before it:
            // "HeroAlt/3" has its slash at 7, loses three characters from 4 and becomes "Hero/3".
            sprite.erase(slash - kAlternateSuffix.size(), kAlternateSuffix.size());
        }
    }
}

}  // namespace

void ApplyMirrorPalettes(engine::World& world) {
    std::vector<Controller*> fighters = world.FindObjectsOfType<Controller>();
    for (size_t i = 0; i < fighters.size(); ++i) {
        bool alternate = WearsAlternate(fighters, i);
        if (engine::Transform* sprites = fighters[i]->transform().Find("Sprites"))
            if (auto* picture = sprites->object().GetComponent<engine::SpriteRenderer>())
                picture->alternatePalette = alternate;
        RecolourPortrait(world, *fighters[i], alternate);
    }
}

}  // namespace game
