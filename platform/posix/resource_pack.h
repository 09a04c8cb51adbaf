// The resource pack: how a program on a host without Win32 carries its
// resources (the pictures, the skin, the shape, the icon, the module, the
// gallery) after its own bytes, so that they can be written anew without a
// compiler. The loader ignores what follows the program; the layer maps the
// program's file and finds the pack by its footer (layer_add_program_resources).
//
// Layout, every number little-endian, every offset from the file's start:
//   the program              program_size bytes, as linked
//   the resources            each at a multiple of PACK_ALIGN, zeros between
//   the table                count entries of PACK_ENTRY_BYTES, at table_offset
//   the footer               PACK_FOOTER_BYTES, the file's last bytes
// An entry: type (u32, a resource type id: 2 bitmap, 10 raw data, 14 icon
// group), id (u32, the resource id), offset (u64), size (u32), 0 (u32).
// The footer: PACK_MAGIC (8 bytes), version (u32, PACK_VERSION), count (u32),
// program_size (u64), table_offset (u64).
// A file whose footer or any entry breaks these rules carries no pack.
#pragma once

#include <stdint.h>
#include <string.h>

constexpr char PACK_MAGIC[8] = {'O', 'R', 'N', 'A', 'P', 'A', 'C', 'K'};
constexpr uint32_t PACK_VERSION = 1;
constexpr uint32_t PACK_ALIGN = 16;  // the resources' alignment in the file
constexpr uint32_t PACK_ENTRY_BYTES = 24;
constexpr uint32_t PACK_FOOTER_BYTES = 32;
constexpr uint32_t PACK_MAX_ENTRIES = 128;  // the layer's resource table holds as many

struct PackEntry {
    uint32_t type;    // resource type id, 1..0xFFFF
    uint32_t id;      // resource id, 1..0xFFFF
    uint64_t offset;  // where its bytes start in the file: a multiple of PACK_ALIGN
    uint32_t size;    // its bytes
};

struct PackFooter {
    uint32_t count;         // entries in the table, 0..PACK_MAX_ENTRIES
    uint64_t program_size;  // the program's own bytes, where the pack begins
    uint64_t table_offset;  // where the table starts
};

inline uint32_t pack_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t pack_le64(const uint8_t* p) { return pack_le32(p) | uint64_t(pack_le32(p + 4)) << 32; }

// Reads the footer of a file of `size` bytes ending at `file + size`; false
// when there is none or it cannot describe a pack within the file.
inline bool pack_footer(const uint8_t* file, uint64_t size, PackFooter* footer) {
    if (size < PACK_FOOTER_BYTES) return false;
    const uint8_t* f = file + size - PACK_FOOTER_BYTES;
    if (memcmp(f, PACK_MAGIC, sizeof PACK_MAGIC) != 0 || pack_le32(f + 8) != PACK_VERSION) return false;
    footer->count = pack_le32(f + 12);
    footer->program_size = pack_le64(f + 16);
    footer->table_offset = pack_le64(f + 24);
    // Unsigned: a table_offset past the footer wraps to no count's bytes.
    const uint64_t before_footer = size - PACK_FOOTER_BYTES;
    return footer->count <= PACK_MAX_ENTRIES && footer->program_size <= footer->table_offset &&
           before_footer - footer->table_offset == uint64_t(footer->count) * PACK_ENTRY_BYTES;
}

// Reads entry `k` of a pack whose footer pack_footer accepted; false when it
// breaks the rules (its bytes outside the resources' part of the file,
// misaligned, or a type or id outside 1..0xFFFF).
inline bool pack_entry(const uint8_t* file, const PackFooter& footer, uint32_t k, PackEntry* entry) {
    const uint8_t* e = file + footer.table_offset + uint64_t(k) * PACK_ENTRY_BYTES;
    entry->type = pack_le32(e);
    entry->id = pack_le32(e + 4);
    entry->offset = pack_le64(e + 8);
    entry->size = pack_le32(e + 16);
    return entry->type >= 1 && entry->type <= 0xFFFF && entry->id >= 1 && entry->id <= 0xFFFF &&
           pack_le32(e + 20) == 0 && entry->offset % PACK_ALIGN == 0 && entry->offset >= footer.program_size &&
           entry->offset <= footer.table_offset && entry->size <= footer.table_offset - entry->offset;
}

// Finds the resource (type, id) in the pack a file of `size` bytes carries;
// false when the file carries no pack or no such resource.
inline bool pack_find(const uint8_t* file, uint64_t size, uint32_t type, uint32_t id, PackEntry* entry) {
    PackFooter footer;
    if (!pack_footer(file, size, &footer)) return false;
    for (uint32_t k = 0; k < footer.count; k++) {
        if (pack_entry(file, footer, k, entry) && entry->type == type && entry->id == id) return true;
    }
    return false;
}
