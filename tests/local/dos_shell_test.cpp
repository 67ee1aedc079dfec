// The DOS shell on a headless PC: real child programs (sh and small scripts standing in for
// the command interpreter) write what they saw into files of a temporary folder, and every
// test ends with the terminal's screen, colours, cursor and status line as they were.
#include "local/dos_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "local/local_link.h"
#include "local/local_state.h"
#include "local/session_log.h"
#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "term/console.h"
#include "term/terminal_state.h"
#include "tests/local/prompt_keys.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kStartupShape = 0x0D0E;
constexpr uint8_t kStartupAttribute = 0x17;  // white on blue: "\x1b[37;44m"
constexpr uint8_t kSessionAttribute = 0x4E;  // the terminal's own colours
constexpr CursorPos kTerminalCursor{7, 33};
constexpr int kTerminalRows = 24;
constexpr char kNotice[] = "   Type [ EXIT ] to return Mivo.";

struct ConsoleView {
    std::vector<uint16_t> cells;  // the terminal rows, all columns: attribute high, character low
    uint8_t row, column;
    uint16_t shape, shiftStatus;
    pc::AnsiDriverState driver;
};

ConsoleView Capture() {
    ConsoleView view{};
    for (int r = 0; r < kTerminalRows; ++r) {
        for (int c = 0; c < pc::screen.cols; ++c) {
            const tty::Cell cell = pc::screen.At(r, c);
            view.cells.push_back(static_cast<uint16_t>(cell.attr << 8 | cell.ch));
        }
    }
    const CursorPos pos = VideoGetCursor();
    view.row = pos.row;
    view.column = pos.column;
    view.shape = VideoGetCursorShape();
    view.shiftStatus = ShiftStatusGet();
    view.driver = pc::AnsiDriverSnapshot();
    return view;
}

// Every character and every attribute somewhere, the prompt row included.
void FillScreen() {
    for (uint8_t row = 1; row <= 25; ++row) {
        for (uint8_t column = 1; column <= 80; ++column) {
            VideoSetCursor({row, column});
            VideoWriteCell(static_cast<uint8_t>(row * 80 + column),
                           static_cast<uint8_t>(row * 11 + column * 3));
        }
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// NAME=VALUE lines as `env` writes them.
std::map<std::string, std::string> ReadEnvironment(const fs::path& path) {
    std::map<std::string, std::string> variables;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return variables;
}

void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
    fs::permissions(path, fs::perms::owner_all);
}

class DosShell : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless(25, 80);
        termState.Reset();
        termState.consoleState = {0, kStartupShape, kStartupAttribute};
        localLink.Reset();
        localState.Reset();
        char folder[] = "/tmp/mivo-dos-shell-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
        std::snprintf(localState.ConfigPath, sizeof localState.ConfigPath, "%s/mivo.cfg", folder);
        savedPath_ = std::getenv("PATH");
        setenv("LOGFILE", "/inherited/by/mivo.log", 1);
        unsetenv("COMSPEC");
        unsetenv("MIVODIR");

        FillScreen();
        AnsiSetAttribute(kSessionAttribute);
        AnsiWrapOff();
        ShiftStatusSet(1);
        VideoSetCursor(kTerminalCursor);
        VideoSetCursorShape(kCursorShown);
        before_ = Capture();
        pc::TapConsoleOutput(&console_);
    }
    void TearDown() override {
        pc::TapConsoleOutput(nullptr);
        // Every cell and colour of the terminal rows, the cursor with its shape, the status line
        // and the driver's colours and wrap are back; the prompt row is blank.
        const ConsoleView after = Capture();
        EXPECT_EQ(after.cells, before_.cells);
        EXPECT_EQ(after.row, before_.row);
        EXPECT_EQ(after.column, before_.column);
        EXPECT_EQ(after.shape, kCursorShown);
        EXPECT_EQ(after.shiftStatus, 1);
        EXPECT_EQ(after.driver.attribute, kSessionAttribute);
        EXPECT_FALSE(after.driver.wrap);
        for (int c = 0; c < 80; ++c) {
            EXPECT_EQ(pc::screen.At(24, c).ch, ' ');
            EXPECT_EQ(pc::screen.At(24, c).attr, kBlankAttribute);
        }
        // The child's changes stay the child's.
        EXPECT_STREQ(std::getenv("LOGFILE"), "/inherited/by/mivo.log");
        EXPECT_EQ(std::getenv("MIVODIR"), nullptr);
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("COMSPEC");
        if (localState.sessionLog.handle >= 0) pc::DosClose(localState.sessionLog.handle);
        fs::remove_all(dir_);
    }
    std::string In(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::string savedPath_;
    std::string console_;
    ConsoleView before_;
};

