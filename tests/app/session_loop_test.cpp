// The shared session pieces at the wire: received blocks through the IAC recogniser (what the
// screen is given, what goes back), typed bytes through the echo and the line-end filter.
#include "app/session_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/session_config.h"
#include "app/telnet.h"
#include "local/local_state.h"
#include "local/session_log.h"
#include "local/zmodem_transfer.h"
#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/interpreter.h"
#include "term/terminal_state.h"
#include "tests/app/screen_lines.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_transport.h"
#include "tools/hostile-host/zmodem_frames.h"
#include "tunables.h"

namespace {

using namespace std::string_literals;
using testing_support::ClearSent;
using testing_support::SentWrites;

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Turns of the session loop with nothing more received, the clock moved on by each turn's
// wait, while a ZMODEM session holds the loop: what follows the block that brought it.
void TurnsWhileTheTransferRuns() {
    for (int turns = 0; turns < 100 && TransferHoldsLoop(); ++turns) {
        const Turn turn = SessionTurn(false);
        if (turn.left || !TransferHoldsLoop()) break;
        if (turn.waitMs > 0) pc::DosAdvanceClock(static_cast<uint64_t>(turn.waitMs));
    }
    EXPECT_FALSE(TransferHoldsLoop());
}

// The prompt line (the screen's last row), trailing blanks cut.
std::string PromptRow() {
    std::string text;
    for (int col = 0; col < pc::screen.cols; ++col)
        text += static_cast<char>(pc::screen.At(pc::screen.rows - 1, col).ch);
    return text.erase(text.find_last_not_of(' ') + 1);
}

class SessionPieces : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        shown.clear();
        pc::TapConsoleOutput(&shown);
        ClearSent();
        testing_support::FailWrites(false);
        appState.Reset();
        termState.Reset();
        appState.sessionConfig.LastRow = 24;
        appState.sessionConfig.Columns = 80;
        LinkLowerLayers();
        std::strcpy(appState.sessionConfig.TermType, "vt100");
        termState.ScrollRegion = ScreenWindowFull();
    }
    void TearDown() override { pc::TapConsoleOutput(nullptr); }

    testing_support::FakeClock clock;  // time passes only as the tests move it
    std::string shown;                 // every byte of console output
};

struct BlocksCase {
    const char* what;
    std::vector<std::string> blocks;
    std::string shown;
    std::string replies;  // the writes, separated by "|"
};

TEST_F(SessionPieces, IacRecogniserAcrossBlocks) {
    const BlocksCase cases[] = {
        {"data, and IAC IAC as one 255",
         {"ab\xff\xff"
          "c"},
         "ab\xff"
         "c",
         ""},
        {"IAC IAC split",
         {"a\xff",
          "\xff"
          "b"},
         "a\xff"
         "b",
         ""},
        {"IAC NOP and IAC GA: the next byte is data", {"\xff\xf1x\xff\xf9y"}, "xy", ""},
        {"IAC at the block end: the next block's first byte is the command",
         {"x\xff", "\xfd\x18y"},
         "xy",
         "\xff\xfb\x18"},
        {"command at the end, option in the next block: answered",
         {"x\xff\xfd", "\x01z"},
         "xz",
         "\xff\xfc\x01|\xff\xfd\x01"},
        {"sub-negotiation over three blocks: answered, the data after it shown",
         {"\xff\xfa\x18", "\x01\xff", "\xf0kl"},
         "kl",
         "\xff\xfa\x18|\x00VT100\xff\xf0"s},
        {"sub-negotiation of another option: taken whole, none of it shown",
         {"a\xff\xfa\x1f\x00P"s,
          "\x00\x18\xff\xf0"
          "b"s},
         "ab",
         ""},
        {"a whole sub-negotiation is answered",
         {"a\xff\xfa\x18\x01\xff\xf0"
          "b"},
         "ab",
         "\xff\xfa\x18|\x00VT100\xff\xf0"s},
    };
    for (const BlocksCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const std::string& block : c.blocks) {
            ScanReceivedBlock(Bytes(block), static_cast<int>(block.size()));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(SentWrites(), c.replies);
    }
}

