// The direct ZIP reader on small archives crafted byte by byte: by the
// central directory, and by the local headers when there is none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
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
void put64(std::string& s, uint64_t v) {
    put32(s, uint32_t(v));
    put32(s, uint32_t(v >> 32));
}

uint32_t crc32_of(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int i = 0; i < 8; ++i)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// One local header with its data (stored as it is).
std::string local(const std::string& name, const std::string& data, uint32_t crc = 0x12345678,
                  uint16_t time = 0x6000, uint16_t date = 0x1A21, uint16_t extra = 0,
                  uint32_t usize = 0xFFFFFFFF) {
    // The fixed part is 30 bytes, the same count zip_read_step() reads at once. Field order
    // matters: tests patch the result by offset, with the flags at 6 and the compressed size at
    // 18.
    std::string s;
    put32(s, ZIP_LOCAL_SIGNATURE);
    put16(s, 10);
    put16(s, 0);
    put16(s, 0);
    put16(s, time);
    put16(s, date);
    put32(s, crc);
    put32(s, uint32_t(data.size()));
    // All ones stands for "same as the data", so an explicit 0 stays possible. A header with a
    // real all-ones size, which would start the ZIP64 path, cannot be built through this argument.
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
    // 4 + 42 makes 46 bytes, enough for the reader's full 30-byte read, so the signature alone
    // decides the result.
    s += std::string(42, '\0');
    return s;
}

std::string end_record() {
    std::string s;
    put32(s, ZIP_END_SIGNATURE);
    s += std::string(18, '\0');
    return s;
}

// A member of a whole archive, as a streaming writer makes it: the local
// header leaves sizes and CRC to a data descriptor; the central entry has
// them.
struct Member {
    Member(std::string n, std::string d, uint16_t f = 0, std::string e = {})
        : name(std::move(n)), data(std::move(d)), flags(f), extra(std::move(e)) {}
    std::string name;
    std::string data;
    uint16_t flags = 0;
    std::string extra;      // of the central entry
    std::string local_name; // when the local header names another member
    bool zip64 = false;     // sizes and offset in a ZIP64 extra field
    uint64_t size = ~0ull;  // the uncompressed size listed, when not data.size()
};

// A whole archive: prefix, local headers with data and descriptors, the
// central directory, the ZIP64 end record and locator (zip64_end), the end
// record. swap_offsets points each of the first two central entries at
// the other's local header.
std::string archive(const std::vector<Member>& members, bool zip64_end = false,
                    const std::string& prefix = "", bool swap_offsets = false) {
    std::string body = prefix;
    std::vector<uint32_t> offsets;
    for (const Member& m : members) {
        offsets.push_back(uint32_t(body.size()));
        const std::string& lname = m.local_name.empty() ? m.name : m.local_name;
        put32(body, ZIP_LOCAL_SIGNATURE);
        put16(body, 20);
        put16(body, uint16_t(m.flags | ZIP_FLAG_DESCRIPTOR));
        put16(body, 0);
        put16(body, 0x6000);
        put16(body, 0x1A21);
        put32(body, 0);
        put32(body, 0);
        put32(body, 0);
        put16(body, uint16_t(lname.size()));
        put16(body, 0);
        body += lname + m.data;
        put32(body, 0x08074B50);
        put32(body, crc32_of(m.data));
        put32(body, uint32_t(m.data.size()));
        put32(body, uint32_t(m.data.size()));
    }
    if (swap_offsets) std::swap(offsets[0], offsets[1]);
    const uint32_t central_at = uint32_t(body.size()) - uint32_t(prefix.size());
    std::string cd;
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        const uint64_t size = m.size == ~0ull ? m.data.size() : m.size;
        std::string extra = m.extra;
        if (m.zip64) {
            put16(extra, 1);
            put16(extra, 24);
            put64(extra, size);
            put64(extra, m.data.size());
            put64(extra, offsets[i] - prefix.size());
        }
        put32(cd, ZIP_CENTRAL_SIGNATURE);
        put16(cd, 20);
        put16(cd, 20);
        put16(cd, uint16_t(m.flags | ZIP_FLAG_DESCRIPTOR));
        put16(cd, 0);
        put16(cd, 0x6123);
        put16(cd, 0x1A21);
        put32(cd, crc32_of(m.data));
        put32(cd, m.zip64 ? 0xFFFFFFFFu : uint32_t(m.data.size()));
        put32(cd, m.zip64 ? 0xFFFFFFFFu : uint32_t(size));
        put16(cd, uint16_t(m.name.size()));
        put16(cd, uint16_t(extra.size()));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, 0);
        put32(cd, m.zip64 ? 0xFFFFFFFFu : offsets[i] - uint32_t(prefix.size()));
        cd += m.name + extra;
    }
    body += cd;
    if (zip64_end) {
        const uint64_t record_at = body.size() - prefix.size();
        put32(body, ZIP64_END_SIGNATURE);
        put64(body, 44);
        put16(body, 45);
        put16(body, 45);
        put32(body, 0);
        put32(body, 0);
        put64(body, members.size());
        put64(body, members.size());
        put64(body, cd.size());
        put64(body, central_at);
        put32(body, ZIP64_LOCATOR_SIGNATURE);
        put32(body, 0);
        put64(body, record_at);
        put32(body, 1);
    }
    put32(body, ZIP_END_SIGNATURE);
    put16(body, 0);
    put16(body, 0);
    put16(body, zip64_end ? 0xFFFF : uint16_t(members.size()));
    put16(body, zip64_end ? 0xFFFF : uint16_t(members.size()));
    put32(body, zip64_end ? 0xFFFFFFFFu : uint32_t(cd.size()));
    put32(body, zip64_end ? 0xFFFFFFFFu : central_at);
    put16(body, 7);
    body += "comment";
    return body;
}

