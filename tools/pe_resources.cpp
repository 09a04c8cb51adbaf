/*
 * Replaces a Windows PE program's resource section with one built from given resources. The header
 * fields are read and checked first: the resource section may be followed only by a single
 * section, there is no signature, no symbol table and no data past the sections. section_forms()
 * converts the resources to the forms the section stores, and resource_section() lays them out for
 * the old section's RVA. with_pe_resources() then splices them in, moves the following section
 * along, rebases data directories that pointed into it, and rewrites the section headers, size
 * fields and checksum.
 */
#include "tools/pe_resources.h"

#include <algorithm>
#include <map>

namespace {

constexpr uint32_t LANGUAGE = 0x409;  // US English, the resource compiler's own
// Indices into the optional header's data directories, whose entries are 8 bytes each: an RVA,
// then a size.
constexpr uint32_t DIRECTORY_RESOURCES = 2, DIRECTORY_SECURITY = 4;
constexpr uint32_t SUBDIRECTORY = 0x80000000u;  // an entry's offset names a directory, not data

// Little-endian reads and writes; at through at + 1 (or at + 3) must lie inside b.
uint32_t get16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
// Rounds v up to a multiple of a: align_up(13, 8) is 16, and align_up(16, 8) stays 16.
uint32_t align_up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// The resources as the program's resource section holds them: a bitmap
// without its file header, an icon group as a group entry naming one icon
// resource per image.
bool section_forms(const std::vector<PackResource>& resources,
                   std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>>* forms, std::string* error) {
    // Icon ids are numbered from 1 across all groups in this call, so images of different groups
    // never share an id. Because forms is keyed by type and id, a later resource with the same
    // type and id replaces an earlier one.
    uint32_t next_icon = 1;
    for (const PackResource& r : resources) {
        const std::vector<uint8_t>& b = r.bytes;
        if (r.type == RESOURCE_BITMAP) {
            // A .bmp file starts with a 14-byte file header that the section leaves out, and at
            // least a 40-byte info header must follow it.
            if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') {
                *error = "bitmap " + std::to_string(r.id) + " is not a BMP file";
                return false;
            }
            (*forms)[r.type][r.id].assign(b.begin() + 14, b.end());
        } else if (r.type == RESOURCE_ICON_GROUP) {
            // An .ico file has a 6-byte header (0, then 1 for icons, then the image count) and 16
            // bytes per image; the count must fit in the file before any entry is read.
            if (b.size() < 6 || get16(b, 0) != 0 || get16(b, 2) != 1 || b.size() < 6 + 16 * size_t(get16(b, 4))) {
                *error = "icon group " + std::to_string(r.id) + " is not an icon file";
                return false;
            }
            std::vector<uint8_t> group;
            put_le16(group, 0);
            put_le16(group, 1);
            put_le16(group, get16(b, 4));
            for (uint32_t k = 0; k < get16(b, 4); k++) {
                const size_t entry = 6 + 16 * size_t(k);
                const uint32_t size = get32(b, entry + 8), offset = get32(b, entry + 12);
                // Written as a subtraction, the bound cannot wrap when offset plus size would pass
                // 32 bits.
                if (offset > b.size() || size > b.size() - offset) {
                    *error = "icon group " + std::to_string(r.id) + " has an image outside its file";
                    return false;
                }
                // The group entry keeps the first 12 bytes of the file's entry and replaces its
                // 32-bit file offset with the 16-bit id of the icon resource, so each group entry
                // is 14 bytes.
                group.insert(group.end(), b.begin() + entry, b.begin() + entry + 12);  // sizes, planes, bits, bytes
                put_le16(group, next_icon);
                (*forms)[RESOURCE_ICON][next_icon++].assign(b.begin() + offset, b.begin() + offset + size);
            }
            (*forms)[r.type][r.id] = group;
        } else {
            (*forms)[r.type][r.id] = b;
        }
    }
    return true;
}

