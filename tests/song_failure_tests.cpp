// What the loader refuses and why: each failure condition with the
// smallest module that shows it (next to the nearest one that loads), the
// reason the load reports and its line of text, truncated modules, and
// damaged ones, which must fail or load without reading or writing out of
// bounds.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "platform/win32.h"
#include "song/module_source.h"
#include "song/song.h"
#include "tests/support/xm_builder.h"

namespace {

// One pattern with cells and one instrument with one sample.
XmModule base_module() {
    XmModule m;
    m.channels = 2;
    XmPattern p;
    p.rows = 2;
    p.cells = {XmCell{49, 1, 0x40, 1, 2}, XmCell{}, XmCell{}, XmCell{97, 0, 0, 0, 0}};
    m.patterns = {p};
    XmInstrument ins;
    XmSample s;
    s.values = {0, 5, -5};
    ins.samples = {s};
    m.instruments = {ins};
    return m;
}

// A module of three instruments that exercises every kind of data: a
// filler pattern, cells, an instrument without samples, 8-bit, 16-bit and
// 4-bit packed samples; its last byte is sample data.
XmModule rich_module() {
    XmModule m = base_module();
    m.song_length = 3;
    m.order = {0, 2, 1};
    m.patterns.push_back(XmPattern{});
    XmInstrument none;
    XmInstrument two;
    XmSample wide;
    wide.is_16bit = true;
    wide.values = {1000, -1000, 30000};
    wide.loop_type = LOOP_PINGPONG;
    wide.loop_length = 2;
    XmSample packed;
    packed.packing = 0xAD;
    packed.length_override = 5;
    packed.raw_data.assign(16, 1);
    packed.raw_data.insert(packed.raw_data.end(), {0x12, 0x34, 0x56});
    two.samples = {wide, packed};
    two.volume.points = {{0, 64}, {10, 0}};
    two.volume.type = ENVELOPE_ON;
    m.instruments = {m.instruments[0], none, two};
    return m;
}

// A load's failure through context_open, as every program loads; the
// record starts filled with a value no load gives.
LoadFailure failure_of(const std::vector<uint8_t>& bytes) {
    LoadFailure failure{99, 99, 99, 99};
    context_close(context_open(SOURCE_MEMORY, bytes.data(), bytes.size(), 0, OUTPUT_RATE, &failure));
    return failure;
}

std::string message_of(const LoadFailure& failure) {
    char text[128];
    describe_load_failure(failure, text, sizeof text);
    return text;
}

// Where the first instrument header starts in the module's bytes.
size_t instrument_start(XmModule m) {
    m.instruments.clear();
    return build_xm(m).size();
}

void put16_at(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

struct FailureCase {
    const char* name;
    std::function<void(XmModule&)> change;           // to the module before it is built
    LoadFailure expected;                            // all zero (LOAD_OK): it loads
    const char* message;                             // describe_load_failure's line
    // to the built bytes, after the change; the module is the changed one
    std::function<void(std::vector<uint8_t>&, const XmModule&)> patch = nullptr;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

XmSample one_sample() {
    XmSample s;
    s.values = {1};
    return s;
}

void no_change(XmModule&) {}

// The whole base module is 660 bytes: the 336-byte header, a pattern of 9
// header and 9 cell bytes, an instrument of 263 header, 40 sample header and
// 3 data bytes.
constexpr size_t BASE_SIZE = 660;

const FailureCase failure_cases[] = {
    {"the base module", no_change, {}, "loaded"},
    // limits, each next to the nearest value that loads
    {"no patterns in the file", [](XmModule& m) { m.patterns.clear(); m.order = {0}; },
     {LOAD_LIMIT, 0, LIMIT_PATTERNS, 0}, "beyond the player's limits: 0 patterns (at least 1)"},
    {"song length 0", [](XmModule& m) { m.song_length = 0; },
     {LOAD_LIMIT, 0, LIMIT_SONG_LENGTH, 0}, "beyond the player's limits: song length 0 (1 to 256)"},
    {"song length 257", [](XmModule& m) { m.song_length = 257; },
     {LOAD_LIMIT, 0, LIMIT_SONG_LENGTH, 257}, "beyond the player's limits: song length 257 (1 to 256)"},
    {"song length 256", [](XmModule& m) { m.song_length = 256; }, {}, "loaded"},
    {"0 channels", [](XmModule& m) { m.channels = 0; m.patterns[0].cells.clear(); },
     {LOAD_LIMIT, 0, LIMIT_CHANNELS, 0}, "beyond the player's limits: 0 channels (1 to 64)"},
    {"256 channels (low byte 0)", [](XmModule& m) { m.channels = 256; m.patterns[0].cells.clear(); },
     {LOAD_LIMIT, 0, LIMIT_CHANNELS, 256}, "beyond the player's limits: 256 channels (1 to 64)"},
    {"65 channels", [](XmModule& m) { m.channels = 65; m.patterns[0].cells.clear(); },
     {LOAD_LIMIT, 0, LIMIT_CHANNELS, 65}, "beyond the player's limits: 65 channels (1 to 64)"},
    {"64 channels",
     [](XmModule& m) {
         m.channels = 64;
         m.patterns[0].cells.assign(2 * 64, XmCell{});
     },
     {}, "loaded"},
    {"pattern with data and 0 rows", [](XmModule& m) { m.patterns[0].rows = 0; },
     {LOAD_LIMIT, 0, LIMIT_PATTERN_ROWS, 0}, "beyond the player's limits: a pattern of 0 rows (1 to 256)"},
    {"pattern with data and 257 rows",
     [](XmModule& m) {
         m.patterns[0].rows = 257;
         m.patterns[0].cells.assign(257 * 2, XmCell{});
     },
     {LOAD_LIMIT, 0, LIMIT_PATTERN_ROWS, 257}, "beyond the player's limits: a pattern of 257 rows (1 to 256)"},
    {"pattern with data and 256 rows",
     [](XmModule& m) {
         m.patterns[0].rows = 256;
         m.patterns[0].cells.assign(256 * 2, XmCell{});
     },
     {}, "loaded"},
    {"pattern without data and 0 rows",
     [](XmModule& m) {
         m.patterns[0].rows = 0;
         m.patterns[0].cells.clear();
     },
     {}, "loaded"},
    {"17 samples", [](XmModule& m) { m.instruments[0].samples.assign(17, one_sample()); },
     {LOAD_LIMIT, 0, LIMIT_SAMPLES, 17}, "beyond the player's limits: an instrument of 17 samples (at most 16)"},
    {"16 samples", [](XmModule& m) { m.instruments[0].samples.assign(16, one_sample()); }, {}, "loaded"},
    {"sample header size 41", [](XmModule& m) { m.instruments[0].sample_header_size = 41; },
     {LOAD_LIMIT, 0, LIMIT_SAMPLE_HEADER, 41},
     "beyond the player's limits: a sample header of 41 bytes (at most 40)"},
    {"no samples, any sample header size",
     [](XmModule& m) {
         m.instruments[0].samples.clear();
         m.instruments[0].sample_header_size = 0xFFFFFFFFu;
     },
     {}, "loaded"},
    {"sample length 2^22",
     [](XmModule& m) {
         m.instruments[0].samples[0].length_override = 4194304;
         m.instruments[0].samples[0].raw_data.assign(4194304, 0);
     },
     {LOAD_LIMIT, 0, LIMIT_SAMPLE_LENGTH, 4194304},
     "beyond the player's limits: a sample of 4194304 values (at most 4194303)"},
    {"16-bit sample length 2^22",
     [](XmModule& m) {
         XmSample& s = m.instruments[0].samples[0];
         s.is_16bit = true;
         s.length_override = 2 * 4194304;
     },
     {LOAD_LIMIT, 0, LIMIT_SAMPLE_LENGTH, 4194304},
     "beyond the player's limits: a sample of 4194304 values (at most 4194303)"},
    {"sample length 2^22 - 1",
     [](XmModule& m) {
         m.instruments[0].samples[0].length_override = 4194303;
         m.instruments[0].samples[0].raw_data.assign(4194303, 0);
     },
     {}, "loaded"},
    // truncated: the offset is the source's size
    {"cut inside the header's fields (pattern count would read 0)", no_change, {LOAD_TRUNCATED, 70, 0, 0},
     "truncated at byte 70", [](std::vector<uint8_t>& b, const XmModule&) { b.resize(70); }},
    {"only the signature", no_change, {LOAD_TRUNCATED, 17, 0, 0}, "truncated at byte 17",
     [](std::vector<uint8_t>& b, const XmModule&) { b.resize(17); }},
    {"cut inside the order entries that play",
     [](XmModule& m) {
         m.song_length = 3;
         m.order = {0, 0, 0};
     },
     {LOAD_TRUNCATED, 82, 0, 0}, "truncated at byte 82",
     [](std::vector<uint8_t>& b, const XmModule&) { b.resize(82); }},
    {"cut inside the cells", no_change, {LOAD_TRUNCATED, 350, 0, 0}, "truncated at byte 350",
     [](std::vector<uint8_t>& b, const XmModule&) { b.resize(350); }},
    {"cut inside the sample data", no_change, {LOAD_TRUNCATED, BASE_SIZE - 1, 0, 0}, "truncated at byte 659",
     [](std::vector<uint8_t>& b, const XmModule&) { b.pop_back(); }},
    {"instrument header size beyond the end", no_change, {LOAD_TRUNCATED, BASE_SIZE, 0, 0}, "truncated at byte 660",
     [](std::vector<uint8_t>& b, const XmModule& m) {
         b[instrument_start(m) + 2] = 0x10;  // the header says it runs on for a megabyte
     }},
    // not XM: only when the load fails
    {"a text file", no_change, {LOAD_NOT_XM, 0, 0, 0}, "not an XM module",
     [](std::vector<uint8_t>& b, const XmModule&) { b.assign(100, 'x'); }},
    {"16 bytes of the signature", no_change, {LOAD_NOT_XM, 0, 0, 0}, "not an XM module",
     [](std::vector<uint8_t>& b, const XmModule&) { b.resize(16); }},
    {"damaged signature and 65 channels", [](XmModule& m) { m.channels = 65; m.patterns[0].cells.clear(); },
     {LOAD_NOT_XM, 0, 0, 0}, "not an XM module",
     [](std::vector<uint8_t>& b, const XmModule&) { b[16] = '!'; }},
    {"damaged signature, module whole", no_change, {}, "loaded",
     [](std::vector<uint8_t>& b, const XmModule&) { b[0] = 'e'; }},
    // an older layout: only when the load fails
    {"version 1.02 and cut short", no_change, {LOAD_UNSUPPORTED_VERSION, 0, 0, 0x0102},
     "unsupported XM version 1.02",
     [](std::vector<uint8_t>& b, const XmModule&) {
         put16_at(b, 58, 0x0102);
         b.resize(400);
     }},
    {"version 1.03 and 65 channels", [](XmModule& m) { m.channels = 65; m.patterns[0].cells.clear(); },
     {LOAD_UNSUPPORTED_VERSION, 0, 0, 0x0103}, "unsupported XM version 1.03",
     [](std::vector<uint8_t>& b, const XmModule&) { put16_at(b, 58, 0x0103); }},
    {"version 1.02, module whole", no_change, {}, "loaded",
     [](std::vector<uint8_t>& b, const XmModule&) { put16_at(b, 58, 0x0102); }},
    {"version 1.05 and 65 channels", [](XmModule& m) { m.channels = 65; m.patterns[0].cells.clear(); },
     {LOAD_LIMIT, 0, LIMIT_CHANNELS, 65}, "beyond the player's limits: 65 channels (1 to 64)",
     [](std::vector<uint8_t>& b, const XmModule&) { put16_at(b, 58, 0x0105); }},
};

class SongLoadFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    void TearDown() override { unload_module(); }
};

}  // namespace

// Whether the module loads, the reason when it does not (all zero when it
// does), and its line.
TEST_P(SongLoadFailure, ResultAndReasonMatchTheTable) {
    const FailureCase& c = GetParam();
    XmModule m = base_module();
    c.change(m);
    std::vector<uint8_t> bytes = build_xm(m);
    if (c.patch) c.patch(bytes, m);
    const bool loads = c.expected.error == LOAD_OK;
    EXPECT_EQ(load_module(bytes), loads ? 1 : 0);
    const LoadFailure got = failure_of(bytes);
    EXPECT_EQ(got.error, c.expected.error);
    EXPECT_EQ(got.offset, c.expected.offset);
    EXPECT_EQ(got.limit, c.expected.limit);
    EXPECT_EQ(got.value, c.expected.value);
    EXPECT_EQ(message_of(got), c.message);
}

TEST(SongLoadFailureBytes, TheBaseModuleHasTheSizeTheTableCounts) {
    EXPECT_EQ(build_xm(base_module()).size(), BASE_SIZE);
}

INSTANTIATE_TEST_SUITE_P(Table, SongLoadFailure, ::testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

// An unsigned comparison: the largest sample header size fails too. (The
// field is patched in, since the builder would pad the header to that size.)
TEST(SongLoadFailureBytes, SampleHeaderSizeOfAllOnesFails) {
    const XmModule m = base_module();
    std::vector<uint8_t> bytes = build_xm(m);
    ASSERT_EQ(load_module(bytes), 1);
    for (int i = 0; i < 4; ++i) bytes[instrument_start(m) + 29 + i] = 0xFF;
    EXPECT_EQ(load_module(bytes), 0);
    unload_module();
    const LoadFailure failure = failure_of(bytes);
    EXPECT_EQ(failure.limit, LIMIT_SAMPLE_HEADER);
    EXPECT_EQ(failure.value, 0xFFFFFFFFu);
    EXPECT_EQ(message_of(failure), "beyond the player's limits: a sample header of 4294967295 bytes (at most 40)");
}

// A heap that cannot supply a block ends the load with 0, whichever
// allocation it is, and the reason is the memory with the block's size.
TEST(SongLoadAllocation, EveryRefusedBlockFailsTheLoad) {
    const std::vector<uint8_t> bytes = build_xm(rich_module());
    int loaded_at = -1;
    for (SIZE_T limit = 0; limit < 64 * 1024; limit += 16) {
        HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 0, limit == 0 ? 1 : limit);
        ASSERT_NE(heap, nullptr);
        const std::unique_ptr<Song> song = std::make_unique<Song>();
        ModuleSource source{};
        song->heap = heap;
        source_select(source, SOURCE_MEMORY, bytes.data(), bytes.size(), nullptr);
        LoadFailure failure{99, 99, 99, 99};
        const int result = song_load(*song, source, &failure);
        source_close(source);
        HeapDestroy(heap);
        if (result) {
            EXPECT_EQ(failure.error, LOAD_OK);
            loaded_at = int(limit);
            break;
        }
        ASSERT_EQ(failure.error, LOAD_NO_MEMORY) << "heap limit " << limit;
        ASSERT_GT(failure.value, 0u);
        EXPECT_EQ(message_of(failure), "out of memory (a block of " + std::to_string(failure.value) + " bytes)");
    }
    EXPECT_GT(loaded_at, 0);
}

// Every prefix fails: one too short to hold the signature is not an XM
// module, every longer one is truncated at its size.
TEST(SongLoadTruncation, EveryPrefixFailsAndTheWholeLoads) {
    const std::vector<uint8_t> bytes = build_xm(rich_module());
    for (size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(size));
        ASSERT_EQ(load_module(prefix), 0) << "prefix of " << size << " bytes of " << bytes.size();
        const LoadFailure failure = failure_of(prefix);
        if (size < 17) {
            ASSERT_EQ(failure.error, LOAD_NOT_XM) << size;
        } else {
            ASSERT_EQ(failure.error, LOAD_TRUNCATED) << size;
            ASSERT_EQ(failure.offset, size);
        }
    }
    EXPECT_EQ(load_module(bytes), 1);
    unload_module();
}

