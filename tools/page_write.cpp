/*
 * Turns a kit folder and a set of resources into a web page's files, then writes them to disk so
 * that a folder is replaced whole or not at all. page_files() reads the kit's files and templates
 * and decodes the gallery and title from the resources. It gzips every resource in parallel under
 * data/, fills index.html and the manifest from their templates, and then hashes the finished
 * files to name the service worker's cache and fill sw.js. write_page_folder() puts the map into
 * DIR.partial. commit_page_folder() must follow it, either moving that folder into place (keep
 * true) or discarding it (keep false).
 */
#include "tools/page_write.h"

#include <dirent.h>
#include <errno.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "assets/art_pack.h"
#include "viewer/gallery.h"

namespace {

// What the kit gives the page as it is, and the templates it fills in.
const char* const KIT_FILES[] = {
    "page.js",  "audio.js",    "orna-viewer.js", "orna-viewer.wasm", "orna-viewer.worker.js",
    "_headers", "icon-48.png", "icon-256.png",   "LICENSE"};
const char* const KIT_TEMPLATES[] = {"index.html.in", "sw.js.in", "manifest.webmanifest.in"};
// The page's own files the worker keeps when it installs (with the
// resources not held back), and those it keeps once the page has all
// (with the pictures after the first); "./" is index.html.
const char* const CORE_FILES[] = {"./",
                                  "page.js",
                                  "audio.js",
                                  "orna-viewer.js",
                                  "orna-viewer.wasm",
                                  "orna-viewer.worker.js",
                                  "manifest.webmanifest",
                                  "icon-48.png"};
const char* const LATER_FILES[] = {"icon-256.png"};

// Byte-for-byte conversions between file contents and text: no encoding is applied, so template
// and title bytes pass through unchanged.
std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Lowercase hex of the SHA-256 of bytes, two characters per digest byte with the high nibble
// first, so a 32-byte digest gives the 64 characters sw.js lists.
std::string hex_sha256(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int k = 0; k < size; k++) {
        text += hex[digest[k] >> 4];
        text += hex[digest[k] & 15];
    }
    return text;
}

// A gzip file of `bytes` at the highest compression, with no name and no
// time in its header, so the same bytes always give the same file.
std::vector<uint8_t> gzipped(const std::vector<uint8_t>& bytes) {
    // Window bits 15 + 16 make zlib write a gzip wrapper around a 32 KiB-window deflate stream,
    // and memory level 9 is zlib's largest. deflateBound plus 32 bytes sizes the buffer for the
    // whole stream, so one Z_FINISH call writes it and the buffer is then cut to total_out.
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, bytes.size()) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// `text` with every @KEY@ replaced by its value.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    // Keys are replaced in the order given. The search resumes just past each inserted value, so a
    // value that itself contains the mark is not expanded again: with value Sky for key T, "@T@
    // and @T@" becomes "Sky and Sky".
    for (const auto& [key, value] : values) {
        const std::string mark = "@" + key + "@";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

// The title's characters are printable ASCII (the viewer's rule): only
// what HTML and JSON give a meaning needs escaping.
std::string html_text(const std::string& text) {
    std::string out;
    // Each character is mapped on its own, so the & of an escape already written is never escaped
    // a second time; single quotes pass through as they are.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}
// Only the double quote and the backslash get a backslash before them, so a"b becomes a\"b; every
// other character is copied unchanged.
std::string json_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// "Fourteen pictures and a tracker tune": the manifest's description.
std::string description(uint32_t pictures) {
    static const char* const small[] = {
        "Zero", "One",    "Two",    "Three",    "Four",     "Five",    "Six",     "Seven",     "Eight",    "Nine",
        "Ten",  "Eleven", "Twelve", "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
    // Counts below 20 are spelled out from the table and larger ones written in digits: 1 gives
    // "One picture and a tracker tune", 25 gives "25 pictures and a tracker tune".
    const std::string count = pictures < 20 ? small[pictures] : std::to_string(pictures);
    return count + (pictures == 1 ? " picture" : " pictures") + " and a tracker tune";
}

// The app's short name: the title's first word, as a home screen shows a
// name under an icon.
std::string short_name(const std::string& title) {
    // Cut at the first space, so "Night Sky" gives "Night". A title with no space, or one that
    // starts with a space, is used whole instead of giving an empty name.
    const size_t space = title.find(' ');
    return space == std::string::npos || space == 0 ? title : title.substr(0, space);
}

// The names as single-quoted items joined by commas, ready for a script array: a and b give 'a',
// 'b', and an empty list gives an empty string.
std::string quoted_list(const std::vector<std::string>& files) {
    std::string out;
    for (const std::string& f : files) out += (out.empty() ? "'" : ", '") + f + "'";
    return out;
}

// A path that already exists counts as success, so the call can be repeated for a folder made
// before.
bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// lstat means a symbolic link is removed itself rather than followed. A path that is already gone
// counts as removed. A folder's entries go first, depth first, because remove() deletes only an
// empty folder; the first failure stops the walk with false.
bool remove_tree(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (S_ISDIR(status.st_mode)) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
        if (!dir) return false;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && !remove_tree(path + "/" + name)) return false;
        }
    }
    return remove(path.c_str()) == 0;
}

}  // namespace