// The resource section for the forms, to be loaded at `rva`, laid out as the
// resource compiler and the linker lay it out: the directory of types; for
// each type its directory of ids, followed by each id's directory of its one
// language; the data entries; then the data, each at a multiple of 8.
std::vector<uint8_t> resource_section(const std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>>& forms,
                                      uint32_t rva) {
    // The root directory is 16 bytes plus 8 per type. Each type adds 16 plus 8 per id, plus 24 per
    // id for a language directory with one entry. Data entries are 16 bytes. With types of 3 ids
    // and 1 id, entries start at 32 + 112 + 48 = 192 and data at align_up(192 + 64, 8) = 256.
    size_t count = 0;
    for (const auto& type : forms) count += type.second.size();
    const uint32_t type_dirs = 16 + 8 * uint32_t(forms.size());
    const auto type_size = [](const std::map<uint32_t, std::vector<uint8_t>>& ids) {
        return 16 + 8 * uint32_t(ids.size()) + 24 * uint32_t(ids.size());  // the id directory and its language ones
    };
    uint32_t data_entries = type_dirs;
    for (const auto& type : forms) data_entries += type_size(type.second);
    uint32_t data = align_up(data_entries + 16 * uint32_t(count), 8);

    std::vector<uint8_t> out;
    // A directory header: three zero fields, no named entries, then the count of id entries that
    // follow it.
    auto directory = [&out](uint32_t ids) {
        for (int i = 0; i < 3; i++) put_le32(out, 0);  // characteristics, time, version
        put_le16(out, 0);                              // named entries
        put_le16(out, ids);
    };
    directory(uint32_t(forms.size()));
    // Directory offsets count from the section's start, and the high bit marks a subdirectory; the
    // maps yield types and ids in ascending order.
    uint32_t next_id_dir = type_dirs;
    for (const auto& type : forms) {
        put_le32(out, type.first);
        put_le32(out, SUBDIRECTORY | next_id_dir);
        next_id_dir += type_size(type.second);
    }
    uint32_t resource = 0;
    for (const auto& type : forms) {
        // This type's language directories follow right after its id directory, 24 bytes apiece.
        const uint32_t language_dirs = uint32_t(out.size()) + 16 + 8 * uint32_t(type.second.size());
        directory(uint32_t(type.second.size()));
        uint32_t k = 0;
        for (const auto& id : type.second) {
            put_le32(out, id.first);
            put_le32(out, SUBDIRECTORY | (language_dirs + 24 * k++));
        }
        for (size_t n = 0; n < type.second.size(); n++) {
            directory(1);
            put_le32(out, LANGUAGE);
            // A language entry points, without the high bit, at its data entry. resource counts
            // entries in the same order the data entries are written below.
            put_le32(out, data_entries + 16 * resource++);
        }
    }
    for (const auto& type : forms) {
        for (const auto& id : type.second) {
            // Unlike the directory offsets, a data entry holds the datum's RVA, hence rva + data.
            // data then moves to the next multiple of 8, so every datum starts aligned.
            put_le32(out, rva + data);
            put_le32(out, uint32_t(id.second.size()));
            put_le32(out, 0);  // code page
            put_le32(out, 0);
            data = align_up(data + uint32_t(id.second.size()), 8);
        }
    }
    for (const auto& type : forms) {
        for (const auto& id : type.second) {
            // Padding before each datum reproduces the offsets that were computed for the data
            // entries.
            out.resize(align_up(uint32_t(out.size()), 8), 0);
            out.insert(out.end(), id.second.begin(), id.second.end());
        }
    }
    out.resize(align_up(uint32_t(out.size()), 8), 0);  // the last datum padded too
    return out;
}

// The file's checksum as the system computes it: the 16-bit words summed
// with their carries folded back, the checksum field counted as 0, plus the
// file's length.
uint32_t pe_checksum(const std::vector<uint8_t>& file, size_t checksum_at) {
    // Each 16-bit little-endian word is added, and the carry is folded back at once so sum stays
    // small; a trailing odd byte counts alone. Skipping the 4 checksum bytes is the same as
    // counting them as 0.
    uint64_t sum = 0;
    for (size_t at = 0; at < file.size(); at += 2) {
        if (at >= checksum_at && at < checksum_at + 4) continue;
        sum += at + 1 < file.size() ? get16(file, at) : file[at];
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum + file.size());
}

// A section header's fields, read from offsets 8, 12, 16 and 20 of its 40-byte header and written
// back to the same place.
struct Section {
    size_t header;  // where its header is in the file
    uint32_t virtual_size, rva, raw_size, raw_at;
};

}  // namespace