// Text with ZPADs in it, through the ZMODEM opening detector: shown as it came, in the blocks
// given and one byte per block alike; the start of an opening waits for the next block, and an
// opening takes what follows for its session.
TEST_F(SessionPieces, ZmodemOpeningsAmongText) {
    const BlocksCase cases[] = {
        {"ZPADs that open nothing", {"a*b**c***d*"s, "*e"}, "a*b**c***d**e", ""},
        {"an opening's start held across blocks, then text",
         {"x**\x18", "B0", "Zy"},
         "x**\x18"
         "B0Zy",
         ""},
        {"an escaped 255 before a ZPAD, the opening's start split",
         {"a\xff\xff*", "*\x18", "B1q"},
         "a\xff**\x18"
         "B1q",
         ""},
        {"an opening inside a run of text: the rest is the session's",
         {"ok\r\n**\x18"
          "B00000000000000\r\n\x11more"},
         "ok\r\n",
         ""},
    };
    for (const BlocksCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool byteByByte : {false, true}) {
            SetUp();
            ResetZmodemReceive();
            for (const std::string& block : c.blocks) {
                for (size_t at = 0; at < block.size(); at += byteByByte ? 1 : block.size()) {
                    const size_t length = byteByByte ? 1 : block.size();
                    ScanReceivedBlock(Bytes(block) + at, static_cast<int>(length));
                }
            }
            EXPECT_EQ(shown, c.shown) << (byteByByte ? "byte by byte" : "in blocks");
        }
    }
    ResetZmodemReceive();
}

// A host that opens a receive again and again: the first few openings within a second start
// a session (here one that ends at once, as the connection is gone), each taking the text of
// its block; the rest are shown as text. With ZmodemReceive=no none opens anything.
TEST_F(SessionPieces, ZmodemStartsAreBounded) {
    const std::string opening =
        "**\x18"
        "B00000000000000\r\n\x11";  // ZRQINIT
    for (const uint16_t receive : {kZmodemReceiveAsk, kZmodemReceiveNo}) {
        SCOPED_TRACE(receive);
        SetUp();
        appState.sessionConfig.ZmodemReceive = receive;
        ResetZmodemReceive();
        std::string expected;
        for (int i = 0; i < 2 * tunables::kZmodemStartsPerSecond; ++i) {
            const std::string block = opening + "text " + std::to_string(i) + "\r\n";
            ScanReceivedBlock(Bytes(block), static_cast<int>(block.size()));
            TurnsWhileTheTransferRuns();
            // A session that started gives up at the text, which is shown.
            const bool started =
                receive != kZmodemReceiveNo && i < tunables::kZmodemStartsPerSecond;
            expected += started ? block.substr(opening.size()) : block;
        }
        EXPECT_EQ(shown, expected);
    }
    ResetZmodemReceive();
}

