// What SDL does not tell or do about a window, asked of its window system
// through the handles SDL gives (SDL_GetWindowWMInfo). Both answer false
// where the window is not on that system.
#pragma once

#include <vector>

#include <SDL.h>

#include "platform/win32.h"

namespace layer {

// Whether a window manager runs on the window's X display (one names itself
// on the root window, _NET_SUPPORTING_WM_CHECK): it then moves the window
// when asked to (_NET_WM_MOVERESIZE), and places it.
bool x11_window_manager_runs(SDL_Window* window);

// The id of a 32-bit visual with an alpha channel on the X display (DISPLAY)
// when its server is Xwayland, 0 otherwise. Xwayland hands a window's
// pixels to the Wayland compositor with their alpha, which every compositor
// honours, while some ignore X shapes.
unsigned long xwayland_alpha_visual();

// Whether the Wayland display (WAYLAND_DISPLAY) can be reached and has a seat.
// SDL's Wayland driver cannot start without one (SDL 2.26 crashes), as on a
// compositor with no input at all.
bool wayland_display_has_seat();

// Makes the rectangles (window coordinates) the only part of the window's
// Wayland surface that takes the pointer: elsewhere it goes to what lies
// below. Takes effect with the surface's next frame.
bool wayland_set_input_region(SDL_Window* window, const std::vector<RECT>& rects);

}  // namespace layer
