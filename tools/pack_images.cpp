/*
 * Turns image files into the forms the program embeds. read_image_bytes tells PNG from BMP by the
 * first bytes and decodes either into an Image of RGBA pixels, row 0 at the top. size_allowed
 * bounds the size before any pixel buffer is made. The writers then derive each form from an
 * Image: a 24-bit BMP, a rectangle region of the opaque pixels, and scaled icons. The icon group
 * and the PNG icons both take their pixels from scaled_pixel.
 */
#include "tools/pack_images.h"

#include <png.h>
#include <stdio.h>

#include <algorithm>

#include "assets/resource_formats.h"
#include "tools/resource_pack_write.h"

namespace {

// The largest image read: a side of 65535 pixels and 48 Mi pixels in all
// (a picture's width by 65535 rows).
constexpr int MAX_SIDE = 65535;
// 48 << 20 is 50,331,648 pixels.
constexpr uint64_t MAX_PIXELS = uint64_t(48) << 20;

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// Reads little-endian, as BMP headers are stored.
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

bool size_allowed(uint64_t width, uint64_t height, std::string* error) {
    // The product is taken in 64 bits, so it cannot wrap. For example, 65535 x 65535 is about
    // 4.29e9, well over MAX_PIXELS, and is refused.
    if (width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE && width * height <= MAX_PIXELS) {
        return true;
    }
    *error = std::to_string(width) + " x " + std::to_string(height) + " pixels, more than this program reads";
    return false;
}

bool read_png(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        *error = std::string("not a readable PNG (") + png.message + ")";
        return false;
    }
    // The size is checked from the header alone, before the pixel buffer is allocated.
    if (!size_allowed(png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    // Asking for RGBA makes libpng convert every PNG colour type to four bytes a pixel, matching
    // Rgba.
    png.format = PNG_FORMAT_RGBA;
    image->width = int(png.width);
    image->height = int(png.height);
    image->pixels.assign(size_t(png.width) * png.height, Rgba{0, 0, 0, 0});
    // A row stride of 0 lets libpng use the natural stride, width x 4 bytes. That matches the
    // buffer sized above.
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = std::string("not a readable PNG (") + png.message + ")";
        png_image_free(&png);
        return false;
    }
    return true;
}

// Uncompressed 24-bit, and 32-bit with the usual masks (without an alpha
// mask every pixel is opaque), rows stored either way up.
bool read_bmp(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
    *error = "not a BMP this program reads (uncompressed, 24 or 32 bits a pixel)";
    // Needs the 14-byte file header plus a 40-byte info header. The fields read below sit at fixed
    // offsets inside these.
    if (bytes.size() < 14 + 40) return false;
    const uint8_t* info = bytes.data() + 14;
    const uint32_t pixels_at = le32(bytes.data() + 10), info_size = le32(info);
    const int32_t width = int32_t(le32(info + 4)), signed_height = int32_t(le32(info + 8));
    const uint32_t bits = le16(info + 14), compression = le32(info + 16);
    // One plane and 24 or 32 bits only. Any plain `return false` keeps the message set above.
    if (info_size < 40 || info_size > bytes.size() - 14 || le16(info + 12) != 1 || (bits != 24 && bits != 32)) {
        return false;
    }
    bool alpha = false;
    if (compression == 3 && bits == 32) {  // BI_BITFIELDS: only the usual order
        if (info_size < 52 && 14 + info_size + 12 > bytes.size()) return false;
        const uint8_t* masks = info + 40;
        if (le32(masks) != 0x00FF0000u || le32(masks + 4) != 0x0000FF00u || le32(masks + 8) != 0x000000FFu) {
            return false;
        }
        // The alpha channel is used only when the header is long enough to hold an alpha mask and
        // that mask is the top byte. Otherwise every pixel stays opaque.
        alpha = info_size >= 56 && le32(info + 52) == 0xFF000000u;
    } else if (compression != 0) {
        return false;
    }
    // Negating INT32_MIN would overflow, so it is refused before a negative height is turned into
    // a row count.
    if (signed_height == INT32_MIN) return false;
    const int32_t height = signed_height < 0 ? -signed_height : signed_height;
    // A negative width becomes 0, which size_allowed refuses.
    if (!size_allowed(uint64_t(width < 0 ? 0 : width), uint64_t(height), error)) return false;
    // Rows are padded to 4 bytes. A width of 3 at 24 bits is 9 bytes, stored as 12.
    const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
    // Dividing the bytes left by the stride, instead of multiplying the stride by the height,
    // keeps the bounds test from overflowing.
    if (pixels_at > bytes.size() || (bytes.size() - pixels_at) / stride < size_t(height)) {
        *error = "a BMP whose pixels are cut short";
        return false;
    }
    image->width = width;
    image->height = height;
    image->pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; y++) {
        // A negative height means the rows are stored top-down. Otherwise the file's last row is
        // row 0 of the image.
        const uint8_t* p = bytes.data() + pixels_at + size_t(signed_height < 0 ? y : height - 1 - y) * stride;
        for (int32_t x = 0; x < width; x++, p += bits / 8) {
            // BMP stores each pixel as blue, green, red (then alpha).
            image->pixels[size_t(y) * size_t(width) + size_t(x)] = Rgba{p[2], p[1], p[0], alpha ? p[3] : uint8_t(255)};
        }
    }
    return true;
}

