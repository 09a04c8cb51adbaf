// gen-assets OUTDIR [ID...]: paints the fourteen pictures, the skin, the window
// shape and the icon, and writes them into OUTDIR with the gallery as
//   picture_1200.bmp .. picture_1213.bmp, skin.bmp, shape.bin, icon.ico,
//   icon_48.png, icon_256.png, gallery.bin, title.txt (the title's characters alone).
// Runs on the build host as part of every build; deterministic. Naming
// picture ids after OUTDIR paints only those pictures (for working on one).
#include "gen_assets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "assets/art_pack.h"
#include "assets/resource_formats.h"

namespace gen {

namespace {

// Channel value to 8 bits with a small ordered dither so that the long,
// gentle gradients of the skies do not band.
uint8_t to_byte(float v, int x, int y) {
    static const float bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    float d = (bayer[y & 3][x & 3] + 0.5f) / 16.0f;
    float s = v * 255.0f + d;
    return uint8_t(s < 0 ? 0 : (s > 255 ? 255 : int(s)));
}

}  // namespace

std::vector<uint8_t> bmp_file(const Image& img) {
    return bmp_file_24(uint32_t(img.w), uint32_t(img.h), [&img](uint32_t ux, uint32_t uy, uint8_t* pixel) {
        const int x = int(ux), y = int(uy);
        const Rgb& p = img.at(x, y);
        pixel[0] = to_byte(p.b, x, y);
        pixel[1] = to_byte(p.g, x + 1, y + 2);
        pixel[2] = to_byte(p.r, x + 2, y + 1);
    });
}

std::vector<uint8_t> gallery_file() {
    std::vector<uint8_t> out;
    put_le32(out, PICTURE_COUNT);
    for (int k = 0; k < PICTURE_COUNT; ++k) {
        put_le32(out, uint32_t(IDR_PICTURE_FIRST + k));
        put_le32(out, uint32_t(PICTURE_HEIGHTS[k] + GALLERY_EXTRA_ROWS));
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace gen

namespace {

// In gallery order: picture k is resource IDR_PICTURE_FIRST + k, painted
// PICTURE_WIDTH x PICTURE_HEIGHTS[k].
void (*const painters[])(gen::Image&) = {
    gen::picture_mountains, gen::picture_ocean,          gen::picture_mandelbrot, gen::picture_truchet,
    gen::picture_flow,      gen::picture_nebula,         gen::picture_city,       gen::picture_forest,
    gen::picture_aurora,    gen::picture_op_art,         gen::picture_stained_glass, gen::picture_julia,
    gen::picture_topography, gen::picture_marbles,
};
static_assert(sizeof painters / sizeof painters[0] == PICTURE_COUNT, "one painter for every picture id");

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-assets OUTDIR [ID...]\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = true;
    for (int k = 0; k < PICTURE_COUNT; ++k) {
        const int id = IDR_PICTURE_FIRST + k;
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || std::atoi(argv[i]) == id;
        if (!wanted) continue;
        gen::Image img(PICTURE_WIDTH, PICTURE_HEIGHTS[k]);
        painters[k](img);
        ok = gen::write_file(dir + "/picture_" + std::to_string(id) + ".bmp", gen::bmp_file(img)) && ok;
    }
    if (argc == 2) {
        std::vector<gen::Rect> shape = gen::window_shape();
        gen::Image skin(SKIN_WIDTH, SKIN_HEIGHT);
        gen::paint_skin(skin, shape);
        ok = gen::write_file(dir + "/skin.bmp", gen::bmp_file(skin)) && ok;
        ok = gen::write_file(dir + "/shape.bin", region_data(shape)) && ok;
        ok = gen::write_file(dir + "/icon.ico", gen::icon_file()) && ok;
        ok = gen::write_file(dir + "/gallery.bin", gen::gallery_file()) && ok;
        const std::string title = ART_PACK_TITLE;
        ok = gen::write_file(dir + "/title.txt", std::vector<uint8_t>(title.begin(), title.end())) && ok;
        for (int size : {48, 256})
            ok = gen::write_file(dir + "/icon_" + std::to_string(size) + ".png", gen::icon_png(size)) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "gen-assets: cannot write the assets into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
