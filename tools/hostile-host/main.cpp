// mivo-hostile-host: a host on 127.0.0.1 that misbehaves in the ways the end-to-end fault
// tests need, for one connection.
//
//   mivo-hostile-host [--port N] [--port-file FILE] [--timeout SECONDS] [--record FILE]
//                     [--stats FILE] [--banner TEXT] [--flood TEXT] [--random MIB]
//                     [--tail TEXT] [--deaf] [--answer mirror|contrary|opposite]
//                     [--reset-after BYTES] [--half-close] [--close-at-once]
//                     [--form-feed-every MS]
//                     [--zmodem-blob NAME [--zmodem-blob-size BYTES] [--write-blob FILE]]
//                     [--zmodem-endless NAME]
//
// TEXT takes the escapes \r \n \t \e \xNN \\; in a flood, %n is the repetition's number. The
// banner goes first, then the flood (until SIGUSR1) or the random bytes (with no form feed,
// which waits for a key in the client), then the tail.
// --deaf never reads until SIGUSR2 or until the client has gone (then what waits is read, for
// the record); its receive buffer is kept small so that the client's queue fills soon.
// --answer sends a common server's opening and answers every option command as named.
// --half-close shuts the sending side once all is sent and data from the client waits unread.
// --reset-after resets the connection once that many bytes are sent; --close-at-once closes
// it as soon as it is accepted.
// --form-feed-every sends a form feed (which waits for a key in the client) every MS
// milliseconds from the connect on, besides whatever else it sends.
// --zmodem-blob sends after the banner, in the same piece, a whole ZMODEM session that needs no
// answer: the file NAME (one line of text, or that line again and again to BYTES bytes)
// offered, its data, its end and the session's end. --write-blob writes that session to FILE
// as a file on a host holds it (to be shown with cat there), and ends without listening.
// --zmodem-endless sends after the banner a ZMODEM session offering NAME of 1000 bytes, then
// its data as the flood, without end until SIGUSR1.
//
// The stats file holds the option commands received (in all and in each second since the
// connect), the bytes received and sent, the flood's repetitions and whether all is produced.
// Exit status: 0 the connection ended, 1 bad use or set-up failure, 2 the time-out ended it,
// 3 no connection came in time.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/demo-host/listener.h"
#include "tools/demo-host/script.h"
#include "tools/hostile-host/hostile_session.h"
#include "tools/hostile-host/zmodem_frames.h"

namespace {

// A receive buffer this small (the kernel doubles it) fills after a few kilobytes.
constexpr int kDeafReceiveBuffer = 4096;

constexpr char kBlobText[] = "written by a host that never asked\n";
constexpr uint32_t kEndlessOffered = 1000;

struct Arguments {
    int port = 0;
    std::string portFile;
    int timeoutSeconds = 60;
    bool closeAtOnce = false;
    std::string zmodemBlob;     // the name of the file sent with --zmodem-blob
    std::string zmodemEndless;  // ... with --zmodem-endless
    long long zmodemBlobSize = sizeof kBlobText - 1;  // the bytes of the blob's file
    std::string blobFile;                             // where --write-blob writes the blob
    hostile::Fault fault;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "mivo-hostile-host: %s\nusage: mivo-hostile-host [--port N] [--port-file FILE] "
                 "[--timeout SECONDS] [--record FILE] [--stats FILE] [--banner TEXT] "
                 "[--flood TEXT] [--random MIB] [--tail TEXT] [--deaf] "
                 "[--answer mirror|contrary|opposite] [--reset-after BYTES] [--half-close] "
                 "[--close-at-once] [--form-feed-every MS] "
                 "[--zmodem-blob NAME [--zmodem-blob-size BYTES] [--write-blob FILE]] "
                 "[--zmodem-endless NAME]\n",
                 why);
    return 1;
}

bool ParseFlag(const std::string& flag, Arguments& args) {
    if (flag == "--deaf")
        args.fault.deaf = true;
    else if (flag == "--half-close")
        args.fault.halfClose = true;
    else if (flag == "--close-at-once")
        args.closeAtOnce = true;
    else
        return false;
    return true;
}

bool ParseAnswer(const std::string& how, hostile::Answer& answer) {
    if (how == "mirror")
        answer = hostile::Answer::kMirror;
    else if (how == "contrary")
        answer = hostile::Answer::kContrary;
    else if (how == "opposite")
        answer = hostile::Answer::kOpposite;
    else
        return false;
    return true;
}

