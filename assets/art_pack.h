/* The art pack's facts, their one home: the resource ids under which the
   program finds its art and its music, the gallery resource's format, and
   the sizes the generator paints to. The generator
   (assets/paint), the viewer (its gallery, pane and window) and the tests
   include this file; the build reads the IDR_ lines to list the resources
   it embeds and the files the generator writes (cmake/resource_ids.cmake),
   so keep them plain defines, one per line. */
#pragma once

#define IDR_ICON 1100          /* icon group: the window-class icon */
#define IDR_WINDOW_SHAPE 1101  /* raw data: the main window's shape as an RGNDATA block */
#define IDR_SKIN 1102          /* bitmap: the skin, SKIN_WIDTH x SKIN_HEIGHT */
#define IDR_MODULE 1103        /* raw data: the XM module the viewer plays */
#define IDR_GALLERY 1104       /* raw data: the gallery, in the format below */
#define IDR_TITLE 1105         /* raw data: the main window's title, 1..TITLE_MAX_CHARS printable ASCII characters */
#define IDR_PICTURE_FIRST 1200 /* bitmaps 1200..1213: the fourteen pictures */
#define IDR_PICTURE_LAST 1213

#ifndef RC_INVOKED

#define ART_PACK_TITLE "Orna Art Pack Viewer" /* this pack's title */

constexpr int SKIN_WIDTH = 720;   // pixels: the skin covers the whole main window
constexpr int SKIN_HEIGHT = 700;
// The picture pane's place and size in the main window, which the window's
// shape covers and the skin frames.
constexpr int PANE_X = 40;
constexpr int PANE_Y = 40;
constexpr int PANE_WIDTH = 640;
constexpr int PANE_HEIGHT = 500;
constexpr int PANE_RIGHT = PANE_X + PANE_WIDTH;    // the first column right of the pane
constexpr int PANE_BOTTOM = PANE_Y + PANE_HEIGHT;  // the first row below it

// The gallery resource: little-endian 32-bit values, the picture count n
// (1..GALLERY_MAX_PICTURES), then n rows of two, in showing order: the
// picture's bitmap id (IDR_PICTURE_FIRST + k for row k) and the height the
// pane draws and scrolls over (the bitmap's own rows, 1..PICTURE_MAX_ROWS,
// plus GALLERY_EXTRA_ROWS). Exactly 4 + 8 n bytes.
constexpr int GALLERY_MAX_PICTURES = 100;
constexpr int TITLE_MAX_CHARS = 63;
constexpr int GALLERY_EXTRA_ROWS = 8;
constexpr int PICTURE_MAX_ROWS = 16384;

// This pack's pictures, in gallery order: picture k is bitmap IDR_PICTURE_FIRST + k,
// PICTURE_WIDTH pixels wide and PICTURE_HEIGHTS[k] high.
constexpr int PICTURE_COUNT = IDR_PICTURE_LAST - IDR_PICTURE_FIRST + 1;
constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHTS[PICTURE_COUNT] = {2288, 3856, 2096, 1024, 2592, 2400, 1456,
                                                1824, 1600, 2144, 1712, 1120, 1136, 2240};
static_assert(PICTURE_COUNT <= GALLERY_MAX_PICTURES, "the gallery holds every picture");

#endif
