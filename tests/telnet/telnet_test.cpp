// Telnet negotiation at the wire: commands as they arrive in received blocks, split anywhere, the
// answers written to the host (one write per "|"), the data shown and the local echo flag.
#include "app/telnet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/config.h"
#include "app/screen_size.h"
#include "app/session_config.h"
#include "app/session_loop.h"
#include "local/config_reader.h"
#include "local/local_state.h"
#include "net/outgoing.h"
#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/hosting.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/terminal_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_transport.h"
#include "tunables.h"

namespace {

using testing_support::ClearSent;
using testing_support::FailWrites;
using testing_support::SentWrites;

// Bytes as hex, "FF FD 01".
std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        char byte[4];
        std::snprintf(byte, sizeof byte, hex.empty() ? "%02X" : " %02X", static_cast<uint8_t>(c));
        hex += byte;
    }
    return hex;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 3) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The writes as hex bytes, "FF FD 01 | FF FB 18".
std::string Wire() {
    std::string hex;
    for (const char c : SentWrites("|")) {
        if (!hex.empty()) hex += ' ';
        if (c == '|') {
            hex += '|';
            continue;
        }
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", static_cast<uint8_t>(c));
        hex += byte;
    }
    return hex;
}

std::string ScreenRow(int row) {
    std::string text;
    for (int col = 0; col < pc::screen.cols; ++col)
        text += static_cast<char>(pc::screen.At(row, col).ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

int Scan(const std::string& block) {
    return ScanReceivedBlock(reinterpret_cast<const uint8_t*>(block.data()),
                             static_cast<int>(block.size()));
}

constexpr char kAfter = 'z';

// Hands IAC, the bytes and one data byte after them to the recogniser in one block, as the
// session loop does; the scan's result. The block sits in a buffer of its exact size, so a read
// past its end fails under ASan.
int Handle(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> stream = {0xFF};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    stream.push_back(kAfter);
    const auto block = std::make_unique<uint8_t[]>(stream.size());
    std::memcpy(block.get(), stream.data(), stream.size());
    return ScanReceivedBlock(block.get(), static_cast<int>(stream.size()));
}

class TelnetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        shown.clear();
        pc::TapConsoleOutput(&shown);
        appState.Reset();
        std::strcpy(appState.sessionConfig.TermType, "vt100");
        FailWrites(false);
        ClearSent();
    }
    void TearDown() override {
        FailWrites(false);
        pc::TapConsoleOutput(nullptr);
    }

    testing_support::FakeClock clock;  // the answers' second passes only as the tests move it
    std::string shown;                 // every byte of console output
};

TEST_F(TelnetTest, OpeningExchangeIsFourSeparateCommands) {
    EXPECT_EQ(TelnetOpenNegotiation(), 1);
    EXPECT_EQ(Wire(), "FF FB 18 | FF FD 14 | FF FC 01 | FF FD 01");
    EXPECT_EQ(ScreenRow(0), "");
    EXPECT_EQ(appState.LocalEcho, 1);
}

TEST_F(TelnetTest, FailedOpeningSendPrintsTheMessage) {
    FailWrites(true);
    EXPECT_EQ(TelnetOpenNegotiation(), 0);
    EXPECT_EQ(ScreenRow(0), "Error: Failed IAC negotiation.");
    EXPECT_EQ(pc::screen.cursorRow, 1);  // the line ends with CR LF
    EXPECT_EQ(pc::screen.cursorCol, 0);
}

// The first failing command ends the exchange: the rest are not sent.
TEST_F(TelnetTest, OpeningExchangeStopsAtTheFirstFailedSend) {
    testing_support::FailWritesAfter(2);
    EXPECT_EQ(TelnetOpenNegotiation(), 0);
    EXPECT_EQ(Wire(), "FF FB 18 | FF FD 14");
    EXPECT_EQ(ScreenRow(0), "Error: Failed IAC negotiation.");
}

constexpr uint8_t IAC = 0xFF, DONT = 0xFE, DO = 0xFD, WONT = 0xFC, WILL = 0xFB, SB = 0xFA,
                  SE = 0xF0, ECHO = 1, SGA = 3, OPT20 = 20, TTYPE = 24, NAWS = 31, SEND = 1, IS = 0;

struct CommandCase {
    const char* name;
    uint16_t echoBefore;
    bool failWrites;
    std::vector<uint8_t> block;  // from the command byte on
    int result;
    const char* wire;
    uint16_t echoAfter;
};

