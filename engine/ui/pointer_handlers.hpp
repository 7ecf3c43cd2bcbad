#pragma once
// What a UI component can receive from pointers. A component implements the
// handlers it needs; the event system finds, for a pointer over an element, the
// nearest object upwards from that element with a component of the right kind
// (so a press on a button's label reaches the button, and a drag on a list row
// reaches the list).
#include "engine/core/math.hpp"
#include "engine/input/touch_input.hpp"

namespace engine {

class Canvas;
class Object;

struct PointerEventData {
    int pointer = kMousePointer;
    Vec2 screenPosition;  // pixels, y down
    Vec2 position;        // canvas units, y up
    Vec2 pressPosition;   // canvas units, where the pointer went down
    Vec2 delta;           // canvas units moved since the previous event
    float scrollNotches = 0;
    Canvas* canvas = nullptr;  // the canvas the positions are in
    Object* hit = nullptr;     // the element under the pointer (may be none)
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& event) = 0;
};

// Sent to the object that received the press, wherever the pointer is let go.
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& event) = 0;
};

// A press and release on the same object, with no drag taken by another in between.
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& event) = 0;
};

class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& /*event*/) {}
    virtual void OnDrag(PointerEventData& event) = 0;
    virtual void OnEndDrag(PointerEventData& /*event*/) {}
    // False: dragging starts at the press, without waiting for the pointer to move.
    virtual bool UsesDragThreshold() const { return true; }
};

class ScrollHandler {
public:
    virtual ~ScrollHandler() = default;
    virtual void OnScroll(PointerEventData& event) = 0;
};

// The selected object (the focus) gets these; a press elsewhere moves the focus.
class SelectHandler {
public:
    virtual ~SelectHandler() = default;
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    // Typed text and editing keys while selected; true when it takes text entry.
    virtual bool WantsText() const { return false; }
    virtual void OnText(const TextEvent& /*event*/) {}
};

}  // namespace engine
