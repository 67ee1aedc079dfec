// mivo.cfg: the settings load and the *Hosts alias lookup over small files.
#include "app/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "app/session_config.h"
#include "local/config_reader.h"
#include "local/local_state.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "tests/app/screen_lines.h"
#include "tunables.h"

namespace {

using testing_support::ScreenLines;

// The length must be below the array's size, not equal to it, to leave room for the NUL. A failed
// ASSERT returns from this helper only: the calling test goes on with the old ConfigPath.
void UseConfig(const std::string& path) {
    ASSERT_LT(path.size(), sizeof localState.ConfigPath);
    std::strcpy(localState.ConfigPath, path.c_str());
}

// MIVO_FIXTURES has to be a string literal, since it is joined to "/" by the compiler.
std::string Fixture(const char* name) {
    return std::string(MIVO_FIXTURES "/") + name;
}

// Writes text as the configuration file and makes it ConfigPath.
void UseConfigText(const std::string& text) {
    // One file per test process: CTest runs the tests in parallel.
    const std::string path =
        testing::TempDir() + "mivo_config_test." + std::to_string(getpid()) + ".cfg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test loads it. Binary mode keeps "\r\n" as written, and each call replaces the
    // previous text.
    std::ofstream(path, std::ios::binary) << text;
    UseConfig(path);
}

std::string Setting(const std::string& key) {
    const SessionConfig& c = appState.sessionConfig;
    if (key == "Kanji") return std::to_string(c.KanjiCode);
    if (key == "Delimiter") return std::to_string(c.LineDelimiter);
    if (key == "RecordLog") return std::to_string(c.RecordLog);
    if (key == "WindowSize") return std::to_string(c.WindowSize);
    if (key == "ScrollbackLines") return std::to_string(c.ScrollbackLines);
    if (key == "KeyMap") return std::to_string(c.KeyMap);
    if (key == "ZmodemMaxSize") return std::to_string(c.ZmodemMaxSize);
    if (key == "AmbiguousWide") return std::to_string(c.AmbiguousWide);
    if (key == "SetTitle") return std::to_string(c.SetTitle);
    if (key == "TermType") return c.TermType;
    if (key == "DefaultHost") return c.DefaultHost;
    if (key == "LogDir") return c.LogDir;
    if (key == "DownloadDir") return c.DownloadDir;
    if (key == "ZmodemReceive") return std::to_string(c.ZmodemReceive);
    if (key == "EscapeKey") return std::to_string(c.EscapeKey);
    if (key == "FormFeed") return std::to_string(c.FormFeed);
    ADD_FAILURE() << "no setting " << key;
    return {};
}

// One load and the one setting checked after it. file is a std::string because some rows build
// their text by repeating a character; key must be one that Setting knows.
struct SettingCase {
    std::string file;
    const char* key;
    std::string expected;
};

TEST(Settings, LinesOfTheSettingsPart) {
    const SettingCase cases[] = {
        {"", "TermType", "UNKNOWN"},
        {"", "DefaultHost", ""},
        {"kanji=euc\n", "Kanji", "2"},
        {"KANJI = Euc\n", "Kanji", "2"},
        {"Kanji code = JIS\n", "Kanji", "1"},
        {"Kanji=EUC\n Kanji=JIS\n", "Kanji", "2"},  // a blank in column 1: no key
        {"Kanji=JIS \n", "Kanji", "0"},             // the trailing blank stays in the value
        {"Kanji=EUC-JP\n", "Kanji", "0"},           // cut to EUC-J
        {"Kanji=UTF8\n", "Kanji", "3"},
        {"kanji=utf-8\n", "Kanji", "3"},
        {"Kanji=UTF-16\n", "Kanji", "0"},  // cut to UTF-1
        {"RecordLog=yes please\n", "RecordLog", "1"},
        {"RecordLog=yes\nRecordLog=on\n", "RecordLog", "1"},  // unknown: unchanged
        {"RecordLog=on\n", "RecordLog", "0"},
        {"windowsize = YES\n", "WindowSize", "1"},
        {"WindowSize=yes\nWindowSize=No\n", "WindowSize", "0"},
        {"WindowSize=yes\nWindowSize=on\n", "WindowSize", "1"},  // unknown: unchanged
        {"", "WindowSize", "0"},
        {"", "ScrollbackLines", "10000"},
        {"scrollbacklines = 2500\n", "ScrollbackLines", "2500"},
        {"ScrollbackLines=2500 \n", "ScrollbackLines", "2500"},  // blanks after the number
        {"ScrollbackLines=0\n", "ScrollbackLines", "0"},
        {"ScrollbackLines=250000\n", "ScrollbackLines", "100000"},   // the most it takes
        {"ScrollbackLines=1234567\n", "ScrollbackLines", "100000"},  // cut to 123456
        {"ScrollbackLines=2500\nScrollbackLines=lots\n", "ScrollbackLines", "2500"},
        {"ScrollbackLines=-5\n", "ScrollbackLines", "10000"},
        {"ScrollbackLines=12x\n", "ScrollbackLines", "10000"},
        {"ScrollbackLines=\n", "ScrollbackLines", "10000"},
        {"", "ZmodemMaxSize", "4294967296"},
        {"zmodemmaxsize = 1000000 \n", "ZmodemMaxSize", "1000000"},
        {"ZmodemMaxSize=0\n", "ZmodemMaxSize", "0"},
        {"ZmodemMaxSize=4294967297\n", "ZmodemMaxSize", "4294967296"},  // the most it takes
        {"ZmodemMaxSize=99999999999999999999999\n", "ZmodemMaxSize", "4294967296"},
        {"ZmodemMaxSize=1000\nZmodemMaxSize=1k\n", "ZmodemMaxSize", "1000"},
        {"ZmodemMaxSize=-5\n", "ZmodemMaxSize", "4294967296"},
        {"", "KeyMap", "0"},
        {"keymap = vt220\n", "KeyMap", "1"},
        {"KeyMap=VT220\nKeyMap=PC\n", "KeyMap", "0"},
        {"KeyMap=VT220\nKeyMap=xterm\n", "KeyMap", "0"},  // unknown: PC
        {"KeyMap=VT2200\n", "KeyMap", "1"},               // cut to VT220
        {"", "AmbiguousWide", "0"},
        {"ambiguouswide = Yes\n", "AmbiguousWide", "1"},
        {"AmbiguousWide=yes\nAmbiguousWide=no\n", "AmbiguousWide", "0"},
        {"AmbiguousWide=yes\nAmbiguousWide=2\n", "AmbiguousWide", "1"},  // unknown: unchanged
        {"", "SetTitle", "0"},
        {"settitle = YES\n", "SetTitle", "1"},
        {"SetTitle=yes\nSetTitle=no\n", "SetTitle", "0"},
        {"SetTitle=yes\nSetTitle=maybe\n", "SetTitle", "1"},  // unknown: unchanged
        {"Delimiter=crlf\n", "Delimiter", "0"},
        {"Delimiter=LF\nDelimiter=none\n", "Delimiter", "0"},
        {"Delimiter=Lf\n", "Delimiter", "2"},
        {"Delimiter=cr\n", "Delimiter", "1"},
        {"DefaultHost=myhost ; home\n", "DefaultHost", "myhost ; home"},
        {"DefaultHost = \t a\tb \r\n", "DefaultHost", "a b "},
        {"DefaultHost=" + std::string(70, 'h') + "\n", "DefaultHost", std::string(60, 'h')},
        {"LogDir=/var/log/mivo\n", "LogDir", "/var/log/mivo"},
        {"", "ZmodemReceive", "0"},
        {"ZmodemReceive=yes\n", "ZmodemReceive", "1"},
        {"zmodemreceive = No\n", "ZmodemReceive", "2"},
        {"ZmodemReceive=no\nZmodemReceive=ASK\n", "ZmodemReceive", "0"},
        {"ZmodemReceive=no\nZmodemReceive=always\n", "ZmodemReceive", "2"},  // unknown: unchanged
        {"", "EscapeKey", "0"},
        {"EscapeKey=^]\n", "EscapeKey", "29"},
        {"escapekey = ^a\n", "EscapeKey", "1"},
        {"EscapeKey=^_\n", "EscapeKey", "31"},
        {"EscapeKey=^]\nEscapeKey=none\n", "EscapeKey", "0"},
        {"EscapeKey=^]\nEscapeKey=\n", "EscapeKey", "0"},
        // Unknown, the Enter and Esc keys, NUL and a printable key: unchanged.
        {"EscapeKey=^]\nEscapeKey=^M\n", "EscapeKey", "29"},
        {"EscapeKey=^]\nEscapeKey=^[\n", "EscapeKey", "29"},
        {"EscapeKey=^]\nEscapeKey=^@\n", "EscapeKey", "29"},
        {"EscapeKey=^]\nEscapeKey=^\n", "EscapeKey", "29"},
        {"EscapeKey=^]\nEscapeKey=^]x\n", "EscapeKey", "29"},
        {"EscapeKey=^]\nEscapeKey=]\n", "EscapeKey", "29"},
        {"EscapeKey=^]\nEscapeKey=^{\n", "EscapeKey", "29"},
        {"", "FormFeed", "0"},
        {"FormFeed=clear\n", "FormFeed", "1"},
        {"formfeed = LineFeed\n", "FormFeed", "2"},
        {"FormFeed=linefeed\nFormFeed=wait\n", "FormFeed", "0"},
        {"FormFeed=clear\nFormFeed=lf\n", "FormFeed", "1"},    // unknown: unchanged
        {"DownloadDir=/srv/in/\n", "DownloadDir", "/srv/in"},  // the default: download_dir_test
        {"TermType vt100\n", "TermType", "UNKNOWN"},           // no "=": nothing changes
        {"TermType=vt100\nTermType=\n", "TermType", ""},
        {"TermType=a\nTermType=b\n", "TermType", "b"},
        {"TermType=" + std::string(40, 't'), "TermType", std::string(30, 't')},
        {"TermType=ansi\n*Hosts\nTermType=vt100\n", "TermType", "ansi"},
        // A list: each name without its leading blanks and cut to 30, empty ones left out, at
        // most eight; the names stored joined by ",".
        {"TermType=mivo-16color,ansi\n", "TermType", "mivo-16color,ansi"},
        {"TermType=\t a ,\tb,, c \n", "TermType", "a ,b,c "},
        {"TermType=" + std::string(40, 't') + ",u\n", "TermType", std::string(30, 't') + ",u"},
        {"TermType=1,2,3,4,5,6,7,8,9\n", "TermType", "1,2,3,4,5,6,7,8"},
        {"TermType=, ,\n", "TermType", ""},
        {"TermType=" + std::string(117, 'v') + "\n", "TermType", std::string(30, 'v')},
        // A comment of more than 127 characters: its tail is read as a line of its own.
        {std::string(";").append(126, 'x').append("TermType=tail\n"), "TermType", "tail"},
        {std::string(";").append(125, 'x').append("\nTermType=next\n"), "TermType", "next"},
    };
    pc::BootHeadless();
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.file);
        UseConfigText(c.file);
        ASSERT_EQ(LoadSettings(), 1);
        EXPECT_EQ(Setting(c.key), c.expected);
    }
}

