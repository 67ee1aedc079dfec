// Reading a settings file whole: regular files only, within the size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"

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

// Regular files within and past the limit, and every other kind of file refused as a missing
// one is, the FIFOs at once whether or not a writer holds them open.
TEST_F(FileReadTest, RegularFilesOnlyAndTheSizeLimit) {
    const std::string ten = Write("ten", "0123456789");
    const std::string linkToTen = Path("link-to-ten");
    ASSERT_EQ(symlink(ten.c_str(), linkToTen.c_str()), 0);
    const std::string linkToZero = Path("link-to-zero");
    ASSERT_EQ(symlink("/dev/zero", linkToZero.c_str()), 0);
    const std::string held = Fifo("held");
    const int writer = open(held.c_str(), O_RDWR);  // a writer that never writes
    ASSERT_GE(writer, 0);
    const ReadCase cases[] = {
        {ten, 10, FileRead::kRead, 10},
        {linkToTen, 10, FileRead::kRead, 10},
        {Write("eleven", "0123456789A"), 10, FileRead::kTooLarge, 0},
        {Write("empty", ""), 10, FileRead::kRead, 0},
        {Write("large", std::string(100000, 'x')), 99999, FileRead::kTooLarge, 0},
        {"/dev/zero", 65536, FileRead::kCannotRead, 0},
        {linkToZero, 65536, FileRead::kCannotRead, 0},
        {"/dev/null", 10, FileRead::kCannotRead, 0},
        {folder_, 10, FileRead::kCannotRead, 0},
        {folder_ + "/missing", 10, FileRead::kCannotRead, 0},
        {Fifo("unwritten"), 10, FileRead::kCannotRead, 0},
        {held, 10, FileRead::kCannotRead, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes{'o', 'l', 'd'};
        EXPECT_EQ(pc::DosReadFile(c.path.c_str(), c.limit, bytes), c.result);
        EXPECT_EQ(bytes.size(), c.bytes);
    }
    close(writer);
}

}  // namespace
