#include "viewer/gallery.h"

// Row k shows picture k of the art pack (assets/art_pack.h).
#define GALLERY_ROW(k) \
    { IDR_PICTURE_FIRST + (k), PICTURE_HEIGHTS[k] + GALLERY_EXTRA_ROWS }

const GalleryEntry gallery[GALLERY_SIZE] = {
    GALLERY_ROW(0), GALLERY_ROW(1), GALLERY_ROW(2),  GALLERY_ROW(3),  GALLERY_ROW(4),  GALLERY_ROW(5),  GALLERY_ROW(6),
    GALLERY_ROW(7), GALLERY_ROW(8), GALLERY_ROW(9), GALLERY_ROW(10), GALLERY_ROW(11), GALLERY_ROW(12), GALLERY_ROW(13),
};
