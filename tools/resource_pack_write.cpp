/*
 * Builds the pack appended to a program: the program's bytes, then each resource starting at a
 * multiple of PACK_ALIGN, a table of 24-byte entries (type, id, 64-bit offset, 32-bit size, a zero
 * word), and a footer holding PACK_MAGIC, the version, the count, the program size and the table
 * offset. program_size_of() reads an existing footer, so an old pack is dropped before the new one
 * goes on.
 */
#include "tools/resource_pack_write.h"

#include <stdio.h>

#include "platform/posix/resource_pack.h"

namespace {

void put64(std::vector<uint8_t>& out, uint64_t v) {
    put_le32(out, uint32_t(v));
    put_le32(out, uint32_t(v >> 32));
}

void pad_to_align(std::vector<uint8_t>& out) { out.resize((out.size() + PACK_ALIGN - 1) / PACK_ALIGN * PACK_ALIGN, 0); }

}  // namespace

// Reads 64 KiB chunks until fread returns 0. bytes is cleared only once the file has opened, and a
// read error makes the result false.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

uint64_t program_size_of(const std::vector<uint8_t>& file) {
    PackFooter footer;
    return pack_footer(file.data(), file.size(), &footer) ? footer.program_size : file.size();
}

std::vector<uint8_t> with_resource_pack(const std::vector<uint8_t>& file, const std::vector<PackResource>& resources,
                                        std::string* error) {
    if (resources.size() > PACK_MAX_ENTRIES) {
        *error = "more than " + std::to_string(PACK_MAX_ENTRIES) + " resources";
        return {};
    }
    for (const PackResource& r : resources) {
        // Types and ids must fit in 1 to 65535, and each size must fit the table's 32-bit field.
        // Every check runs before anything is built, so a refusal returns an empty vector.
        if (r.type < 1 || r.type > 0xFFFF || r.id < 1 || r.id > 0xFFFF) {
            *error = "resource type " + std::to_string(r.type) + " id " + std::to_string(r.id) + " is not a 16-bit id";
            return {};
        }
        if (r.bytes.size() > 0xFFFFFFFFu) {
            *error = "resource " + std::to_string(r.id) + " is 4 GiB or more";
            return {};
        }
    }
    const uint64_t program_size = program_size_of(file);
    std::vector<uint8_t> out(file.begin(), file.begin() + program_size);
    std::vector<uint64_t> offsets;
    for (const PackResource& r : resources) {
        pad_to_align(out);
        // Offsets in the table count from the start of the whole file, not from the start of the
        // pack.
        offsets.push_back(out.size());
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    const uint64_t table_offset = out.size();
    for (size_t k = 0; k < resources.size(); k++) {
        put_le32(out, resources[k].type);
        put_le32(out, resources[k].id);
        put64(out, offsets[k]);
        put_le32(out, uint32_t(resources[k].bytes.size()));
        put_le32(out, 0);
    }
    out.insert(out.end(), PACK_MAGIC, PACK_MAGIC + sizeof PACK_MAGIC);
    put_le32(out, PACK_VERSION);
    put_le32(out, uint32_t(resources.size()));
    put64(out, program_size);
    put64(out, table_offset);
    return out;
}
