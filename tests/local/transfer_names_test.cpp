// What names from the host become on this side, and what the host is told of a file sent.
#include "local/transfer_names.h"

#include <gtest/gtest.h>

#include "kanji/codec.h"

namespace {

// Two characters of three bytes each and a four-byte ending, 10 bytes in all. The Shift-JIS, EUC
// and JIS cases below must all arrive at these same bytes.
const std::string kNihonUtf8 = "\xe6\x97\xa5\xe6\x9c\xac.txt";

TEST(TransferNames, ReceivedNamesKeepTheLastElementAndRefuseTheUnsafe) {
    struct Case {
        std::string host;
        uint16_t code;
        std::string name;  // "" for refused
        std::string refusal;
    };
    const std::string control = "its name holds a control character";
    const std::string unreadable = "its name is not text in the host's Kanji code";
    const Case cases[] = {
        {"report.txt", kanji::kSjis, "report.txt", ""},
        {"../../etc/x", kanji::kSjis, "x", ""},
        {"/etc/passwd", kanji::kUtf8, "passwd", ""},
        {"dir\\win.txt", kanji::kSjis, "win.txt", ""},
        {".bash_profile", kanji::kSjis, "_bash_profile", ""},
        {"home/.ssh", kanji::kUtf8, "_ssh", ""},
        {"-rf", kanji::kSjis, "_rf", ""},
        {"~", kanji::kSjis, "_", ""},
        {"...", kanji::kSjis, "_..", ""},
        {"a-b.c", kanji::kSjis, "a-b.c", ""},  // only the first character counts
        {"..", kanji::kSjis, "", "its name is . or .."},
        {".", kanji::kSjis, "", "its name is . or .."},
        {"a/..", kanji::kSjis, "", "its name is . or .."},
        {"dir/", kanji::kSjis, "", "it has no name"},
        {"", kanji::kSjis, "", "it has no name"},
        {"a\x01"
         "b",
         kanji::kSjis, "", control},
        {"a\nb", kanji::kUtf8, "", control},
        {"a\x7f", kanji::kSjis, "", control},
        {"\xc2\x85", kanji::kUtf8, "", control},             // a C1 control
        {"x\xe2\x80\xaetxt.sh", kanji::kUtf8, "", control},  // shows as "xhs.txt"
        {std::string(255, 'a'), kanji::kSjis, std::string(255, 'a'), ""},
        {std::string(256, 'a'), kanji::kSjis, "", "its name is too long"},
        {"\x93\xfa\x96\x7b.txt", kanji::kSjis, kNihonUtf8, ""},
        {"\xc6\xfc\xcb\xdc.txt", kanji::kEuc, kNihonUtf8, ""},
        {"\x1b$BF|K\\\x1b(B.txt", kanji::kJis, kNihonUtf8, ""},
        {kNihonUtf8, kanji::kUtf8, kNihonUtf8, ""},
        {"\xe6\x97.txt", kanji::kUtf8, "", unreadable},  // cut short
        {"\xff\xfe", kanji::kUtf8, "", unreadable},
        {"\x93", kanji::kSjis, "", unreadable},  // a lead byte without its trail
    };
    for (const Case& c : cases) {
        const ReceivedName name = SafeReceivedName(c.host, c.code);
        EXPECT_EQ(name.name, c.name) << c.host;
        EXPECT_EQ(name.refusal, c.refusal) << c.host;
    }
}

TEST(TransferNames, NumberedNames) {
    EXPECT_EQ(NumberedName("report.txt", 0), "report.txt");
    EXPECT_EQ(NumberedName("report.txt", 1), "report.1.txt");
    EXPECT_EQ(NumberedName("a.tar.gz", 2), "a.tar.2.gz");
    EXPECT_EQ(NumberedName("README", 3), "README.3");
    EXPECT_EQ(NumberedName(".profile", 1), ".profile.1");
    // A name of 255 bytes gives up the end of its stem, whole characters only.
    const std::string longStem = std::string(248, 'a') + "\xe6\x97\xa5";  // 251 bytes
    EXPECT_EQ(NumberedName(longStem + ".txt", 12), std::string(248, 'a') + ".12.txt");
}

// The temporary name stays within 255 bytes, cut between characters, and tells long names
// with the same beginning apart.
TEST(TransferNames, PartNamesFit) {
    EXPECT_EQ(PartName("report.txt"), "report.txt.part");
    EXPECT_EQ(PartName(std::string(250, 'a')), std::string(250, 'a') + ".part");
    const std::string jp = "\xe6\x97\xa5";
    for (const std::string& name : {std::string(251, 'a'), std::string(255, 'a'),
                                    std::string(240, 'a') + jp + std::string(20, 'b')}) {
        const std::string part = PartName(name);
        EXPECT_LE(part.size(), 255u) << name;
        EXPECT_EQ(part.substr(part.size() - 5), ".part");
        EXPECT_EQ(part.substr(0, 238), name.substr(0, 238));
        EXPECT_EQ(PartName(name), part);  // the same every time: a resume finds it
    }
    EXPECT_NE(PartName(std::string(255, 'a')), PartName(std::string(254, 'a') + "b"));
    const std::string cut = PartName(std::string(240, 'a') + jp + std::string(20, 'b'));
    EXPECT_EQ(cut.find('\xe6'), std::string::npos) << "a character cut in two: " << cut;
}

TEST(TransferNames, HostNamesInTheHostsCode) {
    EXPECT_EQ(HostNameFor("local/jp/" + kNihonUtf8, kanji::kSjis), "\x93\xfa\x96\x7b.txt");
    EXPECT_EQ(HostNameFor(kNihonUtf8, kanji::kEuc), "\xc6\xfc\xcb\xdc.txt");
    // The name sent returns to single bytes with ESC ( J, while the received JIS name above used
    // ESC ( B.
    EXPECT_EQ(HostNameFor(kNihonUtf8, kanji::kJis), "\x1b$BF|K\\\x1b(J.txt");
    EXPECT_EQ(HostNameFor("/x/" + kNihonUtf8, kanji::kUtf8), kNihonUtf8);
    // The four UTF-8 bytes are one character and give one underscore, not four.
    EXPECT_EQ(HostNameFor("\xf0\x9f\x98\x80.txt", kanji::kSjis), "_.txt");  // not in CP932
}

TEST(TransferNames, Patterns) {
    EXPECT_TRUE(MatchesPattern("*", "anything"));
    EXPECT_TRUE(MatchesPattern("r*", "random"));
    EXPECT_FALSE(MatchesPattern("r*", "one"));
    EXPECT_TRUE(MatchesPattern("*.txt", kNihonUtf8));
    EXPECT_TRUE(MatchesPattern("??.txt", kNihonUtf8));  // ? is one character, not one byte
    EXPECT_FALSE(MatchesPattern("?.txt", kNihonUtf8));
    EXPECT_TRUE(MatchesPattern("a?c", "abc"));
    // A pattern has to cover the whole name; matching its start is not enough.
    EXPECT_FALSE(MatchesPattern("abc", "abcd"));
}

}  // namespace