// A host's whole session in one block (offer, data, end) meets the question before anything
// is written: only Y writes the file; N and Esc cancel the host's session (its abort, five
// CAN or more, is sent) and write nothing, the leave key too, but it sends nothing more: the
// session ends with a reset; other keys are not an answer.
TEST_F(SessionPieces, ZmodemReceiveAsksBeforeWriting) {
    constexpr uint16_t kAltX = 0x2D00;
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        bool written;
        bool aborted;
        bool leaving;
    };
    const Case cases[] = {
        {"Y", {'x', 'Y'}, true, false, false},     {"N", {'x', 'n'}, false, true, false},
        {"Esc", {kEscKey}, false, true, false},    {"the leave key", {kAltX}, false, false, true},
        {"no key at all", {}, false, true, false},
    };
    const std::string blob = hostile::ZmodemBlob("note.txt", "hello\n");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mivo-ask-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::strcpy(appState.sessionConfig.DownloadDir, dir.c_str());
        appState.sessionConfig.ZmodemReceive = kZmodemReceiveAsk;
        termLink.isLeaveKey = [](uint16_t key) { return key == kAltX; };
        ResetZmodemReceive();
        for (const uint16_t key : c.keys) ASSERT_TRUE(pc::PushKey(key));
        ScanReceivedBlock(Bytes(blob), static_cast<int>(blob.size()));
        TurnsWhileTheTransferRuns();
        EXPECT_EQ(std::filesystem::exists(dir / "note.txt"), c.written);
        EXPECT_EQ(std::filesystem::is_empty(dir), !c.written);
        EXPECT_EQ(LeaveRequested(), c.leaving);
        const std::string sent = SentWrites("");
        EXPECT_EQ(sent.find(std::string(5, '\x18')) != std::string::npos, c.aborted) << sent;
        EXPECT_EQ(shown.find("hello"), std::string::npos);  // no byte of it on the screen
    }
    ResetZmodemReceive();
    std::filesystem::remove_all(dir);
}

// A host's whole session (offer, data, end) taken through the session loop's turns in one
// received block, in blocks of 7 bytes and one byte per block: each time the file is written,
// the result line shows on the prompt line until its time is over, the session log gets its
// line, and no byte of it reaches the screen.
TEST_F(SessionPieces, ZmodemTransferInAnyBlocksGetsItsReport) {
    const std::string blob = hostile::ZmodemBlob("note.txt", "hello\n");
    ASSERT_LE(blob.size(), static_cast<size_t>(kReceiveBufferSize)) << "one block";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mivo-blocks-" + std::to_string(::getpid()));
    const std::filesystem::path log = dir / "session.log";
    for (const size_t blockSize : {blob.size(), size_t{7}, size_t{1}}) {
        SCOPED_TRACE(blockSize);
        SetUp();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "in");
        std::strcpy(appState.sessionConfig.DownloadDir, (dir / "in").c_str());
        appState.sessionConfig.ZmodemReceive = kZmodemReceiveYes;
        localState.Reset();
        localState.sessionLog.recording = 1;
        localState.sessionLog.handle = pc::DosOpenAppend(log.c_str());
        ASSERT_GE(localState.sessionLog.handle, 0);
        ResetZmodemReceive();
        for (size_t at = 0; at < blob.size(); at += blockSize) {
            testing_support::Arrive(std::string_view(blob).substr(at, blockSize));
            const Turn turn = SessionTurn(true);
            EXPECT_FALSE(turn.left);
        }
        TurnsWhileTheTransferRuns();
        EXPECT_EQ(PromptRow(), "ZMODEM: Received note.txt (6 bytes)");
        std::ifstream file(dir / "in" / "note.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "hello\n");
        CloseSessionLog();
        std::ifstream logFile(log, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(logFile), {}),
                  "[ZMODEM Received note.txt (6 bytes)]\r\n");
        EXPECT_EQ(shown, "");
        const int waitMs = SessionTurn(false).waitMs;  // the loop sleeps until the line goes
        EXPECT_GT(waitMs, 0);
        EXPECT_LE(waitMs, tunables::kNoticeShowMs);
        EXPECT_EQ(PromptRow(), "ZMODEM: Received note.txt (6 bytes)");
        pc::DosAdvanceClock(tunables::kNoticeShowMs);
        SessionTurn(false);
        EXPECT_EQ(PromptRow(), "");
    }
    localState.Reset();
    ResetZmodemReceive();
    std::filesystem::remove_all(dir);
}

