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
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/demo-host/greeting.h"
#include "tools/demo-host/listener.h"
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
            ok = demo::ParseNumber(value, 0, 65535, args.port);
        else if (flag == "--port-file")
            args.portFile = value;
        else if (flag == "--script")
            args.scriptPath = value;
        else if (flag == "--record")
            args.recordPath = value;
        else if (flag == "--timeout")
            ok = demo::ParseNumber(value, 1, 86400, args.timeoutSeconds);
        else if (flag == "--connections")
            ok = demo::ParseNumber(value, 1, 1000, args.connections);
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
    const int listener = demo::Listen(args.port, args.neverAccept ? 0 : 4, 0, port);
    if (listener < 0) {
        std::fprintf(stderr, "mivo-demo-host: cannot listen on 127.0.0.1 port %d: %s\n", args.port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("mivo-demo-host: listening on 127.0.0.1 port %d\n", port);
    std::fflush(stdout);
    if (!args.portFile.empty() && !demo::WritePortFile(args.portFile, port)) {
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
        const int fd = demo::AcceptWithin(listener, options.timeoutMs);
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
