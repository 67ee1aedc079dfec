// Start-up failures on the headless PC, one row per way out before a connection is tried: the
// lines left on the screen and the exit status. Each test process takes the program to lie in
// a fresh folder of its own, so the mivo.cfg beside it belongs to that process alone (CTest
// runs the tests in parallel).
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/pctcp/session.h"
#include "local/local_state.h"
#include "net/pctcp/pctcp.h"
#include "pc/ansi_driver.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/app/peer.h"
#include "tests/app/screen_lines.h"

namespace {

class ProgramInOwnFolder : public ::testing::Environment {
  public:
    void SetUp() override {
        char folder[] = "/tmp/mivo-startup-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        pc::SetProgramPath(folder_ + "/mivo-pctcp");
    }
    void TearDown() override {
        pc::SetProgramPath("");
        std::remove((folder_ + "/mivo.cfg").c_str());
        rmdir(folder_.c_str());
    }

  private:
    std::string folder_;
};

const auto* const kOwnFolder = ::testing::AddGlobalTestEnvironment(new ProgramInOwnFolder);

using testing_support::ScreenLines;
using Lines = std::vector<std::string>;

const std::string kTitle = " Mivo: tiny Telnet v1.1  for PC/TCP";
const std::string kNotice = "   Telnet client for Japanese text in Shift-JIS, JIS, EUC or UTF-8.";

std::string ConfigBesideProgram() {
    const std::string program = pc::ProgramPath();
    return program.substr(0, program.rfind('/') + 1) + "mivo.cfg";
}

// Runs MivoMain on a fresh headless PC, without the socket kernel unless asked, then the exit
// handlers as DosExit would.
int RunMivo(const std::optional<std::string>& config, std::vector<std::string> args,
            bool kernel = false) {
    pc::BootHeadless(25, 132);
    pc::ClearInterruptVectors();
    KernelVector = 0;
    if (kernel) testing_support::InstallSocketKernel();
    const std::string path = ConfigBesideProgram();
    std::remove(path.c_str());
    if (config) std::ofstream(path) << *config;
    args.insert(args.begin(), pc::ProgramPath());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const int status = MivoMain(kPcTcpBuild, static_cast<int>(argv.size()), argv.data());
    pc::RunExitHandlers();
    std::remove(path.c_str());
    return status;
}

struct StartupCase {
    const char* situation;
    std::optional<std::string> config;  // none: no mivo.cfg beside the program
    std::vector<std::string> args;
    Lines lines;  // what the screen shows at the end, row by row
    int status;
};

Lines AfterTitle(Lines tail) {
    Lines lines{kTitle, kNotice, "", ""};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

TEST(Startup, FailureTable) {
    const std::string cfg = ConfigBesideProgram();
    const Lines invalidPort = AfterTitle({"Invalid port assigned.", "Mivo failed."});
    const Lines noKernel = AfterTitle({"PC/TCP kernel not loaded.", "Mivo failed."});
    const std::string empty = "; no settings\n";
    const StartupCase cases[] = {
        {"no mivo.cfg",
         std::nullopt,
         {"host"},
         {"Can't open " + cfg, "Setup Error.", "Mivo failed."},
         1},
        {"empty DefaultHost",
         empty,
         {},
         AfterTitle({"Default host not found in " + cfg, "Mivo failed."}),
         1},
        {"port 0", empty, {"host", "0"}, invalidPort, 1},
        {"port abc", empty, {"host", "abc"}, invalidPort, 1},
        {"port 65536", empty, {"host", "65536"}, invalidPort, 1},
        {"port 23abc", empty, {"host", "23abc"}, noKernel, 1},
        {"port 65559", empty, {"host", "65559"}, noKernel, 1},
        // With an argument an empty DefaultHost is not looked at.
        {"kernel not loaded", empty, {"host"}, noKernel, 1},
        {"DefaultHost used", "DefaultHost=somewhere\n", {}, noKernel, 1},
        {"host argument too long",
         empty,
         {std::string(62, 'h')},
         AfterTitle({"Host name too long.", "Mivo failed."}),
         1},
        {"61 characters fit", empty, {std::string(61, 'h')}, noKernel, 1},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(RunMivo(c.config, c.args), c.status);
        EXPECT_EQ(ScreenLines(), c.lines);
    }
}

// A mivo.cfg that opens but cannot be read is a file that cannot be opened, not an empty one.
TEST(Startup, ConfigThatIsADirectoryCannotBeOpened) {
    const std::string cfg = ConfigBesideProgram();
    ASSERT_EQ(mkdir(cfg.c_str(), 0700), 0);
    pc::BootHeadless(25, 132);
    std::string program = pc::ProgramPath();
    char* argv[] = {program.data(), nullptr};
    const int status = MivoMain(kPcTcpBuild, 1, argv);
    pc::RunExitHandlers();
    rmdir(cfg.c_str());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ScreenLines(), (Lines{"Can't open " + cfg, "Setup Error.", "Mivo failed."}));
}

// With the socket kernel in place: the session's own end decides the status.
TEST(Startup, ThroughTheSession) {
    const std::string empty = "; no settings\n";
    {
        // The host's TAB lands on the first stop, column 9 (index 8).
        testing_support::Peer peer("a\tb\r\n", 0);
        EXPECT_EQ(RunMivo(empty, {"127.0.0.1", std::to_string(peer.port())}, true), 0);
        EXPECT_EQ(ScreenLines(), AfterTitle({"a       b", "", "", " << Connection refused >>"}));
    }
    EXPECT_EQ(RunMivo(empty, {"127.0.0.1", std::to_string(testing_support::UnusedPort())}, true),
              1);
    EXPECT_EQ(ScreenLines(), AfterTitle({"Can't open connection.", "Mivo failed."}));
}

// Once the console state is recorded, every exit puts it back: cursor shape, attribute, the
// driver's wrap and the status line, with the screen left as it is.
TEST(Startup, ExitRestoresTheConsole) {
    const uint16_t shape = 0x0B0C;
    pc::BootHeadless();
    pc::BiosSetCursorShape(shape);
    pc::screen.shiftStatus = 7;
    for (char ch : std::string("\x1b[1;33;44m")) pc::DosConsoleOutput(static_cast<uint8_t>(ch));
    pc::ClearInterruptVectors();
    KernelVector = 0;
    std::string program = pc::ProgramPath();
    std::string host = "host";
    char* argv[] = {program.data(), host.data()};
    std::ofstream(ConfigBesideProgram()) << "\n";
    ASSERT_EQ(MivoMain(kPcTcpBuild, 2, argv), 1);
    std::remove(ConfigBesideProgram().c_str());
    EXPECT_FALSE(pc::AnsiDriverSnapshot().wrap);
    pc::RunExitHandlers();
    EXPECT_EQ(pc::screen.cursorShape, shape);
    EXPECT_EQ(pc::screen.shiftStatus, 7);
    EXPECT_TRUE(pc::AnsiDriverSnapshot().wrap);
    EXPECT_EQ(pc::AnsiDriverSnapshot().attribute, 0x1E);  // bright yellow on blue, as found
    EXPECT_EQ(ScreenLines().back(), "Mivo failed.");
}

// Without the ANSI driver one line is printed and nothing else changes, not even at exit.
TEST(Startup, NoAnsiDriverChangesNothing) {
    pc::BootHeadless();
    pc::SetAnsiDriverInstalled(false);
    for (char ch : std::string("earlier output")) pc::BiosTeletype(static_cast<uint8_t>(ch));
    pc::BiosTeletype('\r');
    pc::BiosTeletype('\n');
    pc::BiosSetCursorShape(0x0B0C);
    pc::screen.shiftStatus = 7;
    std::string program = pc::ProgramPath();
    char* argv[] = {program.data()};
    EXPECT_EQ(MivoMain(kPcTcpBuild, 1, argv), 1);
    pc::RunExitHandlers();
    EXPECT_EQ(ScreenLines(), (Lines{"earlier output", " ANSI driver is not loaded."}));
    EXPECT_EQ(pc::screen.cursorShape, 0x0B0C);
    EXPECT_EQ(pc::screen.shiftStatus, 7);
    EXPECT_TRUE(pc::AnsiDriverSnapshot().wrap);
}

TEST(Startup, PortArgument) {
    const std::pair<const char*, uint16_t> cases[] =
        {
            {"23", 23},    {"23abc", 23}, {"65559", 23},      {" \t+8080", 8080},
            {"-1", 65535}, {"0", 0},      {"abc", 0},         {"65536", 0},
            {"", 0},       {"- 5", 0},    {"4294967319", 23},  // 2^32 + 23: only the low 16 bits
                                                               // count
        };
    for (const auto& [text, port] : cases) EXPECT_EQ(ParsePortArgument(text), port) << text;
}

TEST(Startup, ConfigPathBesideTheProgram) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/local/bin/mivo-pctcp", "/usr/local/bin/mivo.cfg"},
        {"/mivo-pctcp", "/mivo.cfg"},
        {"mivo-pctcp", "mivo.cfg"},  // no directory: the current one
        {"", "mivo.cfg"},
    };
    for (const auto& [program, path] : cases) {
        BuildConfigPath(program);
        EXPECT_STREQ(localState.ConfigPath, path) << program;
    }
}

}  // namespace

namespace {

// -h and --help print the usage and the exit statuses and start nothing; any other first
// argument is a host.
TEST(Help, UsageAndExitStatuses) {
    char program[] = "/opt/mivo/mivo-pctcp";
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        std::string arg = flag;
        char* argv[] = {program, arg.data(), nullptr};
        testing::internal::CaptureStdout();
        EXPECT_TRUE(PrintHelpIfAsked(kPcTcpBuild, 2, argv));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("Usage: mivo-pctcp [HOST [PORT]]\n", 0), 0u) << out;
        EXPECT_NE(out.find("$EXIT"), std::string::npos);
        EXPECT_NE(out.find("  1  no connection was made"), std::string::npos);
    }
    std::string host = "-help";
    char* argv[] = {program, host.data(), nullptr};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PrintHelpIfAsked(kPcTcpBuild, 2, argv));
    EXPECT_FALSE(PrintHelpIfAsked(kPcTcpBuild, 1, argv));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