TEST_F(DosShell, CommandSeesProgramDirectoryAndNoLogFileWhileNotRecording) {
    RunDosShell(("env > " + In("env.txt")).c_str());
    const auto env = ReadEnvironment(dir_ / "env.txt");
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env.at("MIVODIR"), dir_.string());
    EXPECT_EQ(env.count("LOGFILE"), 0u);  // removed, though inherited
    EXPECT_EQ(env.at("PATH"), savedPath_);
}

TEST_F(DosShell, RecordingChildReadsTheClosedLogAndTheLogGoesOnAfterIt) {
    SessionLog& log = localState.sessionLog;
    std::snprintf(log.name, sizeof log.name, "%s", In("session.log").c_str());
    log.handle = pc::DosOpenAppend(log.name);
    ASSERT_GE(log.handle, 0);
    log.recording = 1;
    WriteLog(reinterpret_cast<const uint8_t*>("before"), 6);  // still held

    // $PPID is this test: its open files, as the child sees them.
    RunDosShell(("cat \"$LOGFILE\" > " + In("copy") + "; printf %s \"$LOGFILE\" > " + In("name") +
                 "; ls -l /proc/$PPID/fd > " + In("open-files"))
                    .c_str());
    EXPECT_EQ(ReadFile(dir_ / "copy"), "before");
    EXPECT_EQ(ReadFile(dir_ / "name"), In("session.log"));
    const std::string openFiles = ReadFile(dir_ / "open-files");
    EXPECT_NE(openFiles.find(" -> "), std::string::npos);  // the listing saw open files
    EXPECT_EQ(openFiles.find("session.log"), std::string::npos);

    ASSERT_GE(log.handle, 0);
    EXPECT_EQ(log.recording, 1);
    WriteLog(reinterpret_cast<const uint8_t*>("!"), 1);
    CloseSessionLog();
    EXPECT_EQ(ReadFile(dir_ / "session.log"), "before!");
}

// A log file that the child replaced by a folder cannot be opened again: recording goes off with
// a message over the terminal's screen, and the next child sees no LOGFILE.
TEST_F(DosShell, ALogThatCannotBeReopenedSwitchesRecordingOff) {
    SessionLog& log = localState.sessionLog;
    std::snprintf(log.name, sizeof log.name, "%s", In("session.log").c_str());
    log.handle = pc::DosOpenAppend(log.name);
    ASSERT_GE(log.handle, 0);
    log.recording = 1;
    static std::vector<std::string> rowsSeen;
    rowsSeen.clear();
    pc::SetKeyWaitHook([] {
        rowsSeen.push_back(local_test::PromptRowText());
        pc::PushKey(local_test::kEnter);
    });
    RunDosShell(("rm " + In("session.log") + " && mkdir " + In("session.log")).c_str());
    pc::SetKeyWaitHook(nullptr);
    EXPECT_EQ(log.recording, 0);
    EXPECT_EQ(rowsSeen,
              std::vector<std::string>{"Can't open " + In("session.log") + " [ Hit any key ]  >"});
    RunDosShell(("env > " + In("env.txt")).c_str());
    EXPECT_EQ(ReadEnvironment(dir_ / "env.txt").count("LOGFILE"), 0u);
}

