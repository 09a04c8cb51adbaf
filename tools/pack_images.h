// The images of an art pack as orna-pack reads and writes them: PNG (read
// with libpng) and uncompressed 24- and 32-bit BMP in, the program's forms
// out: 24-bit BMP files, the window's shape as an RGNDATA block, an icon
// group file.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct Rgba {
    uint8_t r, g, b, a;
};

// An image, row 0 at the top.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;  // width x height
    const Rgba& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads a PNG or BMP file (told by its first bytes, whatever its name says)
// of at most 65535 pixels a side and 48 Mi pixels in all; false with the
// reason in `error` (one phrase, without the file's name).
bool read_image(const std::string& path, Image* image, std::string* error);
// The same for a file's bytes.
bool read_image_bytes(const std::vector<uint8_t>& bytes, Image* image, std::string* error);

// A 24-bit bottom-up BMP file of the image's colours (alpha is not kept).
std::vector<uint8_t> bmp_file(const Image& image);
// The region of the pixels whose alpha is at least 128 as an RGNDATA block:
// rectangles in bands from top to bottom, each band's rectangles from left
// to right, a band's rows merged while they cover the same columns. Empty
// when no pixel is inside.
std::vector<uint8_t> region_of_alpha(const Image& image);
// An icon group file of the square image scaled to each of ICON_SIDES
// (assets/resource_formats.h), each a 32-bit image with its alpha.
std::vector<uint8_t> icon_file(const Image& image);
// A PNG file of the square image scaled to `side` pixels, with its alpha
// (the page's icons); empty if libpng cannot write it.
std::vector<uint8_t> icon_png(const Image& image, int side);