struct Step {
    int result;
    ZipMember m;
};

std::vector<Step> read_all(const std::string& bytes) {
    ZipMemory mem{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0};
    ZipSource src = zip_memory_source(&mem);
    ZipReader reader;
    std::vector<Step> steps;
    for (int guard = 0; guard < 100; ++guard) {
        Step s{};
        s.result = zip_read_step(&reader, src, &s.m);
        steps.push_back(s);
        if (!zip_reads_on(s.result)) break;
    }
    return steps;
}

// The results of all steps, and the names of the steps that delivered one.
std::string summary(const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) {
        out += std::to_string(s.result);
        if (zip_reads_on(s.result)) out += ":" + s.m.name;
        out += " ";
    }
    return out;
}

std::string unicode_path(const std::string& stored, const std::string& utf8, uint32_t crc) {
    std::string e;
    put16(e, 0x7075);
    put16(e, uint16_t(5 + utf8.size()));
    e += char(1);
    put32(e, crc == 0 ? crc32_of(stored) : crc);
    return e + utf8;
}

} // namespace

TEST(ZipReader, CentralDirectoryGivesWhatDescriptorsHold) {
    // Every local header says 0 for sizes and CRC (a streaming writer).
    auto steps = read_all(archive({{"META-INF/MANIFEST.MF", std::string(165, 'm')},
                                   {"a.txt", "37 bytes of unique contents, no more."},
                                   {"empty", ""},
                                   {"dir/", ""}}));
    ASSERT_EQ(summary(steps), "0:META-INF/MANIFEST.MF 0:a.txt 0:empty 0:dir/ 1 ");
    EXPECT_EQ(steps[0].m.size, 165u);
    EXPECT_EQ(steps[1].m.size, 37u);
    EXPECT_EQ(steps[1].m.crc, crc32_of("37 bytes of unique contents, no more."));
    EXPECT_EQ(steps[1].m.time, 0x6123); // from the central entry
    EXPECT_EQ(steps[1].m.date, 0x1A21);
    EXPECT_EQ(steps[2].m.size, 0u);
}

TEST(ZipReader, EntriesThatDisagreeWithTheirLocalHeaders) {
    // The central directory names the members the other way round: an
    // archiver would act on the other member's data, so both are passed
    // over; a member that names itself is read on.
    EXPECT_EQ(
        summary(read_all(archive({{"m.txt", "four"}, {"u.txt", "fifteen unique!"}, {"ok.txt", "x"}},
                                 false, "", true))),
        "7:m.txt 7:u.txt 0:ok.txt 1 ");
    Member other{"b.txt", "bbb"};
    other.local_name = "c.txt";
    EXPECT_EQ(summary(read_all(archive({{"a.txt", "a"}, other}))), "0:a.txt 7:b.txt 1 ");
    // A local header offset beyond the file.
    std::string beyond = archive({{"a.txt", "a"}, {"b.txt", "b"}});
    const size_t first = beyond.find(std::string("PK\1\2"));
    for (int k = 0; k < 4; ++k)
        beyond[first + 42 + k] = char(0xF0);
    EXPECT_EQ(summary(read_all(beyond)), "7:a.txt 0:b.txt 1 ");
}

