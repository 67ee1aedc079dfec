// The ZMODEM session's waits on the clock the session loop reads (moved on by the test, no
// real time passing): a silent host gets the last header again after each wait and fails the
// session at the end of the last, and the drain after the abort ends once the host is quiet.
#include "local/zmodem_session.h"

#include <gtest/gtest.h>

#include <string>

#include "local/local_link.h"
#include "local/local_state.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/local/prompt_keys.h"
#include "tests/support/recording_transport.h"
#include "tunables.h"
#include "zmodem/frame.h"
#include "zmodem/protocol.h"

namespace {

using local_test::PromptRowText;

// The hex ZRINIT the receiving side sends, up to its CRC.
const std::string kZrinitOpening =
    "**\x18"
    "B01";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class ZmodemSessionClock : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless(25, 80);
        termState.Reset();
        termState.ScrollRegion = ScreenWindowFull();
        localState.Reset();
        localLink.Reset();
        termLink.Reset();
        testing_support::FailWrites(false);
        testing_support::LimitRoom(-1);
        testing_support::ClearSent();
        DropPending();
    }
    // Steps the session at the clock's time, as the session loop does; the stack takes what
    // was queued at once, which the session sees as the link alive: a second step at the same
    // time, so that the waits run from now.
    static int Step(ZmodemSession& session) {
        session.Step(pc::DosMilliseconds());
        FlushPending(connection);
        return session.Step(pc::DosMilliseconds());
    }
};

TEST_F(ZmodemSessionClock, SilentHostGetsTheHeaderAgainThenFails) {
    constexpr uint64_t kWait = tunables::kZmodemAnswerWaitMs;
    ZmodemSession session(true, {});
    std::vector<uint8_t> opening;
    zmodem::FrameWriter(opening, false).Hex(zmodem::Header::At(zmodem::kZrqinit, 0));
    ASSERT_EQ(session.Take(opening.data(), opening.size()), opening.size());
    Step(session);
    EXPECT_EQ(Count(testing_support::Sent(), kZrinitOpening), 1u);
    // Each wait but the last short of its end: nothing goes; at its end the ZRINIT again.
    for (int tries = 1; tries < tunables::kZmodemTries; ++tries) {
        pc::DosAdvanceClock(kWait - 1);
        Step(session);
        EXPECT_EQ(Count(testing_support::Sent(), kZrinitOpening), static_cast<size_t>(tries));
        pc::DosAdvanceClock(1);
        Step(session);
        EXPECT_EQ(Count(testing_support::Sent(), kZrinitOpening), static_cast<size_t>(tries + 1));
        EXPECT_TRUE(session.HoldsLoop());
    }
    pc::DosAdvanceClock(kWait);
    Step(session);
    EXPECT_NE(testing_support::Sent().find(std::string(8, '\x18')), std::string::npos)
        << "no abort";
    // The drain after the abort: over once the host has been quiet for its time.
    EXPECT_TRUE(session.HoldsLoop());
    pc::DosAdvanceClock(tunables::kZmodemDrainQuietMs);
    EXPECT_EQ(Step(session), -1);
    EXPECT_TRUE(session.Over());
    EXPECT_EQ(PromptRowText(), "ZMODEM: Failed: no answer from the host");
}

}  // namespace
