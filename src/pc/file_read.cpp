// Reading a settings file whole, bounded; only a regular file is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/dos.h"

namespace pc {

namespace {

bool IsRegular(const struct stat& status) {
    return S_ISREG(status.st_mode);
}

FileRead ReadBounded(int fd, size_t limit, std::vector<uint8_t>& bytes) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !IsRegular(status)) return FileRead::kCannotRead;
    if (static_cast<unsigned long long>(status.st_size) > limit) return FileRead::kTooLarge;
    uint8_t block[4096];
    for (;;) {
        DosCheckTermination();
        const ssize_t n = read(fd, block, sizeof block);
        if (n == 0) return FileRead::kRead;
        if (n > 0) {
            // The file may grow while it is read.
            if (bytes.size() + static_cast<size_t>(n) > limit) return FileRead::kTooLarge;
            bytes.insert(bytes.end(), block, block + n);
        } else if (errno != EINTR) {
            return FileRead::kCannotRead;
        }
    }
}

}  // namespace

FileRead DosReadFile(const char* path, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Anything but a regular file is refused before it is opened: opening a device may act on
    // it, opening a FIFO waits for a writer. Should the name change in between, the open does
    // not block and the descriptor is looked at again.
    struct stat status {};
    if (stat(path, &status) != 0 || !IsRegular(status)) return FileRead::kCannotRead;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileRead::kCannotRead;
    const FileRead result = ReadBounded(fd, limit, bytes);
    close(fd);
    if (result != FileRead::kRead) bytes.clear();
    return result;
}

}  // namespace pc
