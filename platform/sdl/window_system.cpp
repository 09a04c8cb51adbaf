// The X11 and Wayland calls behind window_system.h.
#include "platform/sdl/window_system.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <wayland-client.h>

namespace layer {

// SDL_VERSION has to fill in the version before SDL_GetWindowWMInfo is called. The subsystem check
// makes every caller answer false when the window is on another window system.
static bool wm_info(SDL_Window* window, SDL_SYSWM_TYPE type, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) && info->subsystem == type;
}

bool x11_window_manager_runs(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!wm_info(window, SDL_SYSWM_X11, &info)) return false;
    Display* display = info.info.x11.display;
    // Passing True means None comes back when no client has ever created this atom, so no window
    // manager can have set it.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Asks the root window for one 32-bit item of type WINDOW. The window manager is taken to run
    // only if exactly one window id comes back.
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &left, &data);
    const bool runs = status == Success && type == XA_WINDOW && format == 32 && count == 1;
    // The reply buffer is freed whether or not the checks passed.
    if (data) XFree(data);
    return runs;
}

// Whether the X server is Xwayland: it has the extension of that name (from
// Xwayland 23.1) or names its outputs XWAYLAND0, XWAYLAND1, ... (every version).
static bool is_xwayland(Display* display) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
    // Older servers are recognised by their RandR output names, which needs the RandR extension.
    if (!XRRQueryExtension(display, &event, &error)) return false;
    XRRScreenResources* screen = XRRGetScreenResources(display, DefaultRootWindow(display));
    if (!screen) return false;
    bool xwayland = false;
    // The loop stops at the first match. Outputs whose info cannot be read are skipped.
    for (int i = 0; i < screen->noutput && !xwayland; i++) {
        XRROutputInfo* output = XRRGetOutputInfo(display, screen, screen->outputs[i]);
        if (!output) continue;
        // Only the first eight characters are compared, so XWAYLAND0 and XWAYLAND12 both match.
        xwayland = SDL_strncmp(output->name, "XWAYLAND", 8) == 0;
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(screen);
    return xwayland;
}

unsigned long xwayland_alpha_visual() {
    // Opens a connection of its own to DISPLAY and closes it before returning, so no window is
    // needed.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    XVisualInfo visual;
    const unsigned long id =
        is_xwayland(display) && XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)
            ? visual.visualid
            : 0;
    XCloseDisplay(display);
    return id;
}

// The display's compositor, bound once on a queue of our own, so that SDL's
// event handling never sees its events.
static wl_compositor* compositor_of(wl_display* display) {
    // Cached per display. A display that offered no compositor keeps answering null without asking
    // again.
    static wl_display* bound_on = nullptr;
    static wl_compositor* compositor = nullptr;
    if (bound_on == display) return compositor;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            if (SDL_strcmp(interface, wl_compositor_interface.name) != 0) return;
            *static_cast<wl_compositor**>(data) = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, SDL_min(version, 4u)));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    // The registry is made through a wrapper on a private queue. The roundtrip on that queue
    // dispatches every global before returning.
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_registry_add_listener(registry, &listener, &compositor);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    bound_on = display;
    return compositor;
}

bool wayland_display_has_seat() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (SDL_strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat);
    // One roundtrip delivers every global announced when the registry was bound, so any seat is
    // seen before disconnecting.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat;
}

bool wayland_set_input_region(SDL_Window* window, const std::vector<RECT>& rects) {
    SDL_SysWMinfo info;
    if (!wm_info(window, SDL_SYSWM_WAYLAND, &info)) return false;
    wl_compositor* compositor = compositor_of(info.info.wl.display);
    if (!compositor) return false;
    wl_region* region = wl_compositor_create_region(compositor);
    // Converts edges to x, y, width, height: {10, 20, 110, 70} gives 10, 20, 100, 50. An empty
    // vector gives an empty region, so no part of the surface takes the pointer.
    for (const RECT& r : rects) wl_region_add(region, r.left, r.top, r.right - r.left, r.bottom - r.top);
    wl_surface_set_input_region(info.info.wl.surface, region);
    // The surface keeps a copy of the region's contents, so the region can be destroyed at once.
    wl_region_destroy(region);
    // Sends the requests now. Nothing here commits the surface.
    wl_display_flush(info.info.wl.display);
    return true;
}

}  // namespace layer
