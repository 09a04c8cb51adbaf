// orna-pack's Windows side: a program's resource section written anew, on
// a small program of three sections (code, resources, relocations) made
// here, read back the way the system finds a resource; and the programs it
// refuses. And its image writers against gen-assets' files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack_images.h"
#include "tools/pe_resources.h"
#include "tools/resource_pack_write.h"

namespace {

uint32_t get16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }
void set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

constexpr size_t PE = 0x40, OPTIONAL = PE + 24, DIRECTORIES = OPTIONAL + 96, SECTIONS = OPTIONAL + 224;

// A 32-bit program: .text at 0x1000, .rsrc at 0x2000 (empty), .reloc at
// 0x3000 holding 8 bytes; 512 bytes of file each, the headers first.
std::vector<uint8_t> small_program() {
    std::vector<uint8_t> exe(0x800, 0);
    exe[0] = 'M', exe[1] = 'Z';
    set32(exe, 0x3C, PE);
    set32(exe, PE, 0x00004550u);
    set16(exe, PE + 4, 0x14C);
    set16(exe, PE + 6, 3);
    set16(exe, PE + 20, 224);
    set16(exe, OPTIONAL, 0x10B);
    set32(exe, OPTIONAL + 32, 0x1000);
    set32(exe, OPTIONAL + 36, 0x200);
    set32(exe, OPTIONAL + 56, 0x4000);
    set32(exe, OPTIONAL + 60, 0x200);
    set32(exe, OPTIONAL + 92, 16);
    set32(exe, DIRECTORIES + 8 * 2, 0x2000);  // resources
    set32(exe, DIRECTORIES + 8 * 5, 0x3000);  // base relocations
    set32(exe, DIRECTORIES + 8 * 5 + 4, 8);
    const char* names[] = {".text", ".rsrc", ".reloc"};
    for (uint32_t k = 0; k < 3; k++) {
        const size_t h = SECTIONS + 40 * k;
        for (size_t i = 0; names[k][i]; i++) exe[h + i] = uint8_t(names[k][i]);
        set32(exe, h + 8, k == 2 ? 8 : 0x200);
        set32(exe, h + 12, 0x1000 * (k + 1));
        set32(exe, h + 16, 0x200);
        set32(exe, h + 20, 0x200 * (k + 1));
    }
    for (int i = 0; i < 8; i++) exe[0x600 + i] = uint8_t(0xA0 + i);  // the relocations' bytes
    return exe;
}

// The section header named `name`.
size_t section(const std::vector<uint8_t>& exe, const char* name) {
    for (size_t h = SECTIONS; h < SECTIONS + 40 * get16(exe, PE + 6); h += 40) {
        if (std::string(reinterpret_cast<const char*>(&exe[h])) == name) return h;
    }
    return 0;
}

// The bytes of resource (type, id) as the system finds them: the type's
// directory, the id's, the first language, its data entry's RVA and size.
std::vector<uint8_t> find(const std::vector<uint8_t>& exe, uint32_t type, uint32_t id) {
    const size_t rsrc = section(exe, ".rsrc");
    const uint32_t base = get32(exe, rsrc + 20), rva = get32(exe, rsrc + 12);
    auto entry_of = [&exe, base](uint32_t dir, uint32_t want) -> uint32_t {
        const uint32_t count = get16(exe, base + dir + 12) + get16(exe, base + dir + 14);
        for (uint32_t k = 0; k < count; k++) {
            if (get32(exe, base + dir + 16 + 8 * k) == want) return get32(exe, base + dir + 16 + 8 * k + 4);
        }
        return 0;
    };
    const uint32_t type_dir = entry_of(0, type) & 0x7FFFFFFF, id_dir = entry_of(type_dir, id) & 0x7FFFFFFF;
    if (type_dir == 0 || id_dir == 0) return {};
    const uint32_t data_entry = get32(exe, base + id_dir + 16 + 4);
    EXPECT_EQ(get32(exe, base + id_dir + 16), 0x409u);  // the language
    const uint32_t at = get32(exe, base + data_entry) - rva + base, size = get32(exe, base + data_entry + 4);
    return std::vector<uint8_t>(exe.begin() + at, exe.begin() + at + size);
}

