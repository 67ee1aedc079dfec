// The real client in a pseudo-terminal against a host on 127.0.0.1:
// - BM_IdleSessionCpu: CPU time the connected client uses in 10 s with nothing to do.
// - BM_KeyToHost: from a key written to the terminal to its byte arriving at the host;
//   BM_KeyToHostDuringFlood: the same while the host sends text as fast as the client takes it
//   and a terminal emulator (libvterm) draws all the client writes; BM_KeyToHostAfterBurst:
//   while the client shows the end of a burst of text (a large cat) and hands its lines to the
//   terminal's scrollback.
// - BM_StartToConnected: from starting the program to the TCP connection accepted by a host;
//   BM_StartToGreetingShown: to the demo host's greeting drawn on the terminal.
// - BM_Receive64MiB: 64 MiB of text lines from the demo host, from the key that asks for them
//   to the last line drawn on the terminal.
// Each runs side by side in the same run for both builds and for two peers: Debian's inetutils
// telnet and busybox telnet, started the same way. mivo-pd runs with no WATTCP.CFG, so it
// configures through BOOTP on its embedded network and reaches 127.0.0.1 as 10.0.2.2.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A copy of a client build in a folder of its own, with a mivo.cfg of ours beside it (and no
// WATTCP.CFG: the folder is the client's current directory).
std::string InstallClient(const char* build) {
    char folder[] = "/tmp/mivo-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    const std::string path = std::string(folder) + "/" + fs::path(build).filename().string();
    fs::copy_file(build, path);
    std::ofstream(std::string(folder) + "/mivo.cfg") << "TermType=vt100\nKanji=SJIS\n";
    return path;
}

std::string InstallClient() {
    static const std::string path = InstallClient(MIVO_PCTCP_PATH);
    return path;
}

std::string InstallPdClient() {
    static const std::string path = InstallClient(MIVO_PD_PATH);
    return path;
}

enum class Client { kMivo, kMivoPd, kInetutilsTelnet, kBusyboxTelnet };

// How a client names this machine's 127.0.0.1.
std::string Loopback(Client client) {
    return client == Client::kMivoPd ? "10.0.2.2" : "127.0.0.1";
}

// The program line of a client connecting to this machine's port.
std::vector<std::string> CommandLine(Client client, int port) {
    const std::string portText = std::to_string(port);
    const std::string host = Loopback(client);
    switch (client) {
        case Client::kMivo:
            return {InstallClient(), host, portText};
        case Client::kMivoPd:
            return {InstallPdClient(), host, portText};
        case Client::kInetutilsTelnet:
            return {"telnet", host, portText};
        case Client::kBusyboxTelnet:
            return {"busybox", "telnet", host, portText};
    }
    return {};
}

// What a client shows once it is connected and ready for keys.
const char* ReadyText(Client client) {
    return client == Client::kMivo || client == Client::kMivoPd ? "Telnet" : "Escape character";
}

// The client running in an 80 x 25 pseudo-terminal, its output drained all the time (a full
// terminal would block it) and kept for WaitForOutput.
class PtyClient {
  public:
    PtyClient(Client client, int port) {
        winsize size{25, 80, 0, 0};
        const std::vector<std::string> line = CommandLine(client, port);
        std::vector<char*> argv;
        for (const std::string& word : line) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // A client build runs in its own folder; the telnet peers, found on the PATH, stay.
            const fs::path folder = fs::path(line[0]).parent_path();
            if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
            unsetenv("WATTCP.CFG");
            unsetenv("MIVO_PKTDRV");
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        drain_ = std::thread([this] { Drain(); });
    }
    // Off: what the client writes is drawn on a terminal's screen (libvterm's, 80 x 25) and not
    // kept, as a terminal showing a flood would.
    void KeepOutput(bool on) { keep_ = on; }
    ~PtyClient() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        stop_ = true;
        drain_.join();
        close(master_);
    }
    pid_t Pid() const { return pid_; }
    void Type(char key) {
        if (write(master_, &key, 1) != 1) std::abort();
    }
    bool WaitForOutput(const std::string& text, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (output_.find(text, searchFrom_) != std::string::npos) return true;
                // A long stream is searched once: only its tail can still hold the start.
                if (output_.size() > text.size()) searchFrom_ = output_.size() - text.size();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

  private:
    void Drain() {
        char buffer[64 * 1024];
        VTerm* terminal = vterm_new(25, 80);
        vterm_set_utf8(terminal, 1);
        vterm_screen_reset(vterm_obtain_screen(terminal), 1);
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            if (!keep_) {
                vterm_input_write(terminal, buffer, static_cast<size_t>(n));
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, static_cast<size_t>(n));
        }
        vterm_free(terminal);
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::thread drain_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> keep_{true};
    std::mutex mutex_;
    std::string output_;
    size_t searchFrom_ = 0;
};