std::vector<uint8_t> Subneg(std::vector<uint8_t> head, int fill, std::vector<uint8_t> tail) {
    head.insert(head.end(), fill, 'x');
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const CommandCase kCommandCases[] = {
    // ECHO
    {"WILL ECHO clears the echo and agrees", 1, false, {WILL, ECHO}, 1, "FF FD 01", 0},
    {"WILL ECHO again is not answered", 0, false, {WILL, ECHO}, 1, "", 0},
    {"WONT ECHO turns the echo back on", 0, false, {WONT, ECHO}, 1, "FF FE 01", 1},
    {"WONT ECHO with echo on: no answer", 1, false, {WONT, ECHO}, 1, "", 1},
    {"DO ECHO", 1, false, {DO, ECHO}, 1, "FF FC 01 | FF FD 01", 0},
    {"DONT ECHO", 1, false, {DONT, ECHO}, 1, "FF FC 01", 0},
    {"SB ECHO is taken whole, unanswered", 1, false, {SB, ECHO, 'a', IAC, SE}, 1, "", 1},
    // SUPPRESS-GO-AHEAD
    {"WILL SGA with echo on", 1, false, {WILL, SGA}, 1, "FF FD 03 | FF FD 01", 1},
    {"WILL SGA with echo off: no answer", 0, false, {WILL, SGA}, 1, "", 0},
    {"WONT SGA with echo off", 0, false, {WONT, SGA}, 1, "FF FE 03", 1},
    {"WONT SGA with echo on: no answer", 1, false, {WONT, SGA}, 1, "", 1},
    {"DO SGA: no answer", 1, false, {DO, SGA}, 1, "", 1},
    {"DONT SGA: no answer", 1, false, {DONT, SGA}, 1, "", 1},
    // TERMINAL-TYPE
    {"DO TTYPE", 1, false, {DO, TTYPE}, 1, "FF FB 18", 1},
    {"WILL TTYPE: no answer", 1, false, {WILL, TTYPE}, 1, "", 1},
    {"DONT TTYPE: no answer", 1, false, {DONT, TTYPE}, 1, "", 1},
    {"SB TTYPE SEND",
     1,
     false,
     {SB, TTYPE, SEND, IAC, SE},
     1,
     "FF FA 18 | 00 56 54 31 30 30 FF F0",
     1},
    {"SB TTYPE IS from the host: no answer",
     1,
     false,
     {SB, TTYPE, IS, 'v', 't', IAC, SE},
     1,
     "",
     1},
    {"IAC and another byte do not end it",
     1,
     false,
     {SB, TTYPE, SEND, IAC, 'x', IAC, SE},
     1,
     "FF FA 18 | 00 56 54 31 30 30 FF F0",
     1},
    {"IAC IAC SE is a byte 255 and SE, not the end",
     1,
     false,
     {SB, TTYPE, SEND, IAC, IAC, SE, IAC, SE},
     1,
     "FF FA 18 | 00 56 54 31 30 30 FF F0",
     1},
    {"41 bytes up to IAC SE", 1, false, Subneg({SB, TTYPE, SEND}, 38, {IAC, SE}), 1,
     "FF FA 18 | 00 56 54 31 30 30 FF F0", 1},
    {"no IAC SE within 41 bytes: dropped whole", 1, false, Subneg({SB, TTYPE, SEND}, 39, {IAC, SE}),
     1, "", 1},
    {"a long one is skipped to its IAC SE", 1, false, Subneg({SB, TTYPE, SEND}, 300, {IAC, SE}), 1,
     "", 1},
    // other options: refused both ways
    {"WILL 20", 1, false, {WILL, OPT20}, 1, "FF FE 14", 1},
    {"WONT 20: no answer", 1, false, {WONT, OPT20}, 1, "", 1},
    {"DO 20", 1, false, {DO, OPT20}, 1, "FF FC 14 | FF FE 14", 1},
    {"DONT 20", 1, false, {DONT, OPT20}, 1, "FF FC 14", 1},
    {"SB 20 is taken whole, unanswered", 1, false, {SB, OPT20, 'p', IAC, SE}, 1, "", 1},
    // commands of their own
    {"GA", 1, false, {0xF9}, 1, "", 1},
    {"NOP", 1, false, {0xF1}, 1, "", 1},
    {"SE alone", 1, false, {SE}, 1, "", 1},
    // failing answers: result 0, the rest of the block left, no flag change after the failed send
    {"WILL ECHO failing: echo stays off", 1, true, {WILL, ECHO}, 0, "", 0},
    {"WONT ECHO failing: echo stays off", 0, true, {WONT, ECHO}, 0, "", 0},
    {"DO ECHO failing: echo stays on", 1, true, {DO, ECHO}, 0, "", 1},
    {"DONT ECHO failing: echo stays on", 1, true, {DONT, ECHO}, 0, "", 1},
    {"WILL SGA failing", 1, true, {WILL, SGA}, 0, "", 1},
    {"WONT SGA failing: echo stays off", 0, true, {WONT, SGA}, 0, "", 0},
    {"DO TTYPE failing", 1, true, {DO, TTYPE}, 0, "", 1},
    {"SB TTYPE SEND failing", 1, true, {SB, TTYPE, SEND, IAC, SE}, 0, "", 1},
    {"DO 20 failing", 1, true, {DO, OPT20}, 0, "", 1},
    {"WONT 20 with failing writes: nothing to send", 1, true, {WONT, OPT20}, 1, "", 1},
};

// Each case from the state at program start, apart from LocalEcho, with a data byte after the
// command in the same block: it is shown unless an answer failed, so the command took exactly its
// own bytes. An option command that was answered is sent again: the repeat changes nothing and
// gets no answer.
TEST_F(TelnetTest, CommandTable) {
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        appState.LocalEcho = c.echoBefore;
        FailWrites(c.failWrites);
        EXPECT_EQ(Handle(c.block), c.result);
        EXPECT_EQ(shown, c.result ? std::string(1, kAfter) : "");
        EXPECT_EQ(Wire(), c.wire);
        EXPECT_EQ(appState.LocalEcho, c.echoAfter);
        EXPECT_EQ(appState.IacState.phase, TelnetReceive::Phase::kData);
        if (c.block[0] == SB || c.result == 0) continue;
        ClearSent();
        EXPECT_EQ(Handle(c.block), 1);
        EXPECT_EQ(Wire(), "") << "a repeated request answered again";
        EXPECT_EQ(appState.LocalEcho, c.echoAfter);
    }
}