TEST_F(DosShell, EmptyCommandShowsTheNoticeOnAStartupColouredScreenAndRunsShAlongPath) {
    WriteScript(dir_ / "sh", "env > " + In("shell.env"));
    WriteScript(dir_ / "interpreter", "touch " + In("interpreter.ran"));
    setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
    setenv("COMSPEC", In("interpreter").c_str(), 1);  // not consulted for the shell
    RunDosShell("");
    EXPECT_EQ(ReadEnvironment(dir_ / "shell.env").at("MIVODIR"), dir_.string());
    EXPECT_FALSE(fs::exists(dir_ / "interpreter.ran"));
    const std::string child =
        std::string("\x1b[2J\x1b[0m\x1b[37;44m\x1b[2J\x1b[=7h") + "\r\n" + kNotice + "\r\n\r\n";
    EXPECT_EQ(console_.substr(0, child.size()), child);
}

TEST_F(DosShell, CommandShowsNoNotice) {
    RunDosShell("true");
    EXPECT_EQ(console_.find(kNotice), std::string::npos);
    EXPECT_EQ(console_.rfind("\x1b[=7l"), console_.size() - 5);  // the terminal's wrap again
}

struct InterpreterCase {
    const char* name;
    const char* comspec;  // "interpreter": the script in the folder; null: unset
    bool viaComspec;      // true: the script got "-c" and the text; false: sh ran the text
};

void PrintTo(const InterpreterCase& c, std::ostream* os) {
    *os << c.name;
}

class DosShellInterpreter : public DosShell,
                            public ::testing::WithParamInterface<InterpreterCase> {};

// The text reaches one interpreter as one argument: quotes and $ are that interpreter's.
TEST_P(DosShellInterpreter, CommandLineGoesToOneInterpreter) {
    const std::string command = "printf '%s' \"a  $((1+1))\" > " + In("ran");
    WriteScript(dir_ / "interpreter", "printf '%s|%s' \"$1\" \"$2\" > " + In("args"));
    if (GetParam().comspec) {
        const std::string comspec = GetParam().comspec;
        setenv("COMSPEC", comspec == "interpreter" ? In("interpreter").c_str() : comspec.c_str(),
               1);
    }
    RunDosShell(command.c_str());
    if (GetParam().viaComspec) {
        EXPECT_EQ(ReadFile(dir_ / "args"), "-c|" + command);
        EXPECT_FALSE(fs::exists(dir_ / "ran"));
    } else {
        EXPECT_EQ(ReadFile(dir_ / "ran"), "a  2");
        EXPECT_FALSE(fs::exists(dir_ / "args"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Comspec, DosShellInterpreter,
    ::testing::Values(InterpreterCase{"unset", nullptr, false}, InterpreterCase{"empty", "", false},
                      InterpreterCase{"names_a_program", "interpreter", true},
                      InterpreterCase{"not_found", "/nonexistent/command.com", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With no sh along PATH the child cannot start: the child's screen (with the notice when no
// command was given) comes and goes, and the terminal's is back at once, with no key waited for
// and no hang (the bound only catches one: ten seconds on a loaded machine).
TEST_F(DosShell, NoShellToStartComesBackAtOnce) {
    setenv("PATH", dir_.c_str(), 1);  // holds no sh
    static int keyWaits;
    keyWaits = 0;
    pc::SetKeyWaitHook([] {
        ++keyWaits;
        pc::PushKey(local_test::kEnter);
    });
    const std::string childScreen = "\x1b[2J\x1b[0m\x1b[37;44m\x1b[2J\x1b[=7h";
    for (const std::string command : {"", "true"}) {
        SCOPED_TRACE("command \"" + command + '"');
        console_.clear();
        const auto start = std::chrono::steady_clock::now();
        RunDosShell(command.c_str());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(console_.substr(0, childScreen.size()), childScreen);
        EXPECT_EQ(console_.find(kNotice) != std::string::npos, command.empty());
        EXPECT_EQ(console_.rfind("\x1b[=7l"), console_.size() - 5);  // the terminal's wrap again
        const ConsoleView after = Capture();
        EXPECT_EQ(after.cells, before_.cells);
        EXPECT_EQ(after.row, before_.row);
        EXPECT_EQ(after.column, before_.column);
    }
    pc::SetKeyWaitHook(nullptr);
    EXPECT_EQ(keyWaits, 0);
}

}  // namespace
