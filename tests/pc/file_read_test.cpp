// Reading a settings file whole: the size limit on every kind of file, a FIFO that is never
// written or written slowly, and a termination signal during the read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "tty/tty.h"

namespace {

using pc::FileRead;

class FileReadTest : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootHeadless();
        char pattern[] = "/tmp/mivo_file_read_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        for (const std::string& name : created_) std::remove(name.c_str());
        rmdir(folder_.c_str());
    }
    std::string Path(const std::string& name) {
        created_.push_back(folder_ + "/" + name);
        return created_.back();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Fifo(const std::string& name) {
        const std::string path = Path(name);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    std::string folder_;
    std::vector<std::string> created_;
};

struct ReadCase {
    std::string path;
    size_t limit;
    FileRead result;
    size_t bytes;
};

TEST_F(FileReadTest, SizeLimitOnEveryKindOfFile) {
    const ReadCase cases[] = {
        {Write("ten", "0123456789"), 10, FileRead::kRead, 10},
        {Write("eleven", "0123456789A"), 10, FileRead::kTooLarge, 0},
        {Write("empty", ""), 10, FileRead::kRead, 0},
        {Write("large", std::string(100000, 'x')), 99999, FileRead::kTooLarge, 0},
        {"/dev/zero", 65536, FileRead::kTooLarge, 0},
        {"/dev/null", 10, FileRead::kRead, 0},
        {folder_, 10, FileRead::kCannotRead, 0},
        {folder_ + "/missing", 10, FileRead::kCannotRead, 0},
        // Nobody writes it: read as empty at once instead of waiting for a writer.
        {Fifo("unwritten"), 10, FileRead::kRead, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes{'o', 'l', 'd'};
        EXPECT_EQ(pc::DosReadFile(c.path.c_str(), c.limit, bytes), c.result);
        EXPECT_EQ(bytes.size(), c.bytes);
    }
}

// A writer that pauses between its parts: the read waits for the rest until it closes.
TEST_F(FileReadTest, SlowFifoIsReadToItsEnd) {
    const std::string path = Fifo("slow");
    const int writer = open(path.c_str(), O_RDWR);  // a writer before the reader opens
    ASSERT_GE(writer, 0);
    std::thread slow([writer] {
        EXPECT_EQ(write(writer, "first ", 6), 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(writer, "second", 6), 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(writer);
    });
    std::vector<uint8_t> bytes;
    const FileRead result = pc::DosReadFile(path.c_str(), 100, bytes);
    slow.join();
    EXPECT_EQ(result, FileRead::kRead);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first second");
}

// A FIFO whose writer never writes nor closes: SIGTERM ends the program in the read, through
// its normal exit (status 1).
TEST_F(FileReadTest, TerminationSignalEndsAWaitingRead) {
    const std::string path = Fifo("silent");
    const int writer = open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tty::InstallSignalHandlers();
        if (write(ready[1], "r", 1) != 1) _exit(20);
        std::vector<uint8_t> bytes;
        pc::DosReadFile(path.c_str(), 100, bytes);
        _exit(10);  // the read returned instead of ending the program
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the wait, most likely
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    close(writer);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
