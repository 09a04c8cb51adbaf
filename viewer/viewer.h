// The viewer: the skin-shaped main window with its keyboard commands, and the
// picture pane inside it. Everything here runs on the user-interface thread.
#pragma once

#include <stdint.h>

#include "assets/art_pack.h"
#include "platform/win32.h"

// --- Main window (main_window.cpp) -----------------------------------------
constexpr int MAIN_WIDTH = 720;
constexpr int MAIN_HEIGHT = 700;
constexpr uint32_t INITIAL_VOLUME_LEVEL = 18;  // of the player's 0..PLAYER_MAX_VOLUME_LEVEL

extern const char MAIN_CLASS_NAME[];  // "orn_m0"
extern const char MAIN_TITLE[];       // the title where the program carries none of its own (IDR_TITLE)

// The viewer's state: one record for the run, on the user-interface thread
// only (no other thread touches it). The main window's procedure writes
// every field; the picture pane has its own record (pane_state below).
struct ViewerState {
    uint32_t current_picture;     // index into gallery.rows, 0..gallery.size - 1: starts at 0, WM_CREATE
                                  //   shows it, Left and Right change it
    uint32_t volume_level;        // the level last handed to player_set_volume, 0..PLAYER_MAX_VOLUME_LEVEL:
                                  //   INITIAL_VOLUME_LEVEL, set at WM_CREATE, then +, - and the quit's fade
    uint32_t music_on;            // 1 while the music should be heard, 0 while paused with M
    HWND picture_pane;            // the pane shown now: made by WM_CREATE and by each page turn; null
                                  //   before the first
    HBITMAP skin_bitmap;          // the skin: loaded by WM_CREATE, drawn by WM_PAINT; kept for the run
    HINSTANCE program_instance;   // from the main window's creation: the pane's class and windows use it
};
extern ViewerState viewer_state;

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Fills `gallery` (gallery.h) from the program's resource IDR_GALLERY; false
// when it is missing or does not decode.
bool gallery_load(HINSTANCE instance);
// Registers the main window class; 0 when that fails.
ATOM register_main_class(HINSTANCE instance);
// Creates the main window centred on the screen (its WM_CREATE runs inside).
HWND create_main_window(HINSTANCE instance);

// --- Picture pane (picture_pane.cpp) ----------------------------------------
// Its place and size: PANE_X, PANE_Y, PANE_WIDTH, PANE_HEIGHT (assets/art_pack.h).

extern const char PANE_CLASS_NAME[];  // "orn_m1"
extern const char PANE_TITLE[];

// Pane state, shared by every pane (one exists at a time).
struct PaneState {
    int32_t bitmap_id;           // resource id of the picture shown
    int32_t height;              // rows drawn and scrolled over
    HBITMAP picture;             // the loaded picture
    int32_t scroll_offset;       // where the picture's top is drawn, from the pane's top; 0 or below
    uint32_t autoscroll_started; // 1 once the first picture has scrolled by itself; stays 1
    int32_t wheel_rest;          // wheel units (WHEEL_DELTA a notch) not yet making a whole step, signed
};
extern PaneState pane_state;

LRESULT CALLBACK picture_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The signed x and y of a point packed in an LPARAM (screen points of mouse
// messages may be negative).
inline int point_x(LPARAM lparam) { return (int)(short)LOWORD(lparam); }
inline int point_y(LPARAM lparam) { return (int)(short)HIWORD(lparam); }
