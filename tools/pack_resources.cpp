// pack-resources PROGRAM OUT [TYPE ID FILE]...: writes PROGRAM to OUT with
// the files as its resources (resource_pack_write.h), replacing any pack it
// carried; OUT may be PROGRAM. OUT is written whole or not at all, with
// PROGRAM's permissions. The build packs the viewer's art and music with it.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/resource_pack_write.h"

namespace {

int fail(const std::string& why) {
    fprintf(stderr, "pack-resources: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 3 != 0) {
        fprintf(stderr, "usage: pack-resources PROGRAM OUT [TYPE ID FILE]...\n");
        return 2;
    }
    std::vector<uint8_t> program;
    struct stat status;
    if (!read_whole_file(argv[1], &program) || stat(argv[1], &status) != 0)
        return fail(std::string(argv[1]) + ": cannot read it");
    std::vector<PackResource> resources;
    for (int i = 3; i < argc; i += 3) {
        PackResource r{uint32_t(strtoul(argv[i], nullptr, 10)), uint32_t(strtoul(argv[i + 1], nullptr, 10)), {}};
        if (!read_whole_file(argv[i + 2], &r.bytes)) return fail(std::string(argv[i + 2]) + ": cannot read it");
        resources.push_back(std::move(r));
    }
    std::string error;
    const std::vector<uint8_t> packed = with_resource_pack(program, resources, &error);
    if (packed.empty()) return fail(error);

    const std::string out = argv[2], partial = out + ".partial";
    FILE* f = fopen(partial.c_str(), "wb");
    bool ok = f != nullptr && fwrite(packed.data(), 1, packed.size(), f) == packed.size();
    if (f != nullptr) ok = fclose(f) == 0 && ok;
    ok = ok && chmod(partial.c_str(), status.st_mode & 07777) == 0 && rename(partial.c_str(), out.c_str()) == 0;
    if (!ok) {
        remove(partial.c_str());
        return fail(out + ": cannot write it");
    }
    return 0;
}
