// BOOTP and the name look-up over the embedded network (libslirp), which maps 10.0.2.2 to this
// machine's 127.0.0.1: a name server of the tests answers there on port 53 (binding it needs
// root; the tests that need it are skipped otherwise). 10.0.2.4 is a server that never answers:
// the embedded network answers no ARP for it, so nothing leaves it. The waits on silent servers
// are tested on the fake clock in name_server_wait_test.cpp; here one case keeps real time.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "net/wattcp/bootp.h"
#include "net/wattcp/config_file.h"
#include "net/wattcp/dns.h"
#include "net/wattcp/settings.h"
#include "net/wattcp/stack.h"
#include "pc/machine.h"
#include "tests/support/frames.h"

namespace {

using testing_support::Bytes;
using wattcp::stackSettings;

constexpr uint32_t kGuest = 0x0A00020F;        // 10.0.2.15
constexpr uint32_t kThisHost = 0x0A000202;     // 10.0.2.2
constexpr uint32_t kSilent = 0x0A000204;       // 10.0.2.4
constexpr uint32_t kEmbeddedDns = 0x0A000203;  // forwards to the real resolver: never asked

// The embedded network's driver, with the name queries it is given counted.
wattcp::PacketDriver watched;
int queriesToThisHost = 0;

// The IPv4 payload starts with the UDP header, whose bytes 2 and 3 are the destination port: 0 and
// 53. Frames are passed on whether counted or not, and a repeated query counts again.
bool SendWatched(const uint8_t* frame, int length) {
    testing_support::SentIpv4 ip;
    const Bytes bytes(frame, frame + length);
    if (testing_support::ReadIpv4(bytes, &ip) && ip.protocol == testing_support::kProtoUdp &&
        ip.destination == kThisHost && ip.payload.size() >= 4 && ip.payload[2] == 0 &&
        ip.payload[3] == 53) {
        ++queriesToThisHost;
    }
    return wattcp::slirpDriver.send(frame, length);
}

// The test name server on 127.0.0.1:53 with its table; the names it was asked, in order.
class NameServer {
  public:
    // "ready", "denied" (not root) or "busy".
    std::string Start(const std::vector<std::string>& table) {
        // The first word is the program itself, then come the port, the log file and the table
        // entries.
        std::vector<std::string> words = {MIVO_DNS_TEST_SERVER, "53", log_};
        words.insert(words.end(), table.begin(), table.end());
        int out[2];
        if (pipe(out) != 0) return "busy";
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe, through which it reports its one-word
            // state.
            dup2(out[1], 1);
            // The pointers lead into the strings of words, which therefore must not change before
            // execv. The list has to end with a null pointer.
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        // With the parent's write end closed, a child that dies early ends the pipe, and the wait
        // below finishes without taking the full 5 seconds.
        close(out[1]);
        char answer[16] = {};
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 5000) == 1) {
            const ssize_t n = read(out[0], answer, sizeof answer - 1);
            if (n > 0) answer[n] = '\0';
        }
        close(out[0]);
        // Cuts at the line end. If nothing was read the word is empty, which is handled like any
        // other answer than "ready".
        const std::string word(answer, std::strcspn(answer, "\n"));
        if (word != "ready") Stop();
        return word;
    }
    void Stop() {
        // Also guards kill: a pid of 0 or -1 would signal a group of processes or all that may be
        // signalled. -1 is the value before a start, after a stop and after a failed fork.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waits for the child to end, so it no longer holds port 53 when the next server starts.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~NameServer() {
        Stop();
        std::remove(log_.c_str());
    }
    // The names asked since the last call.
    std::vector<std::string> Asked() {
        // Reads the whole log each time and drops the first seen_ names, which earlier calls
        // returned. This relies on the log only growing while the object lives.
        std::ifstream in(log_);
        std::vector<std::string> names;
        for (std::string line; std::getline(in, line);) names.push_back(line);
        const std::vector<std::string> fresh(names.begin() + static_cast<long>(seen_), names.end());
        seen_ = names.size();
        return fresh;
    }

  private:
    pid_t pid_ = -1;
    // The process id keeps test programs that run side by side from sharing a log.
    std::string log_ = "/tmp/mivo-lookup-test-" + std::to_string(getpid()) + ".log";
    size_t seen_ = 0;
};