TEST(ZipReader, Zip64RecordsAndLargeMembers) {
    Member big{"big.bin", "xy"};
    big.zip64 = true;
    big.size = 5ull << 30;
    Member small{"small.txt", "hello"};
    small.zip64 = true;
    auto steps = read_all(archive({small, big, {"last.txt", "z"}}, true));
    ASSERT_EQ(summary(steps), "0:small.txt 0:big.bin 0:last.txt 1 ");
    EXPECT_EQ(steps[0].m.size, 5u);
    EXPECT_EQ(steps[1].m.size, 5ull << 30);
}

TEST(ZipReader, BytesInFrontOfTheArchive) {
    // A self-extractor: the offsets count from the archive's own start.
    for (bool zip64 : {false, true}) {
        EXPECT_EQ(summary(read_all(
                      archive({{"a.txt", "aa"}, {"b.txt", "bb"}}, zip64, std::string(1000, 'S')))),
                  "0:a.txt 0:b.txt 1 ")
            << zip64;
    }
}

TEST(ZipReader, NamesOfAnyLengthAndTheirEncoding) {
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        const char* what;
        Member member;
        std::string name;
        bool utf8;
    } cases[] = {
        {"plain ASCII", {"readme.txt", "r"}, "readme.txt", false},
        {"UTF-8 flag",
         {"caf" + e_acute + ".txt", "c", ZIP_FLAG_UTF8},
         "caf" + e_acute + ".txt",
         true},
        {"valid UTF-8 without the flag",
         {"r" + e_acute + "union.txt", "r"},
         "r" + e_acute + "union.txt",
         true},
        {"code page 437", {"caf\x82.txt", "c"}, "caf\x82.txt", false},
        {"Unicode Path field",
         {"caf\x82.txt", "c", 0, unicode_path("caf\x82.txt", "caf" + e_acute + ".txt", 0)},
         "caf" + e_acute + ".txt",
         true},
        {"Unicode Path of another name",
         {"caf\x82.txt", "c", 0, unicode_path("cafe.txt", "other.txt", 0)},
         "caf\x82.txt",
         false},
        {"68-byte name", {std::string(68, 'N'), "n"}, std::string(68, 'N'), false},
        {"255-byte path",
         {std::string(200, 'd') + "/" + std::string(54, 'f'), "n"},
         std::string(200, 'd') + "/" + std::string(54, 'f'),
         false},
    };
    for_each_case(cases, &Case::what, [&](const Case& c) {
        auto steps = read_all(archive({c.member, {"next.txt", "n"}}));
        ASSERT_EQ(steps.size(), 3u);
        EXPECT_EQ(steps[0].result, ZIP_MEMBER);
        EXPECT_EQ(steps[0].m.name, c.name);
        EXPECT_EQ(steps[0].m.utf8, c.utf8);
        EXPECT_EQ(steps[1].m.name, "next.txt");
    });
}

TEST(ZipReader, EncryptedMembersAreListed) {
    auto steps = read_all(archive({{"secret.txt", "ciphertext", ZIP_FLAG_ENCRYPTED}}));
    ASSERT_EQ(summary(steps), "0:secret.txt 1 ");
    EXPECT_TRUE(steps[0].m.encrypted);
    EXPECT_EQ(steps[0].m.crc, crc32_of("ciphertext"));
}

TEST(ZipReader, DamagedCentralDirectories) {
    const std::string good = archive({{"a.txt", "aaa"}, {"b.txt", "bbb"}});
    const size_t second = good.find(std::string("PK\1\2"), good.find(std::string("PK\1\2")) + 1);
    std::string broken = good;
    broken[second] = 'X'; // the second central entry
    std::string no_name = good;
    no_name[second + 28] = 0; // the second entry's name length
    no_name[second + 29] = 0;
    std::string cut = good;
    cut.resize(second + 10);
    cut += good.substr(good.find(std::string("PK\5\6")));
    struct Case {
        const char* what;
        std::string bytes;
        std::string steps;
    } cases[] = {
        {"second entry broken", broken, "0:a.txt 2 "},
        {"second name empty", no_name, "0:a.txt 6 "},
        // The end record does not fit what stands before it: the local
        // headers are read, and the first leaves its sizes to a descriptor.
        {"directory cut short", cut, "2 "},
    };
    for_each_case(cases, &Case::what,
                  [&](const Case& c) { EXPECT_EQ(summary(read_all(c.bytes)), c.steps); });
}

