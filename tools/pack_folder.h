// An art pack's folder as orna-pack reads it, checked and turned into the
// program's resources (their ids and formats: assets/art_pack.h):
//   pictures   every *.png and *.bmp but skin.png and icon.png, in the byte
//              order of their names: 1..GALLERY_MAX_PICTURES of them, each
//              PICTURE_WIDTH pixels wide and 1..PICTURE_MAX_ROWS high
//   *.xm       the module, exactly one, which the player must load
//   skin.png   optional: SKIN_WIDTH x SKIN_HEIGHT; the pixels of alpha 128
//              and more are the window, which must cover the picture pane
//   icon.png   optional: square, at least 16 pixels a side
//   title.txt  optional: one line of 1..TITLE_MAX_CHARS printable ASCII
//              characters (a line end after it is allowed)
// What the pack leaves out is taken from the viewer it is built on.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ArtPack {
    std::vector<uint8_t> gallery;                // the gallery resource
    std::vector<std::vector<uint8_t>> pictures;  // 24-bit BMP files, picture k is IDR_PICTURE_FIRST + k
    std::vector<uint8_t> module;                 // the XM module's bytes
    std::vector<uint8_t> title;                  // the title's characters; empty: the viewer's own
    std::vector<uint8_t> skin, shape;            // a 24-bit BMP file and its RGNDATA block; empty: the viewer's own
    std::vector<uint8_t> icon;                   // an icon group file; empty: the viewer's own
    std::vector<uint8_t> icon48, icon256;        // the icon as the page's PNG icons; empty: the page's own
};

// Reads and checks the pack in folder `dir`; false with one line in `error`
// naming the file and what is wrong with it.
bool read_pack_folder(const std::string& dir, ArtPack* pack, std::string* error);
