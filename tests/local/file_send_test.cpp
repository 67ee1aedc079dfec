// The file send over small files in the test's own temporary folder: the name typed on the
// prompt line, the writes the transport double was given one by one, what the screen shows.
#include "local/file_send.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "local/keyboard.h"
#include "local/local_link.h"
#include "local/local_state.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/term_link.h"
#include "term/terminal_state.h"
#include "tests/app/screen_lines.h"
#include "tests/local/prompt_keys.h"
#include "tests/support/recording_transport.h"
#include "tty/tty.h"

namespace {

using local_test::kEnter;
using local_test::kEsc;
using local_test::kPromptRow;
using local_test::kSpace;
using local_test::PromptRowText;

using testing_support::SentWrites;

constexpr CursorPos kCursor = {1, 1};
// What the stack is handed of a file of one ASCII letter: whole chunks of 251 bytes, as many as
// make a piece.
constexpr int kChunk = tunables::kFileSendChunkOver + 1;
constexpr size_t kPiece = (tunables::kBulkSendPiece + kChunk - 1) / kChunk * kChunk;

// Shift-JIS 漢, 字 and their JIS pairs; the JIS shift sequences.
const std::string kKan = "\x8a\xbf", kJi = "\x8e\x9a";
const std::string kKanJis = "\x34\x41", kJiJis = "\x3b\x7a";
const std::string kIn = "\x1b$B", kOut = "\x1b(J";

// One file per test process: CTest runs the tests in parallel.
std::string FilePath() {
    return testing::TempDir() + "mivo_send." + std::to_string(getpid()) + ".txt";
}

void WriteFile(const std::string& bytes) {
    std::ofstream(FilePath(), std::ios::binary) << bytes;
}

// The session loop's turn while the send waits for room: the host reads again at the third
// turn, or the user presses Esc at the first. 0: the connection is gone.
int (*serve)();
int serveCalls;
int ServeThenReadAgain() {
    if (++serveCalls == 3) testing_support::LimitRoom(-1);
    FlushPending(connection);
    return 1;
}
// The host reads nothing for longer than the progress waits; then the prompt row is looked at.
std::vector<std::string> rowsWhileWaiting;
int ServeSlowly() {
    if (++serveCalls == 1) pc::DosAdvanceClock(1100);
    rowsWhileWaiting.push_back(PromptRowText());
    if (serveCalls == 3) testing_support::LimitRoom(-1);
    FlushPending(connection);
    return 1;
}
int ServeAndPressEsc() {
    ++serveCalls;
    pc::PushKey(kEsc);
    return 1;
}

// The leave key of these tests, and other keys typed while the send waits.
constexpr uint16_t kAltX = 0x2D00, kAltQ = 0x1000;
bool IsAltX(uint16_t key) {
    return key == kAltX;
}
int ServeAndTypeKeysThenReadAgain() {
    if (++serveCalls == 1)
        for (uint16_t key : {uint16_t{'a'}, kAltQ}) pc::PushKey(key);
    if (serveCalls == 3) testing_support::LimitRoom(-1);
    FlushPending(connection);
    return 1;
}
// The connection goes after a while, so that a send deaf to the key ends too.
int ServeAndPressAltX() {
    if (++serveCalls == 1)
        for (uint16_t key : {uint16_t{'a'}, kAltX}) pc::PushKey(key);
    return serveCalls < 100 ? 1 : 0;
}

// Steps the send to its end as the session loop does: after a step that waits for room, the
// loop's turn (serve); with none, or once it finds the connection gone, the send is ended.
void StepTheSend() {
    while (FileSendRunning()) {
        if (StepFileSend(pc::DosMilliseconds()) == 0 || !FileSendRunning()) continue;
        if (!serve || !serve()) EndFileSend();
    }
}

// Starts the send as the $SEND command does, and steps it to its end.
int SendAll() {
    const int result = SendFile(localState.KanjiSend);
    StepTheSend();
    return result;
}

// LocalEcho, as the Telnet negotiation leaves it.
uint16_t localEcho;

// The prompt row at each wait for a key; one Esc is handed out at each.
std::vector<std::string> rowsAtWait;
void AnswerWaitWithEsc() {
    rowsAtWait.push_back(PromptRowText());
    pc::PushKey(kEsc);
}

class FileSend : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless(25, 80);
        termState.Reset();
        termState.ScrollRegion = ScreenWindowFull();
        localState.Reset();
        localLink.Reset();
        termLink.Reset();
        localEcho = 1;
        localLink.localEcho = &localEcho;
        ShiftStatusSet(1);
        VideoSetCursor(kCursor);
        VideoSetCursorShape(kCursorShown);
        testing_support::FailWrites(false);
        testing_support::LimitRoom(-1);
        testing_support::ClearSent();
        DropPending();
        serve = nullptr;
        serveCalls = 0;
        rowsAtWait.clear();
        pc::SetKeyWaitHook(AnswerWaitWithEsc);
        ASSERT_LE(FilePath().size(), 60u) << "the name prompt takes 60 characters";
    }
    void TearDown() override {
        // The prompt line is blank again and the cursor has its terminal shape.
        EXPECT_EQ(PromptRowText(), "");
        EXPECT_EQ(VideoGetCursorShape(), kCursorShown);
        EXPECT_EQ(ShiftStatusGet(), 1);
        pc::SetKeyWaitHook(nullptr);
        testing_support::FailWrites(false);
        testing_support::LimitRoom(-1);
        std::remove(FilePath().c_str());
    }
    static void TypeLine(const std::string& text) {
        for (char c : text) ASSERT_TRUE(pc::PushKey(static_cast<uint8_t>(c)));
        ASSERT_TRUE(pc::PushKey(kEnter));
    }
    // Sends the file with these settings; the writes joined by "|".
    static std::string Send(const std::string& bytes, uint16_t kanjiCode = 0,
                            uint16_t lineDelimiter = 0) {
        WriteFile(bytes);
        *localLink.kanjiCode = kanjiCode;
        *localLink.lineDelimiter = lineDelimiter;
        TypeLine(FilePath());
        EXPECT_EQ(SendAll(), 1);
        EXPECT_TRUE(rowsAtWait.empty()) << "no message waited for a key";
        return SentWrites();
    }
    // The bytes one turn of the keyboard translation stores for these keys.
    static std::string Typed(const std::vector<uint16_t>& keys) {
        for (uint16_t key : keys) EXPECT_TRUE(pc::PushKey(key));
        std::vector<uint8_t> buffer(kKeyBufferSize);
        const int16_t count = TranslateKeys(buffer.data(), kKeyLimit);
        return std::string(reinterpret_cast<const char*>(buffer.data()), count);
    }
};

