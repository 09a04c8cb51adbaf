// wayland-pointer: a pointer of its own on a wlroots compositor's seat (a
// virtual pointer, zwlr_virtual_pointer_manager_v1), driven by commands on
// its standard input, one a line, until it closes:
//
//   at X Y WIDTH HEIGHT   the pointer to (X, Y) on an output of WIDTH x HEIGHT
//   by DX DY              the pointer moved by (DX, DY)
//   press | release       the left button
//
// A headless compositor has no pointer, and without one no client gets
// pointer events; this one moves as a hand's would, through the compositor's
// own handling of motion (which an interactive move follows). Prints "ready"
// once the pointer exists. The protocol's two interfaces are spelled out
// here: only the requests used are declared.
#include <stdio.h>
#include <string.h>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

namespace {

const wl_message pointer_requests[] = {
    {"motion", "uff", nullptr}, {"motion_absolute", "uuuuu", nullptr},
    {"button", "uuu", nullptr}, {"axis", "uuf", nullptr},
    {"frame", "", nullptr},
};
enum { MOTION, MOTION_ABSOLUTE, BUTTON, AXIS, FRAME };
const wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 1, 5, pointer_requests, 0, nullptr};
const wl_interface* create_types[] = {&wl_seat_interface, &pointer_interface};
const wl_message manager_requests[] = {{"create_virtual_pointer", "?on", create_types}};
const wl_interface manager_interface = {"zwlr_virtual_pointer_manager_v1", 1, 1, manager_requests, 0, nullptr};

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    Globals* g = static_cast<Globals*>(data);
    if (strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (strcmp(interface, manager_interface.name) == 0)
        g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
}

void global_remove(void*, wl_registry*, uint32_t) {}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "wayland-pointer: no Wayland display\n");
        return 1;
    }
    Globals g;
    static const wl_registry_listener listener = {global, global_remove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &g);
    wl_display_roundtrip(display);
    if (!g.seat || !g.manager) {
        fprintf(stderr, "wayland-pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(g.manager, 0, &pointer_interface, g.seat, nullptr);
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    char line[128];
    uint32_t time = 0;
    while (fgets(line, sizeof line, stdin)) {
        int x, y, w, h;
        time += 10;
        if (sscanf(line, "at %d %d %d %d", &x, &y, &w, &h) == 4)
            wl_proxy_marshal(pointer, MOTION_ABSOLUTE, time, x, y, w, h);
        else if (sscanf(line, "by %d %d", &x, &y) == 2)
            wl_proxy_marshal(pointer, MOTION, time, wl_fixed_from_int(x), wl_fixed_from_int(y));
        else if (strncmp(line, "press", 5) == 0 || strncmp(line, "release", 7) == 0)
            wl_proxy_marshal(pointer, BUTTON, time, BTN_LEFT, line[0] == 'p' ? 1 : 0);
        else
            continue;
        wl_proxy_marshal(pointer, FRAME);
        if (wl_display_roundtrip(display) < 0) return 1;
    }
    wl_display_disconnect(display);
    return 0;
}
