// The network start-up of the packet-driver build over the fake frame device, and ResolveHost.
#include <gtest/gtest.h>
#include <lwip/netif.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "net/wattcp/wattcp.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/app/screen_lines.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_frame_device.h"

namespace {

using namespace testing_support;
using testing_support::ScreenLines;

// The cases write a WATTCP.CFG, run NetStart over the fake frame device and judge it by its return
// value, the interface address, the frames sent or the exit code. Start-up that fails ends the
// process, so those cases run in a child whose exit handler copies the screen to stderr for the
// parent to match. The screen is read as one string without row breaks, so a message is found even
// where it crosses a row edge.
std::string ScreenText() {
    std::string text;
    for (int row = 0; row < pc::screen.rows; ++row) {
        for (int col = 0; col < pc::screen.cols; ++col) text += char(pc::screen.At(row, col).ch);
    }
    return text;
}

class NetStartTest : public testing::Test {
  protected:
    FakeClock clock;
    void SetUp() override {
        pc::BootHeadless();
        wattcp::UsePacketDriver(&fakeDriver);
        // Named after the running test, so no case reads a configuration left by another.
        folder_ = testing::TempDir() + "net_start_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
        // The variable holds the folder, not the path of the file itself.
        setenv("WATTCP.CFG", folder_.c_str(), 1);
    }
    void TearDown() override {
        pc::RunExitHandlers();
        StopFakeStack();
        unsetenv("WATTCP.CFG");
    }
    void WriteConfig(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // NetStart reads it.
        std::ofstream(folder_ + "/WATTCP.CFG", std::ios::binary) << text;
    }

    std::string folder_;
};

TEST_F(NetStartTest, ConfigFileSetsTheInterface) {
    WriteConfig("MY_IP=10.0.0.5\nNETMASK=255.255.255.0\n");
    EXPECT_NE(NetStart(), 0);
    EXPECT_EQ(lwip_ntohl(ip4_addr_get_u32(netif_ip4_addr(&wattcp::StackInterface()))), 0x0A000005u);
    EXPECT_EQ(ScreenText().find("BOOTP"), std::string::npos);
    EXPECT_TRUE(Device().open);
    pc::RunExitHandlers();  // NetShutdown gives the device back
    EXPECT_FALSE(Device().open);
}

TEST_F(NetStartTest, BootpThatFailsEndsWithThree) {
    WriteConfig("MY_IP=bootp\nBOOTPTO=1\n");
    EXPECT_EXIT(
        {
            pc::DosRegisterExitHandler([] { fputs(ScreenText().c_str(), stderr); });
            NetStart();
        },
        testing::ExitedWithCode(3), "BOOTP failed");
}

// No WATTCP.CFG: BOOTP is announced on a line that a success ends; a failure (at once, with a
// serial-line driver) starts a line of its own.
TEST_F(NetStartTest, BootpFailureStartsItsOwnLine) {
    static wattcp::PacketDriver serialLine = fakeDriver;
    serialLine.driverClass = wattcp::kClassSerialLine;
    wattcp::UsePacketDriver(&serialLine);
    EXPECT_EXIT(
        {
            if (chdir(folder_.c_str()) != 0) std::abort();  // no WATTCP.CFG here either
            pc::DosRegisterExitHandler([] {
                for (const std::string& line : ScreenLines()) fprintf(stderr, "[%s]", line.c_str());
            });
            NetStart();
        },
        testing::ExitedWithCode(3),
        "^\\[WATTCP.CFG not found\\]\\[Configuring through BOOTP\\]\\[BOOTP failed\\]$");
}

TEST(NetStartDriver, NoDriverHalts) {
    EXPECT_EXIT(
        {
            pc::BootHeadless();
            setenv("MIVO_PKTDRV", "bogus", 1);
            pc::DosRegisterExitHandler([] { fputs(ScreenText().c_str(), stderr); });
            NetStart();
        },
        testing::ExitedWithCode(1), "NO PACKET DRIVER FOUND.*Program halted");
}

// A dotted quad is converted without a name server (nothing sent); a name with no name server
// configured fails at once.
TEST_F(NetStartTest, ResolveHost) {
    WriteConfig("MY_IP=10.0.0.5\nNETMASK=255.255.255.0\n");
    ASSERT_NE(NetStart(), 0);
    Device().sent.clear();
    char dotted[] = "10.1.2.3\r\nrest";
    HostAddress found;
    ASSERT_EQ(ResolveHost(dotted, &found, 1), 1);
    EXPECT_EQ(found, Ipv4Address(0x0A010203));
    EXPECT_STREQ(dotted, "10.1.2.3");
    char name[] = "example";
    EXPECT_EQ(ResolveHost(name, &found, 1), 0);
    EXPECT_TRUE(Device().sent.empty());
}

}  // namespace