// Every form of command, with data before and after it, as one stream: what it shows and what it
// answers, from the state at program start with TermType vt100 on 80 x 24.
struct StreamCase {
    std::string what;
    std::string command;  // its bytes, IAC first
    const char* shown;    // what it shows between the data before and after it
    const char* wire;
    bool windowSize = false;
};

std::string Fill(int count) {
    return std::string(count, 'x');
}

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases = {
        {"IAC IAC", FromHex("FF FF"), "FF", ""},
        {"IAC IAC twice", FromHex("FF FF FF FF"), "FF FF", ""},
    };
    for (int command = SE; command <= 0xF9; ++command) {
        cases.push_back(
            {"IAC " + std::to_string(command), {'\xFF', static_cast<char>(command)}, "", ""});
    }
    const struct {
        const char* option;
        bool windowSize;
        const char* will;
        const char* wont;
        const char* doWire;
        const char* dont;
    } options[] = {
        {"01", false, "FF FD 01", "", "FF FC 01 | FF FD 01", "FF FC 01"},
        {"03", false, "FF FD 03 | FF FD 01", "", "", ""},
        {"18", false, "", "", "FF FB 18", ""},
        {"1F", true, "FF FE 1F", "", "FF FB 1F | FF FA 1F 00 50 00 18 FF F0", "FF FC 1F"},
        {"1F", false, "FF FE 1F", "", "FF FC 1F | FF FE 1F", "FF FC 1F"},
        {"14", false, "FF FE 14", "", "FF FC 14 | FF FE 14", "FF FC 14"},
        {"FF", false, "FF FE FF", "", "FF FC FF | FF FE FF", "FF FC FF"},
    };
    for (const auto& o : options) {
        const std::string tail = std::string(" ") + o.option + (o.windowSize ? ", WindowSize" : "");
        cases.push_back(
            {"WILL" + tail, FromHex("FF FB " + std::string(o.option)), "", o.will, o.windowSize});
        cases.push_back(
            {"WONT" + tail, FromHex("FF FC " + std::string(o.option)), "", o.wont, o.windowSize});
        cases.push_back(
            {"DO" + tail, FromHex("FF FD " + std::string(o.option)), "", o.doWire, o.windowSize});
        cases.push_back(
            {"DONT" + tail, FromHex("FF FE " + std::string(o.option)), "", o.dont, o.windowSize});
    }
    const char* const kVt100 = "FF FA 18 | 00 56 54 31 30 30 FF F0";
    const StreamCase subnegs[] = {
        {"SB TTYPE SEND", FromHex("FF FA 18 01 FF F0"), "", kVt100},
        {"SB TTYPE IS", FromHex("FF FA 18 00 76 74 FF F0"), "", ""},
        {"SB TTYPE empty", FromHex("FF FA 18 FF F0"), "", ""},
        {"SB TTYPE SEND IAC IAC", FromHex("FF FA 18 01 FF FF FF F0"), "", kVt100},
        {"SB TTYPE with a first byte 255", FromHex("FF FA 18 FF FF 01 FF F0"), "", ""},
        {"SB TTYPE SEND, IAC x inside", FromHex("FF FA 18 01 FF 78 FF F0"), "", kVt100},
        {"SB TTYPE SEND, 41 bytes", FromHex("FF FA 18 01") + Fill(38) + FromHex("FF F0"), "",
         kVt100},
        {"SB TTYPE SEND, 41 bytes with IAC IAC",
         FromHex("FF FA 18 01") + std::string(38, '\xFF') + FromHex("FF F0"), "", kVt100},
        {"SB TTYPE SEND, 42 bytes: dropped whole",
         FromHex("FF FA 18 01") + Fill(39) + FromHex("FF F0"), "", ""},
        {"SB NAWS from the host", FromHex("FF FA 1F 00 50 00 18 FF F0"), "", "", true},
        {"SB ECHO", FromHex("FF FA 01 61 FF F0"), "", ""},
        {"SB 20 with IAC IAC SE inside", FromHex("FF FA 14 FF FF F0 70 FF F0"), "", ""},
        {"SB 200, 60 bytes: dropped whole", FromHex("FF FA C8") + Fill(58) + FromHex("FF F0"), "",
         ""},
        {"a server's opening answers back to back",
         FromHex("FF FD 18 FF FB 01 FF FA 18 01 FF F0 FF FB 03 FF FD 1F"), "",
         "FF FB 18 | FF FD 01 | FF FA 18 | 00 56 54 31 30 30 FF F0 | FF FC 1F | FF FE 1F"},
        {"data 255 between commands", FromHex("FF FD 01 FF FF FF F1 FF FF"), "FF FF",
         "FF FC 01 | FF FD 01"},
    };
    cases.insert(cases.end(), std::begin(subnegs), std::end(subnegs));
    return cases;
}

