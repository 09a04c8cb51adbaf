// The gallery: the pictures in showing order, read from the program's gallery
// resource (its format: assets/art_pack.h) before the main window is made.
#pragma once

#include <stdint.h>

#include "assets/art_pack.h"

struct GalleryEntry {
    int32_t bitmap_id;  // resource id of the picture bitmap
    int32_t height;     // rows the pane draws and scrolls over: the bitmap's own height + GALLERY_EXTRA_ROWS
};

struct Gallery {
    uint32_t size;                            // rows in use, 1..GALLERY_MAX_PICTURES once loaded; 0 before
    GalleryEntry rows[GALLERY_MAX_PICTURES];  // rows[0 .. size - 1], in showing order
};
extern Gallery gallery;

// Decodes a gallery resource's bytes into `out`; false, leaving `out` empty,
// when they are not a whole gallery of 1..GALLERY_MAX_PICTURES rows, each
// with a 16-bit bitmap id and a height of 1 + GALLERY_EXTRA_ROWS to
// PICTURE_MAX_ROWS + GALLERY_EXTRA_ROWS. (WinMain reads the resource:
// gallery_load, viewer.h.)
bool gallery_decode(const void* bytes, uint32_t size, Gallery* out);
