// The byte formats of an art pack's resources, written by gen-assets for the
// built-in pack and by orna-pack for any other: little-endian fields, a
// 24-bit BMP file, the window's region as an RGNDATA block, and an icon
// group file of 32-bit images with their masks. Header-only, so that both
// the build host's gen-assets and the tools take it without a library.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <iterator>
#include <vector>

inline void put_le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

// A 24-bit bottom-up BMP file (BITMAPFILEHEADER, BITMAPINFOHEADER at 72 dpi,
// rows padded to 4 bytes). bgr(x, y, pixel) writes pixel x of row y (row 0
// at the top) as blue, green, red.
template <typename PixelBgr>
std::vector<uint8_t> bmp_file_24(uint32_t width, uint32_t height, PixelBgr bgr) {
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const uint32_t image_bytes = stride * height;
    std::vector<uint8_t> out;
    out.reserve(54 + image_bytes);
    put_le16(out, 0x4D42);            // "BM"
    put_le32(out, 54 + image_bytes);  // file size
    put_le32(out, 0);                 // reserved
    put_le32(out, 54);                // offset of the pixel rows
    put_le32(out, 40);                // BITMAPINFOHEADER
    put_le32(out, width);
    put_le32(out, height);  // positive: rows stored bottom-up
    put_le16(out, 1);       // planes
    put_le16(out, 24);      // bits per pixel
    put_le32(out, 0);       // BI_RGB
    put_le32(out, image_bytes);
    put_le32(out, 2835);  // 72 dpi
    put_le32(out, 2835);
    put_le32(out, 0);
    put_le32(out, 0);
    for (uint32_t y = height; y-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t pixel[3];
            bgr(x, y, pixel);
            out.insert(out.end(), pixel, pixel + 3);
        }
        out.resize(out.size() + stride - width * 3, 0);
    }
    return out;
}

// One rectangle of a region: left and top inside, right and bottom outside.
struct RegionRect {
    int32_t left, top, right, bottom;
};

// The region as an RGNDATA block: RGNDATAHEADER (dwSize 32, iType 1 for
// rectangles, nCount, nRgnSize the rectangles' bytes, rcBound), then the
// rectangles as they are given. rects is not empty.
inline std::vector<uint8_t> region_data(const std::vector<RegionRect>& rects) {
    RegionRect bounds = rects.front();
    for (const RegionRect& r : rects) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    std::vector<uint8_t> out;
    put_le32(out, 32);
    put_le32(out, 1);
    put_le32(out, uint32_t(rects.size()));
    put_le32(out, uint32_t(16 * rects.size()));
    for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) put_le32(out, uint32_t(v));
    for (const RegionRect& r : rects) {
        for (int32_t v : {r.left, r.top, r.right, r.bottom}) put_le32(out, uint32_t(v));
    }
    return out;
}

// The sides of an icon group's images, in pixels.
constexpr int ICON_SIDES[] = {16, 24, 32, 48, 64, 72, 96, 128};

// An icon group file of square 32-bit images, one per side of ICON_SIDES:
// ICONDIR, an ICONDIRENTRY per image, then each image as
// BITMAPINFOHEADER (height doubled for the mask), its BGRA rows bottom-up
// and its AND mask rows (1 where alpha is 0), each mask row padded to 32
// bits. bgra(side, x, y, pixel) writes pixel x of row y (row 0 at the top)
// of the image of that side as blue, green, red, alpha.
template <typename PixelBgra>
std::vector<uint8_t> icon_group_file(PixelBgra bgra) {
    const std::vector<int> sides(std::begin(ICON_SIDES), std::end(ICON_SIDES));
    std::vector<std::vector<uint8_t>> images;
    for (int side : sides) {
        const uint32_t n = uint32_t(side);
        const uint32_t mask_stride = (n + 31) / 32 * 4;
        std::vector<uint8_t> image;
        put_le32(image, 40);
        put_le32(image, n);
        put_le32(image, n * 2);
        put_le16(image, 1);                            // planes
        put_le16(image, 32);                           // bits per pixel
        put_le32(image, 0);                            // BI_RGB
        put_le32(image, n * n * 4 + mask_stride * n);  // the colours' and the mask's bytes
        for (int i = 0; i < 4; ++i) put_le32(image, 0);
        std::vector<uint8_t> mask;
        for (uint32_t y = n; y-- > 0;) {
            std::vector<uint8_t> mask_row(mask_stride, 0);
            for (uint32_t x = 0; x < n; ++x) {
                uint8_t pixel[4];
                bgra(side, x, y, pixel);
                image.insert(image.end(), pixel, pixel + 4);
                if (pixel[3] == 0) mask_row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
            mask.insert(mask.end(), mask_row.begin(), mask_row.end());
        }
        image.insert(image.end(), mask.begin(), mask.end());
        images.push_back(image);
    }
    std::vector<uint8_t> out;
    put_le16(out, 0);
    put_le16(out, 1);  // type: icon
    put_le16(out, uint32_t(sides.size()));
    uint32_t offset = 6 + 16 * uint32_t(sides.size());
    for (size_t k = 0; k < sides.size(); ++k) {
        out.push_back(uint8_t(sides[k]));  // width
        out.push_back(uint8_t(sides[k]));  // height
        out.push_back(0);                  // colour count: not a palette image
        out.push_back(0);
        put_le16(out, 1);   // planes
        put_le16(out, 32);  // bits per pixel
        put_le32(out, uint32_t(images[k].size()));
        put_le32(out, offset);
        offset += uint32_t(images[k].size());
    }
    for (const std::vector<uint8_t>& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}