// The chunks, of 251 bytes here, are held until they make a piece of at least kBulkSendPiece
// bytes for the stack; the rest goes when the file ends.
TEST_F(FileSend, ChunksReachTheStackInPieces) {
    localEcho = 0;
    EXPECT_EQ(Send(""), "");
    EXPECT_EQ(Send(std::string(600, 'a')), std::string(600, 'a'));
    testing_support::ClearSent();
    const std::string file(3 * tunables::kBulkSendPiece, 'a');
    EXPECT_EQ(Send(file), std::string(kPiece, 'a') + "|" + std::string(kPiece, 'a') + "|" +
                              std::string(file.size() - 2 * kPiece, 'a'));
}

struct Case {
    const char* name;
    std::string file;
    uint16_t kanjiCode;
    uint16_t lineDelimiter;
    std::string writes;  // joined by "|"
};

const std::string k250(250, 'x');
const Case kCases[] = {
    {"CR LF kept, a CR alone as CR NUL", "a\r\nb\nc\rd\r\n", 0, 0,
     std::string("a\r\nb\nc\r\0d\r\n", 11)},
    {"CR LF as CR", "a\r\nb\nc\rd\r\n", 0, 1, std::string("a\rb\nc\r\0d\r", 9)},
    {"CR LF as LF", "a\r\nb\nc\rd\r\n", 0, 2, std::string("a\nb\nc\r\0d\n", 9)},
    {"LF line ends unchanged as CR", "a\nb\n", 0, 1, "a\nb\n"},
    {"a pair split at the threshold is one line end (CRLF)", k250 + "\r\ny", 0, 0, k250 + "\r\ny"},
    {"a pair split at the threshold is one line end (CR)", k250 + "\r\ny", 0, 1, k250 + "\ry"},
    {"a pair split at the threshold is one line end (LF)", k250 + "\r\ny", 0, 2, k250 + "\ny"},
    {"a CR at the threshold without LF", k250 + "\ry", 0, 1, k250 + std::string("\r\0y", 3)},
    // The host drops a NUL or an LF after a CR: a CR alone keeps the byte after it.
    {"a CR before a NUL and before a CR", std::string("a\r\0b\r\r\n", 7), 0, 0,
     std::string("a\r\0\0b\r\0\r\n", 9)},
    {"an LF starting a chunk stays alone", k250 + "x\ny", 0, 1, k250 + "x\ny"},
    {"Ctrl-Z dropped anywhere",
     "\x1a"
     "a\x1a"
     "b\x1a",
     0, 0, "ab"},
    {"Ctrl-Z alone sends nothing", "\x1a", 0, 0, ""},
    {"a data byte FFh goes out doubled",
     "A\xff\xff"
     "B\xff"
     "z",
     0, 0,
     "A\xff\xff\xff\xff"
     "B\xff\xff"
     "z"},
    {"EUC 88h 9Fh as B0h A1h", "\x88\x9f", 2, 0, "\xb0\xa1"},
    {"EUC katakana after SS2", "\xb1", 2, 0, "\x8e\xb1"},
    {"JIS Kanji-out before a line end, left open at the end", kKan + kJi + "\r\n" + kJi, 1, 1,
     kIn + kKanJis + kJiJis + kOut + "\r" + kIn + kJiJis},
    {"JIS Ctrl-Z closes the Kanji-in",
     kKan + "\x1a"
            "a",
     1, 0, kIn + kKanJis + kOut + "a"},
    // The Kanji-out of the Ctrl-Z takes the chunk over the threshold: it goes out before the
    // next character is stored.
    {"JIS Ctrl-Z's Kanji-out fills a chunk", std::string(245, 'x') + kKan + "\x1a" + kJi, 1, 0,
     std::string(245, 'x') + kIn + kKanJis + kOut + kIn + kJiJis},
    {"UTF-8 kanji, katakana and a line end as LF", kKan + "\xb1\r\n" + kJi, 3, 2,
     "\xe6\xbc\xa2\xef\xbd\xb1\n\xe5\xad\x97"},
    {"UTF-8 NUL and other controls as they are", std::string("a\0\x1b\x7f\x01", 5), 3, 0,
     std::string("a\0\x1b\x7f\x01", 5)},
    {"UTF-8 code page 932's names and no character", "\x81\x60\x5c\x82 ", 3, 0,
     "\xef\xbd\x9e\x5c\xef\xbf\xbd"},
    // A kanji's three bytes take the chunk over the threshold; the next character starts the
    // next chunk.
    {"UTF-8 kanji fills a chunk", std::string(249, 'x') + kKan + kJi, 3, 0,
     std::string(249, 'x') + "\xe6\xbc\xa2\xe5\xad\x97"},
    // The file is read in pieces of kFileChunkMax bytes: a character or a line end across two
    // of them is one.
    {"a kanji across two read pieces", std::string(kFileChunkMax - 1, 'x') + kKan, 2, 0,
     std::string(kFileChunkMax - 1, 'x') + "\xb4\xc1"},
    {"a line end across two read pieces", std::string(kFileChunkMax - 1, 'x') + "\r\ny", 0, 1,
     std::string(kFileChunkMax - 1, 'x') + "\ry"},
    {"a lead byte as the last byte is not sent (SJIS)", "ab\x8a", 0, 0, "ab"},
    {"a lead byte as the last byte is not sent (JIS)", "ab\x8a", 1, 0, "ab"},
};

