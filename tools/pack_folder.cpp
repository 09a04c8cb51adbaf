/*
 * Reads an art pack's folder into an ArtPack and checks each file on the way. read_pack_folder
 * lists and sorts the folder, sorts the names into skin, icon, title, pictures and modules, and
 * checks the counts. Only then does it read the files, in a fixed order: pictures, module, skin,
 * icon, title. Each reader fills its own fields of the shared ArtPack. The first failure stops the
 * whole read with one "file: reason" line in `error`. The gallery is built a piece at a time: its
 * picture count is written before read_picture appends an (id, rows) pair for each picture.
 */
#include "tools/pack_folder.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>

#include "assets/art_pack.h"
#include "orna/song.h"
#include "tools/pack_images.h"
#include "tools/resource_pack_write.h"

namespace {

// Folds only ASCII A..Z to lower case, so names are matched without regard to case while the
// original name is still used to open the file.
std::string lower(std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Needs the name to be longer than the tail, so a name that is only ".png" does not match.
bool ends_with(const std::string& s, const char* tail) {
    const std::string t = tail;
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Always returns false, so a caller can `return fail(...)`.
bool fail(std::string* error, const std::string& file, const std::string& why) {
    *error = file + ": " + why;
    return false;
}

bool read_title(const std::string& path, const std::string& name, ArtPack* pack, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes)) return fail(error, name, "cannot be read");
    // Takes off one "\n" and then one "\r", so a title ending in "Hello\r\n" keeps just "Hello". A
    // line end anywhere earlier is caught below as more than one line.
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    if (bytes.empty()) return fail(error, name, "holds no title");
    // The length is checked before the characters, so a long title is reported as too long even
    // when it also holds an unprintable byte.
    if (bytes.size() > size_t(TITLE_MAX_CHARS)) {
        return fail(error, name, "a title of more than " + std::to_string(TITLE_MAX_CHARS) + " characters");
    }
    for (uint8_t c : bytes) {
        if (c == '\n' || c == '\r') return fail(error, name, "more than one line");
        if (c < ' ' || c > '~') return fail(error, name, "a character that is not printable ASCII");
    }
    pack->title = bytes;
    return true;
}

bool read_module(const std::string& path, const std::string& name, ArtPack* pack, std::string* error) {
    if (!read_whole_file(path, &pack->module)) return fail(error, name, "cannot be read");
    OrnaError why;
    // The player must be able to open the module from these bytes. The song is opened only as a
    // check and closed at once; pack->module keeps the bytes.
    OrnaSong* song = orna_song_open_memory(pack->module.data(), pack->module.size(), 48000, 0, &why);
    if (song == nullptr) return fail(error, name, why.message);
    orna_song_close(song);
    return true;
}

bool read_skin(const std::string& path, const std::string& name, ArtPack* pack, std::string* error) {
    Image skin;
    std::string why;
    if (!read_image(path, &skin, &why)) return fail(error, name, why);
    if (skin.width != SKIN_WIDTH || skin.height != SKIN_HEIGHT) {
        return fail(error, name,
                    std::to_string(skin.width) + " x " + std::to_string(skin.height) + " pixels: a skin is " +
                        std::to_string(SKIN_WIDTH) + " x " + std::to_string(SKIN_HEIGHT));
    }
    // Every pixel of the half-open pane must be at least half opaque. The first pixel that is not,
    // scanning row by row, is named in the error.
    for (int y = PANE_Y; y < PANE_BOTTOM; y++) {
        for (int x = PANE_X; x < PANE_RIGHT; x++) {
            if (skin.at(x, y).a < 128) {
                return fail(error, name,
                            "its shape leaves the picture pane (" + std::to_string(PANE_X) + ", " +
                                std::to_string(PANE_Y) + " to " + std::to_string(PANE_RIGHT) + ", " +
                                std::to_string(PANE_BOTTOM) + ") at " + std::to_string(x) + ", " + std::to_string(y));
            }
        }
    }
    // The BMP keeps only the colours. The alpha survives only as the window shape built from the
    // same image.
    pack->skin = bmp_file(skin);
    pack->shape = region_of_alpha(skin);
    return true;
}

bool read_icon(const std::string& path, const std::string& name, ArtPack* pack, std::string* error) {
    Image icon;
    std::string why;
    if (!read_image(path, &icon, &why)) return fail(error, name, why);
    if (icon.width != icon.height || icon.width < 16) {
        return fail(error, name,
                    std::to_string(icon.width) + " x " + std::to_string(icon.height) +
                        " pixels: an icon is square, at least 16 pixels a side");
    }
    pack->icon = icon_file(icon);
    // Both PNG sizes and every size in the icon group are scaled from the one checked square
    // image.
    pack->icon48 = icon_png(icon, 48);
    pack->icon256 = icon_png(icon, 256);
    return true;
}

bool read_picture(const std::string& path, const std::string& name, ArtPack* pack, std::string* error) {
    Image picture;
    std::string why;
    if (!read_image(path, &picture, &why)) return fail(error, name, why);
    if (picture.width != PICTURE_WIDTH) {
        return fail(error, name,
                    std::to_string(picture.width) + " pixels wide: a picture is " + std::to_string(PICTURE_WIDTH));
    }
    // read_image has already refused a height of 0, so only the upper bound is checked here.
    if (picture.height > PICTURE_MAX_ROWS) {
        return fail(
            error, name,
            std::to_string(picture.height) + " pixels high: a picture is at most " + std::to_string(PICTURE_MAX_ROWS));
    }
    // The picture's id comes from the number of pictures read so far. The first picture gets
    // IDR_PICTURE_FIRST, the next IDR_PICTURE_FIRST + 1, so the ids match the order of `pictures`.
    put_le32(pack->gallery, uint32_t(IDR_PICTURE_FIRST) + uint32_t(pack->pictures.size()));
    put_le32(pack->gallery, uint32_t(picture.height + GALLERY_EXTRA_ROWS));
    pack->pictures.push_back(bmp_file(picture));
    return true;
}

}  // namespace

