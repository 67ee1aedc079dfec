// The DNS query's bytes and what a reply yields, from hand-built messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/wattcp/dns.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds DNS messages byte by byte and checks BuildDnsQuery and ParseDnsReply against them.
// Header, kQuestion and Record make the pieces, Cat joins them and Parse runs the parser on the
// result. A reply has three outcomes: ok with an address, failed when the server answered without
// one, and neither when the message is no answer to the query. Several cases depend on fixed
// offsets: the header takes 12 bytes and the question 21, so the first answer starts at 33.
constexpr uint16_t kId = 0xBEEF;

// Numbers go high byte first. The four zeros at the end are the counts of authority and additional
// records. In the flags, 0x8000 marks a response and the low four bits are the result code, so
// 0x8183 is a response with code 3, no such name.
Bytes Header(uint16_t id, uint16_t flags, uint16_t questions, uint16_t answers) {
    return {static_cast<uint8_t>(id >> 8),
            static_cast<uint8_t>(id),
            static_cast<uint8_t>(flags >> 8),
            static_cast<uint8_t>(flags),
            static_cast<uint8_t>(questions >> 8),
            static_cast<uint8_t>(questions),
            static_cast<uint8_t>(answers >> 8),
            static_cast<uint8_t>(answers),
            0,
            0,
            0,
            0};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "www.example.com" at offset 12, as the question of every reply below.
const Bytes kQuestionName = {3,   'w', 'w', 'w', 7,   'e', 'x', 'a', 'm',
                             'p', 'l', 'e', 3,   'c', 'o', 'm', 0};
// Type 1 (A) and class 1 (IN) follow the name. It has to stay below kQuestionName, since constants
// built at run time are initialised in the order of their definitions.
const Bytes kQuestion = Cat({kQuestionName, {0, 1, 0, 1}});
// The two top bits of 0xC0 mark a pointer; the other 14 bits are the offset from the start of the
// message.
const Bytes kToQuestion = {0xC0, 12};  // a pointer to the question's name

// A resource record: name, type, class IN, a TTL, the data.
Bytes Record(const Bytes& name, uint16_t type, const Bytes& data) {
    // The high bytes of type and data length are fixed at 0, so both must stay below 256. The TTL
    // 0x0E10 is 3600 seconds.
    return Cat({name,
                {0, static_cast<uint8_t>(type), 0, 1, 0, 0, 0x0E, 0x10, 0,
                 static_cast<uint8_t>(data.size())},
                data});
}

const Bytes kAnswerA = Record(kToQuestion, 1, {192, 0, 2, 7});

// ok and failed both false is an outcome of its own: the message was ignored.
struct Parsed {
    bool ok;
    bool failed;
    uint32_t address;
};

Parsed Parse(const Bytes& message, uint16_t id = kId) {
    // Starts out as ignored, so a parser that returns false without touching its outputs is seen
    // as exactly that.
    Parsed parsed{false, false, 0};
    parsed.ok =
        wattcp::ParseDnsReply(message.data(), message.size(), id, &parsed.address, &parsed.failed);
    return parsed;
}

TEST(DnsQuery, IsOneRecursiveQuestionForAnAddress) {
    uint8_t out[512];
    const int length = wattcp::BuildDnsQuery("www.example.com", kId, out, sizeof out);
    EXPECT_EQ(Bytes(out, out + length), Cat({Header(kId, 0x0100, 1, 0), kQuestion}));
}

TEST(DnsQuery, NamesThatFitAndNamesThatDoNot) {
    const std::string label63(63, 'a');
    // Three labels of 63, three dots and 61 more characters make 253. In the message a length byte
    // before the first label and the closing zero bring that to 255, the most a name may take. One
    // more "b" goes over the total although its label is still under 63.
    const std::string name253 =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    struct Case {
        std::string name;
        bool fits;
    };
    const Case cases[] = {
        {"host", true},          {"host.", true},  // absolute: the same question
        {label63 + ".jp", true}, {name253, true}, {label63 + "a.jp", false},
        {name253 + "b", false},  {"", false},     {".", false},
        {"a..b", false},         {".a", false},
    };
    for (const Case& c : cases) {
        uint8_t out[512];
        const int length = wattcp::BuildDnsQuery(c.name.c_str(), kId, out, sizeof out);
        EXPECT_EQ(length > 0, c.fits) << c.name;
    }
    uint8_t plain[64], absolute[64];
    const int plainLength = wattcp::BuildDnsQuery("host", kId, plain, sizeof plain);
    ASSERT_EQ(wattcp::BuildDnsQuery("host.", kId, absolute, sizeof absolute), plainLength);
    EXPECT_EQ(Bytes(plain, plain + plainLength), Bytes(absolute, absolute + plainLength));
    // One byte less than the query needs must give 0. This comes last because it hands the buffer
    // compared above to the builder again.
    EXPECT_EQ(wattcp::BuildDnsQuery("host", kId, plain, plainLength - 1), 0) << "no room";
}

TEST(DnsReply, FindsTheFirstAddressRecord) {
    // Offset 16 is the header's 12 bytes plus the 4 of "www" with its length byte, so the pointer
    // continues at "example.com".
    const Bytes cnameData = {4, 'h', 'o', 's', 't', 0xC0, 16};  // host.example.com
    // The last 12 are the CNAME record's bytes before its data: pointer 2, type 2, class 2, TTL 4,
    // length 2. With the question's 21 that gives 45.
    const size_t cnameDataAt = 12 + kQuestion.size() + 12;
    const Bytes toCname = {0xC0, static_cast<uint8_t>(cnameDataAt)};
    struct Case {
        const char* what;
        Bytes message;
        uint32_t address;
    };
    // The CNAME case makes the parser pass over a record of another type; the last case has two
    // addresses and expects the first.
    const Case cases[] = {
        {"an A record under a compressed name",
         Cat({Header(kId, 0x8180, 1, 1), kQuestion, kAnswerA}), 0xC0000207},
        {"an A record under the full name",
         Cat({Header(kId, 0x8180, 1, 1), kQuestion, Record(kQuestionName, 1, {10, 1, 2, 3})}),
         0x0A010203},
        {"a CNAME, then the A record of its target",
         Cat({Header(kId, 0x8180, 1, 2), kQuestion, Record(kToQuestion, 5, cnameData),
              Record(toCname, 1, {198, 51, 100, 9})}),
         0xC6336409},
        {"two A records",
         Cat({Header(kId, 0x8180, 1, 2), kQuestion, kAnswerA,
              Record(kToQuestion, 1, {1, 1, 1, 1})}),
         0xC0000207},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.message);
        EXPECT_TRUE(parsed.ok) << c.what;
        EXPECT_FALSE(parsed.failed) << c.what;
        EXPECT_EQ(parsed.address, c.address) << c.what;
    }
}

