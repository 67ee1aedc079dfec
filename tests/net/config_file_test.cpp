// WATTCP.CFG: the line rules and every key over small files, and where the file is found.
#include "net/wattcp/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "net/wattcp/settings.h"
#include "pc/machine.h"
#include "tests/app/screen_lines.h"
#include "tunables.h"

namespace {

using wattcp::stackSettings;
using wattcp::StackSettings;

// Feeds configuration text to the reader and compares what it leaves in the global stackSettings
// and on the emulated screen. A test starts from Fresh, passes text in through ReadFixture,
// ApplySetting or ReadNetworkConfig, then reads the outcome as two strings: ChangedSettings for
// the values that moved away from a fresh Reset, Screen for the printed rows. The settings, the
// look-up hook, the environment variable and the current folder belong to the whole process, so
// SetUp and TearDown have to put them back between tests. The two derived fixtures add temporary
// folders for the file search and the size limits.
constexpr uint8_t kCard[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

std::string Dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 0xFF) + "." +
           std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::string List(const uint32_t* addresses, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += Dotted(addresses[i]);
    }
    return text;
}

// Every setting that differs from the start-up values, as "name=value" words.
std::string ChangedSettings() {
    // Reset with the same card address as in Fresh, so a value that Reset takes from the card
    // compares equal and is not listed as a change.
    StackSettings start;
    start.Reset(kCard);
    const StackSettings& s = stackSettings;
    std::string text;
    // The order of the add calls is the order of the words, and the expected strings in the tests
    // follow it. A setting shows up only through its own call here.
    auto add = [&](bool changed, const std::string& word) {
        if (changed) text += (text.empty() ? "" : " ") + word;
    };
    add(s.myIp != start.myIp, "ip=" + Dotted(s.myIp));
    add(s.netmask != start.netmask, "mask=" + Dotted(s.netmask));
    std::string routes;
    for (int i = 0; i < s.routeCount; ++i) {
        const wattcp::Route& r = s.routes[i];
        routes +=
            (i ? "," : "") + Dotted(r.gateway) + "/" + Dotted(r.subnet) + "/" + Dotted(r.mask);
    }
    // Routes and servers are listed whenever there are any, in table order, so an expected string
    // also checks how the reader sorted them. A route is written gateway/subnet/mask.
    add(s.routeCount != 0, "routes=" + routes);
    add(s.nameServerCount != 0, "ns=" + List(s.nameServers, s.nameServerCount));
    add(s.cookieServerCount != 0, "cookie=" + List(s.cookieServers, s.cookieServerCount));
    add(s.domainsList[0] != '\0', std::string("domain=") + s.domainsList);
    add(s.hostName[0] != '\0', std::string("host=") + s.hostName);
    add(s.sockDelay != start.sockDelay, "sockdelay=" + std::to_string(s.sockDelay));
    add(s.mss != start.mss, "mss=" + std::to_string(s.mss));
    add(s.bootpServer != start.bootpServer, "bootp=" + Dotted(s.bootpServer));
    add(s.bootpTimeout != start.bootpTimeout, "bootpto=" + std::to_string(s.bootpTimeout));
    add(s.domainTimeout != start.domainTimeout, "domainto=" + std::to_string(s.domainTimeout));
    add(s.inactive != start.inactive, "inactive=" + std::to_string(s.inactive));
    add(s.bootpOn, "bootpOn");
    return text;
}

// The screen's rows joined by "|".
std::string Screen() {
    std::string text;
    // The bar follows each row, the last one too. A lone "|" at the start of an expected screen is
    // therefore an empty row above the message, and a screen without rows gives "".
    for (const std::string& line : testing_support::ScreenLines()) text += line + "|";
    return text;
}