// Each stream whole, then cut into two blocks at every place and into three at every pair of
// places: the same data shown (none of the command's bytes, none of the data's lost) and the
// same answers, in the same writes.
TEST_F(TelnetTest, CommandsSplitAnywhereAreTakenAsWhole) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.what);
        const std::string stream = "a" + c.command + "b";
        const std::string expectedShown = "a" + FromHex(c.shown) + "b";
        const auto outcome = [&](const std::vector<size_t>& cuts) {
            SetUp();
            appState.sessionConfig.WindowSize = c.windowSize;
            appState.sessionConfig.Columns = 80;
            appState.sessionConfig.LastRow = 24;
            size_t from = 0;
            for (const size_t cut : cuts) {
                EXPECT_EQ(Scan(stream.substr(from, cut - from)), 1);
                from = cut;
            }
            return std::make_pair(Hex(shown), Wire());
        };
        const auto whole = outcome({stream.size()});
        EXPECT_EQ(whole.first, Hex(expectedShown));
        EXPECT_EQ(whole.second, c.wire);
        for (size_t first = 1; first < stream.size(); ++first) {
            EXPECT_EQ(outcome({first, stream.size()}), whole) << "cut at " << first;
            for (size_t second = first + 1; second < stream.size(); ++second) {
                EXPECT_EQ(outcome({first, second, stream.size()}), whole)
                    << "cut at " << first << " and " << second;
            }
            if (HasFailure()) return;
        }
    }
}

// A common server's answer to the opening exchange, one command after the other: only the
// first WILL ECHO and the first DO TTYPE are answered, WILL SGA comes after the echo went off,
// and every request for the terminal type is answered.
TEST_F(TelnetTest, TypicalServerSequence) {
    const std::vector<std::vector<uint8_t>> commands = {
        {DO, TTYPE},
        {WILL, ECHO},
        {WILL, ECHO},
        {WILL, SGA},
        {DO, TTYPE},
        {SB, TTYPE, SEND, IAC, SE},
        {SB, TTYPE, SEND, IAC, SE},
    };
    for (const auto& command : commands) EXPECT_EQ(Handle(command), 1);
    EXPECT_EQ(Wire(),
              "FF FB 18 | FF FD 01 | FF FA 18 | 00 56 54 31 30 30 FF F0 | FF FA 18 | 00 56 54 31 "
              "30 30 FF F0");
    EXPECT_EQ(appState.LocalEcho, 0);
}