TEST(PeResources, TheNewSectionHoldsTheResourcesAndTheRelocationsMoveOn) {
    std::vector<uint8_t> raw(5000), bmp = {'B', 'M'}, dib, icon;
    for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i * 13);
    bmp.resize(14 + 40 + 12, 7);
    dib.assign(bmp.begin() + 14, bmp.end());
    // An icon file of one 2-byte image at offset 22.
    icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 2, 0, 0, 0, 22, 0, 0, 0, 0xEE, 0xFF};
    std::string error;
    const std::vector<uint8_t> out =
        with_pe_resources(small_program(), {{10, 1103, raw}, {2, 1200, bmp}, {14, 1100, icon}}, &error);
    ASSERT_FALSE(out.empty()) << error;

    EXPECT_EQ(find(out, 10, 1103), raw);
    EXPECT_EQ(find(out, 2, 1200), dib);  // a bitmap without its file header
    EXPECT_EQ(find(out, 3, 1), std::vector<uint8_t>({0xEE, 0xFF}));
    const std::vector<uint8_t> group = find(out, 14, 1100);
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(get16(group, 4), 1u);
    EXPECT_EQ(get16(group, 18), 1u);  // the image's icon resource

    const size_t rsrc = section(out, ".rsrc"), reloc = section(out, ".reloc");
    const uint32_t rsrc_size = get32(out, rsrc + 8);
    EXPECT_EQ(get32(out, DIRECTORIES + 8 * 2 + 4), rsrc_size);
    EXPECT_EQ(get32(out, rsrc + 16) % 0x200, 0u);
    const uint32_t reloc_rva = (0x2000 + rsrc_size + 0xFFF) / 0x1000 * 0x1000;
    EXPECT_EQ(get32(out, reloc + 12), reloc_rva);
    EXPECT_EQ(get32(out, DIRECTORIES + 8 * 5), reloc_rva);
    EXPECT_EQ(get32(out, reloc + 20), 0x400 + get32(out, rsrc + 16));
    EXPECT_EQ(out[get32(out, reloc + 20)], 0xA0);
    EXPECT_EQ(get32(out, OPTIONAL + 56), reloc_rva + 0x1000);  // the image ends after the relocations
    EXPECT_EQ(out.size(), size_t(get32(out, reloc + 20)) + 0x200);
    EXPECT_NE(get32(out, OPTIONAL + 64), 0u);  // a checksum

    // Written again over itself, with fewer resources: the section shrinks.
    const std::vector<uint8_t> again = with_pe_resources(out, {{10, 1103, {1, 2, 3}}}, &error);
    ASSERT_FALSE(again.empty()) << error;
    EXPECT_EQ(find(again, 10, 1103), std::vector<uint8_t>({1, 2, 3}));
    EXPECT_TRUE(find(again, 2, 1200).empty());
    EXPECT_EQ(get32(again, section(again, ".reloc") + 12), 0x3000u);
}

TEST(PeResources, ProgramsWhoseResourcesCannotBeWrittenSoAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        const char* error;
    } cases[] = {
        {"no MZ", [](std::vector<uint8_t>& e) { e[0] = 'X'; }, "not a Windows program"},
        {"no PE signature", [](std::vector<uint8_t>& e) { e[PE] = 'X'; }, "not a Windows program"},
        {"a header past the file", [](std::vector<uint8_t>& e) { set32(e, 0x3C, 0x7F0); }, "not a Windows program"},
        {"symbols", [](std::vector<uint8_t>& e) { set32(e, PE + 12, 0x700); },
         "a Windows program with symbols after its sections"},
        {"no resources", [](std::vector<uint8_t>& e) { set32(e, DIRECTORIES + 16, 0); },
         "a Windows program without a resource section"},
        {"signed", [](std::vector<uint8_t>& e) { set32(e, DIRECTORIES + 32, 0x800); }, "a signed Windows program"},
        {"data after the sections", [](std::vector<uint8_t>& e) { e.push_back(0); },
         "a Windows program with data after its sections"},
        {"resources before the code", [](std::vector<uint8_t>& e) { set32(e, DIRECTORIES + 16, 0x1000); },
         "a Windows program whose resource section is not the last but for the relocations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> exe = small_program();
        c.spoil(exe);
        std::string error;
        EXPECT_TRUE(with_pe_resources(exe, {{10, 1, {1}}}, &error).empty());
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_TRUE(with_pe_resources(small_program(), {{2, 1200, {'B', 'M', 0}}}, &error).empty());
    EXPECT_EQ(error, "bitmap 1200 is not a BMP file");
}

}  // namespace

// The pixels an RGNDATA block covers, one byte each (1: inside).
std::vector<uint8_t> covered(const std::vector<uint8_t>& region, int width, int height) {
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    const uint32_t count = get32(region, 8);
    EXPECT_EQ(region.size(), 32 + 16 * size_t(count));
    for (uint32_t k = 0; k < count && 48 + 16 * size_t(k) <= region.size(); k++) {
        const size_t at = 32 + 16 * size_t(k);
        for (uint32_t y = get32(region, at + 4); y < get32(region, at + 12); y++) {
            for (uint32_t x = get32(region, at); x < get32(region, at + 8); x++)
                mask[size_t(y) * size_t(width) + x] = 1;
        }
    }
    return mask;
}

// orna-pack's image writers against the built-in pack's files that gen-assets
// wrote: the skin read back and written again is the same BMP, and the skin
// with the built-in region as its alpha gives a region of the same pixels.
TEST(PackImages, TheBuiltInSkinAndRegionComeBack) {
    std::vector<uint8_t> skin_bmp, shape;
    ASSERT_TRUE(read_whole_file(ORNA_BINARY_DIR "/assets/skin.bmp", &skin_bmp));
    ASSERT_TRUE(read_whole_file(ORNA_BINARY_DIR "/assets/shape.bin", &shape));
    Image skin;
    std::string error;
    ASSERT_TRUE(read_image_bytes(skin_bmp, &skin, &error)) << error;
    EXPECT_EQ(bmp_file(skin), skin_bmp);

    const std::vector<uint8_t> inside = covered(shape, skin.width, skin.height);
    for (size_t k = 0; k < skin.pixels.size(); k++) skin.pixels[k].a = inside[k] ? 255 : 0;
    const std::vector<uint8_t> region = region_of_alpha(skin);
    for (size_t at = 16; at < 32; at += 4) EXPECT_EQ(get32(region, at), get32(shape, at));  // the bounds
    EXPECT_TRUE(covered(region, skin.width, skin.height) == inside);
}