// Each test starts from the start-up values on a fresh screen, in a folder of its choosing.
class ConfigFile : public testing::Test {
  protected:
    // The folder is recorded before a test or a derived fixture changes it, since TearDown needs
    // it to get back.
    void SetUp() override {
        ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
        Fresh();
    }
    // Static and apart from SetUp so that a table test can call it before each case; otherwise
    // settings and rows of one file would show up in the next. It leaves the current folder and
    // the environment alone.
    static void Fresh() {
        pc::BootHeadless();
        stackSettings.Reset(kCard);
        wattcp::configNameLookUp = nullptr;
    }
    // The derived fixtures call this before they delete their folders, so the process has already
    // left the folder that is to be removed.
    void TearDown() override {
        wattcp::configNameLookUp = nullptr;
        unsetenv("WATTCP.CFG");
        ASSERT_EQ(chdir(home_), 0);
    }
    // Hands the bytes straight to ReadConfigText, past the file search. Binary mode keeps line
    // ends and control characters as they are in the file. A failed assertion ends only this
    // helper, not the calling test. The folder macro should be an absolute path: the table test
    // calls this repeatedly, and a relative one would be resolved from the folder the preceding
    // call moved to.
    void ReadFixture(const std::string& name) {
        ASSERT_EQ(chdir(MIVO_NET_FIXTURES), 0);  // INCLUDE names are relative to it
        std::ifstream file(name, std::ios::binary);
        ASSERT_TRUE(file) << name;
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        wattcp::ReadConfigText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1);
    }

  private:
    char home_[4096] = "";
};

struct FixtureCase {
    const char* file;
    std::string settings;
    std::string screen;
};

TEST_F(ConfigFile, FixturesGiveTheirSettingsAndMessages) {
    // long.cfg has to leave exactly 79 characters of its domain and of its printed line.
    const std::string d79(79, 'd');
    const std::string p79(79, 'p');
    const FixtureCase cases[] = {
        {"spaces.cfg", "ip=10.0.0.5 mask=255.255.255.0", ""},
        {"bootp.cfg", "mss=536 bootpOn", ""},
        {"print.cfg", "", "Hello there|Hellothere|ab|a=b#c;d|xy z|after|"},
        {"comments.cfg", "ns=10.0.0.1,10.0.0.4", ""},
        {"servers.cfg",
         "ns=10.0.1.1,10.0.1.2,10.0.1.3,10.0.1.4,10.0.1.5,10.0.1.6,10.0.1.7,10.0.1.8,10.0.1.9,"
         "10.0.1.10 cookie=10.0.2.1,10.0.2.2",
         ""},
        {"gateways.cfg",
         "routes=10.0.0.3/192.168.5.0/255.255.255.128,10.0.0.5/192.168.7.0/255.255.255.0,"
         "10.0.0.2/172.16.0.0/255.255.254.0,10.0.0.6/172.17.0.0/255.255.254.0,"
         "10.0.0.4/10.0.0.0/255.0.0.0,10.0.0.1/0.0.0.0/0.0.0.0,0.0.0.0/0.0.0.0/0.0.0.0",
         ""},
        {"addresses.cfg", "ip=0.0.0.0 mask=255.255.255.128 bootp=44.1.2.3", ""},
        {"numbers.cfg",
         "domain=Example.COM host=Host-Name sockdelay=65535 mss=4464 bootpto=12 inactive=5", ""},
        {"include.cfg", "sockdelay=5 mss=500 bootpto=9 inactive=60",
         "|Unable to open 'missing.cfg'|inside|"},
        {"self.cfg",
         "cookie=10.0.0.1,10.0.0.1,10.0.0.1,10.0.0.1,10.0.0.1,10.0.0.1,10.0.0.1,10.0.0.1",
         "|INCLUDE nested too deep: 'self.cfg'|"},
        {"no-line-end.cfg", "mss=500", ""},
        {"ctrl-z.cfg", "mss=500", ""},
        {"line-ends.cfg", "sockdelay=8 mss=600 inactive=9", ""},
        {"long.cfg", "domain=" + d79 + " mss=700", p79 + "|"},
        {"ethip.cfg", "ip=10.0.0.8", ""},
        {"ethip-bad-address.cfg", "ip=0.0.0.0", ""},
    };
    for (const FixtureCase& c : cases) {
        Fresh();
        ReadFixture(c.file);
        EXPECT_EQ(ChangedSettings(), c.settings) << c.file;
        EXPECT_EQ(Screen(), c.screen) << c.file;
    }
}

TEST_F(ConfigFile, ThirteenthRouteIsIgnoredEvenWithTheNarrowestMask) {
    ReadFixture("routes-full.cfg");
    // Asserted, not just expected, because the loop below reads that many entries.
    ASSERT_EQ(stackSettings.routeCount, wattcp::kMaxRoutes);
    for (int i = 0; i < wattcp::kMaxRoutes; ++i)
        EXPECT_EQ(stackSettings.routes[i].gateway, 0x0A000001u + uint32_t(i)) << i;
}

