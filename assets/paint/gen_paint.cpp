// Painting toolkit for the asset generator: hashing and value noise,
// colour helpers and anti-aliased primitives over the float canvas.
#include "gen_assets.h"

#include <algorithm>

namespace gen {

// Mixes the seed and both coordinates into one 32-bit value with multiply and xor-shift rounds.
// The noise functions below, and the Truchet and stained-glass pictures, take their lattice values
// from it, so changing any constant here changes the bytes of those pictures.
uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float noise2(float x, float y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    // Taking the floor before converting sends negative coordinates to the cell below. For example
    // -0.5 lands in cell -1, where truncation would give 0.
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    float tx = x - fx, ty = y - fy;
    // Easing the fraction with 3t² - 2t³ keeps both the value and its slope continuous across cell
    // edges. For example x = 2.25 gives ix = 2 and tx = 0.25, which eases to 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

float noise1(float x, uint32_t seed) {
    float fx = std::floor(x);
    int32_t ix = int32_t(fx);
    float t = x - fx;
    t = t * t * (3.0f - 2.0f * t);
    // The one-dimensional noise reads its lattice from row y = 0 of the same hash.
    return lerp(hash01(ix, 0, seed), hash01(ix + 1, 0, seed), t);
}

float fbm2(float x, float y, uint32_t seed, int octaves, float gain) {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave offsets the seed by 101 so the layers are independent.
        sum += amp * noise2(x, y, seed + uint32_t(i) * 101u);
        norm += amp;
        amp *= gain;
        // Each octave is turned a little so the lattices do not line up.
        float nx = x * 1.6f - y * 1.2f, ny = x * 1.2f + y * 1.6f;
        // The matrix (1.6, -1.2; 1.2, 1.6) scales by exactly 2, since √(1.6² + 1.2²) = 2, so each
        // octave doubles the frequency as the header states.
        x = nx + 17.3f;
        y = ny + 5.1f;
    }
    // Dividing by the summed amplitudes keeps the result in 0..1. For 3 octaves at gain 0.5, norm
    // = 1 + 0.5 + 0.25 = 1.75.
    return sum / norm;
}

float fbm1(float x, uint32_t seed, int octaves, float gain) {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise1(x, seed + uint32_t(i) * 101u);
        norm += amp;
        amp *= gain;
        // The factor is 2.03 rather than 2, and the offset is added so the octaves' lattice points
        // do not coincide.
        x = x * 2.03f + 11.7f;
    }
    return sum / norm;
}

Cell voronoi(float x, float y, uint32_t seed) {
    int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
    Cell best{1e9f, 1e9f, 0};
    // Only the 3 x 3 block of cells around the point's own cell is searched for feature points.
    for (int32_t j = iy - 1; j <= iy + 1; ++j)
        for (int32_t i = ix - 1; i <= ix + 1; ++i) {
            uint32_t h = hash3(i, j, seed);
            // The low 16 bits place the point across the cell and the high 16 bits place it down
            // the cell. Both stay within 0.1..0.9 of the cell.
            float px = float(i) + 0.1f + 0.8f * float(h & 0xFFFF) / 65536.0f;
            float py = float(j) + 0.1f + 0.8f * float(h >> 16) / 65536.0f;
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            // A new nearest point demotes the old nearest to second place. Only the nearest
            // point's hash is kept as the id.
            if (d < best.f1) {
                best.f2 = best.f1;
                best.f1 = d;
                best.id = h;
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    return best;
}

Rgb cosine_palette(float t, Rgb a, Rgb b, Rgb c, Rgb d) {
    const float tau = 2.0f * PI;
    // Each channel has its own frequency and phase. With t = 0 and d = 0 the colour is a + b.
    return Rgb{a.r + b.r * std::cos(tau * (c.r * t + d.r)), a.g + b.g * std::cos(tau * (c.g * t + d.g)),
               a.b + b.b * std::cos(tau * (c.b * t + d.b))};
}

Rgb hsv(float h, float s, float v) {
    // fract wraps any hue into one turn, and multiplying by 6 gives the sector. For example h =
    // -0.25 becomes 0.75, which is 4.5: sector 4 with f = 0.5. The default case takes sector 5.
    h = fract(h) * 6.0f;
    int i = int(h);
    float f = h - float(i);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return Rgb{v, t, p};
    case 1: return Rgb{q, v, p};
    case 2: return Rgb{p, v, t};
    case 3: return Rgb{p, q, v};
    case 4: return Rgb{t, p, v};
    default: return Rgb{v, p, q};
    }
}

Rgb gradient(const std::vector<Stop>& stops, float t) {
    // A t below the first stop clamps to the first colour, and a t past the last stop falls
    // through to the last colour.
    if (t <= stops.front().at) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            float u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            // The blend between neighbouring stops is eased with smoothstep, so colours settle at
            // each stop. For stops at 0 and 0.5 with t = 0.25, u = 0.5 and the result is the exact
            // midpoint.
            return mix(stops[i - 1].colour, stops[i].colour, smoothstep(0, 1, u));
        }
    }
    return stops.back().colour;
}

