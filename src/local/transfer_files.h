// The files of a ZMODEM session on this side: those the host's sz offers, written into
// DownloadDir, and those named on the prompt line, read for the host's rz.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zmodem/receiver.h"
#include "zmodem/sender.h"

// What became of one file.
struct FileResult {
    std::string name;  // UTF-8
    uint64_t bytes = 0;
    bool complete = false;
    std::string skipped;       // why it was skipped, when it was
    std::string kept;          // received and unfinished: the name its bytes are kept under, if any
    uint64_t resumedFrom = 0;  // received: the bytes of the part it went on with
};

// The files the host's sz offers, written into DownloadDir: each under a temporary name
// (PartName) until ZEOF confirms it, then renamed to a free name. Nothing
// that has a name there is ever replaced or written through, a link included. A file takes at
// most the bytes it was offered with (ZmodemMaxSize without a size); one that cannot be
// written is removed. With the host's sz -r, the part of a file of that name kept before
// (a regular file, not longer than offered) is gone on with from its end.
class ReceivedFiles : public zmodem::FileSink {
  public:
    std::vector<FileResult> results;
    // Asked before a file is created, with its name here and its folder: false declines it.
    std::function<bool(const std::string& name, const zmodem::FileOffer& offer,
                       const std::filesystem::path& dir)>
        confirm;
    bool declined = false;  // confirm said no: the session is to be cancelled

    bool Open(const zmodem::FileOffer& offer) override;
    uint32_t ResumeFrom() const override { return resumedFrom_; }
    bool Write(const uint8_t* data, size_t length, std::string& reason) override;
    void Close(bool complete) override;
    ~ReceivedFiles() override;

  private:
    bool Skip(const std::string& why);
    bool Create(const std::string& name);
    bool Resume(const std::string& name);
    std::string Place();
    void CloseFolder();

    zmodem::FileOffer offer_;
    std::string base_;  // the safe name, before any number
    int number_ = 0;    // the number of the name in hand
    std::string part_;  // the temporary name
    uint64_t limit_ = 0;
    uint32_t resumedFrom_ = 0;
    bool failed_ = false;  // a write failed: the part goes
    int folder_ = -1;
    int handle_ = -1;
};

// The files named on the prompt line, read in turn for the host's rz.
class SentFiles : public zmodem::FileSource {
  public:
    std::vector<std::string> paths;
    std::vector<FileResult> results;

    bool Next(zmodem::SourceFile& file) override;
    long Read(uint64_t offset, uint8_t* buffer, size_t length) override;
    void Close(zmodem::SentResult result) override;
    ~SentFiles() override;

  private:
    size_t next_ = 0;
    uint64_t position_ = 0;
    FILE* file_ = nullptr;
};