// Names are looked up for address values, never for GATEWAY or ETHIP.
uint32_t FakeLookUp(const char* name) {
    // 0 stands for a name that was not found; the one known name gives 10.9.9.9.
    return std::string(name) == "ns.example" ? 0x0A090909 : 0;
}

TEST_F(ConfigFile, HostNamesGoThroughTheLookUp) {
    wattcp::ApplySetting("NAMESERVER", "ns.example");
    EXPECT_EQ(stackSettings.nameServerCount, 0);  // no look-up yet: 0.0.0.0, not added
    wattcp::configNameLookUp = FakeLookUp;
    wattcp::ApplySetting("NAMESERVER", "ns.example");
    wattcp::ApplySetting("NAMESERVER", "unknown.example");
    wattcp::ApplySetting("MY_IP", "ns.example");
    wattcp::ApplySetting("GATEWAY", "ns.example");
    wattcp::ApplySetting("ETHIP", "00:1a:2b:3c:4d:5e,ns.example");
    // The unknown name gave 0 and was not added, so one name server remains. GATEWAY stored a
    // route of zeros. ETHIP names the address in kCard, so it applied and replaced the address
    // MY_IP had just looked up with 0.0.0.0.
    EXPECT_EQ(ChangedSettings(), "ip=0.0.0.0 routes=0.0.0.0/0.0.0.0/0.0.0.0 ns=10.9.9.9");
    // Repeated because ETHIP overwrote the first result; now the looked-up address can be seen.
    wattcp::ApplySetting("MY_IP", "ns.example");
    EXPECT_EQ(Dotted(stackSettings.myIp), "10.9.9.9");
}

// The folder the variable names, then the current folder; false when neither has the file.
class ConfigFileSearch : public ConfigFile {
  protected:
    void SetUp() override {
        ConfigFile::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/wattcp_cfg_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/named").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/cwd").c_str(), 0700), 0);
        // Makes root_/cwd the current folder of the search; root_/named counts only once a test
        // sets the variable.
        ASSERT_EQ(chdir((root_ + "/cwd").c_str()), 0);
    }
    // Files go first, then the two folders, then the root, because rmdir takes only empty folders.
    // A test need not write both files: removing an absent one fails and the result is ignored.
    void TearDown() override {
        ConfigFile::TearDown();
        std::remove((root_ + "/named/WATTCP.CFG").c_str());
        std::remove((root_ + "/cwd/WATTCP.CFG").c_str());
        rmdir((root_ + "/named").c_str());
        rmdir((root_ + "/cwd").c_str());
        rmdir(root_.c_str());
    }
    void Write(const std::string& folder, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the reader opens it.
        std::ofstream(root_ + "/" + folder + "/WATTCP.CFG", std::ios::binary) << text;
    }
    std::string root_;
};

TEST_F(ConfigFileSearch, TheNamedFolderComesFirst) {
    // Different values in the two files tell which one was read.
    Write("named", "MSS=501\r\n");
    Write("cwd", "MSS=502\r\n");
    setenv("WATTCP.CFG", (root_ + "/named").c_str(), 1);
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(stackSettings.mss, 501);
}

TEST_F(ConfigFileSearch, TheCurrentFolderWhenTheNamedOneLacksTheFile) {
    Write("cwd", "MSS=502\r\n");
    setenv("WATTCP.CFG", (root_ + "/named").c_str(), 1);
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(stackSettings.mss, 502);
    // Back to the start-up value, so the second 502 can only come from the second reading, the one
    // without the variable.
    stackSettings.Reset(kCard);
    unsetenv("WATTCP.CFG");
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(stackSettings.mss, 502);
}

TEST_F(ConfigFileSearch, FoundNowhereIsFalseAndPrintsNothing) {
    // Checked first without the variable, then with it naming a folder that exists but is empty.
    EXPECT_FALSE(wattcp::ReadNetworkConfig());
    setenv("WATTCP.CFG", (root_ + "/named").c_str(), 1);
    EXPECT_FALSE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(ChangedSettings(), "");
    EXPECT_EQ(Screen(), "");
}