// A host that opens a receive and then says nothing: the session asks again after each
// kZmodemAnswerWaitMs without a byte and gives up at the end of the kZmodemTries-th wait, on
// the fake clock.
TEST_F(SessionPieces, ZmodemGivesUpOnASilentHost) {
    constexpr uint64_t kWaitMs = tunables::kZmodemAnswerWaitMs;
    constexpr uint64_t kTries = tunables::kZmodemTries;
    appState.sessionConfig.ZmodemReceive = kZmodemReceiveYes;
    ResetZmodemReceive();
    const uint64_t start = pc::DosMilliseconds();
    testing_support::Arrive(
        "**\x18"
        "B00000000000000\r\n\x11");  // ZRQINIT
    EXPECT_FALSE(SessionTurn(true).left);
    while (TransferHoldsLoop() && pc::DosMilliseconds() - start < 2 * kTries * kWaitMs) {
        const Turn turn = SessionTurn(false);
        ASSERT_FALSE(turn.left);
        if (turn.waitMs > 0) pc::DosAdvanceClock(static_cast<uint64_t>(turn.waitMs));
    }
    const uint64_t elapsed = pc::DosMilliseconds() - start;
    EXPECT_EQ(PromptRow(), "ZMODEM: Failed: no answer from the host");
    EXPECT_GE(elapsed, kTries * kWaitMs);
    EXPECT_LT(elapsed, (kTries + 1) * kWaitMs);
    const std::string sent = SentWrites("");
    size_t zrinits = 0;
    for (size_t at = 0; (at = sent.find("**\x18"
                                        "B01",
                                        at)) != std::string::npos;
         ++at)
        ++zrinits;
    EXPECT_EQ(zrinits, kTries) << "the first ZRINIT and one after each wait but the last";
    ResetZmodemReceive();
}

// A UTF-8 host's characters of every length, split into two received blocks at every byte
// boundary: the screen is given the same Shift-JIS each time (a + あ, the stand-in ? for an
// emoji code page 932 lacks, half-width ｱ, b).
TEST_F(SessionPieces, Utf8SplitAtEveryBoundaryAcrossBlocks) {
    const std::string text =
        "a\xe3\x81\x82\xf0\x9f\x98\x80\xef\xbd\xb1"
        "b";
    const std::string expected =
        "a\x82\xa0?\xb1"
        "b";
    for (size_t split = 1; split < text.size(); ++split) {
        SCOPED_TRACE(split);
        SetUp();
        appState.sessionConfig.KanjiCode = kKanjiUtf8;
        ScanReceivedBlock(Bytes(text), static_cast<int>(split));
        ScanReceivedBlock(Bytes(text) + split, static_cast<int>(text.size() - split));
        EXPECT_EQ(shown, expected);
    }
}

// An answer that fails (the connection is gone) ends the scan of its block; the next block is
// taken from data on.
TEST_F(SessionPieces, FailedAnswerEndsOnlyItsBlock) {
    testing_support::FailWrites(true);
    const std::string block = "a\xff\xfd\x01zz";
    EXPECT_EQ(ScanReceivedBlock(Bytes(block), static_cast<int>(block.size())), 0);
    const std::string next = "y";
    EXPECT_EQ(ScanReceivedBlock(Bytes(next), 1), 1);
    EXPECT_EQ(shown, "ay");
}

struct TypedCase {
    uint16_t delimiter;
    std::vector<std::string> turns;  // what TranslateKeys gave in each turn
    std::string writes;              // separated by "|"
};