class OverSlirp : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        // Copies the real driver and replaces only its send function. That has to be done before
        // the stack starts, so that no frame goes out uncounted.
        watched = wattcp::slirpDriver;
        watched.send = SendWatched;
        queriesToThisHost = 0;
        wattcp::UsePacketDriver(&watched);
        wattcp::StartStack(watched);
    }
    void TearDown() override {
        wattcp::StopStack();
        wattcp::UsePacketDriver(nullptr);
    }

    // Configured as WATTCP.CFG would: the own address and these name servers.
    void Configure(std::vector<uint32_t> servers, const char* domain) {
        stackSettings.myIp = kGuest;
        stackSettings.netmask = 0xFFFFFF00;
        for (uint32_t server : servers)
            stackSettings.nameServers[stackSettings.nameServerCount++] = server;
        std::strcpy(stackSettings.domainsList, domain);
        stackSettings.domainTimeout = 20;
        // Comes last: the lines above only write settings, and this call makes the stack take over
        // the address.
        wattcp::ApplyStackAddress();
    }

    // The test server, or a reason to skip.
    bool StartServer(const std::vector<std::string>& table) {
        // Up to 20 tries with 250 ms between them, about 5 seconds. "denied" ends the loop at once
        // because trying again does not change the user's rights.
        for (int tries = 0; tries < 20; ++tries) {
            const std::string answer = server.Start(table);
            if (answer == "ready") return true;
            if (answer == "denied") break;
            usleep(250 * 1000);  // another test's server is going away
        }
        return false;
    }

    // The unsigned subtraction stays right when the clock wraps round between the two readings.
    static uint32_t MsSince(uint32_t start) { return wattcp::StackClock() - start; }

    // Destroyed with the fixture, after TearDown, so the server process outlives the stack that
    // talks to it.
    NameServer server;
};

TEST_F(OverSlirp, BootpTakesTheAddressRouterAndNameServerItGives) {
    ASSERT_TRUE(wattcp::RunBootp());
    EXPECT_EQ(stackSettings.myIp, kGuest);
    EXPECT_EQ(stackSettings.netmask, 0xFFFFFF00u);
    ASSERT_EQ(stackSettings.routeCount, 1);
    EXPECT_EQ(stackSettings.routes[0].gateway, kThisHost);
    ASSERT_EQ(stackSettings.nameServerCount, 1);
    EXPECT_EQ(stackSettings.nameServers[0], kEmbeddedDns);
}

TEST_F(OverSlirp, TriesTheDomainsCandidatesInOrder) {
    if (!StartServer({"a=192.0.2.1", "b.example.com=192.0.2.2", "c=192.0.2.3", "d=192.0.2.4"}))
        GTEST_SKIP() << "the test name server needs port 53 of 127.0.0.1 (root)";
    Configure({kThisHost}, "lab.example.com");
    struct Case {
        const char* name;
        const char* domain;
        uint32_t address;
        std::vector<std::string> asked;
    };
    // The domain loses its first label at each step, and the bare name comes last. "b" stops at
    // its second candidate because the table has b.example.com. The dot in "d." makes the name
    // absolute, so no domain is added. Dots around the domain in the "e" case do not reach the
    // queries, and with no entry in the table all three candidates are asked before 0 is returned.
    const Case cases[] = {
        {"a", "lab.example.com", 0xC0000201, {"a.lab.example.com", "a.example.com", "a.com", "a"}},
        {"b", "lab.example.com", 0xC0000202, {"b.lab.example.com", "b.example.com"}},
        {"c", "", 0xC0000203, {"c"}},
        {"d.", "lab.example.com", 0xC0000204, {"d"}},
        {"e", ".example.com.", 0, {"e.example.com", "e.com", "e"}},
    };
    for (const Case& c : cases) {
        std::strcpy(stackSettings.domainsList, c.domain);
        EXPECT_EQ(wattcp::LookUpName(c.name), c.address) << c.name;
        EXPECT_EQ(server.Asked(), c.asked) << c.name;
    }
}

