// The SDL side of the window layer: one SDL window per top-level window,
// and SDL input turned into posted messages with virtual-key codes and into
// pointer input (pointer.cpp). Two ways to show a window:
// - On X11 (and the dummy and offscreen drivers) the window is shaped by its
//   region where the driver can shape windows (a plain window otherwise) and
//   the frame is shown through the window surface.
// - On Wayland, where SDL can neither shape a window nor give it a surface of
//   its own memory, the frame is drawn through a renderer with per-pixel
//   alpha, transparent outside the region, and the region's rectangles are
//   the surface's input region.
// Where a window system moves windows (Wayland's compositor, an X window
// manager) a press on a caption hands the drag to it (SDL's hit test); with
// none, the layer moves the window itself.
// Without any video (SDL cannot start) the windows still exist and draw into
// their frames; nothing is shown.
#include "platform/window/host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/window_system.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <utility>

namespace layer {

static bool video_tried = false;
static bool video_ok = false;

// Whether the video driver is SDL's Wayland one, which draws through a renderer.
static bool on_wayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "wayland") == 0;
}

static bool on_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "x11") == 0;
}

static bool wayland_can_draw(const char** why);

// Whether SDL took a driver without a screen (offscreen, dummy): what it falls
// back to when no screen can be reached.
static bool headless_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

