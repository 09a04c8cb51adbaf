/*
 * Builds the viewer tests' pictures, skin, window shape and gallery as bytes in memory and
 * registers them as the program's resources, so the real viewer loads them as it would its own.
 * SetUpTestSuite registers everything once, loads the gallery and registers the main class; SetUp
 * and TearDown reset the shared viewer state and windows around each test. The checkers read
 * pixels back and compare them against the same generator functions that drew the bitmaps, so any
 * shifted row or wrong picture shows up as a mismatch.
 */
#include "tests/viewer_fixture.h"

#include <stdlib.h>
#include <string.h>

#include "assets/art_pack.h"
#include "assets/song_data.h"
#include "tests/viewer_player_double.h"

// The colour depends on index, x and y, so every row and every picture differs; e.g. index 1, x 0,
// y 300 gives RGB(29, 44, 17).
COLORREF picture_pixel(uint32_t index, int x, int y)
{
    return RGB((x * 7 + index * 29) & 255, y & 255, ((y >> 8) + index * 16) & 255);
}

// gallery_data adds GALLERY_EXTRA_ROWS to each height, so this subtraction recovers the bitmap's
// own row count.
int picture_rows(uint32_t index) { return gallery.rows[index].height - GALLERY_EXTRA_ROWS; }

// Blue carries the high bits of x and y, so (300, 10) gives RGB(44, 10, 129) and differs from (44,
// 10).
COLORREF skin_pixel(int x, int y) { return RGB(x & 255, y & 255, 128 + (x >> 8) + (y >> 8) * 4); }

// 118 rectangles: the top 720 x 580 block, then an emblem narrowing down to
// row 666 between x 231 and 467, some rows in two halves.
const std::vector<RECT>& shape_rects()
{
    static std::vector<RECT> rects;
    if (rects.empty()) {
        rects.push_back(RECT{0, 0, 720, 580});
        for (int y = 580; y < 666; y++) {
            // The inset grows from 0 at row 580 to 116 at row 665, so the last row spans x 347 to
            // 351.
            int inset = (y - 580) * 118 / 86;
            // Rows 580 to 610 are split at x 349 into two rectangles; this gives 1 + 31 * 2 + 55 =
            // 118 rectangles.
            if (y < 611) {
                rects.push_back(RECT{231 + inset, y, 349, y + 1});
                rects.push_back(RECT{349, y, 467 - inset, y + 1});
            } else {
                rects.push_back(RECT{231 + inset, y, 467 - inset, y + 1});
            }
        }
    }
    return rects;
}

static void put32(std::vector<BYTE>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((BYTE)(v >> (8 * i)));
}

// A whole 24-bit BMP file, bottom row first.
template <typename Pixel>
static std::vector<BYTE> bmp_file(int width, int height, Pixel pixel)
{
    // Each row is padded to a multiple of 4 bytes; e.g. width 3 gives 9 bytes, rounded up to 12.
    size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    std::vector<BYTE> out = {'B', 'M'};
    put32(out, (uint32_t)(54 + stride * height));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, (uint32_t)width);
    put32(out, (uint32_t)height);
    // Planes (1) and bit count (24) are two 16-bit fields written as one little-endian 32-bit
    // value.
    put32(out, 1 | 24 << 16);
    for (int i = 0; i < 6; i++) put32(out, 0);
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            COLORREF c = pixel(x, y);
            out.push_back(GetBValue(c));
            out.push_back(GetGValue(c));
            out.push_back(GetRValue(c));
        }
        // The zero padding that fills each row up to its stride.
        out.resize(out.size() + stride - (size_t)width * 3, 0);
    }
    return out;
}

static std::vector<BYTE> region_data()
{
    const std::vector<RECT>& rects = shape_rects();
    std::vector<BYTE> out;
    // The RGNDATAHEADER: header size 32, rectangle type 1, the rectangle count, 16 bytes per
    // rectangle, then bounds 0, 0, 720, 666.
    for (uint32_t v : {32u, 1u, (uint32_t)rects.size(), (uint32_t)rects.size() * 16, 0u, 0u, 720u, 666u}) put32(out, v);
    for (const RECT& r : rects) {
        for (LONG v : {r.left, r.top, r.right, r.bottom}) put32(out, (uint32_t)v);
    }
    return out;
}

// The art pack's own gallery: picture k is bitmap IDR_PICTURE_FIRST + k.
static std::vector<BYTE> gallery_data() {
    std::vector<BYTE> out;
    put32(out, PICTURE_COUNT);
    for (int k = 0; k < PICTURE_COUNT; k++) {
        put32(out, IDR_PICTURE_FIRST + k);
        put32(out, PICTURE_HEIGHTS[k] + GALLERY_EXTRA_ROWS);
    }
    return out;
}

HINSTANCE ViewerTest::instance = nullptr;
std::vector<BYTE> gallery_resource;