// A truncated module whose data would need far more memory than the file
// holds fails before the memory is asked for: truncated, not out of memory.
TEST(SongLoadTruncation, SmallFileNeverAllocatesFarMoreThanItsSize) {
    XmModule m = base_module();
    m.patterns[0].rows = 256;
    m.channels = 64;
    m.patterns[0].packed = {0x80};
    XmSample big;
    big.length_override = 4194303;
    big.raw_data = {1, 2, 3};
    m.instruments[0].samples = {big};
    const std::vector<uint8_t> pattern_short = build_xm(m);
    m.patterns[0].packed.assign(256 * 64, 0x80);
    const std::vector<uint8_t> sample_short = build_xm(m);
    for (const std::vector<uint8_t>* bytes : {&pattern_short, &sample_short}) {
        HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 0, 256 * 1024);
        const std::unique_ptr<Song> song = std::make_unique<Song>();
        ModuleSource source{};
        song->heap = heap;
        source_select(source, SOURCE_MEMORY, bytes->data(), bytes->size(), nullptr);
        LoadFailure failure{};
        EXPECT_EQ(song_load(*song, source, &failure), 0);
        EXPECT_EQ(failure.error, LOAD_TRUNCATED);
        EXPECT_EQ(failure.offset, bytes->size());
        source_close(source);
        HeapDestroy(heap);
    }
}

