// Writing a program's resource pack (its format: platform/posix/resource_pack.h):
// the build packs the viewer's own art and music with it, and a pack of
// another art pack replaces that one the same way.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "assets/resource_formats.h"  // put_le16, put_le32

// The resource types the viewer's resources have (and the icon images an
// icon group names in a Windows resource section).
enum : uint32_t { RESOURCE_BITMAP = 2, RESOURCE_ICON = 3, RESOURCE_RAW = 10, RESOURCE_ICON_GROUP = 14 };

struct PackResource {
    uint32_t type;               // resource type id: RESOURCE_BITMAP, RESOURCE_RAW or RESOURCE_ICON_GROUP
    uint32_t id;                 // resource id
    std::vector<uint8_t> bytes;  // the resource's bytes, as the program reads them
};

// Reads the whole of a file into `bytes`; false when it cannot be read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes);
// The program's own bytes: all of `file`, or what precedes the pack it carries.
uint64_t program_size_of(const std::vector<uint8_t>& file);
// `file`'s program followed by a pack of `resources`, in their order; empty,
// with the reason in `error`, when they cannot make a pack (too many, a
// type or id outside 1..0xFFFF, a resource of 4 GiB or more).
std::vector<uint8_t> with_resource_pack(const std::vector<uint8_t>& file, const std::vector<PackResource>& resources,
                                        std::string* error);
