// The main window: the skin, the region that shapes it, the music, and the
// keyboard commands. Keys it does not handle go to the picture pane. The skin
// is the window's caption, so the window is dragged by it; the wheel goes to
// the pane.
#include "assets/art_pack.h"
#include "player/player.h"
#include "viewer/gallery.h"
#include "viewer/quit_fade.h"
#include "viewer/viewer.h"

static_assert(MAIN_WIDTH == SKIN_WIDTH && MAIN_HEIGHT == SKIN_HEIGHT, "the skin covers the main window");

const char MAIN_CLASS_NAME[] = "orn_m0";
const char MAIN_TITLE[] = ART_PACK_TITLE;

ViewerState viewer_state = {0, INITIAL_VOLUME_LEVEL, 1, nullptr, nullptr, nullptr};

static ATOM register_pane_class(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = picture_pane_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = PANE_CLASS_NAME;
    return RegisterClassA(&wc);
}

// Creates the pane for the gallery row at current_picture.
static void create_pane(HWND main_window) {
    const GalleryEntry* entry = &gallery.rows[viewer_state.current_picture];
    viewer_state.picture_pane =
        CreateWindowExA(0, PANE_CLASS_NAME, PANE_TITLE, WS_CHILD | WS_VISIBLE, PANE_X, PANE_Y, PANE_WIDTH,
                        PANE_HEIGHT, main_window, nullptr, viewer_state.program_instance,
                        const_cast<GalleryEntry*>(entry));
}

// Replaces the pane with one for picture `index`. Closing the old pane resets
// the scroll position and frees its bitmap.
static void show_picture(HWND main_window, uint32_t index) {
    SendMessageA(viewer_state.picture_pane, WM_CLOSE, 0, 0);
    viewer_state.current_picture = index;
    create_pane(main_window);
    ShowWindow(viewer_state.picture_pane, SW_SHOWNORMAL);
    UpdateWindow(viewer_state.picture_pane);
}

static void on_create(HWND window, const CREATESTRUCTA* cs) {
    viewer_state.program_instance = cs->hInstance;
    if (!register_pane_class(viewer_state.program_instance)) ExitProcess(0);

    HRSRC shape_info = FindResourceA(viewer_state.program_instance, MAKEINTRESOURCEA(IDR_WINDOW_SHAPE), RT_RCDATA);
    HGLOBAL shape = LoadResource(viewer_state.program_instance, shape_info);
    HRGN region = ExtCreateRegion(nullptr, SizeofResource(viewer_state.program_instance, shape_info),
                                  static_cast<const RGNDATA*>(LockResource(shape)));

    create_pane(window);
    viewer_state.skin_bitmap = LoadBitmapA(viewer_state.program_instance, MAKEINTRESOURCEA(IDR_SKIN));
    // The module plays from the resource's bytes, which stay mapped for the run.
    HRSRC module_info = FindResourceA(viewer_state.program_instance, MAKEINTRESOURCEA(IDR_MODULE), RT_RCDATA);
    HGLOBAL module = LoadResource(viewer_state.program_instance, module_info);
    player_set_volume(viewer_state.volume_level);
    // The result is not looked at; a missing module (no bytes) starts nothing.
    player_start(LockResource(module), SizeofResource(viewer_state.program_instance, module_info), PLAY_FROM_MEMORY);
    SetWindowRgn(window, region, TRUE);  // the region belongs to the system from here
    FreeResource(shape);
}

static void on_paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, viewer_state.skin_bitmap);
    BitBlt(dc, 0, 0, MAIN_WIDTH, MAIN_HEIGHT, memory, 0, 0, SRCCOPY);
    DeleteDC(memory);
    EndPaint(window, &ps);
}

static void on_key(HWND window, WPARAM key, LPARAM lparam) {
    switch (key) {
    case VK_ESCAPE:
    case 'Q': {
        fade_out_heard(viewer_state.volume_level);  // heard to its end (quit_fade.h)
        player_start(nullptr, 0, 0);                // stops and releases the player
        SendMessageA(window, WM_CLOSE, 0, 0);
        return;
    }
    case VK_LEFT:
        if (viewer_state.current_picture > 0) show_picture(window, viewer_state.current_picture - 1);
        return;
    case VK_RIGHT:
        if (viewer_state.current_picture + 1 < gallery.size) show_picture(window, viewer_state.current_picture + 1);
        return;
    case VK_OEM_PLUS:
    case VK_ADD:
        if (viewer_state.volume_level < PLAYER_MAX_VOLUME_LEVEL) player_set_volume(++viewer_state.volume_level);
        return;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        if (viewer_state.volume_level > 0) player_set_volume(--viewer_state.volume_level);
        return;
    case 'M':
        viewer_state.music_on = viewer_state.music_on ? 0 : 1;
        if (viewer_state.music_on) {
            player_resume();
        } else {
            player_pause();
        }
        return;
    default:
        SendMessageA(viewer_state.picture_pane, WM_KEYDOWN, key, lparam);
        return;
    }
}

// Where a screen point (lparam) lies: on the pane, client area (the pane,
// a child, normally answers for itself); elsewhere in the window's region, the
// caption, so that a press there drags the window; outside the region, nowhere.
static LRESULT hit_test(HWND window, LPARAM lparam) {
    RECT frame;
    GetWindowRect(window, &frame);
    const int x = point_x(lparam) - frame.left, y = point_y(lparam) - frame.top;
    if (x >= PANE_X && x < PANE_RIGHT && y >= PANE_Y && y < PANE_BOTTOM) return HTCLIENT;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    bool inside = GetWindowRgn(window, region) != ERROR ? PtInRegion(region, x, y) != 0
                                                        : x >= 0 && x < MAIN_WIDTH && y >= 0 && y < MAIN_HEIGHT;
    DeleteObject(region);
    return inside ? HTCAPTION : HTNOWHERE;
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        on_create(window, reinterpret_cast<const CREATESTRUCTA*>(lparam));
        return 0;
    case WM_PAINT:
        on_paint(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
        on_key(window, wparam, lparam);
        return 0;
    case WM_NCHITTEST:
        return hit_test(window, lparam);
    case WM_MOUSEWHEEL:
        // The wheel reaches the window with the focus, this one; the pane
        // scrolls when the pointer is over it.
        SendMessageA(viewer_state.picture_pane, WM_MOUSEWHEEL, wparam, lparam);
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}