TEST_F(OverSlirp, ANameInWattcpCfgIsLookedUpWhileTheInterfaceHasNoAddressYet) {
    if (!StartServer({"cookies.example=192.0.2.9"}))
        GTEST_SKIP() << "the test name server needs port 53 of 127.0.0.1 (root)";
    // The order of the lines matters: COOKIE is looked up during the reading, so the own address
    // and the name server must already be set.
    const char text[] =
        "MY_IP=10.0.2.15\nNETMASK=255.255.255.0\nNAMESERVER=10.0.2.2\nCOOKIE=cookies.example\n";
    wattcp::configNameLookUp = wattcp::LookUpName;
    // One byte less than the array, to leave out the closing zero of the string.
    wattcp::ReadConfigText(reinterpret_cast<const uint8_t*>(text), sizeof text - 1, 1);
    // Taken out again at once, as the hook is global and would stay set for later tests.
    wattcp::configNameLookUp = nullptr;
    ASSERT_EQ(stackSettings.cookieServerCount, 1);
    EXPECT_EQ(stackSettings.cookieServers[0], 0xC0000209u);
}

TEST_F(OverSlirp, ASilentServerIsSkippedForTheRestOfTheLookUp) {
    if (!StartServer({"a=192.0.2.1"}))
        GTEST_SKIP() << "the test name server needs port 53 of 127.0.0.1 (root)";
    Configure({kSilent, kThisHost}, "lab.example.com");
    const uint32_t start = wattcp::StackClock();
    EXPECT_EQ(wattcp::LookUpName("a"), 0xC0000201u);
    const uint32_t elapsed = MsSince(start);
    EXPECT_EQ(server.Asked(),
              (std::vector<std::string>{"a.lab.example.com", "a.example.com", "a.com", "a"}));
    // One wait for the silent server, at the first name; none for the later ones (in real
    // time, with a real name server behind it).
    EXPECT_GE(elapsed, 2900u);
    // Four names are asked. A wait of at least 2900 for the silent server at each of them would
    // come to 11600 or more and fail here.
    EXPECT_LT(elapsed, 5900u);
}

TEST_F(OverSlirp, AServerReportedUnreachableIsSkippedAtOnce) {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only an address in use counts as taken. Without root the bind fails for lack of rights, and
    // the test still runs, since it needs no server of its own.
    const bool taken =
        bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 && errno == EADDRINUSE;
    // Gives the port up again if the bind succeeded: the look-up below needs it to have no
    // listener.
    close(probe);
    if (taken) GTEST_SKIP() << "something answers on port 53 of 127.0.0.1";
    Configure({kThisHost}, "lab.example.com");
    const uint32_t start = wattcp::StackClock();
    EXPECT_EQ(wattcp::LookUpName("a"), 0u);
    EXPECT_LT(MsSince(start), 2900u) << "no wait for the server's time-out";
    // The domain gives four candidate names, so one query means that the server was left out for
    // the other three.
    EXPECT_EQ(queriesToThisHost, 1) << "asked once, then skipped";
}

TEST_F(OverSlirp, WithoutNameServersNothingIsAsked) {
    // With an empty list the look-up has to return 0 by itself; the counter shows that it did not
    // fall back on the embedded network's host.
    Configure({}, "lab.example.com");
    EXPECT_EQ(wattcp::LookUpName("a"), 0u);
    EXPECT_EQ(queriesToThisHost, 0);
}

}  // namespace
