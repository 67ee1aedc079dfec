// Received files in the test's own DownloadDir, driven as the ZMODEM receiver drives them: what
// lands under which name, what is never written or replaced, where a file's bytes end.
#include "local/transfer_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kanji/codec.h"
#include "local/local_link.h"

namespace fs = std::filesystem;

namespace {

// Outside: a folder beside DownloadDir that links point into.
class ReceivedFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "mivo_received.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = (root_ / "downloads").string();
        fs::create_directory(dir_);
        fs::create_directory(Outside());
        localLink.Reset();
        localLink.downloadDir = dir_.c_str();
        localLink.zmodemMaxSize = &maxSize_;
    }
    void TearDown() override {
        localLink.Reset();
        fs::remove_all(root_);
    }

    fs::path Outside() const { return root_ / "outside"; }
    fs::path In(const std::string& name) const { return fs::path(dir_) / name; }

    // One whole file as the receiver hands it over: offered, written, closed complete.
    bool Receive(const std::string& hostName, const std::string& bytes) {
        zmodem::FileOffer offer;
        offer.name = hostName;
        offer.sizeKnown = true;
        offer.size = bytes.size();
        if (!files_.Open(offer)) return false;
        std::string reason;
        EXPECT_TRUE(files_.Write(Bytes(bytes), bytes.size(), reason)) << reason;
        files_.Close(true);
        return true;
    }

    static const uint8_t* Bytes(const std::string& text) {
        return reinterpret_cast<const uint8_t*>(text.data());
    }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::vector<std::string> Names(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
    std::string dir_;
    uint64_t maxSize_ = uint64_t{1} << 32;
    ReceivedFiles files_;
};

TEST_F(ReceivedFilesTest, NamesFromTheHostLandInDownloadDirOnly) {
    const std::string nihon = "\xe6\x97\xa5\xe6\x9c\xac.txt";
    uint16_t code = kanji::kSjis;
    localLink.kanjiCode = &code;
    struct Case {
        std::string host;
        std::string stored;  // "" for refused
        std::string skipped;
    };
    const Case cases[] = {
        {".bash_profile", "_bash_profile", ""}, {"-rf", "_rf", ""},
        {"..", "", "its name is . or .."},      {"a/b", "b", ""},
        {"../../outside/escape", "escape", ""}, {"report.txt", "report.txt", ""},
        {"\x93\xfa\x96\x7b.txt", nihon, ""},  // Shift-JIS from the host, UTF-8 here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Receive(c.host, "from " + c.host), !c.stored.empty()) << c.host;
        const FileResult& result = files_.results.back();
        EXPECT_EQ(result.skipped, c.skipped) << c.host;
        if (c.stored.empty()) continue;
        EXPECT_TRUE(result.complete) << c.host;
        EXPECT_EQ(result.name, c.stored);
        EXPECT_EQ(Contents(In(c.stored)), "from " + c.host);
    }
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"_bash_profile", "_rf", "b", "escape",
                                                     "report.txt", nihon}));
    EXPECT_EQ(Names(root_), (std::vector<std::string>{"downloads", "outside"}));
    EXPECT_TRUE(Names(Outside()).empty());
}

// A link under the received name or its part, made before the file is offered or while it
// arrives: it stays the link it was, its target as it was, and the file takes the next name.
TEST_F(ReceivedFilesTest, LinksAreNeverWrittenThroughNorReplaced) {
    struct Case {
        const char* under;
        bool live;
        bool whileArriving;
    };
    const Case cases[] = {
        {"x.txt", false, false},     {"x.txt", true, false}, {"x.txt.part", false, false},
        {"x.txt.part", true, false}, {"x.txt", false, true}, {"x.txt", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.under) + (c.live ? " live" : " dangling") +
                     (c.whileArriving ? " while arriving" : ""));
        const fs::path target = Outside() / (c.live ? "target" : "missing");
        if (c.live) std::ofstream(target) << "keep";
        const auto link = [&] { fs::create_symlink(target, In(c.under)); };
        if (!c.whileArriving) link();

        zmodem::FileOffer offer;
        offer.name = "x.txt";
        ASSERT_TRUE(files_.Open(offer));
        std::string reason;
        ASSERT_TRUE(files_.Write(Bytes("received"), 8, reason));
        if (c.whileArriving) link();
        files_.Close(true);

        ASSERT_TRUE(files_.results.back().complete);
        EXPECT_EQ(files_.results.back().name, "x.1.txt");
        EXPECT_EQ(Contents(In("x.1.txt")), "received");
        EXPECT_TRUE(fs::is_symlink(In(c.under)));
        EXPECT_EQ(fs::read_symlink(In(c.under)), target);
        if (c.live) {
            EXPECT_EQ(Contents(target), "keep");
        }
        EXPECT_EQ(Names(Outside()),
                  (c.live ? std::vector<std::string>{"target"} : std::vector<std::string>{}));
        EXPECT_EQ(Names(dir_), (std::vector<std::string>{"x.1.txt", c.under}));
        fs::remove(In(c.under));
        fs::remove(In("x.1.txt"));
        fs::remove(target);
    }
}

