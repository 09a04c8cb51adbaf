// What the web backend's files share: the entry points the page script calls
// on the browser thread (exported from the program), and the layer.js
// operations the program's threads call.
#pragma once

#include <stdint.h>

extern "C" {
// --- Called by the page (browser thread) -------------------------------------
// A key went down (down 1, repeat 1 for an auto-repeat) or up: a virtual-key code.
void web_key(int vk, int down, int repeat);
// A wheel turn of `delta` (WHEEL_DELTA a notch, positive away from the user)
// with the pointer at x, y in the top-level window.
void web_wheel(int x, int y, int delta);
// A resource fetched by the page: `size` bytes at `bytes` (allocated with
// malloc by the page, kept for the whole run). type and id as in the build.
void web_resource_arrived(int type, int id, void* bytes, int size);
// The page has delivered every resource it will (a failed fetch never arrives).
void web_resources_complete();

// --- layer.js: run on the browser thread while the caller waits ------------------
// The page's visible size (stands for the screen's): size[0] wide, size[1] high.
void web_screen_size(int* size);
// A top-level window's canvas, hidden until shown; id tells the windows apart.
void web_window_create(int id, int x, int y, int width, int height, const char* title);
void web_window_show(int id, int show);
void web_window_destroy(int id);
// Shapes the canvas with a CSS path (empty: no shape).
void web_window_shape(int id, const char* path);
// Shows width x height pixels of R, G, B, A bytes on the canvas.
void web_window_present(int id, const uint8_t* rgba, int width, int height);
// The page's icon, from width x height pixels of R, G, B, A bytes.
void web_window_icon(const uint8_t* rgba, int width, int height);
void web_message_box(const char* text, const char* caption);
// Wave-out: makes the AudioWorklet node that plays from the control block at
// `control` (see waveout.cpp); 0 when the page has no audio.
int web_audio_open(void* control, int channels, int rate);
void web_audio_close(void* control);
// The program has returned from WinMain with `code`.
void web_program_ended(int code);
}