// The id is checked before the type, so a resource with one of the fixed IDR_ ids takes that fixed
// name whatever its type. Other bitmaps become picture_ID.bmp, other icon groups
// resource_TYPE_ID.ico, and everything else resource_TYPE_ID.bin.
std::string page_resource_name(uint32_t type, uint32_t id) {
    switch (id) {
    case IDR_GALLERY: return "gallery.bin";
    case IDR_TITLE: return "title.txt";
    case IDR_ICON: return "icon.ico";
    case IDR_WINDOW_SHAPE: return "shape.bin";
    case IDR_SKIN: return "skin.bmp";
    case IDR_MODULE: return "tune.xm";
    }
    if (type == RESOURCE_BITMAP) return "picture_" + std::to_string(id) + ".bmp";
    return "resource_" + std::to_string(type) + "_" + std::to_string(id) +
           (type == RESOURCE_ICON_GROUP ? ".ico" : ".bin");
}

bool page_files(const std::string& kit_dir, const std::vector<PackResource>& resources,
                const std::vector<uint8_t>& icon48, const std::vector<uint8_t>& icon256, PageFiles* files,
                std::string* error) {
    files->clear();
    std::map<std::string, std::string> templates;
    // Kit files are copied unchanged and templates are kept as text. Any one that is missing fails
    // the whole page, with its name in the error.
    for (const char* name : KIT_FILES) {
        if (!read_whole_file(kit_dir + "/" + name, &(*files)[name])) {
            *error = kit_dir + ": not a page to build on (" + name + " is missing)";
            return false;
        }
    }
    for (const char* name : KIT_TEMPLATES) {
        std::vector<uint8_t> bytes;
        if (!read_whole_file(kit_dir + "/" + name, &bytes)) {
            *error = kit_dir + ": not a page to build on (" + name + " is missing)";
            return false;
        }
        templates[name] = text_of(bytes);
    }
    // Icons that are given replace the kit's; empty ones leave the kit's copies in place.
    if (!icon48.empty()) (*files)["icon-48.png"] = icon48;
    if (!icon256.empty()) (*files)["icon-256.png"] = icon256;

    // The gallery tells which pictures come later (all but the first), the
    // title names the page.
    Gallery gallery_read = {};
    std::string title;
    for (const PackResource& r : resources) {
        // Only RAW resources with these ids count, and the title is taken as its raw bytes. When
        // no gallery resource is present its size stays 0, and the check below refuses the page.
        if (r.type == RESOURCE_RAW && r.id == IDR_GALLERY)
            gallery_decode(r.bytes.data(), uint32_t(r.bytes.size()), &gallery_read);
        if (r.type == RESOURCE_RAW && r.id == IDR_TITLE) title = text_of(r.bytes);
    }
    if (gallery_read.size == 0 || title.empty()) {
        *error = "the resources hold no gallery or no title";
        return false;
    }
    // A bitmap is held back when a gallery row after the first names its id. With rows naming
    // bitmaps 10, 11 and 12, bitmaps 11 and 12 are held back and 10 is fetched at once; resources
    // of any other type are never held back.
    const auto later = [&gallery_read](const PackResource& r) {
        if (r.type != RESOURCE_BITMAP) return false;
        for (uint32_t k = 1; k < gallery_read.size; k++) {
            if (uint32_t(gallery_read.rows[k].bitmap_id) == r.id) return true;
        }
        return false;
    };

    // The resources gzipped side by side, one worker a processor: level 9
    // is most of the time a page takes to write.
    std::vector<std::vector<uint8_t>> packed(resources.size());
    // Each thread takes the next index from the shared counter, so each resource is gzipped by
    // exactly one thread into its own slot, which was sized in advance.
    std::atomic<size_t> next{0};
    const auto work = [&]() {
        for (size_t k; (k = next++) < resources.size();) packed[k] = gzipped(resources[k].bytes);
    };
    // hardware_concurrency() may report 0, and the max keeps the count at least 1. The calling
    // thread works as well, so 8 processors give 7 extra threads, and all of them are joined
    // before packed is read.
    std::vector<std::thread> workers(std::max(1u, std::thread::hardware_concurrency()) - 1);
    for (std::thread& worker : workers) worker = std::thread(work);
    work();
    for (std::thread& worker : workers) worker.join();

    std::vector<std::string> core(std::begin(CORE_FILES), std::end(CORE_FILES));
    std::vector<std::string> later_files(std::begin(LATER_FILES), std::end(LATER_FILES));
    std::map<std::string, std::string> unpacked_digests;  // data/x.gz: the digest of its unpacked bytes
    std::string listed, preloads;
    // Resources are handled in the order given, which becomes the order of the list in index.html.
    for (size_t k = 0; k < resources.size(); k++) {
        const PackResource& r = resources[k];
        const std::string file = "data/" + page_resource_name(r.type, r.id) + ".gz";
        // Two resources land on one name when they share a type and id, or share one of the fixed
        // ids whatever their types. The page is refused rather than let one overwrite the other.
        if (files->count(file) != 0) {
            *error = "two resources go into " + file;
            return false;
        }
        (*files)[file] = std::move(packed[k]);
        // The digest of the unpacked bytes is kept beside that of the gzip file, for sw.js.
        unpacked_digests[file] = hex_sha256(r.bytes);
        const bool held_back = later(r);
        (held_back ? later_files : core).push_back(file);
        if (!held_back) {
            preloads += std::string(preloads.empty() ? "" : "\n") + "<link rel=\"preload\" href=\"" + file +
                        "\" as=\"fetch\" crossorigin>";
        }
        // Each entry reads [type, id, 'data/NAME.gz', later], with later 1 only for held-back
        // pictures.
        listed += std::string(listed.empty() ? "" : ", ") + "[" + std::to_string(r.type) + ", " + std::to_string(r.id) +
                  ", '" + file + "', " + (held_back ? "1" : "0") + "]";
    }

    (*files)["index.html"] = bytes_of(filled(
        templates["index.html.in"],
        {{"ORNA_WEB_TITLE", html_text(title)}, {"ORNA_WEB_PRELOADS", preloads}, {"ORNA_WEB_RESOURCES", listed}}));
    (*files)["manifest.webmanifest"] = bytes_of(
        filled(templates["manifest.webmanifest.in"], {{"ORNA_WEB_TITLE", json_text(title)},
                                                      {"ORNA_WEB_SHORT_NAME", json_text(short_name(title))},
                                                      {"ORNA_WEB_DESCRIPTION", description(gallery_read.size)}}));

    // The worker's cache is named after every file's contents, so a page
    // that differs in any file brings a new worker and a fresh cache.
    std::map<std::string, std::string> file_digests;
    // sums lists every file as "name digest" in the map's sorted order, so the same files always
    // give the same text. sw.js is added after this loop, so its own contents are not part of the
    // version.
    std::string sums;
    for (const auto& [name, bytes] : *files) {
        file_digests[name] = hex_sha256(bytes);
        sums += name + " " + file_digests[name] + "\n";
    }
    // The cache is named by the first 16 hex characters (64 bits) of the digest of that list.
    const std::string version = hex_sha256(bytes_of(sums)).substr(0, 16);
    std::string digests;
    // Core files come before later ones, and "./" takes the digest of index.html. Each entry holds
    // the digest of the served bytes and, for a .gz file, that of its unpacked bytes.
    for (const std::vector<std::string>* list : {&core, &later_files}) {
        for (const std::string& file : *list) {
            digests += "  '" + file + "': ['" + file_digests.at(file == "./" ? "index.html" : file) + "'";
            if (unpacked_digests.count(file) != 0) digests += ", '" + unpacked_digests[file] + "'";
            digests += "],\n";
        }
    }
    (*files)["sw.js"] = bytes_of(filled(templates["sw.js.in"], {{"ORNA_WEB_VERSION", version},
                                                                {"ORNA_WEB_CORE", quoted_list(core)},
                                                                {"ORNA_WEB_LATER", quoted_list(later_files)},
                                                                {"ORNA_WEB_DIGESTS", digests}}));
    return true;
}

