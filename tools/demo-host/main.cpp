// mivo-demo-host: a small Telnet server on 127.0.0.1 for trying Mivo and for its tests.
//
//   mivo-demo-host [--port N] [--port-file FILE] [--kanji sjis|jis|euc|utf8] [--script FILE]
//                  [--record FILE] [--timeout SECONDS] [--connections N] [--never-accept]
//
// Port 0 (the default) takes any free port; the port is printed and, with --port-file, written
// to FILE. Without a script each connection gets the colour greeting and an echo; `exit`
// typed on a line ends it. Exit status: 0 done, 1 bad use or set-up failure, 2 a script step
// failed, 3 no connection came in time.
//
// --never-accept makes a host that has stopped answering: it listens with the smallest queue
// and accepts nothing for --timeout seconds, so once one connection waits in the queue, the
// next attempt gets no answer and times out.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/demo-host/greeting.h"
#include "tools/demo-host/script.h"
#include "tools/demo-host/telnet_server.h"

namespace {

struct Arguments {
    int port = 0;
    std::string portFile;
    demo::KanjiCode kanji = demo::KanjiCode::kSjis;
    std::string scriptPath;
    std::string recordPath;
    int timeoutSeconds = 300;
    int connections = 1;
    bool neverAccept = false;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "mivo-demo-host: %s\nusage: mivo-demo-host [--port N] [--port-file FILE] "
                 "[--kanji sjis|jis|euc|utf8] [--script FILE] [--record FILE] [--timeout SECONDS] "
                 "[--connections N] [--never-accept]\n",
                 why);
    return 1;
}

bool ParseNumber(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseArguments(int argc, char** argv, Arguments& args, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--never-accept") {
            args.neverAccept = true;
            continue;
        }
        if (i + 1 >= argc) {
            why = "missing value for " + flag;
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (flag == "--port")
            ok = ParseNumber(value, 0, 65535, args.port);
        else if (flag == "--port-file")
            args.portFile = value;
        else if (flag == "--script")
            args.scriptPath = value;
        else if (flag == "--record")
            args.recordPath = value;
        else if (flag == "--timeout")
            ok = ParseNumber(value, 1, 86400, args.timeoutSeconds);
        else if (flag == "--connections")
            ok = ParseNumber(value, 1, 1000, args.connections);
        else if (flag == "--kanji") {
            const std::string code = value;
            if (code == "sjis")
                args.kanji = demo::KanjiCode::kSjis;
            else if (code == "jis")
                args.kanji = demo::KanjiCode::kJis;
            else if (code == "euc")
                args.kanji = demo::KanjiCode::kEuc;
            else if (code == "utf8")
                args.kanji = demo::KanjiCode::kUtf8;
            else
                ok = false;
        } else {
            why = "unknown option " + flag;
            return false;
        }
        if (!ok) {
            why = "bad value for " + flag + ": " + value;
            return false;
        }
    }
    return true;
}

// Listens on 127.0.0.1; returns the socket and stores the port taken, -1 on failure.
int Listen(int port, int backlog, int& boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        listen(fd, backlog) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        close(fd);
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

// Written whole under a temporary name first, so a reader never sees half a number.
bool WritePortFile(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr) return false;
    const bool written = std::fprintf(f, "%d\n", port) > 0;
    return std::fclose(f) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

int AcceptWithin(int listener, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Arguments args;
    std::string why;
    if (!ParseArguments(argc, argv, args, why)) return Usage(why.c_str());

    demo::SessionOptions options;
    options.recordPath = args.recordPath;
    options.timeoutMs = args.timeoutSeconds * 1000;
    if (!demo::ConvertFromUtf8(demo::GreetingText(args.kanji), args.kanji, options.greeting) ||
        !demo::ConvertFromUtf8(demo::FarewellText(), args.kanji, options.farewell)) {
        std::fprintf(stderr, "mivo-demo-host: iconv cannot convert the greeting\n");
        return 1;
    }
    if (!args.scriptPath.empty() && !demo::LoadScript(args.scriptPath, options.script, why)) {
        std::fprintf(stderr, "mivo-demo-host: %s\n", why.c_str());
        return 1;
    }

    int port = 0;
    const int listener = Listen(args.port, args.neverAccept ? 0 : 4, port);
    if (listener < 0) {
        std::fprintf(stderr, "mivo-demo-host: cannot listen on 127.0.0.1 port %d: %s\n", args.port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("mivo-demo-host: listening on 127.0.0.1 port %d\n", port);
    std::fflush(stdout);
    if (!args.portFile.empty() && !WritePortFile(args.portFile, port)) {
        std::fprintf(stderr, "mivo-demo-host: cannot write %s\n", args.portFile.c_str());
        return 1;
    }

    if (args.neverAccept) {
        sleep(static_cast<unsigned>(args.timeoutSeconds));
        close(listener);
        return 0;
    }
    int status = 0;
    for (int served = 0; served < args.connections; ++served) {
        const int fd = AcceptWithin(listener, options.timeoutMs);
        if (fd < 0) {
            std::fprintf(stderr, "mivo-demo-host: no connection within %d s\n",
                         args.timeoutSeconds);
            status = 3;
            break;
        }
        if (demo::RunTelnetSession(fd, options) != 0) status = 2;
        close(fd);
    }
    close(listener);
    return status;
}