// A host that changes its mind is followed each time: every command that changes the host's
// word about an option is answered as the first one was.
TEST_F(TelnetTest, ChangesOfMindAreFollowed) {
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> commands;
        std::vector<const char*> wires;  // one for each command
        std::vector<uint16_t> echo;      // LocalEcho after each command
    } cases[] = {
        {"the host's echo on, off, on",
         {{WILL, ECHO}, {WONT, ECHO}, {WILL, ECHO}},
         {"FF FD 01", "FF FE 01", "FF FD 01"},
         {0, 1, 0}},
        {"echo off, then go-ahead suppressed and withdrawn, then echo on and off again",
         {{WILL, ECHO}, {WILL, SGA}, {WONT, SGA}, {WILL, SGA}, {WONT, ECHO}, {WILL, ECHO}},
         {"FF FD 01", "", "FF FE 03", "FF FD 03 | FF FD 01", "", "FF FD 01"},
         {0, 0, 1, 1, 1, 0}},
        {"the host asks the client to echo, then not, then again",
         {{DO, ECHO}, {DONT, ECHO}, {DO, ECHO}},
         {"FF FC 01 | FF FD 01", "FF FC 01", "FF FC 01 | FF FD 01"},
         {0, 0, 0}},
        {"a refused option asked for, dropped, asked for again",
         {{DO, OPT20}, {DONT, OPT20}, {DO, OPT20}, {WILL, OPT20}, {WONT, OPT20}, {WILL, OPT20}},
         {"FF FC 14 | FF FE 14", "FF FC 14", "FF FC 14 | FF FE 14", "FF FE 14", "", "FF FE 14"},
         {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (size_t i = 0; i < c.commands.size(); ++i) {
            SCOPED_TRACE(i);
            ClearSent();
            EXPECT_EQ(Handle(c.commands[i]), 1);
            EXPECT_EQ(Wire(), c.wires[i]);
            EXPECT_EQ(appState.LocalEcho, c.echo[i]);
        }
    }
}

// Sessions with Debian's inetutils and busybox telnetd on port 23: the host's commands in the
// blocks they came in (their data left out), and every byte the client sent back, as recorded
// on the wire between the two.
struct RecordedSession {
    const char* server;
    bool windowSize;
    std::vector<const char*> hostBlocks;
    const char* clientBytes;
};

const RecordedSession kRecordedSessions[] = {
    {"inetutils",
     false,
     {"FF FB 25 FF FB 26 FF FD 18 FF FD 20 FF FD 23 FF FD 27 FF FD 24", "FF FC 14 FF FB 01",
      "FF FA 18 01 FF F0", "FF FB 03 FF FD 01 FF FD 22 FF FD 1F FF FB 05 FF FD 21",
      "FF FD 06 FF FD 00"},
     "FF FB 18 FF FD 14 FF FC 01 FF FD 01 "
     "FF FE 25 FF FE 26 FF FB 18 FF FC 20 FF FE 20 FF FC 23 FF FE 23 FF FC 27 FF FE 27 FF FC 24 "
     "FF FE 24 FF FD 01 "
     "FF FA 18 00 56 54 32 32 30 FF F0 "
     "FF FC 01 FF FD 01 FF FC 22 FF FE 22 FF FC 1F FF FE 1F FF FE 05 FF FC 21 FF FE 21 "
     "FF FC 06 FF FE 06 FF FC 00 FF FE 00"},
    {"inetutils with WindowSize",
     true,
     {"FF FB 25 FF FB 26 FF FD 18 FF FD 20 FF FD 23 FF FD 27 FF FD 24 FF FC 14 FF FB 01 FF FD 1F",
      "FF FA 18 01 FF F0", "FF FB 03 FF FD 01 FF FD 22 FF FB 05 FF FD 21", "FF FD 06 FF FD 00"},
     "FF FB 18 FF FD 14 FF FC 01 FF FD 01 FF FB 1F "
     "FF FE 25 FF FE 26 FF FB 18 FF FC 20 FF FE 20 FF FC 23 FF FE 23 FF FC 27 FF FE 27 FF FC 24 "
     "FF FE 24 FF FD 01 FF FA 1F 00 50 00 18 FF F0 "
     "FF FA 18 00 56 54 32 32 30 FF F0 "
     "FF FC 01 FF FD 01 FF FC 22 FF FE 22 FF FE 05 FF FC 21 FF FE 21 "
     "FF FC 06 FF FE 06 FF FC 00 FF FE 00"},
    {"busybox",
     false,
     {"FF FD 01 FF FD 1F FF FB 01 FF FB 03"},
     "FF FB 18 FF FD 14 FF FC 01 FF FD 01 FF FC 01 FF FD 01 FF FC 1F FF FE 1F"},
    {"busybox with WindowSize",
     true,
     {"FF FD 01 FF FD 1F FF FB 01 FF FB 03"},
     "FF FB 18 FF FD 14 FF FC 01 FF FD 01 FF FB 1F FF FC 01 FF FD 01 FF FA 1F 00 50 00 18 FF F0"},
};

// Each session as its blocks came, then its bytes one block each, as a slow link may bring them:
// the same answers.
TEST_F(TelnetTest, RecordedServerSessions) {
    for (const RecordedSession& session : kRecordedSessions) {
        SCOPED_TRACE(session.server);
        const auto start = [&] {
            SetUp();
            std::strcpy(appState.sessionConfig.TermType, "vt220");
            appState.sessionConfig.WindowSize = session.windowSize;
            appState.sessionConfig.Columns = 80;
            appState.sessionConfig.LastRow = 24;
            ASSERT_EQ(TelnetOpenNegotiation(), 1);
        };
        start();
        std::string stream;
        for (const char* hex : session.hostBlocks) {
            EXPECT_EQ(Scan(FromHex(hex)), 1);
            stream += FromHex(hex);
        }
        EXPECT_EQ(Hex(testing_support::Sent()), session.clientBytes);
        EXPECT_EQ(appState.LocalEcho, 0);  // the server echoes
        const std::string asRecorded = SentWrites("|");
        start();
        for (const char byte : stream) EXPECT_EQ(Scan(std::string(1, byte)), 1);
        EXPECT_EQ(SentWrites("|"), asRecorded);
    }
}

// Simulated hosts that answer whatever the client sends: the mirror sends every command back as
// it is (sub-negotiations too); the contrary host answers each as if agreeing with it; the
// opposite host with the command that undoes it, so that every answer is a new request.
enum class Peer { kMirror, kContrary, kOpposite };

// Each peer's answers to WILL, WONT, DO and DONT, in that order.
uint8_t PeerAnswer(Peer peer, uint8_t command) {
    static constexpr uint8_t kAnswers[][4] = {
        {WILL, WONT, DO, DONT},  // mirror
        {DO, DONT, WILL, WONT},  // contrary
        {DONT, DO, WONT, WILL},  // opposite
    };
    return kAnswers[static_cast<int>(peer)][command - WILL];
}

// What the peer sends back for the client's bytes; counts the client's commands.
std::string PeerReply(Peer peer, const std::string& sent, int& commands) {
    std::string reply;
    for (size_t i = 0; i + 2 < sent.size(); ++i) {
        if (static_cast<uint8_t>(sent[i]) != IAC) continue;
        const uint8_t command = sent[i + 1];
        if (command == SB) {
            const size_t end = sent.find("\xFF\xF0", i) + 2;
            if (peer == Peer::kMirror) reply += sent.substr(i, end - i);
            ++commands;
            i = end - 1;
        } else if (command >= WILL && command <= DONT) {
            reply +=
                {static_cast<char>(IAC), static_cast<char>(PeerAnswer(peer, command)), sent[i + 2]};
            ++commands;
            i += 2;
        }
    }
    return reply;
}

// The client's commands from its start until the exchange with the peer is quiet, or -1 when
// it is still going after 50 rounds.
int CommandsUntilQuiet(Peer peer) {
    int commands = 0;
    for (int round = 0; round < 50; ++round) {
        const std::string reply = PeerReply(peer, testing_support::Sent(), commands);
        ClearSent();
        if (reply.empty()) return commands;
        EXPECT_EQ(Scan(reply), 1);
    }
    return -1;
}

// What starts an exchange: the host's first command, or "" for the opening exchange.
struct ExchangeStart {
    const char* command;
    bool windowSize;
};

const ExchangeStart kExchangeStarts[] = {
    {"", false},      {"", true},       {"FD 01", false},          {"FB 01", false},
    {"FE 01", false}, {"FB 03", false}, {"FC 03", false},          {"FD 18", false},
    {"FD 14", false}, {"FB 14", false}, {"FE 14", false},          {"FD 1F", true},
    {"FB 1F", true},  {"FE 1F", true},  {"FA 18 01 FF F0", false},
};

// A fresh session that the start has begun; the client's commands until the peer is quiet.
int ExchangeFrom(const ExchangeStart& start, Peer peer) {
    appState.sessionConfig.WindowSize = start.windowSize;
    if (*start.command) {
        Scan("\xFF" + FromHex(start.command));
    } else {
        EXPECT_EQ(TelnetOpenNegotiation(), 1);
    }
    return CommandsUntilQuiet(peer);
}

std::string StartName(const ExchangeStart& start) {
    return std::string("start ") + (*start.command ? start.command : "opening") +
           (start.windowSize ? ", WindowSize" : "");
}

// Whatever starts it (the opening exchange, or the host's first command on any port), the
// client's part of an exchange with a host that only reacts ends after a few commands.
TEST_F(TelnetTest, ExchangeWithAReactingHostEnds) {
    for (const Peer peer : {Peer::kMirror, Peer::kContrary}) {
        for (const ExchangeStart& start : kExchangeStarts) {
            SCOPED_TRACE(testing::Message() << (peer == Peer::kMirror ? "mirror" : "contrary")
                                            << " host, " << StartName(start));
            SetUp();
            const int commands = ExchangeFrom(start, peer);
            EXPECT_GE(commands, 0) << "the exchange never ends";
            EXPECT_LE(commands, 16);
        }
    }
}

// The options given up, as hex, "01 1F".
std::string GivenUpOptions() {
    std::string options;
    for (int option = 0; option < 256; ++option) {
        if (!appState.AnswersGiven[option].stopped) continue;
        if (!options.empty()) options += ' ';
        options += Hex(std::string(1, char(option)));
    }
    return options;
}

// The opposite host makes every answer a new request, which no record of its words ends: ECHO
// and NAWS, whose rules answer each such request, are answered their handful of times within
// the second, then no more. Every other exchange ends by itself, with no option given up.
TEST_F(TelnetTest, ExchangeWithTheOppositeHostEndsAtTheBound) {
    for (const ExchangeStart& start : kExchangeStarts) {
        SCOPED_TRACE(StartName(start));
        SetUp();
        const int commands = ExchangeFrom(start, Peer::kOpposite);
        EXPECT_GE(commands, 0) << "the exchange never ends";
        // Two options, at most two commands an answer.
        EXPECT_LE(commands, 4 * tunables::kOptionAnswersPerSecond);
        const std::string givenUp = GivenUpOptions();
        EXPECT_TRUE(givenUp == "" || givenUp == "01" || givenUp == "1F" || givenUp == "01 1F")
            << givenUp;
        if (!*start.command) {
            EXPECT_EQ(givenUp, start.windowSize ? "01 1F" : "01");
        }
    }
}

// A host that flips its word on one option itself, each flip a change that the rules answer:
// the first kOptionAnswersPerSecond flips within a second are answered as ever, then that option
// is given up for the session, while every other one is still answered.
TEST_F(TelnetTest, OptionFlippedTooOftenIsGivenUp) {
    const struct {
        const char* what;
        std::vector<uint8_t> flip, flop;
        bool windowSize;
    } cases[] = {
        {"the host's echo on and off", {WILL, ECHO}, {WONT, ECHO}, false},
        {"the client's echo asked for and dropped", {DO, ECHO}, {DONT, ECHO}, false},
        {"a refused option asked for and dropped", {DO, OPT20}, {DONT, OPT20}, false},
        {"NAWS agreed and refused", {DO, NAWS}, {DONT, NAWS}, true},
    };
    const int bound = tunables::kOptionAnswersPerSecond;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        appState.sessionConfig.WindowSize = c.windowSize;
        for (int i = 0; i < 2 * bound + 3; ++i) {
            SCOPED_TRACE(i);
            ClearSent();
            EXPECT_EQ(Handle(i % 2 == 0 ? c.flip : c.flop), 1);
            EXPECT_EQ(Wire().empty(), i >= bound);
            if (i == bound) pc::DosAdvanceClock(5000);  // given up for good, not for a second
        }
        EXPECT_EQ(shown, std::string(2 * bound + 3, kAfter));  // each taken whole all the same
        ClearSent();
        EXPECT_EQ(Handle({DO, TTYPE}), 1);
        EXPECT_EQ(Handle({WILL, SGA}), 1);
        EXPECT_NE(Wire(), "") << "another option left unanswered";
    }
}

