// A name server for the tests: answers A queries over UDP on 127.0.0.1 from a table given on
// the command line, and writes each name it was asked, one a line, to a log file.
//
//   mivo-dns-test-server PORT LOG [--silent-first N] [NAME=ANSWER ...]
//
// ANSWER is a dotted address (an A record), "nx" (no such name) or "silent" (no reply at all);
// names not in the table get "no such name". The first N queries get no reply whatever they
// ask. Once bound it prints "ready" on standard output; when the port cannot be had it prints
// "denied" (no permission) or "busy" and exits with 1. It runs until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Answer {
    enum Kind { kAddress, kNoSuchName, kSilent } kind;
    uint8_t address[4];
};

std::map<std::string, Answer> ParseTable(int count, char** entries) {
    std::map<std::string, Answer> table;
    for (int i = 0; i < count; ++i) {
        const std::string entry = entries[i];
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string value = entry.substr(equals + 1);
        Answer answer{Answer::kNoSuchName, {}};
        if (value == "silent") {
            answer.kind = Answer::kSilent;
        } else if (value != "nx" && inet_pton(AF_INET, value.c_str(), answer.address) == 1) {
            answer.kind = Answer::kAddress;
        }
        table[entry.substr(0, equals)] = answer;
    }
    return table;
}

// The question's name as dotted text and where the question ends; false when it does not parse.
bool ReadQuestion(const uint8_t* query, size_t length, std::string* name, size_t* end) {
    if (length < 12) return false;
    size_t pos = 12;
    name->clear();
    while (pos < length && query[pos] != 0) {
        const size_t label = query[pos++];
        if (label > 63 || pos + label > length) return false;
        if (!name->empty()) *name += '.';
        name->append(reinterpret_cast<const char*>(query + pos), label);
        pos += label;
    }
    if (pos + 5 > length) return false;
    *end = pos + 5;  // the zero, type and class
    return true;
}

size_t BuildReply(const uint8_t* query, size_t questionEnd, const Answer& answer, uint8_t* out) {
    std::memcpy(out, query, questionEnd);
    const bool found = answer.kind == Answer::kAddress;
    out[2] = static_cast<uint8_t>(0x80 | (query[2] & 0x01));  // response, RD copied
    out[3] = found ? 0x80 : 0x83;                             // RA; no error or no such name
    out[4] = 0, out[5] = 1;
    out[6] = 0, out[7] = found ? 1 : 0;
    std::memset(out + 8, 0, 4);
    if (!found) return questionEnd;
    const uint8_t record[12] = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
    std::memcpy(out + questionEnd, record, sizeof record);
    std::memcpy(out + questionEnd + sizeof record, answer.address, 4);
    return questionEnd + sizeof record + 4;
}

int Bind(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    std::puts(errno == EACCES ? "denied" : "busy");
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: mivo-dns-test-server PORT LOG [--silent-first N] [NAME=ANSWER ...]\n",
                   stderr);
        return 2;
    }
    FILE* log = std::fopen(argv[2], "w");
    if (!log) return 2;
    int first = 3;
    long silentLeft = 0;
    if (argc > 4 && std::strcmp(argv[3], "--silent-first") == 0) {
        silentLeft = std::strtol(argv[4], nullptr, 10);
        first = 5;
    }
    const std::map<std::string, Answer> table = ParseTable(argc - first, argv + first);
    const int fd = Bind(std::atoi(argv[1]));
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        uint8_t query[512], reply[600];
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t length =
            recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        std::string name;
        size_t questionEnd = 0;
        if (length <= 0 || !ReadQuestion(query, static_cast<size_t>(length), &name, &questionEnd))
            continue;
        std::fprintf(log, "%s\n", name.c_str());
        std::fflush(log);
        if (silentLeft > 0) {
            --silentLeft;
            continue;
        }
        const auto entry = table.find(name);
        const Answer answer =
            entry == table.end() ? Answer{Answer::kNoSuchName, {}} : entry->second;
        if (answer.kind == Answer::kSilent) continue;
        const size_t replyLength = BuildReply(query, questionEnd, answer, reply);
        sendto(fd, reply, replyLength, 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
}
