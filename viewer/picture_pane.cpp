// The picture pane: a 640 x 500 child of the main window showing one gallery
// picture, scrolled with Up and Down and with the mouse wheel; the first
// picture scrolls a little by itself the first time it is shown in a run.
#include "assets/art_pack.h"
#include "viewer/gallery.h"
#include "viewer/viewer.h"

static_assert(PANE_WIDTH == PICTURE_WIDTH, "a picture fills the pane's width");

const char PANE_CLASS_NAME[] = "orn_m1";
const char PANE_TITLE[] = "Orna Art Pack Viewer - Display Window";

PaneState pane_state = {0, 0, nullptr, 0, 0, 0};

static const UINT_PTR AUTOSCROLL_TIMER = 1;
static const UINT AUTOSCROLL_PERIOD_MS = 40;
static const int32_t AUTOSCROLL_STEP = 2;
static const int32_t AUTOSCROLL_END = -190;  // 95 steps
static const int32_t KEY_STEP = 6;
// The lowest offset leaves the picture's end this far below the pane's top.
static const int32_t LOWEST_END = 470;
// A wheel notch (WHEEL_DELTA units) moves the picture three key steps.
static const int32_t WHEEL_STEPS_PER_NOTCH = 3;
static const int32_t WHEEL_UNITS_PER_STEP = WHEEL_DELTA / WHEEL_STEPS_PER_NOTCH;  // 40

// Whether one key step may move the picture down (toward its top), or up
// (toward its bottom), from `offset`.
static bool can_step_down(int32_t offset) { return offset + KEY_STEP <= 0; }
static bool can_step_up(int32_t offset) { return offset - KEY_STEP >= LOWEST_END - pane_state.height; }

static void scroll_by(HWND window, int32_t dy) {
    pane_state.scroll_offset += dy;
    ScrollWindowEx(window, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

static void on_create(HWND window, const CREATESTRUCTA* cs) {
    const GalleryEntry* entry = static_cast<const GalleryEntry*>(cs->lpCreateParams);
    pane_state.bitmap_id = entry->bitmap_id;
    pane_state.height = entry->height;
    pane_state.picture = LoadBitmapA(cs->hInstance, MAKEINTRESOURCEA(pane_state.bitmap_id & 0xFFFF));
    if (pane_state.bitmap_id == IDR_PICTURE_FIRST && !pane_state.autoscroll_started) {
        pane_state.autoscroll_started = 1;
        SetTimer(window, AUTOSCROLL_TIMER, AUTOSCROLL_PERIOD_MS, nullptr);
    }
}

// The automatic scroll; the timer id is not examined. No repaint is forced:
// the uncovered rows are painted when the loop gets to them.
static void on_timer(HWND window) {
    if (pane_state.scroll_offset > AUTOSCROLL_END) {
        scroll_by(window, -AUTOSCROLL_STEP);
    } else {
        KillTimer(window, AUTOSCROLL_TIMER);
    }
}

static void on_key(HWND window, WPARAM key) {
    if (key == VK_DOWN && can_step_down(pane_state.scroll_offset)) {
        scroll_by(window, KEY_STEP);
        UpdateWindow(window);
    } else if (key == VK_UP && can_step_up(pane_state.scroll_offset)) {
        scroll_by(window, -KEY_STEP);
        UpdateWindow(window);
    }
}

// The wheel, turned while the pointer (lparam, screen coordinates) is over
// the pane: each whole step's worth of turning moves the picture as a key
// would, away from the user (a positive delta) as Down does, toward the user
// as Up does, within the same limits. What is left of a step waits for the
// next turn; steps the limits refuse are dropped.
static void on_wheel(HWND window, WPARAM wparam, LPARAM lparam) {
    RECT pane;
    GetWindowRect(window, &pane);
    const int x = point_x(lparam), y = point_y(lparam);
    if (x < pane.left || x >= pane.right || y < pane.top || y >= pane.bottom) return;
    pane_state.wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
    int32_t steps = pane_state.wheel_rest / WHEEL_UNITS_PER_STEP;
    pane_state.wheel_rest -= steps * WHEEL_UNITS_PER_STEP;
    int32_t offset = pane_state.scroll_offset;
    for (; steps > 0 && can_step_down(offset); steps--) offset += KEY_STEP;
    for (; steps < 0 && can_step_up(offset); steps++) offset -= KEY_STEP;
    if (offset == pane_state.scroll_offset) return;
    scroll_by(window, offset - pane_state.scroll_offset);
    UpdateWindow(window);
}

// Copies the whole picture at the scroll offset; the paint clips it to the
// rows that need it.
static void on_paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, pane_state.picture);
    RECT client;
    GetClientRect(window, &client);
    BitBlt(dc, 0, pane_state.scroll_offset, client.right, pane_state.height, memory, 0, 0, SRCCOPY);
    DeleteDC(memory);
    EndPaint(window, &ps);
}

static void on_destroy() {
    pane_state.scroll_offset = 0;
    pane_state.wheel_rest = 0;
    DeleteObject(pane_state.picture);
    pane_state.picture = nullptr;
}

LRESULT CALLBACK picture_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        on_create(window, reinterpret_cast<const CREATESTRUCTA*>(lparam));
        return 0;
    case WM_PAINT:
        on_paint(window);
        return 0;
    case WM_TIMER:
        on_timer(window);
        return 0;
    case WM_KEYDOWN:
        on_key(window, wparam);
        return 0;
    case WM_MOUSEWHEEL:  // never to the default handling, which would pass it back to the main window
        on_wheel(window, wparam, lparam);
        return 0;
    case WM_DESTROY:
        on_destroy();
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}