TEST_F(FileSend, SendsTheFileConverted) {
    localEcho = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testing_support::ClearSent();
        localState.KanjiSend = {};
        EXPECT_EQ(Send(c.file, c.kanjiCode, c.lineDelimiter), c.writes);
    }
}

// A device without end as the file: a termination signal ends the program within the send,
// through its normal exit.
TEST_F(FileSend, TerminationSignalEndsASendWithoutEnd) {
    EXPECT_EXIT(
        {
            tty::InstallSignalHandlers();
            std::raise(SIGTERM);
            TypeLine("/dev/zero");
            SendAll();
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(FileSend, TheKanjiStateIsSharedWithTheKeyboard) {
    localEcho = 0;
    *localLink.kanjiCode = 1;
    EXPECT_EQ(Typed({static_cast<uint8_t>(kKan[0]), static_cast<uint8_t>(kKan[1])}), kIn + kKanJis);
    EXPECT_EQ(Send("a" + kJi, 1), kOut + "a" + kIn + kJiJis);
    EXPECT_EQ(localState.KanjiSend.JisKanjiIn, 1);
    EXPECT_EQ(Typed({'b'}), kOut + "b");
    EXPECT_EQ(localState.KanjiSend.JisKanjiIn, 0);
}

TEST_F(FileSend, SjisOpensNoKanjiIn) {
    localEcho = 0;
    EXPECT_EQ(Send(kKan + "a" + kJi), kKan + "a" + kJi);
    EXPECT_EQ(localState.KanjiSend.JisKanjiIn, 0);
    EXPECT_EQ(Typed({'b'}), "b");
}

TEST_F(FileSend, EchoShowsTheBytesAsStoredBeforeTheyAreSent) {
    EXPECT_EQ(Send("ab\r\ncd", 0, 1), "ab\rcd");
    EXPECT_EQ(testing_support::ScreenLines(), (std::vector<std::string>{"ab", "cd"}));
    const CursorPos pos = VideoGetCursor();
    EXPECT_EQ(pos.row, 2);
    EXPECT_EQ(pos.column, 3);
}

TEST_F(FileSend, NoEchoLeavesTheScreenAlone) {
    localEcho = 0;
    EXPECT_EQ(Send("ab\r\ncd"), "ab\r\ncd");
    EXPECT_TRUE(testing_support::ScreenLines().empty());
    const CursorPos pos = VideoGetCursor();
    EXPECT_EQ(pos.row, kCursor.row);
    EXPECT_EQ(pos.column, kCursor.column);
}

TEST_F(FileSend, ADroppedConnectionEndsTheTransfer) {
    localEcho = 0;
    testing_support::FailWritesAfter(1);
    EXPECT_EQ(Send(std::string(4 * tunables::kBulkSendPiece, 'a')), std::string(kPiece, 'a'));
    // The file is closed: it can be removed and written again at once.
    EXPECT_EQ(std::remove(FilePath().c_str()), 0);
}

TEST_F(FileSend, WaitsForRoomWhileTheHostDoesNotRead) {
    localEcho = 0;
    testing_support::LimitRoom(0);
    serve = ServeThenReadAgain;
    const std::string file(2 * tunables::kSendQueueBound, 'a');
    Send(file);
    EXPECT_EQ(serveCalls, 3);
    EXPECT_EQ(testing_support::Sent(), file);
}

TEST_F(FileSend, ALongSendShowsItsProgressAndClearsIt) {
    localEcho = 0;
    testing_support::LimitRoom(0);
    serve = ServeSlowly;
    rowsWhileWaiting.clear();
    const std::string file(2 * tunables::kSendQueueBound, 'a');
    Send(file);
    ASSERT_EQ(rowsWhileWaiting.size(), 3u);
    EXPECT_EQ(rowsWhileWaiting[0], "");  // not within the first second
    EXPECT_THAT(
        rowsWhileWaiting[1],
        testing::MatchesRegex("Sending " + FilePath() + ": [0-9]+ of " +
                              std::to_string(file.size()) + " bytes \\([0-9]+%\\), Esc stops"));
    EXPECT_EQ(testing_support::Sent(), file);
    // TearDown: the prompt row is blank again.
}

TEST_F(FileSend, EscStopsASendThatWaitsForRoom) {
    localEcho = 0;
    testing_support::LimitRoom(0);
    serve = ServeAndPressEsc;
    WriteFile(std::string(2 * tunables::kSendQueueBound, 'a'));
    TypeLine(FilePath());
    EXPECT_EQ(SendAll(), 1);
    EXPECT_EQ(serveCalls, 1);
    EXPECT_EQ(rowsAtWait,
              std::vector<std::string>{"Send of " + FilePath() + " stopped [ Hit any key ]  >"});
    EXPECT_LE(SendPending(), tunables::kSendQueueBound);
    EXPECT_EQ(pc::KeysWaiting(), 0);
}

// Keys other than Esc and a leave key wait, in order, for the session.
TEST_F(FileSend, OtherKeysWaitWhileTheSendWaitsForRoom) {
    localEcho = 0;
    termLink.isLeaveKey = IsAltX;
    testing_support::LimitRoom(0);
    serve = ServeAndTypeKeysThenReadAgain;
    const std::string file(2 * tunables::kSendQueueBound, 'a');
    Send(file);
    EXPECT_EQ(serveCalls, 3);
    EXPECT_EQ(testing_support::Sent(), file);
    EXPECT_FALSE(LeaveRequested());
    EXPECT_EQ(pc::BiosKeyRead(), 'a');
    EXPECT_EQ(pc::BiosKeyRead(), kAltQ);
}

// A leave key stops a send that waits for room at once, without a message, and the session
// ends; the other keys are left where they were.
TEST_F(FileSend, ALeaveKeyStopsASendThatWaitsForRoom) {
    localEcho = 0;
    termLink.isLeaveKey = IsAltX;
    testing_support::LimitRoom(0);
    serve = ServeAndPressAltX;
    WriteFile(std::string(2 * tunables::kSendQueueBound, 'a'));
    TypeLine(FilePath());
    EXPECT_EQ(SendAll(), 1);
    EXPECT_EQ(serveCalls, 1);
    EXPECT_TRUE(rowsAtWait.empty());
    EXPECT_TRUE(LeaveRequested());
    EXPECT_EQ(pc::KeysWaiting(), 1);
    std::vector<uint8_t> buffer(kKeyBufferSize);
    EXPECT_EQ(TranslateKeys(buffer.data(), kKeyLimit), -1);
}

TEST_F(FileSend, EscOrAnEmptyNameSendsNothing) {
    for (uint16_t key : {kEsc, kEnter}) {
        ASSERT_TRUE(pc::PushKey(key));
        EXPECT_EQ(SendAll(), 1);
    }
    EXPECT_EQ(SentWrites(), "");
    EXPECT_TRUE(rowsAtWait.empty());
    const CursorPos pos = VideoGetCursor();
    EXPECT_EQ(pos.row, kCursor.row);
    EXPECT_EQ(pos.column, kCursor.column);
}

TEST_F(FileSend, AFileThatCannotBeOpenedIsReported) {
    const std::string missing =
        testing::TempDir() + "mivo_send_missing." + std::to_string(getpid());
    TypeLine(missing);
    EXPECT_EQ(SendAll(), 1);
    EXPECT_EQ(rowsAtWait,
              std::vector<std::string>{"Can't open " + missing + " [ Hit any key ]  >"});
    EXPECT_EQ(pc::KeysWaiting(), 0);
    EXPECT_EQ(SentWrites(), "");
    const CursorPos pos = VideoGetCursor();
    EXPECT_EQ(pos.row, kCursor.row);
    EXPECT_EQ(pos.column, kCursor.column);
}

TEST_F(FileSend, TheSendMacroSendsTheFile) {
    localEcho = 0;
    const std::string config = FilePath() + ".cfg";
    std::ofstream(config, std::ios::binary) << "*Commands\na:$SEND\n";
    ASSERT_LT(config.size(), sizeof localState.ConfigPath);
    std::strcpy(localState.ConfigPath, config.c_str());
    WriteFile("ls\r\n");
    ASSERT_TRUE(pc::PushKey(0x1E00));  // Alt+A
    TypeLine(FilePath());
    EXPECT_EQ(Typed({'x'}), "");  // the key after the macro's waits for the send
    EXPECT_TRUE(FileSendRunning());
    StepTheSend();
    EXPECT_EQ(SentWrites(), "ls\r\n");
    EXPECT_EQ(Typed({}), "x");
    std::remove(config.c_str());
}

}  // namespace