TEST(Settings, FixtureFiles) {
    pc::BootHeadless();
    UseConfig(Fixture("comments-only.cfg"));
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_STREQ(appState.sessionConfig.TermType, "UNKNOWN");
    EXPECT_STREQ(appState.sessionConfig.DefaultHost, "");

    UseConfig(Fixture("dos-line-ends.cfg"));
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_EQ(appState.sessionConfig.KanjiCode, kKanjiEuc);
    // The exact match also shows that no CR of the line end stays in the value.
    EXPECT_STREQ(appState.sessionConfig.TermType, "vt100");
}

TEST(Settings, MeasuresTheScreenAndSwitchesTheStatusLineOn) {
    pc::BootHeadless(30, 100);
    // Cleared after the boot, so that the 1 expected below can only come from LoadSettings.
    pc::screen.shiftStatus = 0;
    UseConfig(Fixture("empty.cfg"));
    ASSERT_EQ(LoadSettings(), 1);
    // Rows count from 0, so the last of 30 is 29, while Columns is the plain count of 100.
    EXPECT_EQ(appState.sessionConfig.LastRow, 29);
    EXPECT_EQ(appState.sessionConfig.Columns, 100);
    EXPECT_EQ(pc::screen.shiftStatus, 1);
}

TEST(Settings, TheScreenKeepsAsManyScrolledOffLinesAsScrollbackLinesSays) {
    pc::BootHeadless();
    // 250 differs from the default of 10000, so a load that passed on the default would fail the
    // test.
    UseConfigText("ScrollbackLines=250\n");
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_EQ(pc::screen.scrolledOffCapacity, 250);
}

