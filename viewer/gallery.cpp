/*
 * Decodes the gallery resource, a little-endian 32-bit count followed by that many (bitmap id,
 * height) pairs, into a Gallery. Size is set only after every row passes, so any failure leaves it
 * 0.
 */
#include "viewer/gallery.h"

Gallery gallery = {};

static uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool gallery_decode(const void* bytes, uint32_t size, Gallery* out) {
    out->size = 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || size < 4) return false;
    const uint32_t count = read_le32(p);
    // The size must match exactly: 3 pictures take 4 + 3 * 8 = 28 bytes.
    if (count < 1 || count > uint32_t(GALLERY_MAX_PICTURES) || size != 4 + 8 * count) return false;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t id = read_le32(p + 4 + 8 * k), height = read_le32(p + 8 + 8 * k);
        if (id < 1 || id > 0xFFFF) return false;
        if (height < uint32_t(1 + GALLERY_EXTRA_ROWS) || height > uint32_t(PICTURE_MAX_ROWS + GALLERY_EXTRA_ROWS)) {
            return false;
        }
        out->rows[k] = GalleryEntry{int32_t(id), int32_t(height)};
    }
    out->size = count;
    return true;
}
