// orna-pack build PACKDIR -o OUTDIR: makes the viewer of an art pack. It
// reads and checks the pack (pack_folder.h), then writes the viewer it runs
// beside with the pack's resources in place of its own (resource_pack_write.h),
// the Windows viewer beside it the same way (pe_resources.h), and the page
// from the page's kit beside it (page_write.h): no compiler is needed.
// OUTDIR gets each of them whole or not at all.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assets/art_pack.h"
#include "platform/posix/resource_pack.h"
#include "tools/pack_folder.h"
#include "tools/page_write.h"
#include "tools/pe_resources.h"
#include "tools/resource_pack_write.h"
#include "tools/tool_common.h"

namespace {

const char* const USAGE =
    "usage: orna-pack build PACKDIR -o OUTDIR\n"
    "Makes the viewer of the art pack in PACKDIR, in OUTDIR (made if missing): orna-viewer, the\n"
    "pack's pictures and module in the viewer of this installation; orna-viewer.exe, the same\n"
    "for Windows, where orna-viewer.exe lies beside orna-pack or in ../lib/orna-pack/; and web/,\n"
    "the same as a web page for any static host, where the page's kit orna-viewer-page/ lies there.\n"
    "PACKDIR holds:\n"
    "  the pictures   PNG or BMP files, 640 pixels wide, 1 to 16384 high, 1 to 100 of them,\n"
    "                 shown in the order of their names (every .png and .bmp but the two below)\n"
    "  the module     one .xm file\n"
    "  skin.png       optional: 720 x 700; where its alpha is 128 or more is the window, which\n"
    "                 must cover the picture (640 x 500 at 40, 40)\n"
    "  icon.png       optional: a square of 16 pixels a side or more\n"
    "  title.txt      optional: the window's title, one line of 1 to 63 printable ASCII characters\n"
    "What the pack leaves out is the viewer's own.\n"
    "  --help     this text\n"
    "  --version  the version\n";

int fail(const std::string& why) {
    fprintf(stderr, "orna-pack: %s\n", why.c_str());
    return 1;
}

// A viewer this orna-pack builds on (`name`): beside it (a build's bin/, or
// an installation's bin/), or in the library folder of an installation.
std::string viewer_program(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    std::string dir = self;
    dir.erase(dir.rfind('/'));
    for (const std::string& candidate : {dir + "/" + name, dir + "/../lib/orna-pack/" + name}) {
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return "";
}

// The viewer's own resource (type, id), or empty.
std::vector<uint8_t> own_resource(const std::vector<uint8_t>& program, uint32_t type, uint32_t id) {
    PackEntry entry;
    if (!pack_find(program.data(), program.size(), type, id, &entry)) return {};
    return std::vector<uint8_t>(program.begin() + entry.offset, program.begin() + entry.offset + entry.size);
}

// The pack's resources, in the order the viewer reads them, with the
// viewer's own where the pack has none.
std::vector<PackResource> resources_of(const ArtPack& pack, const std::vector<uint8_t>& viewer) {
    auto either = [&viewer](const std::vector<uint8_t>& mine, uint32_t type, uint32_t id) {
        return mine.empty() ? own_resource(viewer, type, id) : mine;
    };
    std::vector<PackResource> resources = {
        {RESOURCE_RAW, IDR_GALLERY, pack.gallery},
        {RESOURCE_RAW, IDR_TITLE, either(pack.title, RESOURCE_RAW, IDR_TITLE)},
        {RESOURCE_ICON_GROUP, IDR_ICON, either(pack.icon, RESOURCE_ICON_GROUP, IDR_ICON)},
        {RESOURCE_RAW, IDR_WINDOW_SHAPE, either(pack.shape, RESOURCE_RAW, IDR_WINDOW_SHAPE)},
        {RESOURCE_BITMAP, IDR_SKIN, either(pack.skin, RESOURCE_BITMAP, IDR_SKIN)},
        {RESOURCE_RAW, IDR_MODULE, pack.module},
    };
    for (size_t k = 0; k < pack.pictures.size(); k++) {
        resources.push_back({RESOURCE_BITMAP, uint32_t(IDR_PICTURE_FIRST + k), pack.pictures[k]});
    }
    return resources;
}

// Writes `bytes` as `path`, executable, through a partial file renamed into
// place, so that a failure leaves nothing behind.
bool write_program(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string partial = path + ".partial";
    FILE* f = fopen(partial.c_str(), "wb");
    bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) ok = fclose(f) == 0 && ok;
    ok = ok && chmod(partial.c_str(), 0755) == 0 && rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) remove(partial.c_str());
    return ok;
}

