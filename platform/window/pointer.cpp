// The pointer: a press of the left button asks the window under it what it
// is (WM_NCHITTEST), and a press on a caption drags the top-level window with
// the pointer until the release; the wheel becomes WM_MOUSEWHEEL. The layer
// moves the window itself, from the pointer's movement on the screen, so a
// drag needs no window manager.
#include "platform/window/host.h"

#include <algorithm>

namespace layer {

struct Drag {
    Window* window;      // the top-level window being dragged; null when none
    POINT pointer_start; // the pointer on the screen at the press
    POINT window_start;  // the window's screen position at the press
};

static Drag drag = {nullptr, {0, 0}, {0, 0}};

static bool contains(const Window* w, POINT origin, int x, int y) {
    return x >= origin.x && x < origin.x + w->width && y >= origin.y && y < origin.y + w->height;
}

// The deepest shown window of top (itself or a descendant) under a screen
// point; the topmost child where children overlap.
static Window* window_at(Window* top, int x, int y) {
    Window* w = top;
    POINT origin = {top->x, top->y};
    for (bool descended = true; descended;) {
        descended = false;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            Window* child = *it;
            POINT at = {origin.x + child->x, origin.y + child->y};
            if (child->visible && contains(child, at, x, y)) {
                w = child;
                origin = at;
                descended = true;
                break;
            }
        }
    }
    return w;
}

// The top-level window that a press at a screen point drags: the one whose
// window under the point answers HTCAPTION; null when none.
static Window* caption_at(Window* top, int x, int y) {
    Window* target = window_at(top, x, y);
    LRESULT hit = SendMessageA(handle_of(target), WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (hit != HTCAPTION || !window_from(handle_of(target))) return nullptr;  // the answer may have destroyed it
    return top_level_of(target);
}

bool pointer_on_caption(Window* top, int x, int y) { return caption_at(top, x, y) != nullptr; }

static void press(Window* top, int x, int y) {
    Window* moved = caption_at(top, x, y);
    if (!moved) return;
    drag = Drag{moved, POINT{x, y}, POINT{moved->x, moved->y}};
}

static void move(int x, int y) {
    if (!drag.window) return;
    if (!window_from(handle_of(drag.window))) {
        drag.window = nullptr;
        return;
    }
    Window* w = drag.window;
    const int to_x = drag.window_start.x + (x - drag.pointer_start.x);
    const int to_y = drag.window_start.y + (y - drag.pointer_start.y);
    if (to_x == w->x && to_y == w->y) return;
    w->x = to_x;
    w->y = to_y;
    host_move(w);
}

bool pointer_dragging() { return drag.window != nullptr; }

static void wheel(Window* top, int x, int y, int delta) {
    const short turn = (short)std::clamp(delta, -32768, 32767);
    post_message(top, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)turn), MAKELPARAM(x, y));
}

}  // namespace layer

using namespace layer;

void layer_pointer_input(HWND hWnd, int kind, int x, int y, int wheel_delta) {
    Window* w = window_from(hWnd);
    switch (kind) {
    case LAYER_POINTER_PRESS:
        if (w && !w->parent) press(w, x, y);
        return;
    case LAYER_POINTER_MOVE:
        move(x, y);
        return;
    case LAYER_POINTER_RELEASE:
        drag.window = nullptr;
        return;
    case LAYER_POINTER_WHEEL:
        if (w && !w->parent) wheel(w, x, y, wheel_delta);
        return;
    default:
        return;
    }
}