// The filter looks only inside a turn, and what it leaves of a turn goes out in one write.
TEST_F(SessionPieces, LineEndFilter) {
    const TypedCase cases[] = {
        {kDelimCrLf, {"a\r\n"}, "a\r\n"},
        {kDelimCr, {"a\r\n"}, "a\r"},
        {kDelimCr, {"\n"}, "\n"},               // a lone LF (Ctrl-J) is sent
        {kDelimCr, {"a\r", "\nb"}, "a\r|\nb"},  // an LF first in the buffer is sent
        {kDelimCr, {"\r\n\n"}, "\r\n"},         // only an LF after a CR is skipped
        {kDelimLf, {"a\r\n"}, "a\n"},
        {kDelimLf, {"a\r"}, "a\r"},  // a CR at the end of the buffer is sent
        {kDelimLf, {"\r\r\n"}, "\r\n"},
        {kDelimLf, {"\x1b[21~\r\n", "\x1b[21~"}, "\x1b[21~\n|\x1b[21~"},
        {kDelimCrLf, {"a\xff"}, "a\xff\xff"},  // a data byte FFh goes out doubled
    };
    for (const TypedCase& c : cases) {
        SetUp();
        appState.LocalEcho = 0;
        appState.sessionConfig.LineDelimiter = c.delimiter;
        std::string all;
        for (const std::string& turn : c.turns) {
            EXPECT_TRUE(SendTypedBytes(Bytes(turn), static_cast<int>(turn.size())));
            all += turn;
        }
        EXPECT_EQ(SentWrites(), c.writes) << "delimiter " << c.delimiter << " typed " << all;
        EXPECT_EQ(shown, "");  // no echo while LocalEcho is clear
    }
}

// The echo comes before the filter: with CR as the delimiter the screen still gets CR and LF.
TEST_F(SessionPieces, EchoShowsBytesTheFilterDrops) {
    appState.sessionConfig.LineDelimiter = kDelimCr;
    const std::string typed = "a\r\nb";
    EXPECT_TRUE(SendTypedBytes(Bytes(typed), 4));
    EXPECT_EQ(SentWrites(), "a\rb");
    EXPECT_EQ(testing_support::ScreenLines(), (std::vector<std::string>{"a", "b"}));
}

// Status requests among the echoed bytes are the client's own: the host asked for no answer.
TEST_F(SessionPieces, EchoAnswersNoRequest) {
    for (const std::string typed : {"\x1b[6n", "\x1b[5n", "\x1b[c", "\x1b[>c"}) {
        SetUp();
        EXPECT_TRUE(SendTypedBytes(Bytes(typed), static_cast<int>(typed.size())));
        EXPECT_EQ(SentWrites(), typed);
    }
    const std::string fromHost = "\x1b[5n";  // the host's own request is answered
    ScanReceivedBlock(Bytes(fromHost), static_cast<int>(fromHost.size()));
    EXPECT_EQ(SentWrites(), "\x1b[>c|\x1b[0n");
}

// A turn whose write fails sends none of its bytes; the echo has shown them all.
TEST_F(SessionPieces, FailedSendFailsTheTurn) {
    testing_support::FailWrites(true);
    const std::string typed = "ab";
    EXPECT_FALSE(SendTypedBytes(Bytes(typed), 2));
    testing_support::FailWrites(false);
    EXPECT_EQ(SentWrites(), "");
    EXPECT_EQ(testing_support::ScreenLines(), std::vector<std::string>{"ab"});
}

TEST_F(SessionPieces, EndReports) {
    EXPECT_EQ(EndReport(-1), 0);
    EXPECT_EQ(shown, "\r\n\r\n >> Time out occurred <<\r\n\r\n");
    shown.clear();
    EXPECT_EQ(EndReport(0), 1);
    EXPECT_EQ(shown, "\r\n\r\n << Connection refused >>\r\n\r\n");
    shown.clear();
    ReportUserLeft();
    EXPECT_EQ(shown, "\r\n\r\n *** Session aborted by user ***\r\n");
}

// A connection that ends while the host's alternate screen is shown (vim when the link broke):
// the report goes below the shell's text on the normal screen.
TEST_F(SessionPieces, EndReportOnTheNormalScreen) {
    const std::string received = "shell $ \x1b[?1049h\x1b[Hvim's screen";
    TermPutBytes(Bytes(received), received.size());
    EndReport(0);
    EXPECT_EQ(testing_support::ScreenLines(),
              (std::vector<std::string>{"shell $", "", " << Connection refused >>"}));
}

}  // namespace