TEST(ZipReader, LocalHeadersWithoutACentralDirectory) {
    std::string a = local("A.TXT", "hello");
    std::string descriptor = local("D.TXT", "", 0, 0, 0, 0, 0);
    descriptor[6] = ZIP_FLAG_DESCRIPTOR;
    struct Case {
        const char* what;
        std::string bytes;
        std::string steps;
    } cases[] = {
        {"members until the central directory",
         a + local("SUB/b.txt", "", 0, 0, 0, 4) + central() + end_record(),
         "0:A.TXT 0:SUB/b.txt 1 "},
        {"not a zip", "This is no archive at all, only text.", "2 "},
        {"empty zip", end_record(), "2 "},
        {"central directory first", central(), "2 "},
        {"short file", "PK\3\4", "3 "},
        {"short garbage", "PK", "3 "},
        {"nothing", "", "3 "},
        {"truncated after a member", a + a.substr(0, 20), "0:A.TXT 3 "},
        {"truncated data", a.substr(0, a.size() - 2) + central(), "0:A.TXT 2 "},
        {"garbage after members", a + "garbage garbage garbage garbage!!", "0:A.TXT 2 "},
        {"no central directory", a, "0:A.TXT 3 "},
        {"300-byte name", a + local(std::string(300, 'N'), "x") + central(),
         "0:A.TXT 0:" + std::string(300, 'N') + " 1 "},
        {"empty name", a + local("", "x") + central(), "0:A.TXT 6 "},
        // Sizes left to a descriptor: no member of unknown size is made.
        {"data descriptor", a + descriptor + "some data" + central() + end_record(), "0:A.TXT 2 "},
    };
    for_each_case(cases, &Case::what,
                  [&](const Case& c) { EXPECT_EQ(summary(read_all(c.bytes)), c.steps); });
    auto steps = read_all(local("A.TXT", "hello", 0xCAFEBABE, 0x6123, 0x1A21) + central());
    EXPECT_EQ(steps[0].m.size, 5u);
    EXPECT_EQ(steps[0].m.crc, 0xCAFEBABEu);
    EXPECT_EQ(steps[0].m.time, 0x6123);
    EXPECT_EQ(steps[0].m.date, 0x1A21);
}

TEST(ZipReader, NamesBeyondTheOldNameFieldComeWhole) {
    // Names of 67 and 68 bytes (the old field's limit and one more) come
    // whole, with the members around them.
    for (size_t length : {size_t(67), size_t(68)}) {
        const std::string name(length, 'N');
        auto steps =
            read_all(local("A.TXT", "abc") + local(name, "xy") + local("B.TXT", "d") + central());
        ASSERT_EQ(steps.size(), 4u);
        EXPECT_EQ(steps[0].m.name, "A.TXT");
        EXPECT_EQ(steps[1].m.name, name);
        EXPECT_EQ(steps[1].m.size, 2u);
        EXPECT_EQ(steps[2].m.name, "B.TXT");
        EXPECT_EQ(steps[2].m.size, 1u);
        EXPECT_EQ(steps[3].result, ZIP_END);
    }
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
        EXPECT_EQ(steps[0].m.name, "A.BIN");
        EXPECT_EQ(steps[0].m.size, 5000u);
        EXPECT_EQ(steps[1].m.name, "B.BIN");
        EXPECT_EQ(steps[1].m.size, 7000u);
        EXPECT_EQ(steps[2].m.name, "C.TXT");
        EXPECT_EQ(steps[2].m.size, 5u);
        EXPECT_EQ(steps[3].result, ZIP_END) << c.what;
    });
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
    ASSERT_EQ(summary(steps), "0:BIG.ISO 0:B.TXT 1 ");
    EXPECT_EQ(steps[0].m.size, five_gib);
}

TEST(ZipReader, HugeSkipIsASeekError) {
    std::string m = local("A.TXT", "");
    // compressed size 0xFFFFFFF0: beyond any DOS position
    m[18] = char(0xF0);
    m[19] = m[20] = m[21] = char(0xFF);
    EXPECT_EQ(summary(read_all(m)), "4 ");
}

TEST(ZipReader, MessagesOfTheResultCodes) {
    EXPECT_STREQ(zip_result_message(ZIP_BAD_FILE), "Bad file: %s");
    EXPECT_STREQ(zip_result_message(ZIP_READ_ERROR), "Read error: %s");
    EXPECT_STREQ(zip_result_message(ZIP_SEEK_ERROR), "Seek error: %s");
    EXPECT_STREQ(zip_result_message(ZIP_CANT_OPEN), "Can't open: %s");
    EXPECT_STREQ(zip_result_message(ZIP_BAD_NAME), "Bad name field: %s");
    EXPECT_EQ(zip_result_message(ZIP_MEMBER), nullptr);
    EXPECT_EQ(zip_result_message(ZIP_END), nullptr);
    EXPECT_EQ(zip_result_message(ZIP_MISPLACED), nullptr);
}