// The square image's pixel for a side of `side`: the average of the source
// pixels it covers (at least one), colours weighted by their alpha.
Rgba scaled_pixel(const Image& image, int side, int x, int y) {
    // Uses the width for both axes, so the image must be square.
    const int n = image.width;
    // Each output pixel covers [x0, x1) of the source, with at least one pixel. From 20 to 16, x =
    // 15 covers 18..19; from 16 to 48, x = 1 covers just 0.
    const int x0 = x * n / side, x1 = std::max(x0 + 1, (x + 1) * n / side);
    const int y0 = y * n / side, y1 = std::max(y0 + 1, (y + 1) * n / side);
    uint64_t r = 0, g = 0, b = 0, a = 0, count = 0;
    for (int sy = y0; sy < y1; sy++) {
        for (int sx = x0; sx < x1; sx++, count++) {
            const Rgba& p = image.at(sx, sy);
            // Weighting by alpha keeps fully transparent pixels from darkening the colour at the
            // edges of a shape.
            r += uint64_t(p.r) * p.a, g += uint64_t(p.g) * p.a, b += uint64_t(p.b) * p.a, a += p.a;
        }
    }
    // If every covered pixel is fully transparent, the result is transparent black, which also
    // avoids dividing by zero.
    if (a == 0) return Rgba{0, 0, 0, 0};
    // Adding half the divisor rounds to nearest. The alpha is the plain mean over all covered
    // pixels.
    return Rgba{uint8_t((r + a / 2) / a), uint8_t((g + a / 2) / a), uint8_t((b + a / 2) / a),
                uint8_t((a + count / 2) / count)};
}

}  // namespace

bool read_image(const std::string& path, Image* image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes)) {
        *error = "cannot be read";
        return false;
    }
    return read_image_bytes(bytes, image, error);
}

bool read_image_bytes(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
    static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The format is chosen from the first bytes, whatever the file's name says.
    if (bytes.size() >= 8 && std::equal(png_signature, png_signature + 8, bytes.begin())) {
        return read_png(bytes, image, error);
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return read_bmp(bytes, image, error);
    *error = "not a PNG or BMP image";
    return false;
}

// The same header as the built-in pack's pictures: 54 bytes, 72 dots an inch.
std::vector<uint8_t> bmp_file(const Image& image) {
    return bmp_file_24(uint32_t(image.width), uint32_t(image.height), [&image](uint32_t x, uint32_t y, uint8_t* pixel) {
        const Rgba& p = image.at(int(x), int(y));
        // The callback fills blue, green, red, which is BMP's order.
        pixel[0] = p.b;
        pixel[1] = p.g;
        pixel[2] = p.r;
    });
}

std::vector<uint8_t> region_of_alpha(const Image& image) {
    std::vector<RegionRect> rects;
    // Holds the rectangles of the current band, the run of rows with the same spans.
    size_t band_start = 0;  // the first rectangle of the band that the last row continued or began
    std::vector<std::pair<int32_t, int32_t>> previous, runs;
    for (int y = 0; y < image.height; y++) {
        runs.clear();
        for (int x = 0; x < image.width;) {
            if (image.at(x, y).a < 128) {
                x++;
                continue;
            }
            const int start = x;
            while (x < image.width && image.at(x, y).a >= 128) x++;
            runs.emplace_back(start, x);
        }
        // A row extends the band only if it has the same runs as the row above it and follows it
        // directly. For example, rows 0 to 2 each with the one run 2..5 make a single rectangle
        // {2, 0, 5, 3}.
        if (!runs.empty() && runs == previous && !rects.empty() && rects.back().bottom == y) {
            for (size_t k = band_start; k < rects.size(); k++) rects[k].bottom = y + 1;
            continue;
        }
        // An empty row starts an empty band and clears `previous`, so the next row with runs
        // begins a new band.
        band_start = rects.size();
        for (const auto& run : runs) rects.push_back(RegionRect{run.first, y, run.second, y + 1});
        previous = runs;
    }
    // An image with no pixel at alpha 128 or more gives an empty shape, with no region data block
    // at all.
    if (rects.empty()) return {};
    return region_data(rects);
}

std::vector<uint8_t> icon_file(const Image& image) {
    // Called for each size of the icon group. The pixel is written blue, green, red, alpha.
    return icon_group_file([&image](int side, uint32_t x, uint32_t y, uint8_t* pixel) {
        const Rgba p = scaled_pixel(image, side, int(x), int(y));
        pixel[0] = p.b;
        pixel[1] = p.g;
        pixel[2] = p.r;
        pixel[3] = p.a;
    });
}

std::vector<uint8_t> icon_png(const Image& image, int side) {
    std::vector<Rgba> pixels(size_t(side) * size_t(side));
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) pixels[size_t(y) * size_t(side) + size_t(x)] = scaled_pixel(image, side, x, y);
    }
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(side);
    png.height = uint32_t(side);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // First asks libpng for the encoded size, then writes into a buffer of that size, then trims
    // it to the size actually written.
    if (!png_image_write_get_memory_size(png, size, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}
