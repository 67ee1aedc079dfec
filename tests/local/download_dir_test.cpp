// The folder received files go to: the setting made absolute, else the user's download folder
// found under a HOME of the test's own.
#include "local/download_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class DownloadDir : public testing::Test {
  protected:
    void SetUp() override {
        home_ = fs::path(testing::TempDir()) / ("mivo_download_dir." + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_ / ".config");
        Keep("HOME", savedHome_);
        Keep("XDG_CONFIG_HOME", savedConfigHome_);
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        Restore("HOME", savedHome_);
        Restore("XDG_CONFIG_HOME", savedConfigHome_);
        fs::remove_all(home_);
    }

    static void UserDirs(const fs::path& configHome, const std::string& text) {
        fs::create_directories(configHome);
        std::ofstream(configHome / "user-dirs.dirs") << text;
    }

    fs::path home_;

  private:
    struct Saved {
        bool set = false;
        std::string value;
    };
    static void Keep(const char* name, Saved& saved) {
        const char* value = std::getenv(name);
        saved = {value != nullptr, value ? value : ""};
    }
    static void Restore(const char* name, const Saved& saved) {
        if (saved.set) {
            setenv(name, saved.value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    Saved savedHome_;
    Saved savedConfigHome_;
};

TEST_F(DownloadDir, TheSettingMadeAbsolute) {
    EXPECT_EQ(ResolveDownloadDir("/srv/in/"), "/srv/in");
    EXPECT_EQ(ResolveDownloadDir("in/./x"), (fs::current_path() / "in/x").string());
    EXPECT_EQ(ResolveDownloadDir("/srv//a/../in/."), "/srv/in");
    EXPECT_EQ(ResolveDownloadDir("/../.."), "/");
    EXPECT_EQ(ResolveDownloadDir("in/../../x"), (fs::current_path().parent_path() / "x").string());
}

TEST_F(DownloadDir, TheXdgFolderWithHomeExpanded) {
    fs::create_directories(home_ / "Fetched");
    fs::create_directories(home_ / "Downloads");
    UserDirs(home_ / ".config",
             "# XDG_DOWNLOAD_DIR=\"$HOME/Commented\"\n"
             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/Fetched/\"\n");
    EXPECT_EQ(ResolveDownloadDir(""), (home_ / "Fetched").string());
}

TEST_F(DownloadDir, XdgConfigHomeNamesWhereTheFileIs) {
    const fs::path elsewhere = home_ / "elsewhere";
    fs::create_directories(home_ / "Absolute");
    UserDirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/NotThisOne\"\n");
    UserDirs(elsewhere, "XDG_DOWNLOAD_DIR=\"" + (home_ / "Absolute").string() + "\"\n");
    setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(ResolveDownloadDir(""), (home_ / "Absolute").string());
}

TEST_F(DownloadDir, DownloadsWhenTheXdgFolderIsNoFolder) {
    UserDirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Missing\"\n");
    fs::create_directories(home_ / "Downloads");
    EXPECT_EQ(ResolveDownloadDir(""), (home_ / "Downloads").string());
    UserDirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"relative/Downloads\"\n");
    EXPECT_EQ(ResolveDownloadDir(""), (home_ / "Downloads").string());
}

TEST_F(DownloadDir, TheCurrentFolderWhenNoDownloadFolderIsThere) {
    EXPECT_EQ(ResolveDownloadDir(""), fs::current_path().string());
    std::ofstream(home_ / "Downloads") << "a file, not a folder\n";
    EXPECT_EQ(ResolveDownloadDir(""), fs::current_path().string());
    unsetenv("HOME");
    EXPECT_EQ(ResolveDownloadDir(""), fs::current_path().string());
}

}  // namespace
