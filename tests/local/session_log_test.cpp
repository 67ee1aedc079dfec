// The session log on a headless PC: the name proposal, the " Record session " menu with
// scripted keys (one group each time a read finds the keyboard buffer empty, the prompt row
// captured at each of those waits), files in a folder of this test process, and what the
// output interpreter gives the log.
#include "local/session_log.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "local/local_link.h"
#include "local/local_state.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/interpreter.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/local/prompt_keys.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace local_test;

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Log(const std::string& bytes) {
    WriteLog(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(LogNameProposal, DateAndLogDir) {
    struct Case {
        const char* logDir;
        pc::DosDate date;
        const char* proposal;
    };
    const Case cases[] = {
        {"/home/u/log", {1997, 3, 21}, "/home/u/log/970321.log"},
        {"/home/u/log/", {1997, 3, 21}, "/home/u/log/970321.log"},
        {"", {1997, 3, 21}, "970321.log"},
        {"", {2000, 1, 1}, "000101.log"},
        {"logs", {2001, 1, 5}, "logs/010105.log"},
        {"/", {1999, 12, 31}, "/991231.log"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposeLogName(c.logDir, c.date), c.proposal) << c.logDir;
}

class Recording : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless(25, 80);
        termState.Reset();
        termState.consoleState.cursorShape = kStartupShape;
        localState.Reset();
        localLink.Reset();
        dir_ = fs::temp_directory_path() /
               ("mivo_session_log_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "log");
        // Short relative names keep the prompt row within one screen row.
        oldDir_ = fs::current_path();
        fs::current_path(dir_);
        UseLogDir("log");
        ShiftStatusSet(1);
        VideoSetCursor({5, 10});
        VideoSetCursorShape(kCursorShown);
        Keys().Clear();
        pc::SetKeyWaitHook(NextKeys);
    }
    void TearDown() override {
        // After every prompt: the row blank, the cursor where it was with the terminal's shape.
        EXPECT_EQ(PromptRowText(), "");
        EXPECT_EQ(VideoGetCursor().row, 5);
        EXPECT_EQ(VideoGetCursor().column, 10);
        EXPECT_EQ(VideoGetCursorShape(), kCursorShown);
        EXPECT_EQ(ShiftStatusGet(), 1);
        pc::SetKeyWaitHook(nullptr);
        CloseSessionLog();
        localState.Reset();
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }
    void UseLogDir(const std::string& logDir) {
        logDir_ = logDir;
        localLink.logDir = logDir_.c_str();
    }
    std::string Proposal() const { return ProposeLogName(logDir_.c_str(), pc::DosGetDate()); }
    static int IsRecording() { return localState.sessionLog.recording; }

    fs::path dir_;
    fs::path oldDir_;
    std::string logDir_;
};

TEST_F(Recording, ForcedAsksForTheProposedNameAndAppends) {
    Script({{kEnter}});
    ToggleRecording(1);
    ASSERT_EQ(IsRecording(), 1);
    EXPECT_EQ(Keys().rowsSeen, std::vector<std::string>{" LogFile name  > " + Proposal()});
    EXPECT_EQ(Keys().shapesSeen, std::vector<uint16_t>{kStartupShape});
    EXPECT_EQ(std::string(localState.sessionLog.name), Proposal());
    Log("first\r\n");
    // The menu shows ON; Space goes to OFF, Enter closes the file.
    Script({{kSpace}, {kEnter}});
    ToggleRecording(0);
    EXPECT_EQ(IsRecording(), 0);
    EXPECT_EQ(Keys().rowsSeen.at(1), " Record session  > ON");
    EXPECT_EQ(Keys().shapesSeen.at(1), kCursorHidden);
    EXPECT_EQ(FileText(Proposal()), "first\r\n");
    // A second recording on the same day with the name unedited appends to the same file.
    Script({{kSpace}, {kEnter}, {kEnter}});
    ToggleRecording(0);
    ASSERT_EQ(IsRecording(), 1);
    Log("second\x1a");
    CloseSessionLog();
    EXPECT_EQ(FileText(Proposal()), "first\r\nsecond\x1a");
}

TEST_F(Recording, EscAtTheNameLeavesRecordingOff) {
    Script({{kSpace}, {kEnter}, {kEsc}});
    ToggleRecording(0);
    EXPECT_EQ(IsRecording(), 0);
    EXPECT_EQ(Keys().rowsSeen.back(), " LogFile name  > " + Proposal());
    EXPECT_TRUE(fs::is_empty("log"));
    Log("not logged");
    EXPECT_TRUE(fs::is_empty("log"));
}

TEST_F(Recording, EscAtTheMenuKeepsRecordingIntoTheSameFile) {
    Script({{kEnter}});
    ToggleRecording(1);
    const int handle = localState.sessionLog.handle;
    Log("before ");
    Script({{kSpace}, {kEsc}});
    ToggleRecording(0);
    EXPECT_EQ(IsRecording(), 1);
    EXPECT_EQ(localState.sessionLog.handle, handle);
    // ON to ON touches nothing either: no name is asked for.
    Script({{kEnter}});
    ToggleRecording(0);
    EXPECT_EQ(Keys().rowsSeen.back(), " Record session  > ON");
    Log("after");
    CloseSessionLog();
    EXPECT_EQ(FileText(Proposal()), "before after");
}

TEST_F(Recording, AFileThatCannotBeOpenedIsReportedAndLeavesRecordingOff) {
    UseLogDir("missing");
    Script({{kEnter}, {kEnter}});
    ToggleRecording(1);
    EXPECT_EQ(IsRecording(), 0);
    EXPECT_EQ(Keys().rowsSeen.back(), "Can't open " + Proposal() + " [ Hit any key ]  >");
}

// The name holds 128 characters: a LogDir that leaves room for the date name is proposed, a
// longer one is refused with a message instead of being cut into another folder.
TEST_F(Recording, AProposalBeyondTheNameLimitIsRefused) {
    const std::string fits = "/" + std::string(116, 'd');  // with "/YYMMDD.log": 128
    UseLogDir(fits);
    ASSERT_EQ(Proposal().size(), 128u);
    Script({{kEnter}, {kEnter}});  // the folder is missing: "Can't open"
    ToggleRecording(1);
    EXPECT_EQ(std::string(localState.sessionLog.name), Proposal());

    UseLogDir(fits + "d");
    Keys().rowsSeen.clear();
    Script({{kEnter}});
    ToggleRecording(1);
    EXPECT_EQ(IsRecording(), 0);
    EXPECT_EQ(Keys().rowsSeen, std::vector<std::string>{
                                   " LogDir is too long for a log file name. [ Hit any key ]  >"});
}

// A failed write drops the stream and is not reported; the session goes on, and the bytes
// before the failure stay in the file.
TEST_F(Recording, AFailedWriteStopsLoggingQuietly) {
    SessionLog& log = localState.sessionLog;
    log.recording = 1;
    log.handle = pc::DosOpenAppend("/dev/full");
    ASSERT_GE(log.handle, 0);
    for (int i = 0; i < 100000 && log.handle >= 0; ++i) Log("x");
    EXPECT_EQ(log.handle, -1);
    EXPECT_EQ(log.recording, 1);
    Log("more");  // nothing to write to, nothing fails

    // A log file removed while recording: writing goes on, and the next recording by the same
    // name starts a new file.
    log.recording = 0;
    Script({{kEnter}});
    ToggleRecording(1);
    Log("lost");
    fs::remove(Proposal());
    Log(std::string(10000, 'y'));
    Script({{kSpace}, {kEnter}, {kSpace}, {kEnter}, {kEnter}});
    ToggleRecording(0);
    ToggleRecording(0);
    Log("kept");
    CloseSessionLog();
    EXPECT_EQ(FileText(Proposal()), "kept");
}

// The log reaches the file in whole lines before the session waits: a kill loses no line
// shown. An unfinished line waits for its end; one longer than what is held goes in parts.
TEST_F(Recording, WholeLinesReachTheFileBeforeTheNextWait) {
    Script({{kEnter}});
    ToggleRecording(1);
    Log("one\r\ntwo\r\nthr");
    pc::DosWait(0);
    EXPECT_EQ(FileText(Proposal()), "one\r\ntwo\r\n");
    const std::string longLine(tunables::kLogHeldMax + 100, 'z');
    Log("ee\r\n" + longLine + "\r\nfour");
    pc::DosWait(0);
    const std::string lines = "one\r\ntwo\r\nthree\r\n" + longLine + "\r\n";
    EXPECT_EQ(FileText(Proposal()), lines);
    CloseSessionLog();
    EXPECT_EQ(FileText(Proposal()), lines + "four");
}

// The bytes may come in pieces of any length: a line end inside a piece, a piece that fills
// what is held, one byte at a time. The file gets the same bytes at the same moments.
TEST_F(Recording, PiecesOfAnyLengthWriteTheSameFile) {
    const std::string stream = "short\r\n" + std::string(tunables::kLogHeldMax + 900, 'a') +
                               "\r\n" + std::string(3000, 'b') + "\r\n" + std::string(3000, 'c') +
                               "\n\nend\r\ntail";
    std::vector<std::string> written;  // what reached the file before the close, then after it
    for (const size_t piece : {stream.size(), size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(piece);
        fs::remove(Proposal());
        Script({{kEnter}});
        ToggleRecording(1);
        ASSERT_EQ(IsRecording(), 1);
        for (size_t at = 0; at < stream.size(); at += piece) Log(stream.substr(at, piece));
        const std::string beforeClose = FileText(Proposal());
        CloseSessionLog();
        localState.sessionLog.recording = 0;
        if (written.empty()) {
            written = {beforeClose, FileText(Proposal())};
            EXPECT_EQ(written[1], stream);
            EXPECT_FALSE(beforeClose.empty());
        } else {
            EXPECT_EQ(beforeClose, written[0]);
            EXPECT_EQ(FileText(Proposal()), written[1]);
        }
    }
}

// While output streams and the session never waits, whole lines still reach the file once a
// second, and not before (on the fake clock).
TEST_F(Recording, StreamingLinesReachTheFileEverySecond) {
    const testing_support::FakeClock clock;
    Script({{kEnter}});
    ToggleRecording(1);
    Log("first\r\n");
    pc::DosAdvanceClock(tunables::kLogWriteIntervalMs - 1);
    Log("second\r\n");
    EXPECT_EQ(FileText(Proposal()), "") << "a line end before the second";
    pc::DosAdvanceClock(1);
    Log("third\r\nfourth");
    EXPECT_EQ(FileText(Proposal()), "first\r\nsecond\r\nthird\r\n");
}

// Another session appending to the same file meanwhile never splits a line of this one,
// however long the burst.
TEST_F(Recording, AnotherWriterOfTheFileNeverSplitsALine) {
    Script({{kEnter}});
    ToggleRecording(1);
    const int other = pc::DosOpenAppend(Proposal().c_str());
    ASSERT_GE(other, 0);
    const std::string line = "a line received from the host, 45 bytes...\r\n";
    const std::string otherLine = "the other session\n";
    constexpr int kLines = 1000;
    for (int i = 0; i < kLines; ++i) {
        Log(line);
        ASSERT_TRUE(pc::DosWrite(other, reinterpret_cast<const uint8_t*>(otherLine.data()),
                                 otherLine.size()));
    }
    CloseSessionLog();
    pc::DosClose(other);
    std::istringstream file(FileText(Proposal()));
    int ours = 0;
    int theirs = 0;
    for (std::string text; std::getline(file, text);) {
        text += '\n';
        ours += text == line;
        theirs += text == otherLine;
        EXPECT_TRUE(text == line || text == otherLine) << text;
    }
    EXPECT_EQ(ours, kLines);
    EXPECT_EQ(theirs, kLines);
}

// What the interpreter hands the screen, logged: JIS and EUC text as Shift-JIS, a tab as one
// byte, no escape sequences.
TEST_F(Recording, TheLogHoldsTheShiftJisTheScreenWasGiven) {
    struct Case {
        uint16_t kanjiCode;
        std::string received;
    };
    const std::string a = "\x82\xa0";  // Shift-JIS HIRAGANA A
    const std::string sgr = "\x1b[1;31m";
    const Case cases[] = {
        {kKanjiSjis, "x\ty" + sgr + a + "\x1b[0m\r\n"},
        {kKanjiJis, "x\ty" + sgr + "\x1b$B\x24\x22\x1b(B\x1b[0m\r\n"},
        {kKanjiEuc, "x\ty" + sgr + "\xa4\xa2\x1b[0m\r\n"},
    };
    uint16_t kanjiCode = kKanjiSjis;
    std::vector<uint8_t> tabStops(80, 0);
    for (int i = 8; i < 80; i += 8) tabStops[i] = 1;
    termLink.Reset();
    termLink.kanjiCode = &kanjiCode;
    termLink.writeLog = WriteLog;
    termState.TabStops = tabStops.data();
    termState.ScrollRegion = ScreenWindowFull();
    Script({{kEnter}});
    ToggleRecording(1);
    ASSERT_EQ(IsRecording(), 1);
    std::string expected;
    for (const Case& c : cases) {
        kanjiCode = c.kanjiCode;
        VideoSetCursor({1, 1});
        for (char b : c.received) TermPutByte(static_cast<uint8_t>(b));
        expected += "x\ty" + a + "\r\n";
    }
    CloseSessionLog();
    termLink.Reset();
    termState.TabStops = nullptr;
    VideoSetCursor({5, 10});
    EXPECT_EQ(FileText(Proposal()), expected);
}

}  // namespace
