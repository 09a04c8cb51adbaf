// The scenic pictures: mountains at dusk, a descent into the ocean, a city
// at night, a misty forest at sunrise and an aurora over sea ice. Each is
// composed for a tall canvas that is scrolled from the top down.
#include "gen_assets.h"

#include <algorithm>

namespace gen {

namespace {

// Fills column x from the anti-aliased edge at `top` (a fraction of a row)
// down to row `bottom` (exclusive) with colours from `shade`(y).
template <typename Shade>
void fill_column(Image& img, int x, float top, int bottom, Shade shade) {
    // Rows above the canvas are skipped and the loop stops at the image height, so `top` may be
    // negative and `bottom` may run past the image.
    int y0 = std::max(0, int(std::floor(top)));
    for (int y = y0; y < std::min(bottom, img.h); ++y) {
        // Only the first row gets partial cover: for top = 10.3, row 10 is blended at 0.7 and
        // every row below it at 1. With a negative top, row 0 already has full cover.
        float cover = clamp01(float(y) + 1.0f - top);
        img.blend(x, y, shade(y), cover);
    }
}

// A conifer: a tiered crown of `tiers` steps on a short trunk, standing on (cx, base).
void conifer(Image& img, float cx, float base, float height, float width, int tiers, Rgb c) {
    // `t` below runs from 0 at the tip to 1 at `base`. Rows are drawn from the tip's row down to
    // `base` inclusive.
    float top = base - height;
    for (int y = std::max(0, int(top)); y < std::min(img.h, int(base) + 1); ++y) {
        float t = (float(y) + 0.5f - top) / height;            // 0 at the tip, 1 at the foot
        // int(top) can lie up to a pixel above the tip, so rows whose centre is still above it are
        // skipped rather than drawn with a negative width.
        if (t < 0) continue;
        // fract restarts at each tier, so within a tier the half-width grows from 55% to 100% of
        // the cone's outline. With tiers = 4 and t = 0.3, t*4 = 1.2 gives tier = 0.2, and a width
        // of 10 gives half = 5*0.3*0.64 = 0.96.
        float tier = fract(t * float(tiers));
        float half = width * 0.5f * t * (0.55f + 0.45f * tier);
        // The lowest 8% of the height is drawn as a narrow trunk at least one pixel in half-width,
        // whatever the crown width.
        if (t > 0.92f) half = std::max(width * 0.04f, 1.0f);   // the trunk
        // The span is widened by a pixel on each side so that the linear cover ramp below can fade
        // the edge smoothly.
        for (int x = int(cx - half - 1); x <= int(cx + half + 1); ++x) {
            float cover = clamp01(half + 0.5f - std::fabs(float(x) + 0.5f - cx));
            img.blend(x, y, c, cover);
        }
    }
}

// A fish seen from the side, facing right when dir > 0.
void fish(Image& img, float cx, float cy, float len, float dir, Rgb body, Rgb belly) {
    // `a` and `b` are the half-length and half-height of the elliptical body. The scan box adds
    // the tail behind and 1.6*b vertically, which holds the tail's widest half-height of 1.5*b.
    float a = len * 0.5f, b = len * 0.2f, tail = len * 0.35f;
    int x0 = int(cx - a - tail - 2), x1 = int(cx + a + tail + 2);
    for (int y = int(cy - b * 1.6f - 2); y <= int(cy + b * 1.6f + 2); ++y)
        for (int x = x0; x <= x1; ++x) {
            // Multiplying by `dir` mirrors the shape, so positive dx always points toward the head
            // and the same tail test serves both directions.
            float dx = (float(x) + 0.5f - cx) * dir, dy = float(y) + 0.5f - cy;
            float q = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
            // (1 - q) * b approximates how many pixels inside the edge a point lies along the
            // short axis. Adding 0.5 centres the one-pixel anti-aliasing ramp on the outline.
            float cover = clamp01((1.0f - q) * b + 0.5f);
            // The tail: a wedge opening backwards from the body's end.
            float tx = -dx - a * 0.8f;
            // `tx` is measured backwards from a point at 0.8*a behind the centre, so the tail
            // overlaps the body's rear and has no gap.
            if (tx > 0 && tx < tail) {
                // The wedge's half-height grows linearly from 0.3*b at its root to 1.5*b at its
                // far end.
                float half = b * 0.3f + tx / tail * b * 1.2f;
                // The second factor cuts the wedge off cleanly at `tail`. Taking the max with the
                // body cover joins the two shapes without double blending.
                cover = std::max(cover, clamp01(half + 0.5f - std::fabs(dy)) * clamp01(tail - tx + 0.5f));
            }
            if (cover <= 0) continue;
            // Since y grows downwards, pixels above the centre line get `body` and those below get
            // `belly`, with the blend spread over the full body height.
            Rgb c = mix(body, belly, smoothstep(-b, b, dy));
            img.blend(x, y, c, cover);
        }
}

// A whale seen from the side, head at (x, y), `length` pixels long, swimming left.
void whale(Image& img, float x, float y, float length, Rgb body) {
    // The belly colour is the body colour shifted 30% toward a pale grey-blue.
    Rgb belly = mix(body, rgb(0.30f, 0.45f, 0.55f), 0.3f);
    // The half-thickness rises as a square root over the first quarter for a blunt head, peaks at
    // 0.11*length, then tapers to 12% of that peak at the tail. With length 400 that is 44 px at t
    // = 0.25 and about 5.3 px at t = 1.
    auto thickness = [&](float t) {
        return length * 0.11f * (t < 0.25f ? std::sqrt(t / 0.25f) : 1.0f - 0.88f * std::pow((t - 0.25f) / 0.75f, 1.3f));
    };
    // The body's centre line sags and rises by 0.04*length (16 px for a 400 px whale) along its
    // length, giving a gentle swimming curve.
    auto centre = [&](float t) { return y + length * 0.04f * std::sin(t * PI * 1.2f); };
    // t = 0 at `x`, the head, and t = 1 at the tail on the right.
    for (int px = int(x); px <= int(x + length); ++px) {
        float t = (float(px) + 0.5f - x) / length;
        float c = centre(t), half = thickness(t);
        for (int py = int(c - half - 1); py <= int(c + half + 1); ++py) {
            float d = std::fabs(float(py) + 0.5f - c);
            float cover = clamp01(half + 0.5f - d);
            // The pale throat with its grooves under the front half.
            float under = smoothstep(c - half * 0.1f, c + half, float(py)) * (1 - smoothstep(0.3f, 0.6f, t));
            Rgb col = mix(body, belly, under);
            // Within the pale throat, rows whose offset from the centre line is a multiple of five
            // stay body-coloured, drawing the grooves as dark stripes.
            if (under > 0.3f && int(float(py) - c) % 5 == 0) col = body;
            img.blend(px, py, col, cover);
        }
    }
    // Flukes, swept back from the tail stock, and the long flipper.
    float tx = x + length, ty = centre(1.0f);
    // The two flukes mirror each other about the tail stock. Each is six segments reaching
    // 0.11*length back and 0.08*length up or down, and each narrows as `a` grows.
    for (int side = -1; side <= 1; side += 2)
        for (int k = 0; k < 6; ++k) {
            float a = float(k) / 6.0f, b = float(k + 1) / 6.0f;
            segment(img, tx + length * 0.11f * a, ty + float(side) * length * 0.08f * a,
                    tx + length * 0.11f * b, ty + float(side) * length * 0.08f * b, length * 0.03f * (1.2f - a), body);
        }
    // The flipper starts at 28% of the length, below the centre line by 0.6 of the local
    // thickness. It sweeps 0.2*length back and 0.12*length down, tapering from 1.1 to about 0.43
    // of its base width.
    float fx = x + length * 0.28f, fy = centre(0.28f) + thickness(0.28f) * 0.6f;
    for (int k = 0; k < 6; ++k) {
        float a = float(k) / 6.0f, b = float(k + 1) / 6.0f;
        segment(img, fx + length * 0.2f * a, fy + length * 0.12f * a, fx + length * 0.2f * b, fy + length * 0.12f * b,
                length * 0.035f * (1.1f - 0.8f * a), body);
    }
    // The eye sits at 12% of the length, just below the centre line.
    disc(img, x + length * 0.12f, centre(0.12f) + thickness(0.12f) * 0.15f, 1.5f, rgb(0.0f, 0.0f, 0.0f), 0.8f);
}

}  // namespace

// The layers are painted from back to front: sky, stars, clouds, sun glow, moon, then nine ridges,
// each covering the ones behind it.
void picture_mountains(Image& img) {
    const int W = img.w, H = img.h;
    const float horizon = 0.60f * float(H);
    fill_vertical(img,
                  {{0.00f, rgb(0.010f, 0.010f, 0.045f)},
                   {0.30f, rgb(0.035f, 0.035f, 0.130f)},
                   {0.55f, rgb(0.150f, 0.075f, 0.290f)},
                   {0.76f, rgb(0.520f, 0.190f, 0.400f)},
                   {0.89f, rgb(0.950f, 0.470f, 0.300f)},
                   {1.00f, rgb(1.000f, 0.820f, 0.520f)}},
                  0, int(horizon + 120));
    // Below the gradient's end the rows are filled with exactly the last stop's colour, so there
    // is no seam where the gradient stops.
    for (int y = int(horizon + 120); y < H; ++y)
        for (int x = 0; x < W; ++x) img.at(x, y) = rgb(1.0f, 0.82f, 0.52f);
    stars(img, 0, int(horizon * 0.75f), 1500, 1200, 1.0f);
    // Streaks of cloud in the afterglow, lit from below.
    for (int y = int(horizon * 0.55f); y < int(horizon + 60); ++y) {
        // `band` fades in between 55% and 75% of the horizon height and fades out from 80 rows
        // above to 60 rows below it. The loop bounds match the rows where it can be nonzero.
        float band = smoothstep(horizon * 0.55f, horizon * 0.75f, float(y)) * (1 - smoothstep(horizon - 80, horizon + 60, float(y)));
        for (int x = 0; x < W; ++x) {
            // Sampling the noise 0.004 per column but 0.035 per row makes its features about nine
            // times wider than tall, which gives the streaks.
            float c = fbm2(float(x) * 0.004f, float(y) * 0.035f, 12, 5);
            float cloud = smoothstep(0.52f, 0.72f, c) * band;
            if (cloud <= 0) continue;
            // The clouds shade from violet high up to peach at the horizon.
            float warm = smoothstep(horizon * 0.6f, horizon, float(y));
            img.blend(x, y, mix(rgb(0.35f, 0.16f, 0.38f), rgb(1.0f, 0.55f, 0.45f), warm), cloud * 0.7f);
        }
    }
    // The sun just below the horizon, and a crescent moon high up.
    glow(img, float(W) * 0.32f, horizon + 80, 160, rgb(1.0f, 0.6f, 0.3f), 0.35f);
    // The crescent is the lit disc minus a disc of radius mr - 1.5 whose centre is 13 px right and
    // 7 px up. What stays bright is a sliver on the lower left.
    const float mx = 462, my = 430, mr = 34;
    for (int y = int(my - mr - 2); y <= int(my + mr + 2); ++y)
        for (int x = int(mx - mr - 2); x <= int(mx + mr + 2); ++x) {
            float dx = float(x) + 0.5f - mx, dy = float(y) + 0.5f - my;
            float lit = clamp01(mr + 0.5f - std::sqrt(dx * dx + dy * dy));
            float sx = dx - 13, sy = dy + 7;
            float shadow = clamp01(mr - 1.5f + 0.5f - std::sqrt(sx * sx + sy * sy));
            img.blend(x, y, rgb(1.0f, 0.95f, 0.82f), lit * (1 - shadow));
        }
    glow(img, mx, my, 40, rgb(0.6f, 0.55f, 0.5f), 0.12f);
    // Ridges from far to near: each nearer ridge darker, lower, its valley
    // filled with mist the colour of the afterglow.
    const int layers = 9;
    for (int i = 0; i < layers; ++i) {
        // `depth` runs from 0 for the farthest ridge to 1 for the nearest. The bases are spread
        // from 60 rows below the horizon to 90 rows above the bottom, and the exponent 0.9 spaces
        // the farther ones a little wider apart.
        float depth = float(i) / float(layers - 1);
        float base = lerp(horizon + 60, float(H) - 90, std::pow(depth, 0.9f));
        // Far ridges are tall and smooth, near ones low and busier. For i = 4 (depth 0.5), amp is
        // 285 and freq is 0.0055.
        float amp = lerp(420, 150, depth);
        float freq = lerp(0.004f, 0.007f, depth);
        // The exponent 0.55 makes the rock darken quickly over the first few layers, leaving the
        // near ridges almost black.
        Rgb rock = mix(rgb(0.55f, 0.36f, 0.52f), rgb(0.025f, 0.02f, 0.045f), std::pow(depth, 0.55f));
        Rgb mist = mix(rgb(0.95f, 0.62f, 0.55f), rgb(0.30f, 0.16f, 0.30f), depth);
        std::vector<float> ridge(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x) {
            // Each layer has its own noise seed (1300, 1307, ...), so no two ridge lines repeat.
            float n = fbm1(float(x) * freq, 1300 + uint32_t(i) * 7, 5, 0.45f);
            // `peak` is 1 where n = 0.5 and falls linearly on either side. Squaring it before
            // weighting sharpens the crests against the smoother n term.
            float peak = 1.0f - std::fabs(2.0f * n - 1.0f);               // sharp crests
            ridge[size_t(x)] = base - amp * (0.45f * n + 0.55f * peak * peak);
        }
        // The mist lies in level sheets: it thickens with the height below
        // the ridge's mean line, the same for every column.
        const float mist_top = base - amp * 0.55f, mist_bottom = base + 40;
        for (int x = 0; x < W; ++x) {
            float top = ridge[size_t(x)];
            fill_column(img, x, top, H, [&](int y) {
                // The colour depends only on y and the layer, so mist forms flat horizontal bands
                // across all columns.
                Rgb c = mix(rock, mist, 0.6f * smoothstep(mist_top, mist_bottom, float(y)));
                // The crest line catches the afterglow.
                return c + rgb(0.25f, 0.12f, 0.08f) * ((1 - depth) * clamp01(1.5f - (float(y) - top) * 0.5f));
            });
        }
        // Pines along the nearer ridges.
        if (i >= layers - 4) {
            // Each of the four nearest layers seeds its own generator, so its trees stay put if
            // another layer's count changes. The counts are 90, 140, 190 and 240 from back to
            // front.
            Rng rng(1400 + uint32_t(i));
            int count = 90 + 50 * (i - (layers - 4));
            for (int k = 0; k < count; ++k) {
                float x = rng.range(0, float(W));
                // Heights of 8 to 22 px grow up to 2.5 times on the nearest ridge.
                float h = rng.range(8, 22) * (1.0f + 1.5f * depth);
                // The foot sits 3 px below the crest so the trunk merges into the rock. The trees
                // share the rock colour and read as silhouettes. The index is clamped in case the
                // random x lands on W.
                conifer(img, x, ridge[size_t(std::clamp(int(x), 0, W - 1))] + 3, h, h * 0.45f, 4, rock);
            }
        }
    }
}

// One generator seeded 1503 feeds bubbles, fish, jellyfish, plankton, kelp and anemones in that
// order, so changing any earlier count moves everything drawn after it.
void picture_ocean(Image& img) {
    const int W = img.w, H = img.h;
    const std::vector<Stop> water = {{0.00f, rgb(0.50f, 0.85f, 0.90f)}, {0.05f, rgb(0.16f, 0.58f, 0.74f)},
                                     {0.25f, rgb(0.03f, 0.28f, 0.48f)}, {0.55f, rgb(0.01f, 0.11f, 0.25f)},
                                     {0.80f, rgb(0.004f, 0.04f, 0.11f)}, {1.00f, rgb(0.0f, 0.012f, 0.04f)}};
    for (int y = 0; y < H; ++y) {
        Rgb base = gradient(water, float(y) / float(H));
        // The light shafts fade with depth on a 900-row scale and the caustics on a 260-row scale.
        float fall = std::exp(-float(y) / 900.0f);
        float caustic_fall = std::exp(-float(y) / 260.0f);
        for (int x = 0; x < W; ++x) {
            Rgb c = base;
            // Shafts of light slanting down from the surface.
            float ray = fbm1((float(x) - float(y) * 0.35f) * 0.018f, 1500, 3);
            c = c + rgb(0.35f, 0.65f, 0.70f) * (std::pow(ray, 4.0f) * 0.9f * fall);
            // Caustics: a net of bright lines just under the surface.
            if (caustic_fall > 0.02f) {
                float n = fbm2(float(x) * 0.018f, float(y) * 0.03f, 1501, 3);
                // 1 - |sin| peaks wherever n*22 crosses a multiple of pi, tracing many contour
                // lines of the noise. The tenth power below thins them to a net.
                float line = 1.0f - std::fabs(std::sin(n * 22.0f));
                c = c + rgb(0.5f, 0.8f, 0.8f) * (std::pow(line, 10.0f) * 0.5f * caustic_fall);
            }
            img.at(x, y) = c;
        }
    }
    // The rippled surface seen from below.
    for (int x = 0; x < W; ++x) {
        // `s` is the depth of the surface band in each column, waving with a sine and noise.
        float s = 18 + 7 * std::sin(float(x) * 0.031f) + 10 * fbm1(float(x) * 0.02f, 1502, 3);
        for (int y = 0; y < int(s) + 1; ++y)
            img.blend(x, y, rgb(0.85f, 0.97f, 1.0f), clamp01(s - float(y)) * (0.6f + 0.4f * float(y) / s));
    }
    // Rising bubbles.
    Rng rng(1503);
    for (int k = 0; k < 260; ++k) {
        float x = rng.range(0, float(W)), y = rng.range(40, float(H) * 0.6f);
        float r = rng.range(1.5f, 6.0f);
        // Bubbles are brighter near the surface: opacity is 0.8 at the top and about 0.36 at 1200
        // rows, never below 0.1.
        float a = 0.7f * std::exp(-y / 1200.0f) + 0.1f;
        ring(img, x, y, r, 1.0f, rgb(0.8f, 0.95f, 1.0f), a);
        disc(img, x - r * 0.35f, y - r * 0.35f, r * 0.25f, rgb(1, 1, 1), a);
    }
    // Schools of fish, each swirling along its own curve, darker the deeper they swim.
    const float schools[][4] = {{320, 520, 150, 16}, {220, 1050, 130, 20}, {420, 1500, 120, 14}};
    for (int s = 0; s < 3; ++s) {
        float sx = schools[s][0], sy = schools[s][1], spread = schools[s][2], len = schools[s][3];
        float dir = s == 1 ? -1.0f : 1.0f;
        // Each school's colour is the water colour at its depth darkened 55%, so deeper schools
        // come out darker.
        Rgb body = mix(gradient(water, sy / float(H)), rgb(0.0f, 0.02f, 0.05f), 0.55f);
        Rgb belly = mix(body, rgb(0.7f, 0.85f, 0.9f), 0.45f);
        for (int k = 0; k < 170; ++k) {
            float t = rng.range(0, 2 * PI);
            // The square root spreads fish evenly over a disc, which is then stretched to 1.8
            // times the spread horizontally and 0.9 vertically.
            float rr = spread * std::sqrt(rng.uniform());
            // The sine term shifts fish sideways by an amount that depends on their radius,
            // bending the school into a swirl. At rr = 150 the shift is 30*sin(7.5) ≈ 28 px.
            float x = sx + rr * 1.8f * std::cos(t) + 30 * std::sin(rr * 0.05f);
            float y = sy + rr * 0.9f * std::sin(t);
            fish(img, x, y, len * rng.range(0.8f, 1.2f), dir, body, belly);
        }
    }
    // A humpback whale passing through the blue, dim in the depth.
    whale(img, 90, 1800, 400, mix(gradient(water, 1800.0f / float(H)), rgb(0.0f, 0.01f, 0.03f), 0.65f));
    // Jellyfish drifting in the twilight zone, glowing.
    const float jellies[][4] = {{170, 2050, 38, 0.90f}, {470, 2330, 28, 0.55f}, {300, 2620, 46, 0.75f},
                                {110, 2900, 22, 0.30f}, {520, 3050, 32, 0.62f}};
    for (const auto& j : jellies) {
        float jx = j[0], jy = j[1], r = j[2];
        Rgb tone = hsv(j[3], 0.55f, 1.0f);
        glow(img, jx, jy, r * 1.6f, tone, 0.12f);
        for (int t = 0; t < 9; ++t) {
            // The nine tentacles hang from points spaced 0.2*r apart, from -0.8*r to +0.8*r around
            // the centre.
            float ox = jx + (float(t) - 4.0f) * r * 0.2f;
            float len = r * rng.range(4.0f, 7.0f), phase = rng.range(0, 6.28f);
            float px = ox, py = jy;
            // Each tentacle is built from 4 px steps that sway with a sine. Its opacity falls
            // linearly to zero at its length of 4 to 7 radii.
            for (float d = 4; d < len; d += 4) {
                float nx = ox + std::sin(d * 0.04f + phase) * r * 0.25f, ny = jy + d;
                segment(img, px, py, nx, ny, 1.4f, tone, 0.5f * (1 - d / len));
                px = nx;
                py = ny;
            }
        }
        // The bell is drawn after the tentacles so it lies over their roots. Only rows down to the
        // centre are scanned.
        for (int y = int(jy - r - 2); y <= int(jy + 2); ++y)
            for (int x = int(jx - r - 2); x <= int(jx + r + 2); ++x) {
                // The bell is an ellipse 0.8 times as tall as it is wide.
                float dx = (float(x) + 0.5f - jx) / r, dy = (float(y) + 0.5f - jy) / (r * 0.8f);
                float q = std::sqrt(dx * dx + dy * dy);
                // Past q = 1 + 1/r the edge cover is already zero, so those pixels are skipped. So
                // is the lower half (dy > 0), leaving a dome.
                if (q > 1.0f + 1.0f / r || dy > 0.0f) continue;
                float edge = clamp01((1.0f - q) * r + 0.5f);
                // q^6 stays near zero in the middle and rises near the rim, making the bell's edge
                // glow brightest. Additive blending lets it lighten whatever lies behind it.
                float rim = std::pow(q, 6.0f);
                img.add(x, y, tone, edge * (0.18f + 0.6f * rim));
            }
    }
    // Luminous plankton in the deep.
    for (int k = 0; k < 700; ++k) {
        // The square root pushes the samples toward 1, so plankton fill only the lower half of the
        // canvas and grow denser toward the bottom.
        float y = float(H) * (0.5f + 0.5f * std::sqrt(rng.uniform()));
        float x = rng.range(0, float(W));
        Rgb c = rng.uniform() < 0.7f ? rgb(0.3f, 0.9f, 0.8f) : rgb(0.5f, 0.6f, 1.0f);
        float b = rng.range(0.2f, 1.0f);
        disc(img, x, y, 0.6f, c, b * 0.8f);
        glow(img, x, y, 2.5f, c, 0.05f * b);
    }
    // The sea floor: dark sand, kelp and glowing anemones.
    std::vector<float> floor_y(static_cast<size_t>(W));
    // The floor lies between 170 and 280 rows above the bottom, following low-frequency noise.
    for (int x = 0; x < W; ++x) floor_y[size_t(x)] = float(H) - 170 - 110 * fbm1(float(x) * 0.006f, 1504, 4);
    for (int k = 0; k < 14; ++k) {
        float x0 = rng.range(10, float(W) - 10);
        float height = rng.range(250, 700), phase = rng.range(0, 6.28f), width = rng.range(4, 7);
        // The kelp is drawn before the sand, and its base sits 10 rows below the floor line, so
        // the sand fill later hides its root.
        float base = floor_y[size_t(int(x0))] + 10;
        Rgb kelp = mix(rgb(0.03f, 0.09f, 0.07f), rgb(0.05f, 0.16f, 0.10f), rng.uniform());
        float px = x0, py = base;
        for (float d = 6; d < height; d += 6) {
            float nx = x0 + std::sin(d * 0.012f + phase) * 30, ny = base - d;
            // The stalk narrows to 40% of its width at the top.
            float w = width * (1 - 0.6f * d / height);
            segment(img, px, py, nx, ny, w, kelp);
            // With 6 px steps, a frond branches at every sixth step. Each new frond flips side,
            // since (d / 36) alternates between odd and even.
            if (int(d) % 36 == 0) {
                float side = (int(d) / 36) % 2 ? 1.0f : -1.0f;
                segment(img, nx, ny, nx + side * 18, ny - 14, w * 0.8f, kelp);
            }
            px = nx;
            py = ny;
        }
    }
    for (int x = 0; x < W; ++x)
        fill_column(img, x, floor_y[size_t(x)], H, [&](int y) {
            float d = float(y) - floor_y[size_t(x)];
            float grain = fbm2(float(x) * 0.05f, float(y) * 0.12f, 1505, 3);
            // The sand darkens over the first 140 rows below its surface, and the grain noise
            // varies brightness by roughly ±20%.
            return mix(rgb(0.06f, 0.09f, 0.12f), rgb(0.015f, 0.02f, 0.03f), smoothstep(0, 140, d)) * (0.8f + 0.4f * grain);
        });
    for (int k = 0; k < 22; ++k) {
        float x = rng.range(0, float(W));
        // The anemones are drawn after the sand, so they stand on it 2 to 40 rows below its
        // surface line.
        float y = floor_y[size_t(int(x))] + rng.range(2, 40);
        Rgb tone = hsv(rng.range(0.85f, 1.12f), 0.6f, 1.0f);
        int arms = 9;
        for (int a = 0; a < arms; ++a) {
            // With y pointing down, these angles run from -0.15*pi to -0.85*pi, fanning the nine
            // arms upward across 126 degrees.
            float ang = -PI * (0.15f + 0.7f * float(a) / float(arms - 1));
            float l = rng.range(12, 24);
            segment(img, x, y, x + std::cos(ang) * l, y + std::sin(ang) * l, 1.6f, tone, 0.85f);
        }
        glow(img, x, y - 8, 14, tone, 0.12f);
    }
}

void picture_city(Image& img) {
    const int W = img.w, H = img.h;
    const int shore = 1080;                 // the waterline
    fill_vertical(img,
                  {{0.00f, rgb(0.008f, 0.010f, 0.035f)},
                   {0.45f, rgb(0.030f, 0.040f, 0.130f)},
                   {0.80f, rgb(0.120f, 0.090f, 0.240f)},
                   {1.00f, rgb(0.450f, 0.230f, 0.300f)}},
                  0, shore);
    // The sky gradient ends at the waterline. Everything below `shore` is later replaced by the
    // reflection.
    stars(img, 0, 760, 900, 1600, 0.8f);
    // A full moon with its seas.
    const float mx = 168, my = 270, mr = 58;
    glow(img, mx, my, 90, rgb(0.35f, 0.38f, 0.5f), 0.25f);
    for (int y = int(my - mr - 2); y <= int(my + mr + 2); ++y)
        for (int x = int(mx - mr - 2); x <= int(mx + mr + 2); ++x) {
            float dx = float(x) + 0.5f - mx, dy = float(y) + 0.5f - my;
            float cover = clamp01(mr + 0.5f - std::sqrt(dx * dx + dy * dy));
            if (cover <= 0) continue;
            // Offsetting the noise by 40 in x picks a different patch for the moon's seas. Values
            // between 0.45 and 0.65 ramp from bright highland to grey sea.
            float seas = smoothstep(0.45f, 0.65f, fbm2(dx * 0.03f + 40, dy * 0.03f, 1601, 4));
            // `limb` is 1 at the centre and 0 at the rim, so brightness falls from 1.0 to 0.75
            // toward the edge.
            float limb = std::sqrt(clamp01(1 - (dx * dx + dy * dy) / (mr * mr)));
            Rgb c = mix(rgb(0.97f, 0.95f, 0.86f), rgb(0.62f, 0.64f, 0.66f), seas * 0.8f) * (0.75f + 0.25f * limb);
            img.blend(x, y, c, cover);
        }
    // Thin clouds drifting across the lower sky.
    for (int y = 420; y < 900; ++y)
        for (int x = 0; x < W; ++x) {
            // The strong horizontal stretch again makes long, thin bands.
            float c = fbm2(float(x) * 0.003f, float(y) * 0.02f, 1602, 5);
            float cloud = smoothstep(0.55f, 0.75f, c);
            if (cloud > 0) img.blend(x, y, rgb(0.20f, 0.14f, 0.26f), cloud * 0.6f);
        }
    // Three rows of buildings, far to near.
    Rng rng(1603);
    const Rgb window_colours[] = {rgb(1.0f, 0.80f, 0.45f), rgb(0.95f, 0.92f, 0.80f), rgb(0.55f, 0.85f, 1.0f),
                                  rgb(1.0f, 0.62f, 0.35f)};
    // Layer 0 is the farthest and palest, and layer 2 the nearest and darkest. Later layers simply
    // overwrite earlier ones.
    for (int layer = 0; layer < 3; ++layer) {
        Rgb wall = layer == 0 ? rgb(0.11f, 0.10f, 0.21f) : (layer == 1 ? rgb(0.055f, 0.05f, 0.11f) : rgb(0.02f, 0.02f, 0.04f));
        // The chance that a window is lit is 0.12, 0.26 and 0.40 for the three layers. The middle
        // layer has the tallest buildings, 160 to 560 px.
        float lit_share = 0.12f + 0.14f * float(layer);
        float min_h = 120 + 40 * float(layer == 1), max_h = layer == 0 ? 380 : (layer == 1 ? 560 : 300);
        // The first building may start up to 30 px off the left edge, so the row does not begin
        // flush with the border.
        float x = rng.range(-30, 0);
        while (x < float(W)) {
            float w = rng.range(34, 86), h = rng.range(min_h, max_h);
            float top = float(shore) - h;
            int l = int(x), r = int(x + w);
            // Each wall runs from its top down to the waterline, clipped to the canvas width.
            for (int yy = int(top); yy < shore; ++yy)
                for (int xx = std::max(0, l); xx < std::min(W, r); ++xx) img.at(xx, yy) = wall;
            // The roof: flat, stepped, a spire, a dome or an antenna.
            int roof = rng.below(5);
            float cx = x + w * 0.5f;
            if (roof == 1) {
                // The stepped roof is a block over the middle 60% of the width, 12% of the
                // building's height tall.
                for (int yy = int(top - h * 0.12f); yy < int(top); ++yy)
                    for (int xx = std::max(0, int(x + w * 0.2f)); xx < std::min(W, int(x + w * 0.8f)); ++xx) img.at(xx, yy) = wall;
            } else if (roof == 2) {
                // With a single tier, fract(t) equals t, so the conifer shape becomes a plain
                // pointed spire.
                conifer(img, cx, top + 1, w * 0.9f, w * 0.55f, 1, wall);
            } else if (roof == 3) {
                // The dome is the upper half of a disc with radius 0.35*w centred on the roof
                // line, clipped to the building's own columns.
                for (int yy = int(top - w * 0.35f); yy < int(top) + 1; ++yy)
                    for (int xx = std::max(0, l); xx < std::min(W, r); ++xx) {
                        float dx = (float(xx) + 0.5f - cx) / (w * 0.35f), dy = (float(yy) + 0.5f - top) / (w * 0.35f);
                        float cover = clamp01((1 - std::sqrt(dx * dx + dy * dy)) * w * 0.35f + 0.5f);
                        img.blend(xx, yy, wall, cover);
                    }
            } else if (roof == 4) {
                float ah = rng.range(30, 90);
                segment(img, cx, top, cx, top - ah, 2.0f, wall);
                disc(img, cx, top - ah, 1.8f, rgb(1.0f, 0.15f, 0.1f));
                glow(img, cx, top - ah, 5, rgb(1.0f, 0.2f, 0.1f), 0.35f);
            }
            // Windows on a grid, some lit.
            float wx = 4 + float(layer), wy = 6 + float(layer);
            for (float yy = top + 8; yy < float(shore) - 10; yy += wy) {
                // Whole floors go dark 15% of the time. Because of the short-circuit below, dark
                // floors use up no random draws for their windows.
                bool floor_lit = rng.uniform() < 0.85f;
                for (float xx = x + 5; xx < x + w - 5; xx += wx) {
                    if (!floor_lit || rng.uniform() > lit_share) continue;
                    // The far layer's windows are dimmed to 60%.
                    Rgb c = window_colours[rng.below(4)] * rng.range(0.5f, 1.0f) * (layer == 0 ? 0.6f : 1.0f);
                    for (int py = int(yy); py < int(yy) + int(wy) - 3; ++py)
                        for (int px = int(xx); px < int(xx) + int(wx) - 2; ++px)
                            if (px >= 0 && px < W) img.at(px, py) = c;
                }
            }
            // Buildings in the two back rows stand at most 24 px apart. The front row leaves gaps
            // of 20 to 90 px, so the rows behind show through.
            x += w + rng.range(layer == 2 ? 20 : 0, layer == 2 ? 90 : 24);
        }
    }
    // Haze over the street lights along the shore.
    for (int y = shore - 120; y < shore; ++y)
        for (int x = 0; x < W; ++x) img.add(x, y, rgb(0.35f, 0.18f, 0.12f), 0.25f * smoothstep(float(shore - 120), float(shore), float(y)));
    // The river reflects everything above, broken by ripples.
    for (int y = shore; y < H; ++y) {
        float d = float(y - shore);
        for (int x = 0; x < W; ++x) {
            // The ripple shifts the sampled column by a sine of depth distorted by noise. Its
            // amplitude grows with distance from the shore: up to 2.2 px at 100 rows and 7 px at
            // 500.
            float ripple = std::sin(d * 0.3f + 3 * fbm2(float(x) * 0.02f, d * 0.08f, 1604, 2)) * (1 + d * 0.012f);
            int sx = std::clamp(int(float(x) + ripple), 0, W - 1);
            // Water row d mirrors sky row shore - 1 - 0.9*d, so the reflection is stretched by
            // about 11%. The clamp keeps sy - 1 inside the image.
            int sy = std::clamp(shore - 1 - int(d * 0.9f), 1, shore - 1);
            float shimmer = 0.7f + 0.6f * fbm2(float(x) * 0.004f, d * 0.2f, 1605, 2);
            // The loop reads only rows above `shore` and writes only rows at or below it, so its
            // result does not depend on row order.
            Rgb src = (img.at(sx, sy) + img.at(sx, sy - 1)) * 0.5f;
            // The reflection is darkened with distance on a 700-row scale, and a constant deep
            // blue is added so the far water never goes fully black.
            img.at(x, y) = src * (0.55f * shimmer * std::exp(-d / 700.0f)) + rgb(0.005f, 0.01f, 0.03f);
        }
    }
}

void picture_forest(Image& img) {
    const int W = img.w, H = img.h;
    const float sky_end = 700;
    fill_vertical(img,
                  {{0.00f, rgb(0.36f, 0.48f, 0.66f)},
                   {0.45f, rgb(0.70f, 0.72f, 0.74f)},
                   {0.80f, rgb(0.98f, 0.86f, 0.66f)},
                   {1.00f, rgb(1.00f, 0.90f, 0.70f)}},
                  0, int(sky_end));
    // Below the gradient the canvas is filled with the last stop's colour, which the hills later
    // cover.
    for (int y = int(sky_end); y < H; ++y)
        for (int x = 0; x < W; ++x) img.at(x, y) = rgb(1.0f, 0.90f, 0.70f);
    const float sx = 410, sy = 600;
    glow(img, sx, sy, 120, rgb(1.0f, 0.85f, 0.55f), 0.5f);
    disc(img, sx, sy, 30, rgb(1.0f, 0.97f, 0.88f));
    // A few birds.
    Rng rng(1700);
    for (int k = 0; k < 7; ++k) {
        float bx = rng.range(80, 560), by = rng.range(180, 420), s = rng.range(5, 9);
        // The two strokes meet at (bx, by) with both wing tips raised, drawing a shallow V.
        segment(img, bx - s, by - s * 0.4f, bx, by, 1.3f, rgb(0.2f, 0.2f, 0.25f));
        segment(img, bx, by, bx + s, by - s * 0.5f, 1.3f, rgb(0.2f, 0.2f, 0.25f));
    }
    const Rgb fog = rgb(0.93f, 0.86f, 0.74f);
    const int layers = 8;
    for (int i = 0; i < layers; ++i) {
        // `depth` runs from 0.125 to 1 and sets colour, tree size and count. The base rows are
        // spread by i / (layers - 1), so the first hill starts at 660 and the last at 60 rows
        // above the bottom.
        float depth = float(i + 1) / float(layers);
        float base = lerp(sky_end - 40, float(H) - 60, std::pow(float(i) / float(layers - 1), 1.1f));
        Rgb green = mix(rgb(0.16f, 0.24f, 0.22f), rgb(0.015f, 0.035f, 0.03f), depth);
        // Far hills are almost pure fog. The exponent 0.7 pulls in the green sooner than a linear
        // blend would.
        Rgb tone = mix(fog, green, std::pow(depth, 0.7f));
        std::vector<float> hill(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x) hill[size_t(x)] = base - 70 * fbm1(float(x) * 0.004f, 1710 + uint32_t(i), 4);
        // Tree height grows with depth squared: about 46 px on the farthest hill and 420 on the
        // nearest. The counts go from 106 down to 14.
        float tree_h = lerp(40, 420, depth * depth);
        int count = int(lerp(120, 14, depth));
        for (int k = 0; k < count; ++k) {
            float x = rng.range(-20, float(W) + 20);
            float h = tree_h * rng.range(0.6f, 1.2f);
            // The foot lies 6 rows under the hill line, so the hill fill painted next hides the
            // trunk's base. The trees use the hill's tone and merge with it as one silhouette.
            float foot = hill[size_t(std::clamp(int(x), 0, W - 1))] + 6;
            conifer(img, x, foot, h, h * rng.range(0.32f, 0.42f), 5 + rng.below(4), tone);
        }
        Rgb lower_fog = mix(fog, tone, 0.45f);
        for (int x = 0; x < W; ++x) {
            // The ground rises out of the valley fog behind it without a hard edge.
            float h = hill[size_t(x)];
            // For 40 rows above the hill line the tone fades in up to 90%. This softens the hill's
            // top edge and the feet of the trees standing on it.
            for (int y = std::max(0, int(h) - 40); y <= int(h); ++y) img.blend(x, y, tone, 0.9f * smoothstep(h - 40, h, float(y)));
        }
        for (int x = 0; x < W; ++x)
            fill_column(img, x, hill[size_t(x)], H, [&](int y) {
                // Below each hill line the tone turns 45% toward fog over 220 rows, so the fog
                // lies in the valley in front of the next, nearer hill.
                return mix(tone, lower_fog, smoothstep(0, 220, float(y) - hill[size_t(x)]));
            });
    }
    // Shafts of sunlight through the trees.
    for (int y = int(sky_end - 100); y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float dx = float(x) - sx, dy = float(y) - sy;
            float dist = std::sqrt(dx * dx + dy * dy);
            // The angle is measured from straight down. Sampling noise at 28 times the angle makes
            // narrow wedges radiating from the sun, and the fifth power keeps only the brightest.
            float angle = std::atan2(dx, dy);
            float shaft = std::pow(noise1(angle * 28.0f, 1720), 5.0f);
            // The shafts fade on a 900 px scale but are held back within 200 px of the sun, where
            // the glow already dominates.
            float fall = std::exp(-dist / 900.0f) * smoothstep(0, 200, dist);
            img.add(x, y, rgb(1.0f, 0.9f, 0.65f), shaft * fall * 0.25f);
        }
}

void picture_aurora(Image& img) {
    const int W = img.w, H = img.h;
    const int horizon = 1060;
    fill_vertical(img,
                  {{0.00f, rgb(0.004f, 0.008f, 0.030f)},
                   {0.70f, rgb(0.010f, 0.045f, 0.080f)},
                   {1.00f, rgb(0.040f, 0.110f, 0.140f)}},
                  0, horizon);
    stars(img, 0, horizon - 40, 2600, 1800, 0.9f, 1.3f);
    // Curtains of light: a bright lower hem along a wandering line, rays
    // rising from it and fading from green to violet; each curtain brightens
    // and fades along its length.
    struct Curtain {
        // `left` and `right` set the hem's row at the two canvas edges. `height` is the rays'
        // vertical decay scale in rows. `strength` scales the whole curtain.
        float left, right;          // hem heights at the two edges, in rows
        float wave, phase, freq;    // the hem's great folds
        float height, strength;
        uint32_t seed;
    };
    const Curtain curtains[] = {{330, 560, 140, 1.0f, 0.0095f, 110, 1.1f, 1801},
                                {760, 640, 90, 4.0f, 0.012f, 80, 0.9f, 1802},
                                {170, 120, 50, 2.0f, 0.015f, 60, 0.6f, 1803}};
    for (const Curtain& c : curtains) {
        for (int x = 0; x < W; ++x) {
            float fx = float(x);
            // The hem line runs straight between the two edge heights and adds a large fold, noise
            // jitter and a small 10-px sine. For the first curtain at x = 0, the fold alone lowers
            // it by 140*sin(1) ≈ 118 rows.
            float hem = lerp(c.left, c.right, fx / float(W)) + c.wave * std::sin(fx * c.freq + c.phase) +
                        40 * (fbm1(fx * 0.01f, c.seed, 3) - 0.5f) + 10 * std::sin(fx * 0.05f + c.phase);
            // `along` is zero where the noise squared is below 0.125 and reaches full brightness
            // where it is at least 0.375, so the curtain breaks into bright and dark stretches.
            float along = clamp01(std::pow(fbm1(fx * 0.008f, c.seed + 5, 3), 2.0f) * 4.0f - 0.5f);
            float height = c.height * (0.5f + 1.0f * fbm1(fx * 0.012f, c.seed + 9, 2));
            // Rows run from well above the hem to 120 rows below it, cut off at the horizon.
            int y0 = std::max(0, int(hem - height * 12)), y1 = std::min(horizon, int(hem + 120));
            for (int y = y0; y < y1; ++y) {
                float up = hem - float(y);
                // The noise changes fast across columns and slowly up the curtain, drawing
                // vertical rays. Cubing it sharpens them, and the 0.25 floor keeps a faint veil
                // between rays.
                float rays = clamp01(0.25f + 3.0f * std::pow(fbm1(fx * 0.13f + up * 0.004f, c.seed + 3, 3), 3.0f));
                // Above the hem, light decays exponentially over `height` rows and is cut off
                // between 1.5 and 4 heights. Below it, the light falls off as a Gaussian: 0.72 at
                // 20 rows and 0.26 at 40.
                float v = up >= 0 ? std::exp(-up / height) * (1 - smoothstep(height * 1.5f, height * 4.0f, up)) * rays
                                  : std::exp(-up * up / 1200.0f) * rays;
                v *= along * c.strength;
                // Under the hem the colour turns pink within 40 rows. Above it, green turns violet
                // between 0.4 and 3 heights. Additive blending lets overlapping curtains brighten
                // each other.
                Rgb col = up < 0 ? mix(rgb(0.20f, 1.0f, 0.50f), rgb(0.85f, 0.30f, 0.60f), smoothstep(0, 40, -up))
                                 : mix(rgb(0.20f, 1.0f, 0.50f), rgb(0.60f, 0.20f, 0.80f), smoothstep(height * 0.4f, height * 3.0f, up));
                img.add(x, y, col, v * 0.7f);
            }
        }
    }
    for (int y = horizon - 300; y < horizon; ++y)
        for (int x = 0; x < W; ++x) img.add(x, y, rgb(0.05f, 0.25f, 0.18f), 0.25f * smoothstep(float(horizon - 300), float(horizon), float(y)));
    // Distant mountains on the horizon, their snow lit green from above.
    for (int x = 0; x < W; ++x) {
        float n = fbm1(float(x) * 0.008f, 1804, 5);
        // Each peak rises 20 to 110 rows above the horizon. The squared tent shape sharpens the
        // summits.
        float top = float(horizon) - 20 - 90 * std::pow(1 - std::fabs(2 * n - 1), 2.0f);
        // The fill reaches the horizon row itself, which the ice loop, starting one row lower,
        // leaves alone.
        fill_column(img, x, top, horizon + 1, [&](int y) {
            float below = float(y) - top;
            // The top 25 rows are lit snow, and below that the slope turns dark.
            return mix(rgb(0.18f, 0.36f, 0.34f), rgb(0.03f, 0.06f, 0.09f), clamp01(below / 25.0f));
        });
    }
    // Sea ice in perspective: floes separated by dark water that mirrors the sky.
    for (int y = horizon + 1; y < H; ++y) {
        float d = float(y - horizon);
        // `v` stands for depth: 900 right under the horizon, 9 at 100 rows and 1 at 900 rows.
        float v = 900.0f / d;                               // distance into the scene
        for (int x = 0; x < W; ++x) {
            // Horizontal texture coordinates are divided by d, so the floes shrink toward the
            // horizon around a vanishing column at x = 320.
            float u = (float(x) - 320.0f) / d * 3.2f;
            Cell cell = voronoi(u * 1.0f, v * 0.8f, 1805);
            // Ice row d mirrors row horizon - 1.2*d. The sky and the mountains are all painted by
            // then, and this loop never writes those rows.
            int sy = std::clamp(horizon - int(d * 1.2f), 0, horizon - 1);
            Rgb mirror = img.at(x, sy) * 0.6f + rgb(0.003f, 0.01f, 0.02f);
            // A crack is drawn where f2 - f1 is small, that is, near a border between cells. It
            // widens for nearer rows, since 1/v grows: at d = 900 the ramp spans 0.02 to 0.14.
            // Cracks are faded out over the first 160 rows below the horizon.
            float crack = (1 - smoothstep(0.02f, 0.02f + 0.06f * (1 + 1 / v), cell.f2 - cell.f1)) * smoothstep(10, 160, d);
            // The low byte of the cell id gives each floe its own fixed shade.
            float tint = float(cell.id & 255) / 255.0f;
            // Floes brighten over the first 600 rows toward the viewer and take in 35% of the
            // mirrored sky. Inside a crack the pure mirror shows as open water.
            Rgb ice = mix(rgb(0.22f, 0.32f, 0.38f), rgb(0.50f, 0.62f, 0.68f), tint) * (0.55f + 0.45f * smoothstep(0, 600, d));
            ice = ice + mirror * 0.35f;
            img.at(x, y) = mix(ice, mirror, crack);
        }
    }
}

}  // namespace gen
