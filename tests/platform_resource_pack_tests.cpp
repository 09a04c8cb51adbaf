// The resource pack a program carries after itself: what the build and a
// pack writer append is what the layer registers, and a pack that breaks any
// rule registers nothing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/posix/resource_pack.h"
#include "platform/win32.h"
#include "tools/resource_pack_write.h"

namespace {

// Fills n bytes with seed + 7*i, truncated to 8 bits, so buffers of different seeds and lengths
// differ; seed 1 gives 1, 8, 15, and so on.
std::vector<uint8_t> bytes_of(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i++) out[i] = uint8_t(seed + i * 7);
    return out;
}

// The resource's bytes as the layer gives them, or "missing".
std::string found(uint32_t type, uint32_t id) {
    // A null module searches the program's own resources, and MAKEINTRESOURCEA passes the numeric
    // id and type in pointer form.
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    if (info == nullptr) return "missing";
    // The bytes come from LoadResource then LockResource, and their length from SizeofResource, so
    // an empty resource yields "" rather than "missing".
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, info)));
    return std::string(bytes, bytes + SizeofResource(nullptr, info));
}

std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(ResourcePack, ThePackedResourcesAreTheProgramsAndAPackIsReplacedWhole) {
    const std::vector<uint8_t> program = bytes_of(1001, 1);
    std::vector<PackResource> resources = {
        {2, 3001, bytes_of(5, 2)}, {10, 3002, {}}, {10, 3003, bytes_of(40, 3)}, {14, 3004, bytes_of(17, 4)}};
    std::string error;
    // Packed twice over: the second pack replaces the first, and the program stays.
    std::vector<uint8_t> file = with_resource_pack(program, {{10, 3009, bytes_of(3, 9)}}, &error);
    ASSERT_FALSE(file.empty()) << error;
    file = with_resource_pack(file, resources, &error);
    ASSERT_FALSE(file.empty()) << error;
    // program_size_of must strip the whole pack and recover the program's 1001 bytes, which still
    // lead the file unchanged.
    ASSERT_EQ(program_size_of(file), program.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), file.begin()));
    EXPECT_EQ(program_size_of(program), program.size());  // no pack: all of it is the program

    ASSERT_TRUE(layer_add_pack_resources(file.data(), file.size()));
    for (const PackResource& r : resources) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(found(r.type, r.id), text_of(r.bytes));
        HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(r.id), MAKEINTRESOURCEA(r.type));
        // Each resource's bytes are expected to lie inside the file buffer at an offset that is a
        // multiple of PACK_ALIGN.
        EXPECT_EQ((static_cast<const uint8_t*>(LoadResource(nullptr, info)) - file.data()) % PACK_ALIGN, 0);
    }
    EXPECT_EQ(found(10, 3009), "missing");  // the replaced pack's
}

TEST(ResourcePack, APackBreakingAnyRuleRegistersNothing) {
    std::string error;
    const std::vector<uint8_t> good =
        with_resource_pack(bytes_of(100, 5), {{10, 3101, bytes_of(9, 1)}, {2, 3102, bytes_of(20, 2)}}, &error);
    ASSERT_FALSE(good.empty()) << error;
    // The table of the good pack's two entries is taken to sit directly before the footer, so
    // these offsets locate each field the cases overwrite.
    const size_t footer = good.size() - PACK_FOOTER_BYTES, table = footer - 2 * PACK_ENTRY_BYTES;
    // Writes v little-endian: 0x10000 at `at` becomes the bytes 00 00 01 00.
    auto set32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) f[at + i] = uint8_t(v >> (8 * i));
    };
    // Each case breaks one rule by changing a single 32-bit word, or the length, of the good file.
    struct Case {
        const char* what;
        size_t at;  // where a 32-bit value is written; SIZE_MAX: the file is cut by one byte
        uint32_t value;
    } cases[] = {
        {"cut short", SIZE_MAX, 0},
        {"another magic", footer, 0x584E524Fu},  // "ORNX"
        {"version 2", footer + 8, 2},
        {"a count past the table's room", footer + 12, PACK_MAX_ENTRIES + 1},
        {"one entry fewer than the table holds", footer + 12, 1},
        {"the program past the table", footer + 16, uint32_t(table + 1)},
        {"the table past the file", footer + 28, 1},
        {"type 0", table, 0},
        {"an id past 16 bits", table + 4, 0x10000},
        {"a misaligned resource", table + 8, 104},
        {"a resource inside the program", table + 8, 16},
        {"a resource past the table", table + PACK_ENTRY_BYTES + 16, 1000},
        {"a size past the table", table + 16, 0xFFFFFFF0u},
        {"a reserved word set", table + 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so only that case's one change is present.
        std::vector<uint8_t> file = good;
        if (c.at == SIZE_MAX) {
            file.pop_back();
        } else {
            set32(file, c.at, c.value);
        }
        EXPECT_FALSE(layer_add_pack_resources(file.data(), file.size()));
        // Neither of the good pack's resources may appear, so a rejected pack registers none of
        // its entries.
        EXPECT_EQ(found(10, 3101), "missing");
        EXPECT_EQ(found(2, 3102), "missing");
    }
    // A null buffer and a zero length are both refused.
    EXPECT_FALSE(layer_add_pack_resources(nullptr, 0));
    EXPECT_FALSE(layer_add_pack_resources(good.data(), 0));
}

TEST(ResourcePack, AWriterRefusesWhatNoPackCanHold) {
    std::string error;
    // One more entry than a pack may hold; the writer must return an empty file and set the error.
    std::vector<PackResource> too_many(PACK_MAX_ENTRIES + 1, PackResource{10, 1, {}});
    EXPECT_TRUE(with_resource_pack({}, too_many, &error).empty());
    EXPECT_EQ(error, "more than 128 resources");
    // A type past 16 bits is refused as well, though its message is not checked.
    EXPECT_TRUE(with_resource_pack({}, {{0x10000, 1, {}}}, &error).empty());
    // Id 0 is refused too, and the message names the type and the id.
    EXPECT_TRUE(with_resource_pack({}, {{10, 0, {}}}, &error).empty());
    EXPECT_EQ(error, "resource type 10 id 0 is not a 16-bit id");
}

}  // namespace