// Every byte of a valid module set to a few telling values: the load may
// succeed or fail, but stays in bounds (this matters under the sanitizers)
// and a loaded model keeps its invariants.
TEST(SongLoadDamage, DamagedBytesNeverBreakTheModel) {
    const std::vector<uint8_t> bytes = build_xm(rich_module());
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xAD, 0xFF}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] = value;
            if (!load_module(damaged)) continue;
            ASSERT_GE(loaded_song().channel_count, 1);
            ASSERT_LE(loaded_song().channel_count, 64);
            for (uint32_t i = 0; i < loaded_song().instrument_count; ++i)
                for (const Sample* s : loaded_song().instrument_table[i].samples) {
                    if (s == nullptr) continue;
                    ASSERT_LE(uint64_t(s->loop_start) + s->loop_length, s->length) << "byte " << at;
                    if (s->loop_type != LOOP_NONE) {
                        ASSERT_LT(s->loop_start, s->length);
                        ASSERT_GE(s->loop_length, 1u);
                    }
                }
        }
    }
    unload_module();
}

// Lines for records the loader's table does not reach.
TEST(LoadFailureText, RecordsBeyondTheLoadersTable) {
    const struct {
        LoadFailure failure;
        const char* line;
    } cases[] = {
        {{LOAD_NO_MEMORY, 0, 0, 0}, "out of memory"},  // the heap itself could not be made
        {{LOAD_UNSUPPORTED_VERSION, 0, 0, 0x0010}, "unsupported XM version 0.10"},
        {{LOAD_LIMIT, 0, LIMIT_NONE, 5}, "beyond the player's limits"},
        {{LOAD_LIMIT, 0, 99, 5}, "beyond the player's limits"},
        {{42, 0, 0, 0}, "not loaded (failure 42)"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.failure), c.line);
}

// Every buffer size: the line is cut to size - 1 bytes and terminated, and
// nothing at or beyond size is written.
TEST(LoadFailureText, NeverWritesPastTheSize) {
    const LoadFailure failure{LOAD_LIMIT, 0, LIMIT_SAMPLE_HEADER, 0xFFFFFFFFu};
    const std::string whole = message_of(failure);
    ASSERT_GT(whole.size(), 60u);
    for (size_t size = 0; size <= whole.size() + 2; ++size) {
        char out[128];
        memset(out, '#', sizeof out);
        describe_load_failure(failure, out, size);
        for (size_t k = size; k < sizeof out; ++k) ASSERT_EQ(out[k], '#') << "size " << size << ", byte " << k;
        if (size == 0) continue;
        const size_t kept = size - 1 < whole.size() ? size - 1 : whole.size();
        ASSERT_EQ(std::string(out), whole.substr(0, kept)) << "size " << size;
    }
}
