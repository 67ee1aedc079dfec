/* A host for the end-to-end tests that records how the client's bytes arrive: it listens on
 * 127.0.0.1 (a free port, written to the port file), greets the one client it accepts, and
 * writes one line per read() to the record file: the microseconds of a monotonic clock, a
 * space, the bytes read in hex. It ends when the client goes or after 60 seconds. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static const char kGreeting[] = "recorder ready\r\n";

static long long Microseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

/* The listening socket on 127.0.0.1, its port written to portPath; -1 on failure. */
static int Listen(const char* portPath) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof address) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, (struct sockaddr*)&address, &length) != 0)
        return -1;
    FILE* port = fopen(portPath, "w");
    if (!port) return -1;
    fprintf(port, "%d\n", ntohs(address.sin_port));
    return fclose(port) == 0 ? fd : -1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: mivo-read-recorder PORT_FILE RECORD_FILE\n");
        return 2;
    }
    alarm(60);
    FILE* record = fopen(argv[2], "w");
    const int listening = Listen(argv[1]);
    if (!record || listening < 0) return 1;
    const int client = accept(listening, NULL, NULL);
    if (client < 0 || write(client, kGreeting, sizeof kGreeting - 1) < 0) return 1;
    unsigned char bytes[4096];
    ssize_t got;
    while ((got = read(client, bytes, sizeof bytes)) > 0) {
        fprintf(record, "%lld ", Microseconds());
        for (ssize_t i = 0; i < got; ++i) fprintf(record, "%02x", bytes[i]);
        fprintf(record, "\n");
        fflush(record);
    }
    return 0;
}
