// The BOOTP request's bytes and what a reply yields, from hand-built packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/wattcp/bootp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// In a packet these six bytes start at offset 28, so the last one, 0x56, is at offset 33.
constexpr uint8_t kMac[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
// Sent high byte first at offsets 4 to 7, which puts 0xCD at offset 7.
constexpr uint32_t kXid = 0x1234ABCD;

// A reply to kMac and kXid giving 10.0.2.15, with the cookie and these vendor bytes.
Bytes Reply(const Bytes& vendorTags) {
    // The fixed part of a BOOTP packet is 236 bytes, zeroed here, so the fields not set below read
    // as 0. The first three bytes say reply, Ethernet and a six-byte card address.
    Bytes reply(236);
    reply[0] = 2;
    reply[1] = 1;
    reply[2] = 6;
    // Spelled out byte by byte so that the packet does not depend on the byte order of the machine
    // running the test.
    const uint8_t xid[4] = {0x12, 0x34, 0xAB, 0xCD};
    std::memcpy(&reply[4], xid, 4);
    const uint8_t yiaddr[4] = {10, 0, 2, 15};
    std::memcpy(&reply[16], yiaddr, 4);
    std::memcpy(&reply[28], kMac, 6);
    const uint8_t cookie[4] = {99, 130, 83, 99};
    // The cookie takes offsets 236 to 239 and the tags follow from 240. No end tag is added: a
    // caller that wants one passes 255 itself.
    reply.resize(236 + sizeof cookie + vendorTags.size());
    std::memcpy(&reply[236], cookie, sizeof cookie);
    std::copy(vendorTags.begin(), vendorTags.end(), reply.begin() + 240);
    return reply;
}

bool Parse(const Bytes& packet, wattcp::BootpReply* reply) {
    return wattcp::ParseBootpReply(packet.data(), packet.size(), kMac, kXid, reply);
}

TEST(BootpRequest, IsAPlainRfc951RequestWithTheVendorCookie) {
    uint8_t out[400];
    // The filler proves two things: the zeros expected below were written by the builder, and
    // nothing was written past its 300 bytes.
    std::memset(out, 0xEE, sizeof out);
    // The seconds value 0x0102 has two different bytes, so a swapped order would show at offsets 8
    // and 9.
    ASSERT_EQ(wattcp::BuildBootpRequest(kMac, kXid, 0x0102, out, sizeof out), 300);

    Bytes expected(300, 0);
    expected[0] = 1;  // BOOTREQUEST
    expected[1] = 1;  // Ethernet
    expected[2] = 6;
    expected[4] = 0x12, expected[5] = 0x34, expected[6] = 0xAB, expected[7] = 0xCD;
    expected[8] = 0x01, expected[9] = 0x02;
    std::memcpy(&expected[28], kMac, 6);
    expected[236] = 99, expected[237] = 130, expected[238] = 83, expected[239] = 99;
    expected[240] = 255;
    EXPECT_EQ(Bytes(out, out + 300), expected);
    EXPECT_EQ(out[300], 0xEE);
}

TEST(BootpRequest, NeedsRoomForTheWholePacket) {
    // One byte less than the packet needs. The result is then 0, not a shortened packet.
    uint8_t out[299];
    EXPECT_EQ(wattcp::BuildBootpRequest(kMac, kXid, 0, out, sizeof out), 0);
}

TEST(BootpReply, OnlyAReplyToOurRequestCounts) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Each case spoils one byte of a reply that would otherwise count: the operation at 0, the
    // last byte of the transaction number at 7, and the last byte of the card address at 33.
    const Case cases[] = {
        {"a request, not a reply", 0, 1},
        {"another transaction", 7, 0xCE},
        {"another card", 33, 0x57},
    };
    for (const Case& c : cases) {
        Bytes packet = Reply({255});
        packet[c.offset] = c.value;
        wattcp::BootpReply reply;
        EXPECT_FALSE(Parse(packet, &reply)) << c.what;
    }
    wattcp::BootpReply reply;
    // Cut to one byte less than the 236-byte fixed part. Exactly 236 bytes are accepted, as the
    // "no vendor area" case further down shows.
    Bytes shortPacket = Reply({});
    shortPacket.resize(235);
    EXPECT_FALSE(Parse(shortPacket, &reply)) << "shorter than the fixed part";
}

