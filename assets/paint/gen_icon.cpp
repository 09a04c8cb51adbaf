// The program's icon: a bronze medallion holding a faceted gem, painted at
// eight sizes with 4 x 4 supersampling and an alpha channel, stored as an
// .ico file of 32-bit BMP-format images (each with its 1-bit AND mask); and
// the same design as PNG files for the desktop (icon_png).
#include "gen_assets.h"

#include <algorithm>

namespace gen {

namespace {

struct Rgba {
    Rgb c;
    float a;
};

// The design on a unit square: (u, v) in -1..1, v downwards.
Rgba icon_sample(float u, float v) {
    float d = std::sqrt(u * u + v * v);
    if (d > 0.96f) return Rgba{rgb(0, 0, 0), 0};
    float angle = std::atan2(v, u);
    if (d > 0.64f) {
        // The bronze rim, lit from the top left, with a thin groove.
        float lit = 0.5f - 0.5f * (u * 0.6f + v * 0.8f) / d;
        Rgb c = mix(rgb(0.50f, 0.33f, 0.12f), rgb(1.0f, 0.84f, 0.50f), lit);
        if (std::fabs(d - 0.80f) < 0.025f) c = c * 0.55f;
        return Rgba{c, 1};
    }
    if (d > 0.58f) return Rgba{rgb(0.22f, 0.12f, 0.05f), 1};     // the setting's shadow
    // The gem: eight facets round a flat table, violet to rose.
    float facet = std::floor((angle + PI) / (2 * PI) * 8.0f + 0.5f) / 8.0f * 2 * PI - PI;
    float lit = 0.5f + 0.5f * std::cos(facet + 2.3f);
    if (d < 0.28f) lit = 0.8f;
    Rgb c = mix(rgb(0.22f, 0.03f, 0.30f), rgb(0.98f, 0.42f, 0.70f), lit * (1.0f - 0.35f * d / 0.58f));
    float hx = u + 0.22f, hy = v + 0.26f;
    if (hx * hx + hy * hy < 0.012f) c = rgb(1, 1, 1);
    return Rgba{c, 1};
}

// The design painted at size x size: BGRA rows, top row first.
std::vector<uint8_t> icon_pixels(int size) {
    const int ss = 4;
    std::vector<uint8_t> bgra(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb sum = rgb(0, 0, 0);
            float alpha = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    float u = (float(x) + (float(i) + 0.5f) / ss) / float(size) * 2 - 1;
                    float v = (float(y) + (float(j) + 0.5f) / ss) / float(size) * 2 - 1;
                    Rgba s = icon_sample(u, v);
                    sum = sum + s.c * s.a;
                    alpha += s.a;
                }
            uint8_t* p = &bgra[(size_t(y) * size_t(size) + size_t(x)) * 4];
            float a = alpha / float(ss * ss);
            Rgb c = alpha > 0 ? sum * (1.0f / alpha) : rgb(0, 0, 0);
            p[0] = uint8_t(clamp01(c.b) * 255.0f + 0.5f);
            p[1] = uint8_t(clamp01(c.g) * 255.0f + 0.5f);
            p[2] = uint8_t(clamp01(c.r) * 255.0f + 0.5f);
            p[3] = uint8_t(a * 255.0f + 0.5f);
        }
    return bgra;
}

void put32_big(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32_big(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32_big(out, crc32(&out[start], out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: the icons are
// small, and this needs no compressor.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    const size_t max_block = 65535;
    size_t at = 0;
    do {
        const size_t n = std::min(max_block, raw.size() - at);
        out.push_back(at + n == raw.size() ? 1 : 0);  // BFINAL on the last block, BTYPE 00
        put_le16(out, uint32_t(n));
        put_le16(out, uint32_t(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;  // Adler-32
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32_big(out, b << 16 | a);
    return out;
}

}  // namespace

std::vector<uint8_t> icon_png(int size) {
    const std::vector<uint8_t> bgra = icon_pixels(size);
    // Scanlines of RGBA, each after filter byte 0 (none).
    std::vector<uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &bgra[(size_t(y) * size_t(size) + size_t(x)) * 4];
            raw.insert(raw.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    std::vector<uint8_t> header;
    put32_big(header, uint32_t(size));
    put32_big(header, uint32_t(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, filter method 0, no interlace
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> icon_file() {
    std::vector<uint8_t> bgra;
    int painted = 0;  // the side bgra holds
    return icon_group_file([&](int side, uint32_t x, uint32_t y, uint8_t* pixel) {
        if (side != painted) {
            bgra = icon_pixels(side);
            painted = side;
        }
        const uint8_t* p = &bgra[(size_t(y) * size_t(side) + x) * 4];
        std::copy(p, p + 4, pixel);
    });
}

}  // namespace gen
