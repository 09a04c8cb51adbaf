// The gallery: the fourteen pictures in showing order.
#pragma once

#include <stdint.h>

#include "assets/art_pack.h"

struct GalleryEntry {
    int32_t bitmap_id;  // resource id of the picture bitmap
    int32_t height;     // rows the pane draws and scrolls over: the bitmap's own height + GALLERY_EXTRA_ROWS
};

// Rows the pane's height for a picture adds to the bitmap's own.
constexpr int32_t GALLERY_EXTRA_ROWS = 8;

constexpr uint32_t GALLERY_SIZE = PICTURE_COUNT;
extern const GalleryEntry gallery[GALLERY_SIZE];
