// New files in a folder: made and renamed by name within the folder, never over anything that
// has the name, a link included, also where the file system cannot rename without replacing.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "pc/dos.h"

namespace fs = std::filesystem;

namespace {

class NewFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "mivo_new_files.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        folder_ = pc::DosOpenFolder(dir_.c_str());
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override {
        pc::DosClose(folder_);
        fs::remove_all(dir_);
    }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A file "from", then renamed onto a free name, a taken one and a dangling link.
    void RenamesWithoutReplacing() {
        const int handle = pc::DosCreateNew(folder_, "from");
        ASSERT_GE(handle, 0);
        ASSERT_TRUE(pc::DosWrite(handle, reinterpret_cast<const uint8_t*>("new"), 3));
        pc::DosClose(handle);
        std::ofstream(dir_ / "taken") << "old";
        fs::create_symlink(dir_ / "nowhere", dir_ / "link");

        EXPECT_FALSE(pc::DosRenameNew(folder_, "from", "taken"));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(pc::DosRenameNew(folder_, "from", "link"));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(Contents(dir_ / "taken"), "old");
        EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
        EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

        EXPECT_TRUE(pc::DosRenameNew(folder_, "from", "free"));
        EXPECT_EQ(Contents(dir_ / "free"), "new");
        EXPECT_FALSE(fs::exists(dir_ / "from"));
    }

    fs::path dir_;
    int folder_ = -1;
};

TEST_F(NewFilesTest, CreatingNeverGoesThroughALink) {
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    EXPECT_TRUE(pc::DosNameTaken(folder_, "dangling"));
    EXPECT_FALSE(pc::DosNameTaken(folder_, "nowhere"));
    EXPECT_LT(pc::DosCreateNew(folder_, "dangling"), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(NewFilesTest, RenamesWithoutReplacing) {
    RenamesWithoutReplacing();
}

// A file system that cannot rename without replacing refuses the flag with EINVAL: on this
// thread the call is made to fail so.
TEST_F(NewFilesTest, RenamesWithoutReplacingByLinkWhereTheFileSystemCannot) {
    std::thread refusing([this] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
        ASSERT_EQ(prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
        ASSERT_EQ(syscall(SYS_renameat2, folder_, "x", folder_, "y", 0), -1);
        ASSERT_EQ(errno, EINVAL);
        RenamesWithoutReplacing();
    });
    refusing.join();
}

}  // namespace
