// The outgoing path over the transport double: a host that stops reading holds bytes in the
// queue, never the caller; they go out in order once it reads again.
#include "net/outgoing.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/recording_transport.h"
#include "tunables.h"

namespace {

using testing_support::LimitRoom;
using testing_support::Sent;

// The cases write under a limit on what the transport double takes, then flush and compare what
// was sent with what still waits. The limit is a budget that sends use up, not an allowance per
// call, and -1 lifts it. Queue, record and limit are shared by all cases, so SetUp resets them
// before each one.
int Write(const std::string& bytes) {
    return WriteAll(connection, reinterpret_cast<const uint8_t*>(bytes.data()),
                    static_cast<int>(bytes.size()));
}

int WriteMore(const std::string& bytes) {
    return WriteDataMore(connection, reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size()));
}

int Report(const std::string& bytes) {
    return WriteReport(connection, reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<int>(bytes.size()));
}

class Outgoing : public testing::Test {
  protected:
    void SetUp() override {
        DropPending();
        testing_support::ClearSent();
        testing_support::FailWrites(false);
        LimitRoom(-1);
    }
    void TearDown() override { LimitRoom(-1); }
};

TEST_F(Outgoing, AHostThatStopsReadingHoldsTheBytesNotTheCaller) {
    LimitRoom(4);
    // The result counts bytes accepted, not bytes sent: 4 go out, 4 wait, and the caller still
    // gets 8.
    EXPECT_EQ(Write("abcdefgh"), 8);
    EXPECT_EQ(Sent(), "abcd");
    EXPECT_EQ(SendPending(), 4);
    EXPECT_EQ(Write("ij"), 2);  // behind what waits, never before it
    // 1 means the connection lives, not that the queue is empty: the room is used up and "efghij"
    // still waits.
    EXPECT_EQ(FlushPending(connection), 1);
    EXPECT_EQ(Sent(), "abcd");
    LimitRoom(3);
    EXPECT_EQ(FlushPending(connection), 1);
    EXPECT_EQ(Sent(), "abcdefg");
    LimitRoom(-1);
    EXPECT_EQ(FlushPending(connection), 1);
    EXPECT_EQ(Sent(), "abcdefghij");
    EXPECT_EQ(SendPending(), 0);
    EXPECT_EQ(SendRoom(), tunables::kSendQueueBound);
}

TEST_F(Outgoing, ReportsAreDroppedOverTheBoundTypedBytesNever) {
    LimitRoom(0);
    // Leaves exactly 2 bytes free, too few for the 6-byte report below.
    const std::string bulk(tunables::kSendQueueBound - 2, 'x');
    EXPECT_EQ(Write(bulk), static_cast<int>(bulk.size()));
    EXPECT_EQ(SendRoom(), 2);
    EXPECT_EQ(Report("\x1b[1;1R"), 0);  // would take the queue over its bound
    EXPECT_EQ(Write("typed"), 5);       // still queued
    // The queue now holds 3 bytes more than its bound; the room stops at 0 instead of going
    // negative.
    EXPECT_EQ(SendRoom(), 0);
    LimitRoom(-1);
    EXPECT_EQ(FlushPending(connection), 1);
    EXPECT_EQ(Sent(), bulk + "typed");
    EXPECT_EQ(Report("\x1b[1;1R"), 6);
    EXPECT_EQ(Sent(), bulk + "typed\x1b[1;1R");
}

TEST_F(Outgoing, DataBytesFFhGoOutDoubledCommandsAsTheyAre) {
    // The result counts the caller's 4 bytes, not the 6 sent. The literal is split because "\xffb"
    // would be read as one hex escape.
    EXPECT_EQ(WriteData(connection,
                        reinterpret_cast<const uint8_t*>("a\xff"
                                                         "b\xff"),
                        4),
              4);
    // Write leaves FFh alone, since here it starts a command; a report is data, so its FFh is
    // doubled.
    EXPECT_EQ(Write("\xff\xfb\x18"), 3);
    EXPECT_EQ(Report("\xff"), 1);
    EXPECT_EQ(Sent(),
              "a\xff\xff"
              "b\xff\xff\xff\xfb\x18\xff\xff");
}

TEST_F(Outgoing, AConnectionGoneDropsWhatWaits) {
    LimitRoom(1);
    EXPECT_EQ(Write("abc"), 3);
    testing_support::FailWrites(true);
    // "a" has gone out and "bc" waits; the failed send gives 0 and empties the queue.
    EXPECT_EQ(FlushPending(connection), 0);
    EXPECT_EQ(SendPending(), 0);
    EXPECT_EQ(Write("d"), 0);
    EXPECT_EQ(Write(""), 0);
}

// A bulk sender's bytes wait until they make a piece, and then go with it in one write; any
// other write or a flush takes what is held along, in order.
TEST_F(Outgoing, BulkBytesGoInPieces) {
    const std::string chunk(tunables::kBulkSendPiece / 4, 'c');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WriteMore(chunk), static_cast<int>(chunk.size()));
    EXPECT_EQ(testing_support::SentWrites(), "");
    EXPECT_EQ(WriteMore(chunk + "\xff"), static_cast<int>(chunk.size()) + 1);
    EXPECT_EQ(testing_support::SentWrites(), chunk + chunk + chunk + chunk + "\xff\xff");
    testing_support::ClearSent();
    EXPECT_EQ(WriteMore("held"), 4);
    EXPECT_EQ(Write("\xff\xfb\x18"), 3);
    EXPECT_EQ(WriteMore("tail"), 4);
    EXPECT_EQ(FlushPending(connection), 1);
    EXPECT_EQ(testing_support::SentWrites(), "held\xff\xfb\x18|tail");
    testing_support::FailWrites(true);
    EXPECT_EQ(WriteMore(chunk), static_cast<int>(chunk.size()));  // held: not tried yet
    EXPECT_EQ(WriteMore(std::string(tunables::kBulkSendPiece, 'c')), 0);
    EXPECT_EQ(SendPending(), 0);
}

}  // namespace
