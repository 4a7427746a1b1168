// The direct ZIP reader on small archives crafted byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "twn/scan/members.h"
#include "tests/support/cases.h"

namespace {

void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

// One local header with its data (stored as it is).
std::string local(const std::string& name, const std::string& data, uint32_t crc = 0x12345678,
                  uint16_t time = 0x6000, uint16_t date = 0x1A21, uint16_t extra = 0,
                  uint32_t usize = 0xFFFFFFFF) {
    std::string s;
    put32(s, ZIP_LOCAL_SIGNATURE);
    put16(s, 10);
    put16(s, 0);
    put16(s, 0);
    put16(s, time);
    put16(s, date);
    put32(s, crc);
    put32(s, uint32_t(data.size()));
    put32(s, usize == 0xFFFFFFFF ? uint32_t(data.size()) : usize);
    put16(s, uint16_t(name.size()));
    put16(s, extra);
    s += name;
    s += std::string(extra, 'e');
    s += data;
    return s;
}

std::string central() {
    std::string s;
    put32(s, ZIP_CENTRAL_SIGNATURE);
    s += std::string(42, '\0');
    return s;
}

std::string end_record() {
    std::string s;
    put32(s, 0x06054B50);
    s += std::string(18, '\0');
    return s;
}

struct Step {
    int result;
    std::string name;
    uint64_t size;
    uint32_t crc;
    uint16_t time, date;
};

std::vector<Step> read_all(const std::string& bytes) {
    ZipMemory mem{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0};
    ZipSource src = zip_memory_source(&mem);
    ZipReader reader;
    std::vector<Step> steps;
    for (int guard = 0; guard < 100; ++guard) {
        char name[ZIP_NAME_FIELD];
        Step s{};
        s.result = zip_read_step(&reader, src, name, &s.size, &s.time, &s.date, &s.crc);
        s.name = name;
        steps.push_back(s);
        if (s.result != ZIP_MEMBER) break;
    }
    return steps;
}

} // namespace

TEST(ZipReader, MembersUntilTheCentralDirectory) {
    std::string zip = local("A.TXT", "hello", 0xCAFEBABE, 0x6123, 0x1A21) +
                      local("SUB/b.txt", "", 0, 0, 0, 4) + central() + end_record();
    auto steps = read_all(zip);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].result, ZIP_MEMBER);
    EXPECT_EQ(steps[0].name, "A.TXT");
    EXPECT_EQ(steps[0].size, 5u);
    EXPECT_EQ(steps[0].crc, 0xCAFEBABEu);
    EXPECT_EQ(steps[0].time, 0x6123);
    EXPECT_EQ(steps[0].date, 0x1A21);
    EXPECT_EQ(steps[1].name, "SUB/b.txt"); // extra field skipped with the data
    EXPECT_EQ(steps[2].result, ZIP_END);
}

TEST(ZipReader, ResultCodesOfBadArchives) {
    std::string a = local("A.TXT", "hello");
    struct Case {
        const char* what;
        std::string bytes;
        int members;
        int last;
    } cases[] = {
        {"not a zip", "This is no archive at all, only text.", 0, ZIP_BAD_FILE},
        {"empty zip", end_record(), 0, ZIP_BAD_FILE},
        {"central directory first", central(), 0, ZIP_BAD_FILE},
        {"short file", "PK\3\4", 0, ZIP_READ_ERROR},
        {"short garbage", "PK", 0, ZIP_READ_ERROR},
        {"nothing", "", 0, ZIP_READ_ERROR},
        {"truncated after a member", a + a.substr(0, 20), 1, ZIP_READ_ERROR},
        {"truncated data", a.substr(0, a.size() - 2) + central(), 1, ZIP_BAD_FILE},
        {"70-byte name", a + local(std::string(70, 'N'), "x"), 1, ZIP_BAD_NAME},
        {"67-byte name", local(std::string(67, 'N'), "x") + central(), 1, ZIP_END},
        {"garbage after members", a + "garbage garbage garbage garbage!!", 1, ZIP_BAD_FILE},
        {"no central directory", a, 1, ZIP_READ_ERROR},
    };
    for_each_case(cases, &Case::what, [&](const Case& c) {
        auto steps = read_all(c.bytes);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(int(steps.size()) - 1, c.members) << c.what;
        EXPECT_EQ(steps.back().result, c.last) << c.what;
    });
}

TEST(ZipReader, NamesAtTheLimitOfTheNameField) {
    // The longest name the field holds comes whole, with the members
    // around it; one byte more is refused after the member before it,
    // and nothing is written past the field (the buffer of read_all is
    // exactly ZIP_NAME_FIELD bytes, as the scan's is).
    const std::string longest(ZIP_NAME_FIELD - 1, 'N');
    auto steps =
        read_all(local("A.TXT", "abc") + local(longest, "xy") + local("B.TXT", "d") + central());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].name, "A.TXT");
    EXPECT_EQ(steps[1].name, longest);
    EXPECT_EQ(steps[1].size, 2u);
    EXPECT_EQ(steps[2].name, "B.TXT");
    EXPECT_EQ(steps[2].size, 1u);
    EXPECT_EQ(steps[3].result, ZIP_END);
    steps = read_all(local("A.TXT", "abc") + local(longest + "N", "xy") + local("B.TXT", "d") +
                     central());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, "A.TXT");
    EXPECT_EQ(steps[0].size, 3u);
    EXPECT_EQ(steps[1].result, ZIP_BAD_NAME);
    EXPECT_EQ(steps[1].name, "");
}