TEST(BootpReply, TakesTheKnownVendorTags) {
    // A tag is its code, the length of its value, then the value. Pads and the end tag are single
    // bytes without a length.
    const Bytes tags = {
        0,   0,                                 // pads
        1,   4, 255, 255, 255, 0,               // mask
        53,  1, 2,                              // a DHCP tag, ignored
        3,   8, 10,  0,   2,   2, 10, 0, 2, 9,  // two routers: the first counts
        3,   4, 10,  0,   2,   8,               // a later router tag too
        6,   8, 10,  0,   2,   3, 10, 0, 2, 4,  // name servers
        8,   4, 10,  0,   2,   7,               // a cookie server
        12,  3, 'p', 'c', '1',                  // host name
        255,                                    // end
        1,   4, 255, 0,   0,   0,               // after the end: ignored
    };
    wattcp::BootpReply reply;
    ASSERT_TRUE(Parse(Reply(tags), &reply));
    EXPECT_EQ(reply.yourAddress, 0x0A00020Fu);
    EXPECT_TRUE(reply.hasMask);
    EXPECT_EQ(reply.mask, 0xFFFFFF00u);
    EXPECT_TRUE(reply.hasRouter);
    EXPECT_EQ(reply.router, 0x0A000202u);
    ASSERT_EQ(reply.nameServerCount, 2);
    EXPECT_EQ(reply.nameServers[0], 0x0A000203u);
    EXPECT_EQ(reply.nameServers[1], 0x0A000204u);
    ASSERT_EQ(reply.cookieServerCount, 1);
    EXPECT_EQ(reply.cookieServers[0], 0x0A000207u);
    EXPECT_STREQ(reply.hostName, "pc1");
}

TEST(BootpReply, KeepsTenServersAnd49CharactersOfTheHostName) {
    // The length 44 is eleven addresses of four bytes, one more than the reply keeps.
    Bytes tags = {6, 44};
    for (uint8_t i = 1; i <= 11; ++i) tags.insert(tags.end(), {10, 0, 0, i});
    const std::string name(60, 'h');
    tags.insert(tags.end(), {12, 60});
    tags.insert(tags.end(), name.begin(), name.end());
    tags.push_back(255);
    wattcp::BootpReply reply;
    ASSERT_TRUE(Parse(Reply(tags), &reply));
    EXPECT_EQ(reply.nameServerCount, 10);
    EXPECT_EQ(reply.nameServers[9], 0x0A00000Au);
    EXPECT_EQ(std::string(reply.hostName), std::string(49, 'h'));
}

TEST(BootpReply, AMalformedVendorAreaEndsItAndKeepsWhatCameBefore) {
    struct Case {
        const char* what;
        Bytes vendor;  // after the fixed part
        bool maskKept;
    };
    // In the first case the name server tag claims 8 bytes and only 4 follow; even the one
    // complete address is not taken. In the short mask case the length is 3, so the fourth 255 is
    // already read as the next tag, the end. A wrong or cut cookie means that no tag is read.
    const Case cases[] = {
        {"a tag running past the end",
         {99, 130, 83, 99, 1, 4, 255, 255, 255, 0, 6, 8, 10, 0, 2, 3},
         true},
        {"a tag without its length", {99, 130, 83, 99, 1, 4, 255, 255, 255, 0, 6}, true},
        {"a short mask", {99, 130, 83, 99, 1, 3, 255, 255, 255, 255}, false},
        {"another cookie", {99, 130, 83, 98, 1, 4, 255, 255, 255, 0, 255}, false},
        {"a cut cookie", {99, 130}, false},
        {"no vendor area", {}, false},
    };
    for (const Case& c : cases) {
        Bytes packet = Reply({});
        // Reply adds a correct cookie, which has to go so that each case can bring its own or
        // none.
        packet.resize(236);
        packet.insert(packet.end(), c.vendor.begin(), c.vendor.end());
        wattcp::BootpReply reply;
        // The fixed part alone makes a valid reply: whatever is wrong in the vendor area, the
        // address given still counts.
        ASSERT_TRUE(Parse(packet, &reply)) << c.what;
        EXPECT_EQ(reply.yourAddress, 0x0A00020Fu) << c.what;
        EXPECT_EQ(reply.hasMask, c.maskKept) << c.what;
        EXPECT_EQ(reply.nameServerCount, 0) << c.what;
    }
}

}  // namespace