int build(const std::string& pack_dir, const std::string& out_dir) {
    ArtPack pack;
    std::string error;
    if (!read_pack_folder(pack_dir, &pack, &error)) return fail(error);

    const std::string viewer_path = viewer_program("orna-viewer");
    std::vector<uint8_t> viewer;
    if (viewer_path.empty() || !read_whole_file(viewer_path, &viewer)) {
        return fail("the viewer to build on (orna-viewer beside orna-pack) cannot be read");
    }
    PackFooter footer;
    if (!pack_footer(viewer.data(), viewer.size(), &footer)) {
        return fail(viewer_path + ": not a viewer this orna-pack builds on (it carries no resources)");
    }
    const std::vector<PackResource> resources = resources_of(pack, viewer);
    const std::vector<uint8_t> program = with_resource_pack(viewer, resources, &error);
    if (program.empty()) return fail(error);

    // The Windows viewer and the page, where the ones to build on are there.
    std::vector<uint8_t> windows_program;
    const std::string windows_path = viewer_program("orna-viewer.exe");
    if (!windows_path.empty()) {
        std::vector<uint8_t> exe;
        if (!read_whole_file(windows_path, &exe)) return fail(windows_path + ": cannot be read");
        windows_program = with_pe_resources(exe, resources, &error);
        if (windows_program.empty()) return fail(windows_path + ": " + error);
    }
    PageFiles page;
    const std::string kit = viewer_program("orna-viewer-page");
    if (!kit.empty() && !page_files(kit, resources, pack.icon48, pack.icon256, &page, &error)) return fail(error);

    struct stat status;
    if (stat(out_dir.c_str(), &status) != 0 && mkdir(out_dir.c_str(), 0777) != 0) {
        return fail(out_dir + ": the folder cannot be made");
    }
    // Each output is written beside its place first, and put in place only
    // when all three are written.
    const std::string page_dir = out_dir + "/web";
    if (!page.empty() && !write_page_folder(page_dir, page)) {
        commit_page_folder(page_dir, false);
        return fail(out_dir + ": web cannot be written there");
    }
    if (!windows_program.empty() && !write_program(out_dir + "/orna-viewer.exe", windows_program)) {
        if (!page.empty()) commit_page_folder(page_dir, false);
        return fail(out_dir + ": orna-viewer.exe cannot be written there");
    }
    if (!write_program(out_dir + "/orna-viewer", program)) {
        if (!windows_program.empty()) remove((out_dir + "/orna-viewer.exe").c_str());
        if (!page.empty()) commit_page_folder(page_dir, false);
        return fail(out_dir + ": orna-viewer cannot be written there");
    }
    if (!page.empty() && !commit_page_folder(page_dir, true)) {
        commit_page_folder(page_dir, false);
        return fail(out_dir + ": web cannot be written there");
    }
    if (windows_program.empty()) {
        printf(
            "orna-pack: no Windows viewer to build on (orna-viewer.exe beside orna-pack or in ../lib/orna-pack/): "
            "orna-viewer.exe not made\n");
    }
    if (page.empty()) {
        printf(
            "orna-pack: no page to build on (orna-viewer-page/ beside orna-pack or in ../lib/orna-pack/): "
            "web/ not made\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int k = 1; k < argc; k++) {
        if (answer_common_option("orna-pack", argv[k], USAGE)) return 0;
        args.push_back(argv[k]);
    }
    if (args.empty()) return bad_argument("orna-pack", "no command", USAGE);
    if (args[0] != "build") return bad_argument("orna-pack", ("unknown command '" + args[0] + "'").c_str(), USAGE);
    std::string pack_dir, out_dir;
    for (size_t k = 1; k < args.size(); k++) {
        if (args[k] == "-o" && k + 1 < args.size()) {
            if (!out_dir.empty()) return bad_argument("orna-pack", "more than one -o", USAGE);
            out_dir = args[++k];
        } else if (args[k][0] == '-') {
            return bad_argument("orna-pack", ("unknown option '" + args[k] + "'").c_str(), USAGE);
        } else if (pack_dir.empty()) {
            pack_dir = args[k];
        } else {
            return bad_argument("orna-pack", "more than one pack folder", USAGE);
        }
    }
    if (pack_dir.empty()) return bad_argument("orna-pack", "no pack folder", USAGE);
    if (out_dir.empty()) return bad_argument("orna-pack", "no output folder (-o OUTDIR)", USAGE);
    return build(pack_dir, out_dir);
}
