// Reading a settings file whole, bounded, through the one wait.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/dos.h"
#include "tty/wait.h"

namespace pc {

namespace {

FileRead ReadBounded(int fd, size_t limit, std::vector<uint8_t>& bytes) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) > limit) {
        return FileRead::kTooLarge;
    }
    uint8_t block[4096];
    for (;;) {
        DosCheckTermination();
        const ssize_t n = read(fd, block, sizeof block);
        if (n == 0) return FileRead::kRead;
        if (n > 0) {
            if (bytes.size() + static_cast<size_t>(n) > limit) return FileRead::kTooLarge;
            bytes.insert(bytes.end(), block, block + n);
        } else if (errno == EAGAIN) {
            DosFlushConsole();
            tty::WaitForDescriptor(fd);
        } else if (errno != EINTR) {
            return FileRead::kCannotRead;  // a directory, a read error
        }
    }
}

}  // namespace

FileRead DosReadFile(const char* path, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileRead::kCannotRead;
    const FileRead result = ReadBounded(fd, limit, bytes);
    close(fd);
    if (result != FileRead::kRead) bytes.clear();
    return result;
}

}  // namespace pc