// False when the option is unknown or its value bad.
bool ParseOption(const std::string& option, const char* value, Arguments& args) {
    hostile::Fault& fault = args.fault;
    long long mib = 0;
    if (option == "--port") return demo::ParseNumber(value, 0, 65535, args.port);
    if (option == "--timeout") return demo::ParseNumber(value, 1, 3600, args.timeoutSeconds);
    if (option == "--reset-after") return demo::ParseNumber(value, 1, 1LL << 40, fault.resetAfter);
    if (option == "--form-feed-every")
        return demo::ParseNumber(value, 1, 60000, fault.formFeedEveryMs);
    if (option == "--zmodem-blob-size")
        return demo::ParseNumber(value, 0, 1LL << 30, args.zmodemBlobSize);
    if (option == "--random") {
        if (!demo::ParseNumber(value, 1, 4096, mib)) return false;
        fault.randomBytes = mib << 20;
        return true;
    }
    if (option == "--banner") return demo::Unescape(value, fault.banner);
    if (option == "--flood") return demo::Unescape(value, fault.flood);
    if (option == "--tail") return demo::Unescape(value, fault.tail);
    if (option == "--answer") return ParseAnswer(value, fault.answer);
    std::string* path = option == "--port-file"        ? &args.portFile
                        : option == "--record"         ? &fault.recordPath
                        : option == "--stats"          ? &fault.statsPath
                        : option == "--zmodem-blob"    ? &args.zmodemBlob
                        : option == "--zmodem-endless" ? &args.zmodemEndless
                        : option == "--write-blob"     ? &args.blobFile
                                                       : nullptr;
    if (path == nullptr) return false;
    *path = value;
    return true;
}

// The blob's file: its line of text repeated and cut to its size.
std::string BlobData(const Arguments& args) {
    const std::string line = kBlobText;
    std::string data;
    const auto size = static_cast<size_t>(args.zmodemBlobSize);
    data.reserve(size);
    while (data.size() < size) data += line.substr(0, size - data.size());
    return data;
}

// The ZMODEM sessions asked for, after the banner. False when the endless data would hold the
// flood's "%n".
bool AddZmodemFrames(Arguments& args, std::string& why) {
    hostile::Fault& fault = args.fault;
    if (!args.zmodemBlob.empty())
        fault.banner += hostile::ZmodemBlob(args.zmodemBlob, BlobData(args));
    if (args.zmodemEndless.empty()) return true;
    fault.banner += hostile::ZmodemEndlessOpening(args.zmodemEndless, kEndlessOffered);
    fault.flood = hostile::ZmodemEndlessData();
    if (fault.flood.find("%n") == std::string::npos) return true;
    why = "the endless data holds %n";
    return false;
}

bool ParseArguments(int argc, char** argv, Arguments& args, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (ParseFlag(option, args)) continue;
        if (i + 1 >= argc) {
            why = "missing value for " + option;
            return false;
        }
        if (!ParseOption(option, argv[i + 1], args)) {
            why = "unknown option or bad value: " + option + " " + argv[i + 1];
            return false;
        }
        ++i;
    }
    args.fault.timeoutMs = args.timeoutSeconds * 1000;
    if (!args.blobFile.empty() && args.zmodemBlob.empty()) {
        why = "--write-blob needs --zmodem-blob";
        return false;
    }
    return AddZmodemFrames(args, why);
}

// --write-blob: 0 once the file holds the session.
int WriteBlobFile(const Arguments& args) {
    const std::string session = hostile::ZmodemSession(args.zmodemBlob, BlobData(args));
    FILE* file = std::fopen(args.blobFile.c_str(), "wb");
    if (file != nullptr && std::fwrite(session.data(), 1, session.size(), file) == session.size() &&
        std::fclose(file) == 0)
        return 0;
    std::fprintf(stderr, "mivo-hostile-host: cannot write %s\n", args.blobFile.c_str());
    return 1;
}

void OnEndFlood(int) {
    hostile::EndFlood();
}

void OnStartReading(int) {
    hostile::StartReading();
}

// No SA_RESTART: the signal ends the session's sleep at once.
void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Catch(SIGUSR1, OnEndFlood);
    Catch(SIGUSR2, OnStartReading);
    Arguments args;
    std::string why;
    if (!ParseArguments(argc, argv, args, why)) return Usage(why.c_str());
    if (!args.blobFile.empty()) return WriteBlobFile(args);

    int port = 0;
    const int listener = demo::Listen(args.port, 1, args.fault.deaf ? kDeafReceiveBuffer : 0, port);
    if (listener < 0) {
        std::fprintf(stderr, "mivo-hostile-host: cannot listen on 127.0.0.1 port %d: %s\n",
                     args.port, std::strerror(errno));
        return 1;
    }
    if (!args.portFile.empty() && !demo::WritePortFile(args.portFile, port)) {
        std::fprintf(stderr, "mivo-hostile-host: cannot write %s\n", args.portFile.c_str());
        return 1;
    }
    const int fd = demo::AcceptWithin(listener, args.fault.timeoutMs);
    close(listener);
    if (fd < 0) {
        std::fprintf(stderr, "mivo-hostile-host: no connection within %d s\n", args.timeoutSeconds);
        return 3;
    }
    if (args.closeAtOnce) {
        close(fd);
        return 0;
    }
    return hostile::RunSession(fd, args.fault);
}