// The answers are counted over a second from the first of them: a host that changes its mind
// as often, but spread out, is followed for as long as it likes.
TEST_F(TelnetTest, AnswersSpreadOverSecondsAreAllGiven) {
    const int bound = tunables::kOptionAnswersPerSecond;
    for (int second = 0; second < 4; ++second) {
        SCOPED_TRACE(second);
        for (int i = 0; i < bound; ++i) {
            ClearSent();
            EXPECT_EQ(Handle(i % 2 == 0 ? std::vector<uint8_t>{DO, ECHO}
                                        : std::vector<uint8_t>{DONT, ECHO}),
                      1);
            EXPECT_EQ(Wire(), i % 2 == 0 ? "FF FC 01 | FF FD 01" : "FF FC 01");
        }
        pc::DosAdvanceClock(1000);
    }
    // Within the second: the one past the bound is not answered.
    for (int i = 0; i < bound; ++i)
        Handle(i % 2 == 0 ? std::vector<uint8_t>{WILL, OPT20} : std::vector<uint8_t>{WONT, OPT20});
    pc::DosAdvanceClock(900);
    ClearSent();
    EXPECT_EQ(Handle({WILL, OPT20}), 1);
    EXPECT_EQ(Wire(), "");
}

TEST_F(TelnetTest, TerminalTypeReplyNames) {
    const struct {
        const char* termType;
        const char* reply;
    } cases[] = {
        {"vt100", "FF FA 18 | 00 56 54 31 30 30 FF F0"},
        {"", "FF FA 18 | 00 FF F0"},
        {"kterm-2.x", "FF FA 18 | 00 4B 54 45 52 4D 2D 32 2E 58 FF F0"},
        {"v\xFFt", "FF FA 18 | 00 56 FF FF 54 FF F0"},  // IAC in the name goes doubled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.termType);
        std::strcpy(appState.sessionConfig.TermType, c.termType);
        ClearSent();
        EXPECT_EQ(TelnetSendTerminalType(), 1);
        EXPECT_EQ(Wire(), c.reply);
    }
}