bool read_pack_folder(const std::string& dir, ArtPack* pack, std::string* error) {
    *pack = ArtPack{};
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return fail(error, dir, "not a folder that can be read");
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) names.push_back(entry->d_name);
    closedir(folder);
    // Pictures are shown in this std::string order, which is by byte. So "B.png" comes before
    // "a.png".
    std::sort(names.begin(), names.end());

    std::vector<std::string> pictures, modules;
    std::string skin, icon, title;
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name, key = lower(name);
        struct stat status;
        // Hidden names, anything stat cannot reach, and anything that is not a regular file are
        // skipped. So are other files with no known ending.
        if (name[0] == '.' || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // If two names differ only in case, the one later in sorted order wins. For "Skin.png" and
        // "skin.png" that is skin.png.
        if (key == "skin.png") {
            skin = name;
        } else if (key == "icon.png") {
            icon = name;
        } else if (key == "title.txt") {
            title = name;
        } else if (ends_with(key, ".png") || ends_with(key, ".bmp")) {
            pictures.push_back(name);
        } else if (ends_with(key, ".xm")) {
            modules.push_back(name);
        } else if (ends_with(key, ".jpg") || ends_with(key, ".jpeg") || ends_with(key, ".gif") ||
                   ends_with(key, ".webp") || ends_with(key, ".tga")) {
            // Files in other common image formats are refused rather than skipped, so a picture
            // cannot silently drop out of the gallery.
            return fail(error, name, "a picture must be a PNG or BMP");
        }
    }
    if (modules.empty()) return fail(error, dir, "no module (one .xm file)");
    if (modules.size() > 1) return fail(error, dir, "more than one module (" + modules[0] + ", " + modules[1] + ")");
    if (pictures.empty()) return fail(error, dir, "no pictures (.png or .bmp files)");
    if (pictures.size() > size_t(GALLERY_MAX_PICTURES)) {
        return fail(error, dir,
                    std::to_string(pictures.size()) + " pictures: at most " + std::to_string(GALLERY_MAX_PICTURES));
    }

    // The gallery starts with its picture count. Each read_picture call then appends that
    // picture's pair.
    put_le32(pack->gallery, uint32_t(pictures.size()));
    for (const std::string& name : pictures) {
        if (!read_picture(dir + "/" + name, name, pack, error)) return false;
    }
    if (!read_module(dir + "/" + modules[0], modules[0], pack, error)) return false;
    if (!skin.empty() && !read_skin(dir + "/" + skin, skin, pack, error)) return false;
    if (!icon.empty() && !read_icon(dir + "/" + icon, icon, pack, error)) return false;
    if (!title.empty() && !read_title(dir + "/" + title, title, pack, error)) return false;
    return true;
}
