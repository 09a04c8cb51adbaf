/* The art pack's facts, their one home: the resource ids under which the
   program finds its art, and the sizes the generator paints to. The generator
   (assets/paint), the viewer (its gallery, pane and window) and the tests
   include this file; the build reads the IDR_ lines to list the resources
   it embeds and the files the generator writes (cmake/resource_ids.cmake),
   so keep them plain defines, one per line. */
#pragma once

#define IDR_ICON 1100          /* icon group: the window-class icon */
#define IDR_WINDOW_SHAPE 1101  /* raw data: the main window's shape as an RGNDATA block */
#define IDR_SKIN 1102          /* bitmap: the skin, SKIN_WIDTH x SKIN_HEIGHT */
#define IDR_PICTURE_FIRST 1200 /* bitmaps 1200..1213: the fourteen pictures */
#define IDR_PICTURE_LAST 1213

#ifndef RC_INVOKED

constexpr int SKIN_WIDTH = 720;   // pixels: the skin covers the whole main window
constexpr int SKIN_HEIGHT = 700;

// The pictures, in gallery order: picture k is bitmap IDR_PICTURE_FIRST + k,
// PICTURE_WIDTH pixels wide and PICTURE_HEIGHTS[k] high.
constexpr int PICTURE_COUNT = IDR_PICTURE_LAST - IDR_PICTURE_FIRST + 1;
constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHTS[PICTURE_COUNT] = {2288, 3856, 2096, 1024, 2592, 2400, 1456,
                                                1824, 1600, 2144, 1712, 1120, 1136, 2240};

#endif