static bool video() {
    if (!video_tried) {
        video_tried = true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // A renderer's window with an alpha channel: what it leaves transparent
        // shows what lies below (Wayland).
        SDL_SetHint(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, "1");
        // In a Wayland session, Wayland first: there the window is shaped on
        // every compositor, while through Xwayland only some honour X shapes
        // (platform/CONTRACT.md). X11 where Wayland cannot draw the window, or
        // its compositor has no seat (see wayland_display_has_seat). A driver
        // named in SDL_VIDEODRIVER is taken as it is.
        const char* named = SDL_getenv("SDL_VIDEODRIVER");
        const bool wayland_named = named && SDL_strcmp(named, "wayland") == 0;
        const bool session = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
        const bool seat = (wayland_named || session) && wayland_display_has_seat();
        if (!named && session) SDL_SetHint(SDL_HINT_VIDEODRIVER, seat ? "wayland,x11" : "x11");
        if (wayland_named && !seat) {
            SDL_SetError("the Wayland display cannot be reached or has no seat: no pointer, no keyboard");
            return video_ok;
        }
        video_ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // An X screen that is named but did not answer may be one still
        // starting or too busy to accept at once (a session starting its
        // programs, a loaded machine): it alone is asked again, for up to two
        // seconds, before the program says there is none.
        if (video_ok && !named && !session && SDL_getenv("DISPLAY") && headless_driver()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            bool reached = false;
            for (int tries = 0; tries < 20 && !reached; tries++) {
                SDL_Delay(100);
                reached = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            }
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            video_ok = reached || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        const char* why = nullptr;
        if (video_ok && !named && on_wayland() && !wayland_can_draw(&why)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            video_ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        // Without this SDL may back an X11 window surface with an OpenGL renderer,
        // re-creating the window without its shape and far off screen.
        // (Overriding the environment, which would otherwise win.)
        if (video_ok && !on_wayland())
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
        // Through Xwayland the window takes a visual with an alpha channel as
        // well as its X shape: a compositor that ignores the shape still leaves
        // transparent what the frame leaves transparent (host_present).
        if (video_ok && on_x11())
            if (unsigned long visual = xwayland_alpha_visual()) {
                char id[32];
                SDL_snprintf(id, sizeof id, "0x%lx", visual);
                SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
            }
        if (video_ok && on_wayland()) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    }
    return video_ok;
}

// Whether a window can be drawn on Wayland: a renderer with an alpha channel
// can be made for one (why tells what failed).
static bool wayland_can_draw(const char** why) {
    SDL_Window* probe =
        SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer = probe ? SDL_CreateRenderer(probe, -1, 0) : nullptr;
    if (!renderer) {
        static char text[300];
        SDL_snprintf(text, sizeof text, "the wayland video driver cannot draw a window: %s", SDL_GetError());
        *why = text;
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (probe) SDL_DestroyWindow(probe);
    return renderer != nullptr;
}

bool host_display_available(const char** why) {
    if (!video()) {
        *why = SDL_GetError();
        return false;
    }
    // SDL falls back to its offscreen driver when no screen can be reached;
    // that driver (or the dummy one) counts only when asked for by name.
    if (headless_driver() && !SDL_getenv("SDL_VIDEODRIVER")) {
        *why = "no screen could be reached";
        return false;
    }
    return !on_wayland() || wayland_can_draw(why);
}

// What the host keeps of a top-level window (Window::host).
struct SdlWindow {
    SDL_Window* window;
    bool shaped;  // takes the region's shape (a shaped window could be made)
    POINT shift;  // where a move asked for lands, from where it was asked (a window
                  // manager may put its frame there); learned by the moves
    // Wayland: the frame goes through the renderer's texture, with each
    // pixel's alpha from the shape's mask (empty: opaque everywhere). An X11
    // window surface with an alpha channel takes the same alpha.
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    std::vector<BYTE> alpha;
    std::vector<uint32_t> argb;
};

static SdlWindow* host_of(Window* w) { return static_cast<SdlWindow*>(w->host); }
static SDL_Window* sdl_window(Window* w) { return host_of(w)->window; }

static Window* window_of_sdl_id(Uint32 id) {
    for (Window* w : top_level_windows()) {
        if (w->host && SDL_GetWindowID(sdl_window(w)) == id) return w;
    }
    return nullptr;
}

static void set_icon(Window* w) {
    const Icon* icon = reinterpret_cast<const Icon*>(w->icon);
    if (!icon || icon->width <= 0) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon->argb.data()), icon->width, icon->height, 32, icon->width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(sdl_window(w), surface);
    SDL_FreeSurface(surface);
}

// A press at a point of the window hands the drag to the window system where
// it lands on a caption.
static SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* at, void* data) {
    Window* w = static_cast<Window*>(data);
    return pointer_on_caption(w, w->x + at->x, w->y + at->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

void host_create(Window* w) {
    if (!video()) return;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    bool popup = (w->style & WS_POPUP) != 0;
    if (popup) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* window = nullptr;
    if (popup && !on_wayland())
        window = SDL_CreateShapedWindow(w->title.c_str(), w->x, w->y, w->width, w->height, flags);
    const bool shaped = window != nullptr;
    // On Wayland made for OpenGL from the start: the renderer would otherwise
    // make the window again.
    if (on_wayland()) flags |= SDL_WINDOW_OPENGL;
    if (!window) window = SDL_CreateWindow(w->title.c_str(), w->x, w->y, w->width, w->height, flags);
    if (!window) return;
    SdlWindow* host = new SdlWindow{window, shaped, POINT{0, 0}, nullptr, nullptr, {}, {}};
    w->host = host;
    if (on_wayland()) {
        host->renderer = SDL_CreateRenderer(window, -1, 0);
        if (host->renderer)
            host->texture = SDL_CreateTexture(host->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                              w->width, w->height);
        if (host->texture) SDL_SetTextureBlendMode(host->texture, SDL_BLENDMODE_NONE);
    }
    if (on_wayland() || x11_window_manager_runs(window)) SDL_SetWindowHitTest(window, hit_test, w);
    set_icon(w);
}

void host_destroy(Window* w) {
    if (SdlWindow* host = host_of(w)) {
        if (host->texture) SDL_DestroyTexture(host->texture);
        if (host->renderer) SDL_DestroyRenderer(host->renderer);
        SDL_DestroyWindow(host->window);
        delete host;
    }
    w->host = nullptr;
}

// Wayland: the shape becomes the frame's alpha and the surface's input region.
static void set_wayland_shape(Window* w) {
    SdlWindow* host = host_of(w);
    host->alpha.clear();
    std::vector<RECT> input = {RECT{0, 0, w->width, w->height}};
    if (w->region) {
        host->alpha.resize((size_t)w->width * w->height);
        layer_window_shape_mask(handle_of(w), host->alpha.data(), w->width, w->height);
        input = rects_intersect(w->region->rects, input[0]);
    }
    wayland_set_input_region(host->window, input);
    w->frame_dirty = true;
}

void host_set_shape(Window* w) {
    if (!w->host) return;
    if (host_of(w)->renderer) return set_wayland_shape(w);
    if (!host_of(w)->shaped) return;
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, w->width, w->height, 32, SDL_PIXELFORMAT_RGBA8888);
    if (!mask) return;
    std::vector<BYTE> alpha((size_t)w->width * w->height);
    layer_window_shape_mask(handle_of(w), alpha.data(), w->width, w->height);
    SDL_LockSurface(mask);
    for (int row = 0; row < w->height; row++) {
        Uint32* p = reinterpret_cast<Uint32*>(static_cast<Uint8*>(mask->pixels) + (size_t)row * mask->pitch);
        for (int col = 0; col < w->width; col++)
            p[col] = SDL_MapRGBA(mask->format, 255, 255, 255, alpha[(size_t)row * w->width + col]);
    }
    SDL_UnlockSurface(mask);
    host_of(w)->alpha = std::move(alpha);
    w->frame_dirty = true;
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = 128;
    // The shaped window is placed where it was asked for by its first shape.
    if (SDL_SetWindowShape(sdl_window(w), mask, &mode) != 0) host_of(w)->shaped = false;
    SDL_FreeSurface(mask);
}

void host_show(Window* w, bool show) {
    if (!w->host) return;
    if (show) {
        if (host_of(w)->shaped && !w->region) host_set_shape(w);  // a shaped window appears only with a shape
        SDL_ShowWindow(sdl_window(w));
        // A Wayland window's fixed size is told only by its least and greatest
        // sizes (a compositor that tiles floats such a window); SDL tells them
        // once they are set, before the window's first frame.
        if (host_of(w)->renderer) {
            SDL_SetWindowMinimumSize(sdl_window(w), w->width, w->height);
            SDL_SetWindowMaximumSize(sdl_window(w), w->width, w->height);
        }
        SDL_RaiseWindow(sdl_window(w));
        w->frame_dirty = true;
    } else {
        SDL_HideWindow(sdl_window(w));
    }
}

// The frame with the shape's alpha into the host's argb: premultiplied, as
// Wayland and X's compositing take it, so outside the shape nothing at all.
static void frame_with_alpha(Window* w) {
    SdlWindow* host = host_of(w);
    const size_t count = (size_t)w->width * w->height;
    host->argb.resize(count);
    for (size_t i = 0; i < count; i++) {
        const bool inside = host->alpha.empty() || host->alpha[i] >= 128;
        host->argb[i] = inside ? 0xFF000000 | w->frame[i] : 0;
    }
}

static void present_through_renderer(Window* w) {
    SdlWindow* host = host_of(w);
    if (!host->texture) return;
    frame_with_alpha(w);
    SDL_UpdateTexture(host->texture, nullptr, host->argb.data(), w->width * 4);
    SDL_SetRenderDrawColor(host->renderer, 0, 0, 0, 0);
    SDL_RenderClear(host->renderer);
    SDL_RenderCopy(host->renderer, host->texture, nullptr, nullptr);
    SDL_RenderPresent(host->renderer);
}

void host_present(Window* w) {
    if (!w->host) return;
    if (host_of(w)->renderer) return present_through_renderer(w);
    SDL_Surface* screen = SDL_GetWindowSurface(sdl_window(w));
    if (!screen) return;
    // A surface with an alpha channel (a visual with one) takes the shape's
    // alpha, copied as it is.
    const bool with_alpha = screen->format->Amask != 0 && !host_of(w)->alpha.empty();
    if (with_alpha) frame_with_alpha(w);
    SDL_Surface* frame = with_alpha ? SDL_CreateRGBSurfaceWithFormatFrom(host_of(w)->argb.data(), w->width, w->height,
                                                                         32, w->width * 4, SDL_PIXELFORMAT_ARGB8888)
                                    : SDL_CreateRGBSurfaceWithFormatFrom(w->frame.data(), w->width, w->height, 32,
                                                                         w->width * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame) return;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(frame, nullptr, screen, nullptr);
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(sdl_window(w));
}

// Some window managers put their frame, not the window, where a window asks
// to go: asked for once, such a window lands shifted by the frame, and is then
// asked for that much less. The window's x, y become where it stands.
void host_move(Window* w) {
    SdlWindow* host = host_of(w);
    if (!host) return;
    const POINT want = {w->x, w->y};
    for (int attempt = 0; attempt < 2; attempt++) {
        SDL_SetWindowPosition(host->window, want.x - host->shift.x, want.y - host->shift.y);
        SDL_GetWindowPosition(host->window, &w->x, &w->y);
        if (w->x == want.x && w->y == want.y) return;
        host->shift.x += w->x - want.x;
        host->shift.y += w->y - want.y;
    }
}

bool host_screen_size(int* width, int* height) {
    SDL_DisplayMode mode;
    if (!video() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void host_message_box(const char* text, const char* caption) {
    if (video()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

// The virtual-key code of an SDL key; 0 for keys the layer does not report.
static WPARAM virtual_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    // The key with '=' and '+' is reported as EQUALS (and PLUS where a layout has its own).
    case SDLK_EQUALS: case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    default: return 0;
    }
}

// Takes the SDL window's position as the window's, so that a point in the
// window and the window's own rectangle agree on where it is.
static void sync_position(Window* w) { SDL_GetWindowPosition(sdl_window(w), &w->x, &w->y); }

// While a window is dragged it follows the pointer's point on the screen:
// points in the window do not tell how far the pointer went while the window
// moved under it, and SDL drops the moves that leave the pointer where it was
// in the window, which is every move of a window that keeps up. So the pointer
// is asked for at every event and every few milliseconds, and a button found
// up ends the drag even before its event arrives.
static const int DRAG_POLL_MS = 10;

static void follow_pointer() {
    int x = 0, y = 0;
    const Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
    layer_pointer_input(nullptr, LAYER_POINTER_MOVE, x, y, 0);
    if (!(buttons & SDL_BUTTON_LMASK)) layer_pointer_input(nullptr, LAYER_POINTER_RELEASE, 0, 0, 0);
}

static void handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Window* w = window_of_sdl_id(e.key.windowID);
        WPARAM vk = virtual_key(e.key.keysym.sym);
        if (!w || !vk) return;
        // Repeat count 1, the scan code in bits 16..23, bit 30 for an auto-repeat,
        // bits 30 and 31 for a release.
        LPARAM info = 1 | (LPARAM)(e.key.keysym.scancode & 0xFF) << 16;
        if (e.type == SDL_KEYUP) info |= (LPARAM)3 << 30;
        else if (e.key.repeat) info |= (LPARAM)1 << 30;
        post_message(w, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, info);
        return;
    }
    case SDL_MOUSEBUTTONDOWN: {
        Window* w = window_of_sdl_id(e.button.windowID);
        if (!w || e.button.button != SDL_BUTTON_LEFT) return;
        // The press is placed from its own point in the window, not from
        // where the pointer is by now: it may have moved on since.
        sync_position(w);
        layer_pointer_input(handle_of(w), LAYER_POINTER_PRESS, w->x + e.button.x, w->y + e.button.y, 0);
        return;
    }
    case SDL_MOUSEMOTION:
        if (pointer_dragging()) follow_pointer();
        return;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !pointer_dragging()) return;
        follow_pointer();  // the last stretch of the drag
        layer_pointer_input(nullptr, LAYER_POINTER_RELEASE, 0, 0, 0);
        return;
    case SDL_MOUSEWHEEL: {
        Window* w = window_of_sdl_id(e.wheel.windowID);
        if (!w) return;
        float turn = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
        int delta = (int)SDL_lroundf(turn * WHEEL_DELTA);
        if (!delta) return;
        sync_position(w);
        layer_pointer_input(handle_of(w), LAYER_POINTER_WHEEL, w->x + e.wheel.mouseX, w->y + e.wheel.mouseY, delta);
        return;
    }
    case SDL_WINDOWEVENT: {
        Window* w = window_of_sdl_id(e.window.windowID);
        if (!w) return;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) post_message(w, WM_CLOSE, 0, 0);
        if (e.window.event == SDL_WINDOWEVENT_MOVED) {  // by us, or by a window manager
            w->x = e.window.data1;
            w->y = e.window.data2;
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) host_set_shape(w);  // resizing clears the shape
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            w->frame_dirty = true;
        return;
    }
    case SDL_QUIT:
        for (Window* w : top_level_windows()) post_message(w, WM_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

void host_pump(int timeout_ms) {
    if (!video()) {
        // Nothing can arrive: just let the time pass (a loop without timers polls slowly).
        SDL_Delay(timeout_ms < 0 ? 100 : (Uint32)timeout_ms);
        return;
    }
    if (pointer_dragging() && (timeout_ms < 0 || timeout_ms > DRAG_POLL_MS)) timeout_ms = DRAG_POLL_MS;
    SDL_Event e;
    bool got = timeout_ms == 0 ? SDL_PollEvent(&e) != 0
               : timeout_ms < 0 ? SDL_WaitEvent(&e) != 0
                                : SDL_WaitEventTimeout(&e, timeout_ms) != 0;
    while (got) {
        handle_event(e);
        got = SDL_PollEvent(&e) != 0;
    }
    if (pointer_dragging()) follow_pointer();
}

}  // namespace layer