// Anything but a regular file under the name is not found: a FIFO that nobody writes in the
// named folder, a folder in the current one. As an INCLUDE it cannot be opened, /dev/zero too.
TEST_F(ConfigFileSearch, AnythingButARegularFileIsNotFound) {
    const std::string fifo = root_ + "/named/WATTCP.CFG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir((root_ + "/cwd/WATTCP.CFG").c_str(), 0700), 0);
    setenv("WATTCP.CFG", (root_ + "/named").c_str(), 1);
    EXPECT_FALSE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(Screen(), "");
    ASSERT_EQ(rmdir((root_ + "/cwd/WATTCP.CFG").c_str()), 0);
    const std::string folder = root_ + "/named";
    Write("cwd", "INCLUDE=" + fifo + "\nINCLUDE=" + folder + "\nINCLUDE=/dev/zero\nSOCKDELAY=7\n");
    unsetenv("WATTCP.CFG");
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(ChangedSettings(), "sockdelay=7");
    EXPECT_EQ(Screen(), "|Unable to open '" + fifo + "'||Unable to open '" + folder +
                            "'||Unable to open '/dev/zero'|");
}

// Files past the size limits, in a folder of their own that is the current one.
class ConfigFileLimits : public ConfigFile {
  protected:
    void SetUp() override {
        ConfigFile::SetUp();
        char pattern[] = "/tmp/wattcp_cfg_limits.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
    void TearDown() override {
        ConfigFile::TearDown();
        // Only files made through Write are known here; another file left in the folder would keep
        // rmdir from removing it.
        for (const std::string& name : written_) std::remove((root_ + "/" + name).c_str());
        rmdir(root_.c_str());
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root_ + "/" + name, std::ios::binary) << text;
        written_.push_back(name);
    }
    static std::string Kb(size_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

  private:
    std::string root_;
    std::vector<std::string> written_;
};

// An INCLUDE file over the limit is not read; reading goes on after it.
TEST_F(ConfigFileLimits, IncludeFilePastTheLimitIsSkipped) {
    Write("large.cfg", "MSS=600\n" + std::string(tunables::kSettingsFileMaxBytes - 7, '\n'));
    Write("WATTCP.CFG", "INCLUDE=large.cfg\nSOCKDELAY=7\n");
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(ChangedSettings(), "sockdelay=7");
    EXPECT_EQ(Screen(),
              "|Unable to read 'large.cfg': over " + Kb(tunables::kSettingsFileMaxBytes) + "|");
}

// WATTCP.CFG itself too large: found, so no BOOTP, but nothing of it applied.
TEST_F(ConfigFileLimits, TopFilePastTheLimitIsFoundButNotRead) {
    // The setting comes before the filler, so applying just the beginning of the file would be
    // noticed.
    Write("WATTCP.CFG", "MSS=600\n" + std::string(tunables::kSettingsFileMaxBytes, ';'));
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(ChangedSettings(), "");
    EXPECT_EQ(Screen(),
              "|Unable to read 'WATTCP.CFG': over " + Kb(tunables::kSettingsFileMaxBytes) + "|");
}

// A file that includes itself ten times would be read ten million times within the depth
// limit; the files' total ends the whole reading instead, with one message.
TEST_F(ConfigFileLimits, SelfIncludingFileEndsAtTheTotal) {
    // Each reading of the file adds one cookie server, so a full list shows that the file was read
    // again and again before the end.
    std::string text = "COOKIE=10.0.0.1\n";
    for (int i = 0; i < 10; ++i) text += "INCLUDE=WATTCP.CFG\n";
    Write("WATTCP.CFG", text);
    EXPECT_TRUE(wattcp::ReadNetworkConfig());
    EXPECT_EQ(stackSettings.cookieServerCount, wattcp::kMaxServers);
    const std::string end =
        "|INCLUDE nested too deep: 'WATTCP.CFG'||Unable to read 'WATTCP.CFG': "
        "INCLUDE files over " +
        Kb(tunables::kNetworkConfigMaxBytes) + " in all|";
    const std::string screen = Screen();
    // Without this a shorter screen would make the unsigned subtraction below wrap round, and
    // substr would throw.
    ASSERT_GE(screen.size(), end.size());
    // Only the end is compared: the rows above it are further messages about the nesting, and
    // their number does not matter here.
    EXPECT_EQ(screen.substr(screen.size() - end.size()), end) << screen;
}

}  // namespace