// A mivo.cfg without a TermType line: the name reported is UNKNOWN.
TEST_F(TelnetTest, TerminalTypeDefaultsToUnknown) {
    const std::string path =
        ::testing::TempDir() + "telnet_test_mivo." + std::to_string(getpid()) + ".cfg";
    std::ofstream(path) << "DefaultHost=example\n";
    std::snprintf(localState.ConfigPath, sizeof localState.ConfigPath, "%s", path.c_str());
    ASSERT_EQ(LoadSettings(), 1);
    std::remove(path.c_str());
    EXPECT_EQ(Handle({SB, TTYPE, SEND, IAC, SE}), 1);
    EXPECT_EQ(Wire(), "FF FA 18 | 00 55 4E 4B 4E 4F 57 4E FF F0");
}

// A host that has not read what went before gets no terminal type until it has room: the
// report is left out whole, and the connection stays.
TEST_F(TelnetTest, TerminalTypeIsLeftOutWhileTheQueueIsFull) {
    testing_support::LimitRoom(0);
    const std::vector<uint8_t> bulk(tunables::kSendQueueBound - 8, 'x');
    ASSERT_EQ(WriteAll(connection, bulk.data(), static_cast<int>(bulk.size())),
              static_cast<int>(bulk.size()));
    EXPECT_EQ(Handle({SB, TTYPE, SEND, IAC, SE}), 1);
    EXPECT_EQ(SendPending(), static_cast<int>(bulk.size()));
    testing_support::LimitRoom(-1);
    DropPending();
}

// The reply goes out in two writes; a failed second one fails the reply.
TEST_F(TelnetTest, TerminalTypeReplyFailsWhenItsNameIsNotSent) {
    testing_support::FailWritesAfter(1);
    EXPECT_EQ(TelnetSendTerminalType(), 0);
    EXPECT_EQ(Wire(), "FF FA 18");
}

TEST_F(TelnetTest, LongestTerminalTypeIsSentWhole) {
    std::strcpy(appState.sessionConfig.TermType,
                "abcdefghijklmnopqrstuvwxyz0123");  // 30 characters
    EXPECT_EQ(Handle({SB, TTYPE, SEND, IAC, SE}), 1);
    EXPECT_EQ(testing_support::Sent(), std::string("\xFF\xFA\x18\x00"
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\xFF\xF0",
                                                   36));
    ClearSent();
    std::memset(appState.sessionConfig.TermType, 0xFF, 30);
    EXPECT_EQ(TelnetSendTerminalType(), 1);
    EXPECT_EQ(testing_support::Sent(),
              FromHex("FF FA 18 00") + std::string(60, '\xFF') + FromHex("FF F0"));
}

// The names of the terminal-type replies sent, one per SEND, separated by blanks.
std::string RepliedNames() {
    std::string names;
    const std::string sent = testing_support::Sent();
    const std::string head = FromHex("FF FA 18 00");
    for (size_t at = sent.find(head); at != std::string::npos; at = sent.find(head, at)) {
        if (at > 0) names += ' ';
        at += head.size();
        const size_t end = sent.find(FromHex("FF F0"), at);
        names += sent.substr(at, end - at);
    }
    return names;
}

