/*
 * Passes each call on to the engine object that holds the component, or to its parent; an object
 * without a parent makes SetParentActive do nothing.
 */
#include "game/menu/other.hpp"

#include "engine/core/object.hpp"

namespace game {

void Other::DestroyObject() {
    engine::Object::Destroy(&object());
}

void Other::SetActive(bool Active) {
    object().SetActive(Active);
}

void Other::SetParentActive(bool Active) {
    if (engine::Transform* parent = transform().Parent()) parent->object().SetActive(Active);
}

}  // namespace game