void ViewerTest::SetUpTestSuite()
{
    // Each suite using the fixture calls this, so later calls return early and the resources and
    // class are registered only once.
    if (instance) return;
    // A zero overwrite flag keeps any driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    instance = GetModuleHandleA(nullptr);
    static std::vector<std::vector<BYTE>> files;  // the resources' bytes, kept for the run
    // Room for the skin, the shape and one bitmap per picture.
    files.reserve(PICTURE_COUNT + 2);
    gallery_resource = gallery_data();
    layer_add_resource(RT_RCDATA, MAKEINTRESOURCEA(IDR_GALLERY), gallery_resource.data(),
                       (DWORD)gallery_resource.size());
    // This must run after the gallery resource is registered and before the loop below, which
    // reads gallery.size and each row's bitmap id.
    ASSERT_TRUE(gallery_load(instance));
    layer_add_resource(RT_RCDATA, MAKEINTRESOURCEA(IDR_MODULE), song_data, SONG_DATA_SIZE);
    files.push_back(bmp_file(MAIN_WIDTH, MAIN_HEIGHT, skin_pixel));
    layer_add_resource(RT_BITMAP, MAKEINTRESOURCEA(IDR_SKIN), files.back().data(), (DWORD)files.back().size());
    files.push_back(region_data());
    layer_add_resource(RT_RCDATA, MAKEINTRESOURCEA(IDR_WINDOW_SHAPE), files.back().data(),
                       (DWORD)files.back().size());
    for (uint32_t i = 0; i < gallery.size; i++) {
        files.push_back(bmp_file(PANE_WIDTH, picture_rows(i), [i](int x, int y) { return picture_pixel(i, x, y); }));
        layer_add_resource(RT_BITMAP, MAKEINTRESOURCEA(gallery.rows[i].bitmap_id), files.back().data(),
                           (DWORD)files.back().size());
    }
    ASSERT_NE(register_main_class(instance), 0);
}

void dispatch(const MSG& msg)
{
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void ViewerTest::SetUp()
{
    // Each test starts at picture 0, initial volume, music on and no pane, and with player_calls
    // holding only its own calls.
    viewer_state.current_picture = 0;
    viewer_state.volume_level = INITIAL_VOLUME_LEVEL;
    viewer_state.music_on = 1;
    viewer_state.picture_pane = nullptr;
    pane_state = PaneState{0, 0, nullptr, 0, 0, 0};
    player_calls.clear();
}

void ViewerTest::TearDown()
{
    // Draining the messages that destruction leaves keeps them from reaching the next test.
    if (IsWindow(main_window)) DestroyWindow(main_window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    UnregisterClassA(PANE_CLASS_NAME, instance);  // the next main window registers it again
    if (viewer_state.skin_bitmap) DeleteObject(viewer_state.skin_bitmap);
    viewer_state.skin_bitmap = nullptr;
}

void ViewerTest::open_viewer(uint32_t picture, uint32_t autoscroll_started)
{
    viewer_state.current_picture = picture;
    pane_state.autoscroll_started = autoscroll_started;
    main_window = create_main_window(instance);
    ASSERT_NE(main_window, nullptr);
    ShowWindow(main_window, SW_SHOWNORMAL);
    UpdateWindow(main_window);
    pump();
}

void ViewerTest::pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Timer ticks are dropped, so waiting never moves the viewer; tests deliver ticks
        // themselves.
        if (msg.message != WM_TIMER) dispatch(msg);
    }
}

::testing::AssertionResult ViewerTest::pane_shows(uint32_t index, int offset)
{
    HDC dc = GetDC(viewer_state.picture_pane);
    if (!dc) return ::testing::AssertionFailure() << "no pane";
    long wrong = 0;
    int first_x = 0, first_y = 0;
    COLORREF seen = 0, wanted = 0;
    for (int y = 0; y < PANE_HEIGHT; y++) {
        // Pane row y shows picture row y - offset; with offset -54, pane row 0 must show picture
        // row 54, and rows past the picture must be black.
        int row = y - offset;
        for (int x = 0; x < PANE_WIDTH; x++) {
            COLORREF expected = row >= 0 && row < picture_rows(index) ? picture_pixel(index, x, row) : RGB(0, 0, 0);
            COLORREF actual = GetPixel(dc, x, y);
            // Every mismatch is counted, but only the first is kept for the failure message.
            if (actual != expected && wrong++ == 0) {
                first_x = x;
                first_y = y;
                seen = actual;
                wanted = expected;
            }
        }
    }
    ReleaseDC(viewer_state.picture_pane, dc);
    if (!wrong) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pane pixels differ from picture " << index << " at offset "
                                         << offset << "; first at (" << first_x << ", " << first_y << "): 0x"
                                         << std::hex << seen << " instead of 0x" << wanted;
}

::testing::AssertionResult ViewerTest::skin_shown_around_pane()
{
    HDC dc = GetDC(main_window);
    long wrong = 0;
    for (int y = 0; y < MAIN_HEIGHT; y++) {
        for (int x = 0; x < MAIN_WIDTH; x++) {
            // Pixels inside the pane rectangle are skipped; only the skin around it is checked.
            bool in_pane = x >= PANE_X && x < PANE_RIGHT && y >= PANE_Y && y < PANE_BOTTOM;
            if (!in_pane && GetPixel(dc, x, y) != skin_pixel(x, y)) wrong++;
        }
    }
    ReleaseDC(main_window, dc);
    if (!wrong) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels around the pane do not show the skin";
}