// A missing file, and anything but a regular file under the name (a FIFO that nobody writes,
// one whose writer never writes, a folder, a device), is refused with the same message at once.
TEST(Settings, MissingOrIrregularFileSaysSoAndKeepsTheRecord) {
    const std::string folder =
        testing::TempDir() + "mivo_config_test_kinds." + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = folder + "/fifo", held = folder + "/held";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    const int writer = open(held.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    for (const std::string& file :
         {std::string("/nonexistent/mivo.cfg"), fifo, held, folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        pc::BootHeadless();
        std::strcpy(appState.sessionConfig.TermType, "kept");
        UseConfig(file);
        EXPECT_EQ(LoadSettings(), 0);
        EXPECT_STREQ(appState.sessionConfig.TermType, "kept");
        EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Can't open " + file});
    }
    close(writer);
    std::remove(fifo.c_str());
    std::remove(held.c_str());
    rmdir(folder.c_str());
}

// A file of exactly the limit is read to its end; one byte more is refused whole with a
// message, and the start-up then fails as for an unreadable file.
TEST(Settings, FilesPastTheSizeLimitAreRefused) {
    const std::string last = "TermType=last\n";
    const std::string comment = std::string(99, ';') + "\n";
    std::string full;
    while (full.size() + comment.size() + last.size() <= tunables::kSettingsFileMaxBytes)
        full += comment;
    full += std::string(tunables::kSettingsFileMaxBytes - full.size() - last.size(), '\n') + last;
    ASSERT_EQ(full.size(), tunables::kSettingsFileMaxBytes);
    pc::BootHeadless();
    UseConfigText(full);
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_STREQ(appState.sessionConfig.TermType, "last");

    UseConfigText(";" + full);
    const std::string oneByteOver = localState.ConfigPath;
    std::strcpy(appState.sessionConfig.TermType, "kept");
    pc::BootHeadless();
    UseConfig(oneByteOver);
    EXPECT_EQ(LoadSettings(), 0);
    EXPECT_STREQ(appState.sessionConfig.TermType, "kept");
    const std::string limit = std::to_string(tunables::kSettingsFileMaxBytes / 1024);
    EXPECT_EQ(ScreenLines(),
              std::vector<std::string>{"Can't read " + oneByteOver + ": over " + limit + " KB"});
}

// host is the text looked up and after is what the same buffer holds afterwards: the address when
// result is 1, the unchanged text when it is 0.
struct AliasCase {
    const char* host;
    const char* after;
    int result;
};

TEST(HostAliases, LookupInTheHostsSection) {
    const AliasCase cases[] = {
        {"myhost", "192.168.1.10", 1},            // trailing comment cut off
        {"MyHost", "MyHost", 0},                  // names compare with case
        {"gw", "gw", 0},                          // an address must begin with a digit
        {"twice", "10.0.0.2", 1},                 // the first entry wins
        {"indented", "10.0.0.4", 1},              // leading blanks, tabs, further words
        {"lonely", "lonely", 0},                  // one word only: no entry
        {"after-second-header", "10.0.0.5", 1},   // a second *Hosts header changes nothing
        {"after-commands", "after-commands", 0},  // another header ends the search
        {"TermType=ansi", "TermType=ansi", 0},
    };
    pc::BootHeadless();
    UseConfig(Fixture("hosts.cfg"));
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(c.host);
        // LookupHostAlias writes the address over the name, so each case needs a fresh buffer,
        // with room for either.
        char host[kHostTextSize];
        std::strcpy(host, c.host);
        EXPECT_EQ(LookupHostAlias(host), c.result);
        EXPECT_STREQ(host, c.after);
    }
    // The same file serves as settings too: its host entries and later sections must not disturb
    // TermType.
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_STREQ(appState.sessionConfig.TermType, "vt100");

    char host[kHostTextSize] = "dos";
    UseConfig(Fixture("dos-line-ends.cfg"));
    EXPECT_EQ(LookupHostAlias(host), 1);
    // The address is the last thing compared, so a CR kept from the line end would show here.
    EXPECT_STREQ(host, "10.0.0.1");
}

// The lookup opens the file itself, without a LoadSettings before it, and reports a missing one in
// the same words. With 0 returned and the buffer untouched, the caller can still use what was
// typed as the host.
TEST(HostAliases, MissingFileLeavesTheHostText) {
    pc::BootHeadless();
    UseConfig("/nonexistent/mivo.cfg");
    char host[kHostTextSize] = "myhost";
    EXPECT_EQ(LookupHostAlias(host), 0);
    EXPECT_STREQ(host, "myhost");
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Can't open /nonexistent/mivo.cfg"});
}

}  // namespace
