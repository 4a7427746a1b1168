// The packed store of a directory's kept names.
#include "platform/dos/dos_name_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using dosi::NameCursor;
using dosi::PackedNames;

using Bindings = std::vector<std::pair<std::string, std::string>>;

PackedNames pack(const Bindings& b) {
    PackedNames p;
    dosi::pack_hosts(&p, [&](auto&& put, bool) {
        for (const auto& binding : b)
            put(binding.first);
    });
    // The DOS names come after, each read beside its host name.
    dosi::pack_dos(&p, [&](uint32_t i, NameCursor* cur) {
        EXPECT_EQ(p.host_at(i, cur), b[i].first);
        return std::string_view(b[i].second);
    });
    return p;
}

// Names of every kind, sorted bytewise, each with a DOS name: short and
// 255-byte ones, non-ASCII ones (sorted as unsigned bytes), names that are
// prefixes of others, and runs that share 200 bytes and more. More than
// a few blocks, so lookups cross block bounds.
Bindings sample() {
    std::vector<std::string> hosts = {"a",
                                      "A",
                                      "ab",
                                      "abc",
                                      "Z",
                                      "~",
                                      "caf\xc3\xa9.txt",
                                      "\xe6\x97\xa5\xe6\x9c\xac.doc",
                                      "\xff",
                                      std::string(255, 'x'),
                                      std::string(254, 'x') + "y"};
    const std::string prefix = "Holiday Holiday Holiday Meeting " + std::string(170, 'p');
    for (int i = 0; i < 60; ++i)
        hosts.push_back(prefix + std::to_string(1000 + i) + ".doc");
    for (int i = 0; i < 40; ++i)
        hosts.push_back("Report " + std::string(size_t(i), 'r') +
                        ".txt"); // each a prefix of the next
    std::sort(hosts.begin(), hosts.end());
    Bindings b;
    for (size_t i = 0; i < hosts.size(); ++i) // DOS names in another order than the host names
        b.emplace_back(hosts[i], "N" + std::to_string(hosts.size() * 7 % 1000 - i) + "~1.TXT");
    return b;
}

TEST(DosNamePack, EveryBindingIsFoundByHostNameAndByDosName) {
    const Bindings b = sample();
    const PackedNames p = pack(b);
    ASSERT_EQ(p.size(), b.size());
    EXPECT_EQ(p.live, b.size());
    NameCursor cur;
    for (uint32_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(p.host_at(i, &cur), b[i].first) << i;
        EXPECT_EQ(p.host_at(i, &cur).data()[b[i].first.size()], '\0'); // ready for the host
        EXPECT_EQ(p.dos_at(i), b[i].second) << i;
        EXPECT_EQ(p.find_host(b[i].first, &cur), i) << b[i].first;
        EXPECT_EQ(p.find_dos(b[i].second), i) << b[i].second;
    }
    // Read backwards through one cursor: every block is read again.
    for (uint32_t i = static_cast<uint32_t>(b.size()); i-- > 0;)
        EXPECT_EQ(p.host_at(i, &cur), b[i].first) << i;
}

TEST(DosNamePack, NamesItDoesNotHoldAreNotFound) {
    const Bindings b = sample();
    const PackedNames p = pack(b);
    NameCursor cur;
    const std::string prefix = "Holiday Holiday Holiday Meeting " + std::string(170, 'p');
    for (const std::string& absent :
         {std::string(""), std::string("0"), std::string("B"), std::string("abcd"),
          std::string("caf\xc3\xa9"), std::string(256, 'x'), std::string(253, 'x'),
          prefix + "1000.do", prefix + "1000.docx", prefix + "0999.doc", prefix,
          std::string("Report .tx"), std::string("\xff\xff")})
        EXPECT_EQ(p.find_host(absent, &cur), PackedNames::kNone) << absent;
    for (const char* absent : {"", "N", "N1~1.TX", "A~1.TXT", "ZZZZZZZZ.ZZZ"})
        EXPECT_EQ(p.find_dos(absent), PackedNames::kNone) << absent;
    const PackedNames none = pack({});
    EXPECT_EQ(none.find_host("a", &cur), PackedNames::kNone);
    EXPECT_EQ(none.find_dos("A"), PackedNames::kNone);
}

TEST(DosNamePack, CursorsReadOnTheirOwnAndDroppedEntriesAreMarked) {
    const Bindings b = sample();
    PackedNames p = pack(b);
    NameCursor one, two;
    const uint32_t last = static_cast<uint32_t>(b.size() - 1);
    const std::string_view first = p.host_at(0, &one);
    EXPECT_EQ(p.host_at(last, &two), b[last].first);
    EXPECT_EQ(first, b[0].first); // another cursor leaves the view alone
    p.drop(3);
    p.drop(3);
    p.drop(PackedNames::kNone);
    EXPECT_TRUE(p.gone[3]);
    EXPECT_EQ(p.live, b.size() - 1);
    EXPECT_EQ(p.find_host(b[3].first, &one), 3u); // the caller tells a gone entry
}

// Names made of shared words (more of them than the set takes), with
// non-ASCII bytes inside and beside words, periods and blanks: every name
// reads back whole and is found both ways.
TEST(DosNamePack, NamesOfSharedWordsReadBackWhole) {
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 200; ++i) // 200 words: the set keeps the most frequent 127
        vocabulary.push_back(std::string(1, char('A' + i % 26)) +
                             std::string(size_t(2 + i % 9), char('a' + i % 23)));
    std::vector<std::string> hosts;
    for (int i = 0; i < 700; ++i) {
        std::string n = vocabulary[size_t(i * 7 % 200)] + " " + vocabulary[size_t(i % 13)] + " ";
        if (i % 5 == 0) n += "caf\xc3\xa9" + vocabulary[size_t(i % 3)]; // a high byte before a word
        if (i % 7 == 0) n += vocabulary[size_t(i % 4)] + "\xe2\x80\x93";
        n += std::to_string(100000 + i) + (i % 2 ? ".jpeg" : ".Doc");
        hosts.push_back(n);
    }
    hosts.push_back("x");
    hosts.push_back(".jpeg");
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    Bindings b;
    for (size_t i = 0; i < hosts.size(); ++i)
        b.emplace_back(hosts[i], "W" + std::to_string(i) + ".X");
    const PackedNames p = pack(b);
    EXPECT_FALSE(p.words.empty());
    EXPECT_LE(p.words.size(), 127u);
    NameCursor cur;
    for (uint32_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(p.host_at(i, &cur), b[i].first) << i;
        EXPECT_EQ(p.find_host(b[i].first, &cur), i);
        EXPECT_EQ(p.find_dos(b[i].second), i);
    }
}

TEST(DosNamePack, PackableBindingsFitTheSlots) {
    EXPECT_TRUE(dosi::packable(std::string(255, 'a'), "ABCDEFGH.TXT"));
    EXPECT_FALSE(dosi::packable(std::string(256, 'a'), "A"));
    EXPECT_FALSE(dosi::packable("a", "ABCDEFGHI.TXT"));
    EXPECT_FALSE(dosi::packable("", "A"));
    EXPECT_FALSE(dosi::packable("a", ""));
    EXPECT_FALSE(dosi::packable(std::string("a\0b", 3), "A"));
}

} // namespace