// Any partial folder left from before is removed first. Only the folder directly above each file
// is made, which is enough for the single-level data/ paths page_files() produces. A failure
// returns at once and leaves DIR.partial for commit_page_folder(dir, false) to remove.
bool write_page_folder(const std::string& dir, const PageFiles& files) {
    const std::string partial = dir + ".partial";
    if (!remove_tree(partial) || !make_folder(partial)) return false;
    for (const auto& [name, bytes] : files) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos && !make_folder(partial + "/" + name.substr(0, slash))) return false;
        FILE* f = fopen((partial + "/" + name).c_str(), "wb");
        bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f != nullptr) ok = fclose(f) == 0 && ok;
        if (!ok) return false;
    }
    return true;
}

// With keep, a stale DIR.old is cleared, the current folder is moved aside to DIR.old, the partial
// one is renamed into its place, and the old one is removed. If that rename fails, the old folder
// is moved back, so dir is left as it was.
bool commit_page_folder(const std::string& dir, bool keep) {
    const std::string partial = dir + ".partial", old = dir + ".old";
    if (!keep) return remove_tree(partial);
    if (!remove_tree(old)) return false;
    struct stat status;
    const bool existed = lstat(dir.c_str(), &status) == 0;
    if (existed && rename(dir.c_str(), old.c_str()) != 0) return false;
    if (rename(partial.c_str(), dir.c_str()) != 0) {
        if (existed) rename(old.c_str(), dir.c_str());
        return false;
    }
    return remove_tree(old);
}
