// The page side of the window layer: the one top-level window is a canvas in
// the page (the page script, page.js, owns the element), shaped by a CSS clip
// path made from the window's region; a present copies the frame into the
// canvas. The page's key events and wheel turns arrive from the browser
// thread through web_key and web_wheel and wait in a queue until the
// program's thread pumps them into posted messages. The page places the
// window: it is never dragged.
//
// The program runs on a thread of its own (the browser thread must never
// block), so every call that touches the page is proxied to the browser
// thread and waits for it there (the calls in layer.js).
#include "platform/window/host.h"
#include "platform/web/web.h"

#include <emscripten.h>
#include <pthread.h>
#include <time.h>

#include <deque>
#include <string>


namespace {

// A key or a wheel turn from the page, waiting for the program's thread.
struct PageEvent {
    bool wheel;   // a wheel turn, else a key
    WPARAM vk;    // key: its virtual-key code
    bool down;
    bool repeat;
    int x, y;     // wheel: the pointer in the window
    int delta;    // wheel: the turn, WHEEL_DELTA a notch
};

// Written by the browser thread (web_key, web_wheel), read by the program's
// thread (host_pump), both under lock.
struct EventQueue {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t arrived = PTHREAD_COND_INITIALIZER;
    std::deque<PageEvent> events;
};
EventQueue input;

void queue_event(const PageEvent& e) {
    pthread_mutex_lock(&input.lock);
    input.events.push_back(e);
    pthread_cond_signal(&input.arrived);
    pthread_mutex_unlock(&input.lock);
}

// The frame as the canvas takes it: R, G, B, A bytes (the layer's frames are
// 0x00RRGGBB words), written a word a pixel: in wasm's little-endian memory
// the word 0xAABBGGRR is those four bytes.
std::vector<uint32_t> canvas_pixels;

int window_id(layer::Window* w) { return static_cast<int>(reinterpret_cast<uintptr_t>(w)); }

std::string rect_path(const layer::Rects& rects) {
    // One closed sub-path per rectangle, all clockwise: the nonzero rule fills their union.
    std::string path;
    for (const RECT& r : rects) {
        path += "M" + std::to_string(r.left) + " " + std::to_string(r.top) + "H" + std::to_string(r.right) + "V" +
                std::to_string(r.bottom) + "H" + std::to_string(r.left) + "Z";
    }
    return path;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void web_key(int vk, int down, int repeat) {
    queue_event(PageEvent{false, (WPARAM)vk, down != 0, repeat != 0, 0, 0, 0});
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_wheel(int x, int y, int delta) {
    queue_event(PageEvent{true, 0, false, false, x, y, delta});
}

namespace layer {

bool host_display_available(const char**) { return true; }

void host_create(Window* w) {
    web_window_create(window_id(w), w->x, w->y, w->width, w->height, w->title.c_str());
    w->host = w;  // the canvas stands for it; the page keeps it by the window's id
    // The window's icon becomes the page's.
    const Icon* icon = reinterpret_cast<const Icon*>(w->icon);
    if (icon && icon->width > 0) {
        std::vector<uint8_t> rgba(icon->argb.size() * 4);
        for (size_t i = 0; i < icon->argb.size(); i++) {
            uint32_t p = icon->argb[i];
            rgba[i * 4 + 0] = (uint8_t)(p >> 16);
            rgba[i * 4 + 1] = (uint8_t)(p >> 8);
            rgba[i * 4 + 2] = (uint8_t)p;
            rgba[i * 4 + 3] = (uint8_t)(p >> 24);
        }
        web_window_icon(rgba.data(), icon->width, icon->height);
    }
}

void host_destroy(Window* w) {
    if (w->host) web_window_destroy(window_id(w));
    w->host = nullptr;
}

void host_set_shape(Window* w) {
    if (!w->host) return;
    web_window_shape(window_id(w), w->region ? rect_path(w->region->rects).c_str() : "");
}

void host_show(Window* w, bool show) {
    if (!w->host) return;
    web_window_show(window_id(w), show ? 1 : 0);
    if (show) w->frame_dirty = true;
}

void host_present(Window* w) {
    if (!w->host) return;
    canvas_pixels.resize(w->frame.size());
    uint32_t* out = canvas_pixels.data();
    for (uint32_t p : w->frame) *out++ = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    web_window_present(window_id(w), reinterpret_cast<const uint8_t*>(canvas_pixels.data()), w->width, w->height);
}

// The page's visible area stands for the screen: the program centres its window in it.
bool host_screen_size(int* width, int* height) {
    int size[2] = {0, 0};
    web_screen_size(size);
    *width = size[0];
    *height = size[1];
    return size[0] > 0 && size[1] > 0;
}

void host_message_box(const char* text, const char* caption) { web_message_box(text, caption); }

// The page places its window, and no press is reported, so nothing is dragged.
void host_move(Window*) {}

void host_pump(int timeout_ms) {
    pthread_mutex_lock(&input.lock);
    if (input.events.empty() && timeout_ms != 0) {
        if (timeout_ms < 0) {
            pthread_cond_wait(&input.arrived, &input.lock);
        } else {
            timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += timeout_ms / 1000;
            until.tv_nsec += (long)(timeout_ms % 1000) * 1000000;
            if (until.tv_nsec >= 1000000000) {
                until.tv_sec++;
                until.tv_nsec -= 1000000000;
            }
            pthread_cond_timedwait(&input.arrived, &input.lock, &until);
        }
    }
    std::deque<PageEvent> taken;
    taken.swap(input.events);
    pthread_mutex_unlock(&input.lock);
    for (const PageEvent& k : taken) {
        // Keys and the wheel go to the top-level window, as the system sends
        // them to the focused one.
        std::vector<Window*> tops = top_level_windows();
        Window* w = nullptr;
        for (Window* t : tops) {
            if (t->visible) w = t;
        }
        if (!w) continue;
        if (k.wheel) {
            layer_pointer_input(handle_of(w), LAYER_POINTER_WHEEL, w->x + k.x, w->y + k.y, k.delta);
            continue;
        }
        LPARAM info = 1;
        if (!k.down) info |= (LPARAM)3 << 30;
        else if (k.repeat) info |= (LPARAM)1 << 30;
        post_message(w, k.down ? WM_KEYDOWN : WM_KEYUP, k.vk, info);
    }
}

}  // namespace layer
