// What a host of the window layer supplies: the template a new host fills in.
//
// The layer (this folder) keeps the windows, their messages, painting,
// drawing objects and the pointer, and draws every top-level window into a
// frame of its own (Window::frame). A host puts those frames somewhere the
// person sees them and brings the person's input back. A host is a folder of
// its own beside this one (sdl/, web/), built into one library with the
// layer's objects (platform/CMakeLists.txt), and supplies three things:
//
//   1. The operations below, in namespace layer. The layer calls them on the
//      user-interface thread only; each says what it must do. A host without
//      some ability (a screen, a window manager) still defines the operation
//      and does the least it says.
//   2. A wave-out device (layer/winmm.h): waveOutOpen, waveOutWrite,
//      waveOutGetPosition, waveOutReset, waveOutClose, layer_wave_capture
//      and layer_wave_read_position.
//      waveOutPrepareHeader and waveOutUnprepareHeader are the layer's, and
//      the checks every device makes before it acts are in wave_rules.h.
//   3. The program's main: registers the resources the host has
//      (layer_add_resource, or layer_set_resource_waiter for ones that
//      arrive later), then calls WinMain(GetModuleHandleA(NULL), NULL, "",
//      SW_SHOWNORMAL) and returns its result.
//
// What a host may use of the layer: the Window record's fields as noted below,
// top_level_windows(), handle_of(), post_message() for the input it turns into
// messages (keys, WM_CLOSE), layer_pointer_input() for presses, moves,
// releases and wheel turns (user.h), pointer_dragging(), pointer_on_caption(), and
// layer_window_shape_mask() for a window's shape as a mask.
//
// Fields of a top-level Window the host reads: x, y (screen position), width,
// height, title, style (WS_POPUP: borderless), icon (an Icon*, or null),
// region (the shape in client coordinates; null: the whole rectangle), frame
// (width x height pixels 0x00RRGGBB, top row first), visible. It writes:
// host (its own record of the window; the layer never looks at it), x and y
// when the window has moved on the screen, frame_dirty when the screen has
// lost what it showed and the frame must be presented again.
#pragma once

#include "platform/window/layer_internal.h"

namespace layer {

// A top-level window was made (inside CreateWindowExA, before WM_CREATE),
// hidden, at w->x, w->y, w->width x w->height, with its title and icon. The
// host makes whatever stands for it and keeps it in w->host; when it cannot,
// it leaves w->host null and the window lives unseen (it still draws into
// its frame, and every other operation below then does nothing for it).
void host_create(Window* w);

// The window is being destroyed: the host lets go of w->host and sets it null.
void host_destroy(Window* w);

// Shows (show true) or hides the window. Shown, it is presented again
// (set w->frame_dirty) and, where the host can, raised above other windows.
void host_show(Window* w, bool show);

// The window's region changed (SetWindowRgn): from now on only the region's
// rectangles (w->region; null: the whole window) are seen, and outside them
// what lies under the window shows. A host that cannot shape shows the whole
// rectangle.
void host_set_shape(Window* w);

// Puts w->frame on the screen as it is now. Called from the message loop for
// every visible top-level window drawn since it was last presented.
void host_present(Window* w);

// The layer moved the window (a drag) to w->x, w->y: the host puts it there,
// and sets w->x, w->y to where it really landed. A host that places its
// windows itself does nothing.
void host_move(Window* w);

// The size of the screen the windows are placed on (GetSystemMetrics); false
// when it cannot be told.
bool host_screen_size(int* width, int* height);

// Waits up to timeout_ms milliseconds (0: does not wait; negative: without
// limit) for input, and turns what has arrived into posted messages
// (post_message) and pointer input (layer_pointer_input). Returns early once
// something has arrived. While pointer_dragging(), it follows the pointer
// often enough for the window to keep up with it.
void host_pump(int timeout_ms);

// Shows an error to the person where the host can (MessageBoxA, which has
// already written it to stderr); may do nothing.
void host_message_box(const char* text, const char* caption);

// --- The layer's, for the host -----------------------------------------------

// A window follows the pointer (a left-button press on a caption, until the
// release): the host reports every move of the pointer meanwhile.
bool pointer_dragging();

// Whether a left-button press at the screen point (x, y) on the top-level
// window would drag it (it lands on a caption): for a host whose window
// system moves its windows itself when told where they may be dragged.
bool pointer_on_caption(Window* top, int x, int y);

}  // namespace layer