TEST_F(ReceivedFilesTest, ExistingNamesAreNumberedAndTheHostsTimeKept) {
    std::ofstream(In("x.txt")) << "old";
    std::ofstream(In("x.1.txt.part")) << "old part";
    zmodem::FileOffer offer;
    offer.name = "x.txt";
    offer.timeKnown = true;
    offer.modified = 1000000000;
    ASSERT_TRUE(files_.Open(offer));
    std::string reason;
    ASSERT_TRUE(files_.Write(Bytes("new"), 3, reason));
    files_.Close(true);
    EXPECT_EQ(files_.results.back().name, "x.2.txt");
    EXPECT_EQ(Contents(In("x.txt")), "old");
    EXPECT_EQ(Contents(In("x.1.txt.part")), "old part");
    EXPECT_EQ(Contents(In("x.2.txt")), "new");
    struct stat status;
    ASSERT_EQ(stat(In("x.2.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1000000000);
}

// Data in pieces of 600 bytes until Write refuses one; the bytes it reports written.
struct Fed {
    bool refused = false;
    std::string reason;
};
Fed FeedUntilRefused(ReceivedFiles& files, int pieces) {
    const std::string piece(600, 'd');
    Fed fed;
    for (int i = 0; i < pieces && !fed.refused; ++i) {
        fed.refused =
            !files.Write(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), fed.reason);
    }
    return fed;
}

TEST_F(ReceivedFilesTest, TheOfferedSizeIsTheMostAFileTakes) {
    zmodem::FileOffer offer;
    offer.name = "offered.bin";
    offer.sizeKnown = true;
    offer.size = 1000;
    ASSERT_TRUE(files_.Open(offer));
    const Fed fed = FeedUntilRefused(files_, 10);
    ASSERT_TRUE(fed.refused);
    EXPECT_EQ(fed.reason, "more data than offered");
    files_.Close(false);  // the session fails and cancels
    const FileResult& result = files_.results.back();
    EXPECT_EQ(result.bytes, 1000u);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.kept, "offered.bin.part");
    EXPECT_EQ(fs::file_size(In("offered.bin.part")), 1000u);
    EXPECT_FALSE(fs::exists(In("offered.bin")));

    // Exactly the size offered is a whole file.
    offer.size = 1200;
    ASSERT_TRUE(files_.Open(offer));
    EXPECT_FALSE(FeedUntilRefused(files_, 2).refused);
    files_.Close(true);
    EXPECT_TRUE(files_.results.back().complete);
    EXPECT_EQ(fs::file_size(In("offered.1.bin")), 1200u);
}

TEST_F(ReceivedFilesTest, AFileWithoutASizeTakesAtMostZmodemMaxSize) {
    maxSize_ = 1500;
    zmodem::FileOffer offer;
    offer.name = "unsized.bin";
    ASSERT_TRUE(files_.Open(offer));
    const Fed fed = FeedUntilRefused(files_, 10);
    ASSERT_TRUE(fed.refused);
    EXPECT_EQ(fed.reason, "more data than ZmodemMaxSize allows");
    files_.Close(false);
    EXPECT_EQ(files_.results.back().bytes, 1500u);
    EXPECT_EQ(fs::file_size(In("unsized.bin.part")), 1500u);
}

// The file-size limit of the process stands for a full disk: a write past it fails (EFBIG),
// as root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ReceivedFilesTest, AFailedWriteEndsTheFileAndRemovesItsPart) {
    zmodem::FileOffer offer;
    offer.name = "big.bin";
    offer.sizeKnown = true;
    offer.size = 1 << 20;
    ASSERT_TRUE(files_.Open(offer));
    Fed fed;
    {
        const FileSizeLimit limit(1500);
        fed = FeedUntilRefused(files_, 10);
    }
    ASSERT_TRUE(fed.refused);
    EXPECT_EQ(fed.reason, "big.bin cannot be written: File too large");
    files_.Close(false);
    EXPECT_EQ(files_.results.back().kept, "");
    EXPECT_TRUE(Names(dir_).empty());

    // The session goes on: the next file is taken as ever.
    EXPECT_TRUE(Receive("next.txt", "next"));
    EXPECT_EQ(Contents(In("next.txt")), "next");
}

TEST_F(ReceivedFilesTest, AnUnfinishedFileKeepsItsPart) {
    zmodem::FileOffer offer;
    offer.name = "cut.bin";
    ASSERT_TRUE(files_.Open(offer));
    EXPECT_FALSE(FeedUntilRefused(files_, 1).refused);
    files_.Close(false);  // cancelled, or the link lost
    EXPECT_EQ(files_.results.back().kept, "cut.bin.part");
    EXPECT_EQ(fs::file_size(In("cut.bin.part")), 600u);
    EXPECT_FALSE(fs::exists(In("cut.bin")));
}

TEST_F(ReceivedFilesTest, AMissingFolderSkipsTheFile) {
    fs::remove(dir_);
    zmodem::FileOffer offer;
    offer.name = "x.txt";
    EXPECT_FALSE(files_.Open(offer));
    EXPECT_EQ(files_.results.back().skipped,
              "its folder cannot be opened: No such file or directory");
}

}  // namespace