std::vector<uint8_t> with_pe_resources(const std::vector<uint8_t>& exe, const std::vector<PackResource>& resources,
                                       std::string* error) {
    auto refuse = [error](const char* why) {
        *error = why;
        return std::vector<uint8_t>();
    };
    // The dword at 0x3C gives the PE header's offset. The 0x40 minimum keeps that read inside the
    // file and keeps exe.size() - 24 from wrapping.
    if (exe.size() < 0x40 || exe[0] != 'M' || exe[1] != 'Z') return refuse("not a Windows program");
    const size_t pe = get32(exe, 0x3C);
    if (pe > exe.size() - 24 || get32(exe, pe) != 0x00004550u) return refuse("not a Windows program");
    // The COFF header follows the 4-byte signature, with the section count at 6 and the optional
    // header's size at 20; the section table follows the optional header.
    const uint32_t section_count = get16(exe, pe + 6), optional_size = get16(exe, pe + 20);
    const size_t optional = pe + 24, section_table = optional + optional_size;
    if (section_table + 40 * size_t(section_count) > exe.size() || optional_size < 96) {
        return refuse("not a Windows program");
    }
    // 0x10B and 0x20B are the PE32 and PE32+ optional headers. Their data directories start 96 and
    // 112 bytes in, right after the directory count.
    const uint32_t magic = get16(exe, optional);
    if (magic != 0x10B && magic != 0x20B) return refuse("not a Windows program");
    // A nonzero symbol table pointer names data after the sections, which this rewrite does not
    // carry along.
    if (get32(exe, pe + 12) != 0) return refuse("a Windows program with symbols after its sections");
    const size_t directories = optional + (magic == 0x10B ? 96 : 112);
    const uint32_t directory_count = get32(exe, directories - 4);
    if (directory_count <= DIRECTORY_RESOURCES || directories + 8 * size_t(directory_count) > section_table) {
        return refuse("a Windows program without resources");
    }
    // A nonzero security directory is a signature lying past the sections, and changing the file
    // would not keep it valid.
    if (directory_count > DIRECTORY_SECURITY && get32(exe, directories + 8 * DIRECTORY_SECURITY) != 0) {
        return refuse("a signed Windows program");
    }
    const uint32_t section_alignment = get32(exe, optional + 32), file_alignment = get32(exe, optional + 36);
    if (section_alignment == 0 || file_alignment == 0) return refuse("not a Windows program");

    std::vector<Section> sections;
    for (uint32_t k = 0; k < section_count; k++) {
        const size_t h = section_table + 40 * size_t(k);
        sections.push_back({h, get32(exe, h + 8), get32(exe, h + 12), get32(exe, h + 16), get32(exe, h + 20)});
    }
    // Sections are sorted by RVA, and the resource section is the one whose RVA equals the
    // resource directory's.
    std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.rva < b.rva; });
    const uint32_t resources_rva = get32(exe, directories + 8 * DIRECTORY_RESOURCES);
    size_t at = 0;
    while (at < sections.size() && sections[at].rva != resources_rva) at++;
    if (resources_rva == 0 || at == sections.size()) return refuse("a Windows program without a resource section");
    // The resource section and what follows it end the file, in order.
    uint64_t file_end = sections[at].raw_at;
    for (size_t k = at; k < sections.size(); k++) {
        if (sections[k].raw_at != file_end || (k > at + 1)) {
            return refuse("a Windows program whose resource section is not the last but for the relocations");
        }
        file_end += sections[k].raw_size;
    }
    if (file_end != exe.size() || uint64_t(sections[at].raw_at) > exe.size()) {
        return refuse("a Windows program with data after its sections");
    }

    std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>> forms;
    if (!section_forms(resources, &forms, error)) return {};
    const std::vector<uint8_t> section = resource_section(forms, resources_rva);
    // At 2 GiB or more, the 32-bit sizes and offsets written below could not describe the section.
    if (section.size() > 0x7FFFFFFFu) return refuse("resources of 2 GiB or more");

    // Everything before the resource section's raw data is copied unchanged, headers included;
    // those headers are patched in place below.
    std::vector<uint8_t> out(exe.begin(), exe.begin() + sections[at].raw_at);
    // The resource section in place, its raw size a multiple of the file alignment.
    Section& mine = sections[at];
    const uint32_t old_raw_size = mine.raw_size;
    mine.virtual_size = uint32_t(section.size());
    mine.raw_size = align_up(uint32_t(section.size()), file_alignment);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(size_t(mine.raw_at) + mine.raw_size, 0);
    // The relocations after it, moved on as far as it grew or shrank.
    uint32_t next_rva = align_up(mine.rva + mine.virtual_size, section_alignment);
    for (size_t k = at + 1; k < sections.size(); k++) {
        Section& s = sections[k];
        const uint32_t old_rva = s.rva;
        out.insert(out.end(), exe.begin() + s.raw_at, exe.begin() + s.raw_at + s.raw_size);
        s.raw_at = uint32_t(out.size() - s.raw_size);
        s.rva = next_rva;
        for (uint32_t d = 0; d < directory_count; d++) {
            const size_t entry = directories + 8 * size_t(d);
            const uint32_t rva = get32(out, entry);
            if (rva >= old_rva && rva < old_rva + std::max(s.virtual_size, s.raw_size))
                set32(out, entry, rva - old_rva + s.rva);
        }
        next_rva = align_up(s.rva + s.virtual_size, section_alignment);
    }
    // Every section header is rewritten from the sorted copies, which still record where each
    // header lies, unchanged ones included.
    for (const Section& s : sections) {
        set32(out, s.header + 8, s.virtual_size);
        set32(out, s.header + 12, s.rva);
        set32(out, s.header + 16, s.raw_size);
        set32(out, s.header + 20, s.raw_at);
    }
    set32(out, directories + 8 * DIRECTORY_RESOURCES + 4, uint32_t(section.size()));
    // Initialised data changes by the difference in the resource section's raw size, and the image
    // size becomes the aligned end of the last section. The checksum is computed last, over the
    // finished bytes.
    set32(out, optional + 8, get32(out, optional + 8) - old_raw_size + mine.raw_size);  // initialised data
    set32(out, optional + 56, next_rva);                                                // the image's size
    set32(out, optional + 64, pe_checksum(out, optional + 64));
    return out;
}
