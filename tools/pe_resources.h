// Writing a Windows program's resources anew, without a resource compiler:
// the program's resource section is replaced by one that holds the given
// resources, and the one section that may follow it (the base relocations)
// moves along. orna-pack makes the Windows viewer of a pack with it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/resource_pack_write.h"

// `exe` with its resources replaced by `resources`, given in the forms the
// native viewer's pack holds them (a bitmap a whole .bmp file, an icon group
// a whole .ico file, raw data as it is; each in the US English language, as
// the resource compiler stores them); empty, with the reason in `error`,
// when `exe` is not a program whose resources can be replaced so (not a
// Windows program, no resource section, one that is not the last but for
// the relocations, a signature or symbols after the sections) or a resource
// is malformed.
std::vector<uint8_t> with_pe_resources(const std::vector<uint8_t>& exe, const std::vector<PackResource>& resources,
                                       std::string* error);