namespace {

// A deflated member whose sizes stand in a ZIP64 extra field: the header
// fields that do not fit are all ones, and the extra field holds the
// uncompressed size, then the compressed one, each only where its header
// field is all ones.
std::string zip64_local(const std::string& name, const std::string& packed_data, uint64_t unpacked,
                        bool unpacked_in_extra, bool packed_in_extra) {
    std::string extra;
    if (unpacked_in_extra) {
        put32(extra, uint32_t(unpacked));
        put32(extra, uint32_t(unpacked >> 32));
    }
    if (packed_in_extra) {
        put32(extra, uint32_t(packed_data.size()));
        put32(extra, 0);
    }
    std::string tagged;
    put16(tagged, 0x5455); // another tag first, skipped
    put16(tagged, 5);
    tagged += std::string(5, 't');
    put16(tagged, 1);
    put16(tagged, uint16_t(extra.size()));
    tagged += extra;
    std::string s;
    put32(s, ZIP_LOCAL_SIGNATURE);
    put16(s, 45);
    put16(s, 0);
    put16(s, 8); // deflated: the two sizes differ
    put16(s, 0x6000);
    put16(s, 0x1A21);
    put32(s, 0x12345678);
    put32(s, packed_in_extra ? 0xFFFFFFFFu : uint32_t(packed_data.size()));
    put32(s, unpacked_in_extra ? 0xFFFFFFFFu : uint32_t(unpacked));
    put16(s, uint16_t(name.size()));
    put16(s, uint16_t(tagged.size()));
    return s + name + tagged + packed_data;
}

} // namespace

TEST(ZipReader, Zip64SizesOfEveryMemberFromTheExtraField) {
    const std::string packed = "0123456789abcdefghij"; // 20 bytes stand for 5000
    struct Case {
        const char* what;
        bool unpacked_in_extra, packed_in_extra;
    } cases[] = {
        {"both sizes", true, true},
        {"uncompressed size only", true, false},
        {"compressed size only", false, true},
    };
    for_each_case(cases, &Case::what, [&](const Case& c) {
        auto steps =
            read_all(zip64_local("A.BIN", packed, 5000, c.unpacked_in_extra, c.packed_in_extra) +
                     zip64_local("B.BIN", packed, 7000, c.unpacked_in_extra, c.packed_in_extra) +
                     local("C.TXT", "hello") + central());
        ASSERT_EQ(steps.size(), 4u) << c.what;
        EXPECT_EQ(steps[0].name, "A.BIN");
        EXPECT_EQ(steps[0].size, 5000u);
        EXPECT_EQ(steps[1].name, "B.BIN");
        EXPECT_EQ(steps[1].size, 7000u);
        EXPECT_EQ(steps[2].name, "C.TXT");
        EXPECT_EQ(steps[2].size, 5u);
        EXPECT_EQ(steps[3].result, ZIP_END) << c.what;
    });
}

TEST(ZipReader, DataDescriptorEndsWithBadFile) {
    // Sizes and CRC left to a descriptor after the data: the header says 0,
    // so the next header is looked for inside the data.
    std::string data = "some compressed bytes";
    std::string m = local("D.TXT", "", 0, 0, 0, 0, 0);
    m[6] = 8; // flag bit 3
    std::string zip = m + data;
    put32(zip, 0x08074B50);
    put32(zip, 0);
    put32(zip, uint32_t(data.size()));
    put32(zip, uint32_t(data.size()));
    zip += central() + end_record();
    auto steps = read_all(zip);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, "D.TXT");
    EXPECT_EQ(steps[1].result, ZIP_BAD_FILE);
}

TEST(ZipReader, HugeSkipIsASeekError) {
    std::string m = local("A.TXT", "");
    // compressed size 0xFFFFFFF0: beyond any DOS position
    m[18] = char(0xF0);
    m[19] = m[20] = m[21] = char(0xFF);
    auto steps = read_all(m);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].result, ZIP_SEEK_ERROR);
}

TEST(ZipReader, Zip64MemberHasItsWholeSize) {
    // A stored member whose uncompressed size field is all ones: the size
    // is in the ZIP64 extra field (tag 1), here 5 GiB; the next member
    // follows as usual.
    std::string extra;
    put16(extra, 1);
    put16(extra, 8);
    const uint64_t five_gib = uint64_t{5} << 30;
    put32(extra, uint32_t(five_gib));
    put32(extra, uint32_t(five_gib >> 32));
    std::string m = local("BIG.ISO", "", 0x11, 0x6000, 0x1A21, 0, 0xFFFFFFFF);
    m.replace(22, 4, std::string(4, char(0xFF)));
    m[28] = char(extra.size());
    m.insert(30 + 7, extra);
    auto steps = read_all(m + local("B.TXT", "abc") + central());
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].result, ZIP_MEMBER);
    EXPECT_EQ(steps[0].name, "BIG.ISO");
    EXPECT_EQ(steps[0].size, five_gib);
    EXPECT_EQ(steps[1].name, "B.TXT");
    EXPECT_EQ(steps[2].result, ZIP_END);
}

TEST(ZipReader, MessagesOfTheResultCodes) {
    EXPECT_STREQ(zip_result_message(ZIP_BAD_FILE), "Bad file: %s");
    EXPECT_STREQ(zip_result_message(ZIP_READ_ERROR), "Read error: %s");
    EXPECT_STREQ(zip_result_message(ZIP_SEEK_ERROR), "Seek error: %s");
    EXPECT_STREQ(zip_result_message(ZIP_CANT_OPEN), "Can't open: %s");
    EXPECT_STREQ(zip_result_message(ZIP_BAD_NAME), "Bad name field: %s");
    EXPECT_EQ(zip_result_message(ZIP_MEMBER), nullptr);
    EXPECT_EQ(zip_result_message(ZIP_END), nullptr);
}