// A host on 127.0.0.1 that accepts one connection and opens as common servers do.
class Host {
  public:
    Host() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
            listen(listener_, 1) < 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) < 0) {
            std::abort();
        }
        port_ = ntohs(a.sin_port);
    }
    ~Host() {
        if (peer_ >= 0) close(peer_);
        close(listener_);
    }
    int Port() const { return port_; }
    bool Accept(int ms) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return false;
        peer_ = accept(listener_, nullptr, nullptr);
        return peer_ >= 0;
    }
    // WILL ECHO, WILL SUPPRESS-GO-AHEAD; the client's answers are read and dropped.
    void Negotiate() {
        const unsigned char open[] = {255, 251, 1, 255, 251, 3};
        if (send(peer_, open, sizeof open, 0) != sizeof open) std::abort();
        while (Receive(200) > 0) {
        }
    }
    // Waits up to ms for bytes; returns how many came (0: none in time).
    int Receive(int ms) {
        pollfd p{peer_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return 0;
        char buffer[256];
        return static_cast<int>(recv(peer_, buffer, sizeof buffer, 0));
    }
    // Waits up to ms for the byte key among what the client sends; false when it never came.
    bool ReceiveByte(char key, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd p{peer_, POLLIN, 0};
            if (left.count() < 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
            char buffer[256];
            const ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            if (std::find(buffer, buffer + n, key) != buffer + n) return true;
        }
    }
    int Peer() const { return peer_; }

  private:
    int listener_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

double CpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Connected {
    Host host;
    PtyClient client;
    bool ok = false;
    explicit Connected(Client kind) : client(kind, host.Port()) {
        ok = host.Accept(10000);
        if (ok) host.Negotiate();
        ok = ok && client.WaitForOutput(ReadyText(kind), 5000);
    }
};

void BM_IdleSessionCpu(benchmark::State& state, Client kind) {
    for (auto _ : state) {
        Connected session(kind);
        if (!session.ok) {
            state.SkipWithError("the client did not connect");
            return;
        }
        const double before = CpuSeconds(session.client.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = CpuSeconds(session.client.Pid()) - before;
        state.SetIterationTime(used);
        state.counters["cpu_ms_per_10s"] = used * 1000;
        state.counters["cpu_ms_until_idle"] = before * 1000;  // start-up and connecting
    }
}

// Types a key every paceMs and times each until the host has it; the iteration time is the
// latency, and the counters give its median, 90th percentile and worst. beforeKey, when given,
// runs before each key, untimed.
void TimeKeys(benchmark::State& state, Connected& session, int paceMs,
              const std::function<void()>& beforeKey = {}) {
    std::vector<double> latencies;
    for (auto _ : state) {
        if (beforeKey) beforeKey();
        const auto start = Clock::now();
        session.client.Type('a');
        if (!session.host.ReceiveByte('a', 2000)) {
            state.SkipWithError("a key never reached the host");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
    state.counters["p90_us"] = latencies[latencies.size() * 9 / 10] * 1e6;
    state.counters["max_us"] = latencies.back() * 1e6;
}

void BM_KeyToHost(benchmark::State& state, Client kind) {
    Connected session(kind);
    if (!session.ok) {
        state.SkipWithError("the client did not connect");
        return;
    }
    TimeKeys(state, session, 2);  // keys as a fast typist's
}

// About bytes of text lines, each differing from the last, so that every frame changes.
std::string FloodLines(size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) {
        for (int col = 0; col < 78; ++col) text += static_cast<char>('!' + (line + col) % 94);
        text += "\r\n";
    }
    return text;
}

// Text lines sent to the client as fast as it takes them, from a thread of their own, until the
// flood is destroyed.
class Flood {
  public:
    explicit Flood(int socket) : thread_([this, socket] { Run(socket); }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

  private:
    void Run(int socket) {
        const std::string text = FloodLines(1 << 20);
        size_t at = 0;
        while (!stop_) {
            pollfd p{socket, POLLOUT, 0};
            if (poll(&p, 1, 50) != 1) continue;
            const ssize_t n = send(socket, text.data() + at, text.size() - at, MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            if (n > 0) at = (at + static_cast<size_t>(n)) % text.size();
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_KeyToHostDuringFlood(benchmark::State& state, Client kind) {
    Connected session(kind);
    if (!session.ok) {
        state.SkipWithError("the client did not connect");
        return;
    }
    session.client.KeepOutput(false);
    Flood flood(session.host.Peer());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the flood is under way
    TimeKeys(state, session, 20);                                 // keys as a typist's
}

// A burst of 2 MiB of lines (more than the scrollback's 10,000 kept, so a line for those left
// out goes first), then keys a millisecond apart while the client shows its end and hands its
// lines over; a new burst every kKeysPerBurst keys.
void BM_KeyToHostAfterBurst(benchmark::State& state, Client kind) {
    constexpr int kKeysPerBurst = 150;
    Connected session(kind);
    if (!session.ok) {
        state.SkipWithError("the client did not connect");
        return;
    }
    session.client.KeepOutput(false);
    const std::string burst = FloodLines(2 << 20);
    int keys = 0;
    TimeKeys(state, session, 1, [&] {
        if (keys++ % kKeysPerBurst != 0) return;
        for (size_t at = 0; at < burst.size();) {
            const ssize_t n = send(session.host.Peer(), burst.data() + at, burst.size() - at, 0);
            if (n <= 0) std::abort();
            at += static_cast<size_t>(n);
        }
    });
}

void BM_StartToConnected(benchmark::State& state, Client kind) {
    for (auto _ : state) {
        Host host;
        const auto start = Clock::now();
        PtyClient client(kind, host.Port());
        if (!host.Accept(10000)) {
            state.SkipWithError("the client did not connect");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// The demo host on a free port, with a script when one is given; returns its pid and stores
// the port.
pid_t StartDemoHost(const std::string& portFile, int& port, const std::string& script = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        if (script.empty()) {
            execl(MIVO_DEMO_HOST_PATH, MIVO_DEMO_HOST_PATH, "--port-file", portFile.c_str(),
                  "--timeout", "20", nullptr);
        } else {
            execl(MIVO_DEMO_HOST_PATH, MIVO_DEMO_HOST_PATH, "--port-file", portFile.c_str(),
                  "--timeout", "120", "--script", script.c_str(), nullptr);
        }
        _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(portFile);
        if (in >> port) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::abort();
}

void BM_StartToGreetingShown(benchmark::State& state, Client kind) {
    const std::string portFile = fs::path(InstallClient()).parent_path() / "demo-port";
    for (auto _ : state) {
        fs::remove(portFile);
        int port = 0;
        const pid_t demo = StartDemoHost(portFile, port);
        const auto start = Clock::now();
        {
            PtyClient client(kind, port);
            if (!client.WaitForOutput("Everything", 10000)) {
                state.SkipWithError("the greeting was never shown");
            }
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
        kill(demo, SIGTERM);
        waitpid(demo, nullptr, 0);
    }
}
constexpr long long kBulkBytes = 64LL << 20;

void BM_Receive64MiB(benchmark::State& state, Client kind) {
    const fs::path folder = fs::path(InstallClient()).parent_path();
    const std::string portFile = folder / "bulk-port";
    const std::string script = folder / "bulk.script";
    std::ofstream(script) << "expect g\nbulk " << kBulkBytes << "\nsend \\r\\nBULK-END\\r\\n\n"
                          << "sleep 60000\n";
    for (auto _ : state) {
        fs::remove(portFile);
        int port = 0;
        const pid_t demo = StartDemoHost(portFile, port, script);
        {
            PtyClient client(kind, port);
            if (!client.WaitForOutput("Telnet", 10000)) {
                state.SkipWithError("the client did not connect");
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));  // options settled
                const auto start = Clock::now();
                client.Type('g');
                if (!client.WaitForOutput("BULK-END", 120000)) {
                    state.SkipWithError("the last line was never shown");
                }
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                state.SetIterationTime(seconds);
                state.counters["MiB_per_s"] = 64 / seconds;
            }
        }
        kill(demo, SIGTERM);
        waitpid(demo, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, Client> clients[] = {
        {"mivo", Client::kMivo},
        {"mivo_pd", Client::kMivoPd},
        {"inetutils_telnet", Client::kInetutilsTelnet},
        {"busybox_telnet", Client::kBusyboxTelnet}};
    using benchmark::RegisterBenchmark;
    for (const auto& [name, kind] : clients) {
        if (kind == Client::kMivoPd && !fs::exists(MIVO_PD_PATH)) {
            std::fprintf(stderr, "no %s: build mivo-pd for its rows\n", MIVO_PD_PATH);
            continue;
        }
        const std::string suffix = std::string("/") + name;
        RegisterBenchmark(("BM_IdleSessionCpu" + suffix).c_str(), BM_IdleSessionCpu, kind)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("BM_KeyToHost" + suffix).c_str(), BM_KeyToHost, kind)
            ->Iterations(300)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("BM_KeyToHostDuringFlood" + suffix).c_str(), BM_KeyToHostDuringFlood,
                          kind)
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("BM_KeyToHostAfterBurst" + suffix).c_str(), BM_KeyToHostAfterBurst, kind)
            ->Iterations(600)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("BM_StartToConnected" + suffix).c_str(), BM_StartToConnected, kind)
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("BM_StartToGreetingShown" + suffix).c_str(), BM_StartToGreetingShown,
                          kind)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        if (kind == Client::kMivo || kind == Client::kMivoPd) {
            RegisterBenchmark(("BM_Receive64MiB" + suffix).c_str(), BM_Receive64MiB, kind)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