TEST(DnsReply, AnswersWithoutAnAddressSetFailed) {
    const Bytes cname = Record(kToQuestion, 5, {4, 'h', 'o', 's', 't', 0});
    struct Case {
        const char* what;
        Bytes message;
    };
    // The result codes are 3, 5 and 2 in the low bits of the flags. The last record is written out
    // by hand because Record fixes the class at 1 and this one needs class 3.
    const Case cases[] = {
        {"no such name", Cat({Header(kId, 0x8183, 1, 0), kQuestion})},
        {"refused", Cat({Header(kId, 0x8185, 1, 0), kQuestion})},
        {"server failure without a question", Header(kId, 0x8182, 0, 0)},
        {"a CNAME alone", Cat({Header(kId, 0x8180, 1, 1), kQuestion, cname})},
        {"an address of another class",
         Cat({Header(kId, 0x8180, 1, 1),
              kQuestion,
              {0xC0, 12, 0, 1, 0, 3, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4}})},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.message);
        EXPECT_FALSE(parsed.ok) << c.what;
        EXPECT_TRUE(parsed.failed) << c.what;
    }
}

TEST(DnsReply, WhatIsNoAnswerToTheQueryIsIgnored) {
    const Bytes good = Cat({Header(kId, 0x8180, 1, 1), kQuestion, kAnswerA});
    // The answer starts at offset 33, so a pointer to 33 as its name leads back to itself. A
    // parser that followed it without a bound would never return.
    Bytes loop = Cat({Header(kId, 0x8180, 1, 1), kQuestion, Record({0xC0, 33}, 1, {1, 2, 3, 4})});
    Bytes reserved = good;
    // Replaces the first byte of the answer's name, whose top bits were 11 for a pointer.
    reserved[12 + kQuestion.size()] = 0x80;  // label type 10
    // The question's name at 12 points to 14, and the pointer there leads back to 12.
    Bytes forwardLoop =
        Cat({Header(kId, 0x8180, 1, 1), {0xC0, 14, 0xC0, 12}, {0, 1, 0, 1}, kAnswerA});
    Bytes longName = Header(kId, 0x8180, 1, 0);
    // Each round adds a length byte of 63 and 63 characters that happen to have the same value.
    // Five labels are 320 bytes, though each one alone is allowed.
    for (int i = 0; i < 5; ++i) longName.insert(longName.end(), 64, 63);
    longName.insert(longName.end(), {0, 0, 1, 0, 1});
    struct Case {
        const char* what;
        Bytes message;
        uint16_t id;
    };
    const Case cases[] = {
        {"another id", good, kId + 1},
        {"a query", Cat({Header(kId, 0x0100, 1, 0), kQuestion}), kId},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 11), kId},
        {"a pointer to itself", loop, kId},
        {"two pointers to each other", forwardLoop, kId},
        {"a reserved label type", reserved, kId},
        {"a name over 255 bytes", longName, kId},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.message, c.id);
        EXPECT_FALSE(parsed.ok) << c.what;
        EXPECT_FALSE(parsed.failed) << c.what;
    }
    // Cuts the 49-byte reply at each length from the bare header to one byte short. The header
    // still promises a question and an answer, so a cut reply must not count as a failure from the
    // server either.
    for (size_t cut = 12; cut < good.size(); ++cut) {
        const Parsed parsed = Parse(Bytes(good.begin(), good.begin() + cut));
        EXPECT_FALSE(parsed.ok || parsed.failed) << "cut at " << cut;
    }
}

}  // namespace
