// page-write KIT OUTDIR TYPE ID FILE [TYPE ID FILE]...: the build's own web
// page, from the kit the web build leaves and the viewer's resources, in the
// order the page fetches them (tools/page_write.h). Built for the build host.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tools/page_write.h"

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 3) % 3 != 0) {
        fprintf(stderr, "usage: page-write KIT OUTDIR TYPE ID FILE [TYPE ID FILE]...\n");
        return 2;
    }
    std::vector<PackResource> resources;
    for (int k = 3; k < argc; k += 3) {
        PackResource r = {uint32_t(strtoul(argv[k], nullptr, 10)), uint32_t(strtoul(argv[k + 1], nullptr, 10)), {}};
        if (!read_whole_file(argv[k + 2], &r.bytes)) {
            fprintf(stderr, "page-write: %s: cannot be read\n", argv[k + 2]);
            return 1;
        }
        resources.push_back(std::move(r));
    }
    std::string out = argv[2];  // the folder, without a slash at its end: its partial folder goes beside it
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    PageFiles files;
    std::string error;
    if (!page_files(argv[1], resources, {}, {}, &files, &error)) {
        fprintf(stderr, "page-write: %s\n", error.c_str());
        return 1;
    }
    if (!write_page_folder(out, files) || !commit_page_folder(out, true)) {
        commit_page_folder(out, false);
        fprintf(stderr, "page-write: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}