void fill_vertical(Image& img, const std::vector<Stop>& stops, int y0, int y1) {
    for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y) {
        // Rows are clipped to the image, but the gradient position is still measured from y0. A
        // band that starts above the image therefore shows only its lower part.
        Rgb c = gradient(stops, float(y - y0) / float(y1 - y0));
        for (int x = 0; x < img.w; ++x) img.at(x, y) = c;
    }
}

void disc(Image& img, float cx, float cy, float r, Rgb c, float a) {
    // The box is padded one pixel past the radius so the soft edge fits inside it.
    int x0 = int(std::floor(cx - r - 1)), x1 = int(std::ceil(cx + r + 1));
    int y0 = int(std::floor(cy - r - 1)), y1 = int(std::ceil(cy + r + 1));
    for (int y = std::max(0, y0); y <= std::min(img.h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.w - 1, x1); ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            // Coverage falls linearly across one pixel. A pixel centre exactly on the radius gets
            // 0.5, and one at r + 0.5 gets 0.
            float cover = clamp01(r + 0.5f - std::sqrt(dx * dx + dy * dy));
            if (cover > 0) img.blend(x, y, c, cover * a);
        }
}

void ring(Image& img, float cx, float cy, float r, float width, Rgb c, float a) {
    float half = width * 0.5f;
    int x0 = int(std::floor(cx - r - half - 1)), x1 = int(std::ceil(cx + r + half + 1));
    int y0 = int(std::floor(cy - r - half - 1)), y1 = int(std::ceil(cy + r + half + 1));
    for (int y = std::max(0, y0); y <= std::min(img.h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.w - 1, x1); ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            // The distance is measured to the circle of radius r itself, so the band is `width`
            // wide and centred on it.
            float d = std::fabs(std::sqrt(dx * dx + dy * dy) - r);
            float cover = clamp01(half + 0.5f - d);
            if (cover > 0) img.blend(x, y, c, cover * a);
        }
}

void segment(Image& img, float ax, float ay, float bx, float by, float width, Rgb c, float a) {
    float half = width * 0.5f;
    int x0 = int(std::floor(std::min(ax, bx) - half - 1)), x1 = int(std::ceil(std::max(ax, bx) + half + 1));
    int y0 = int(std::floor(std::min(ay, by) - half - 1)), y1 = int(std::ceil(std::max(ay, by) + half + 1));
    float vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    for (int y = std::max(0, y0); y <= std::min(img.h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.w - 1, x1); ++x) {
            float px = float(x) + 0.5f - ax, py = float(y) + 0.5f - ay;
            // The pixel centre is projected onto the segment and clamped to its ends, which gives
            // round caps. A zero-length segment draws a disc at its start point.
            float t = len2 > 0 ? clamp01((px * vx + py * vy) / len2) : 0.0f;
            float dx = px - vx * t, dy = py - vy * t;
            float cover = clamp01(half + 0.5f - std::sqrt(dx * dx + dy * dy));
            if (cover > 0) img.blend(x, y, c, cover * a);
        }
}

void glow(Image& img, float cx, float cy, float radius, Rgb c, float strength) {
    // The falloff reaches zero at three radii, because d2 counts squared radii and stops at 9.
    // `reach` covers that distance.
    int reach = int(radius * 3.0f) + 1;
    float inv = 1.0f / (radius * radius);
    for (int y = std::max(0, int(cy) - reach); y <= std::min(img.h - 1, int(cy) + reach); ++y)
        for (int x = std::max(0, int(cx) - reach); x <= std::min(img.w - 1, int(cx) + reach); ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float d2 = (dx * dx + dy * dy) * inv;
            // Light is added, not blended. At one radius (d2 = 1) it adds strength / 5 × 8/9.
            if (d2 < 9.0f) img.add(x, y, c, strength / (1.0f + d2 * 4.0f) * (1.0f - d2 / 9.0f));
        }
}

void stars(Image& img, int y0, int y1, int count, uint32_t seed, float brightness, float crowding) {
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        // Each star draws four values in fixed order: x, its row position, magnitude and tint.
        // Changing the order or the count reshuffles the whole field.
        float x = rng.range(0, float(img.w));
        // A power of a uniform value crowds the stars toward y0.
        float u = std::pow(rng.uniform(), crowding);
        float y = float(y0) + float(y1 - y0) * u;
        // Fading applies only when crowding is above 1, and a star at y1 (u = 1) fades to nothing.
        float fade = crowding > 1.0f ? 1.0f - u : 1.0f;
        float mag = rng.uniform();
        // Cubing makes bright stars rare. Only uniform draws above about 0.766 pass the 0.45 glow
        // threshold.
        mag = mag * mag * mag;
        float tint = rng.uniform();
        Rgb c = tint < 0.3f ? rgb(0.75f, 0.85f, 1.0f) : (tint > 0.85f ? rgb(1.0f, 0.85f, 0.7f) : rgb(1, 1, 1));
        float b = brightness * fade * (0.25f + 0.75f * mag);
        disc(img, x, y, 0.45f + 0.9f * mag, c, clamp01(b * 1.2f));
        if (mag > 0.45f) glow(img, x, y, 1.5f + 3.0f * mag, c, 0.12f * b);
    }
}

}  // namespace gen