// A TermType list from mivo.cfg, and as many SENDs as the case has: each gets the next name, the
// last one twice, and the SEND after that starts the list again.
TEST_F(TelnetTest, TerminalTypesAreOfferedInTurn) {
    std::string nineNames;
    for (int i = 1; i <= 9; ++i) nineNames += (i > 1 ? ",t" : "t") + std::to_string(i);
    const struct {
        std::string setting;
        int sends;
        const char* replies;
    } cases[] = {
        {"vt100", 3, "VT100 VT100 VT100"},
        {"mivo-16color,xterm-color", 5,
         "MIVO-16COLOR XTERM-COLOR XTERM-COLOR MIVO-16COLOR XTERM-COLOR"},
        {"a, b ,,c,", 9, "A B  C C A B  C C A"},  // blanks after a comma dropped, empty names
        {nineNames, 10, "T1 T2 T3 T4 T5 T6 T7 T8 T8 T1"},  // past the eighth name: ignored
        {std::string(31, 'a') + ",b", 2, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA B"},
        {"", 2, " "},  // the empty name, each time
    };
    const std::string path =
        ::testing::TempDir() + "telnet_test_types." + std::to_string(getpid()) + ".cfg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        SetUp();
        std::ofstream(path) << "TermType=" << c.setting << "\n";
        std::snprintf(localState.ConfigPath, sizeof localState.ConfigPath, "%s", path.c_str());
        ASSERT_EQ(LoadSettings(), 1);
        for (int i = 0; i < c.sends; ++i) EXPECT_EQ(Handle({SB, TTYPE, SEND, IAC, SE}), 1);
        EXPECT_EQ(RepliedNames(), c.replies);
    }
    std::remove(path.c_str());
}

// A SEND left unanswered while the queue is full does not use up its name.
TEST_F(TelnetTest, TerminalTypeLeftOutIsOfferedAgain) {
    std::strcpy(appState.sessionConfig.TermType, "first,second");
    testing_support::LimitRoom(0);
    const std::vector<uint8_t> bulk(tunables::kSendQueueBound - 8, 'x');
    ASSERT_EQ(WriteAll(connection, bulk.data(), static_cast<int>(bulk.size())),
              static_cast<int>(bulk.size()));
    EXPECT_EQ(Handle({SB, TTYPE, SEND, IAC, SE}), 1);
    testing_support::LimitRoom(-1);
    DropPending();
    ClearSent();
    EXPECT_EQ(Handle({SB, TTYPE, SEND, IAC, SE}), 1);
    EXPECT_EQ(RepliedNames(), "FIRST");
}

}  // namespace

namespace {

class WindowSizeTest : public TelnetTest {
  protected:
    void SetUp() override {
        TelnetTest::SetUp();
        appState.sessionConfig.WindowSize = 1;
        appState.sessionConfig.Columns = 120;
        appState.sessionConfig.LastRow = 39;
    }
};

}  // namespace

// Without WindowSize NAWS is refused like any other option; with it the client offers it.
TEST_F(TelnetTest, WindowSizeIsRefusedWhenNotSet) {
    EXPECT_EQ(Handle({DO, NAWS}), 1);
    EXPECT_EQ(Wire(), "FF FC 1F | FF FE 1F");
}

TEST_F(WindowSizeTest, OfferedInTheOpeningAndSentOnceAgreed) {
    EXPECT_EQ(TelnetOpenNegotiation(), 1);
    EXPECT_EQ(Wire(), "FF FB 18 | FF FD 14 | FF FC 01 | FF FD 01 | FF FB 1F");
    ClearSent();
    EXPECT_EQ(Handle({DO, NAWS}), 1);
    EXPECT_EQ(Handle({DO, NAWS}), 1);  // already agreed: no answer
    EXPECT_EQ(Wire(), "FF FA 1F 00 78 00 27 FF F0");
    EXPECT_TRUE(appState.NawsAgreed);
}

// A host that asks first is told yes, then the size; DONT is acknowledged and stops the sizes.
TEST_F(WindowSizeTest, HostRequestAndRefusal) {
    EXPECT_EQ(Handle({DO, NAWS}), 1);
    EXPECT_EQ(Handle({DONT, NAWS}), 1);
    EXPECT_EQ(Handle({WILL, NAWS}), 1);
    EXPECT_EQ(Wire(), "FF FB 1F | FF FA 1F 00 78 00 27 FF F0 | FF FC 1F | FF FE 1F");
    EXPECT_FALSE(appState.NawsAgreed);
}

TEST_F(WindowSizeTest, SizeBytesOf255AreDoubled) {
    appState.sessionConfig.Columns = 255;
    appState.sessionConfig.LastRow = 255;
    EXPECT_EQ(TelnetSendWindowSize(), 1);
    EXPECT_EQ(Wire(), "FF FA 1F 00 FF FF 00 FF FF FF F0");
    FailWrites(true);
    EXPECT_EQ(TelnetSendWindowSize(), 0);
}

// A resize while connected: the screen takes the window's size (every window row for the
// terminal area, the prompt line below them), the client measures it again, resets the scroll
// region and the tab stops, and tells the host the new terminal area: the whole window.
TEST_F(WindowSizeTest, ResizeReachesTheTerminalAndTheHost) {
    pc::WindowResized(30, 100);
    pc::DosFollowWindowSize(AdoptScreenSize);
    MeasureScreen();
    ASSERT_TRUE(AllocateTabStops());
    ShiftStatusSet(1);
    appState.NawsAgreed = true;
    pc::WindowResized(40, 120);
    EXPECT_EQ(pc::screen.rows, 41);
    EXPECT_EQ(appState.sessionConfig.LastRow, 40);
    EXPECT_EQ(appState.sessionConfig.Columns, 120);
    const ScreenWindow region = termState.ScrollRegion;
    EXPECT_EQ((std::vector<int>{region.top, region.left, region.right, region.bottom}),
              (std::vector<int>{1, 1, 120, 40}));
    EXPECT_EQ(termState.TabStops[112], 1);
    EXPECT_EQ(Wire(), "FF FA 1F 00 78 00 28 FF F0");
    FreeTabStops();
}
