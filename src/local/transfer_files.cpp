#include "local/transfer_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "local/local_link.h"
#include "local/transfer_names.h"
#include "pc/dos.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNumberedNamesMax = 1000;

// A refused name as the host sent it, for the result line: its printable ASCII.
std::string ShownHostName(const std::string& hostName) {
    std::string shown;
    for (const char c : hostName) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return shown.empty() ? "(no name)" : shown;
}

}  // namespace

bool ReceivedFiles::Open(const zmodem::FileOffer& offer) {
    const ReceivedName safe = SafeReceivedName(offer.name, *localLink.kanjiCode);
    results.push_back(
        {safe.name.empty() ? ShownHostName(offer.name) : safe.name, 0, false, {}, {}, 0});
    if (safe.name.empty()) return Skip(safe.refusal);
    offer_ = offer;
    const fs::path dir = *localLink.downloadDir ? fs::path(localLink.downloadDir) : fs::path(".");
    if (confirm && !confirm(safe.name, offer, dir)) {
        declined = true;
        return Skip("declined");
    }
    folder_ = pc::DosOpenFolder(dir.c_str());
    if (folder_ < 0)
        return Skip(std::string("its folder cannot be opened: ") + std::strerror(errno));
    failed_ = false;
    resumedFrom_ = 0;
    limit_ = offer.sizeKnown ? offer.size : *localLink.zmodemMaxSize;
    if ((offer.resume && offer.sizeKnown && Resume(safe.name)) || Create(safe.name)) return true;
    CloseFolder();
    return false;
}

// The part of the first numbered name whose name and part are both free.
bool ReceivedFiles::Create(const std::string& name) {
    base_ = name;
    for (number_ = 0; number_ < kNumberedNamesMax; ++number_) {
        const std::string numbered = NumberedName(base_, number_);
        part_ = PartName(numbered);
        if (pc::DosNameTaken(folder_, numbered.c_str()) || pc::DosNameTaken(folder_, part_.c_str()))
            continue;
        handle_ = pc::DosCreateNew(folder_, part_.c_str());
        if (handle_ >= 0) {
            results.back().name = numbered;
            return true;
        }
        if (errno != EEXIST)
            return Skip(std::string("it cannot be created: ") + std::strerror(errno));
    }
    return Skip("every numbered name is taken");
}

// The part kept of the name, to go on with: a regular file no longer than the offer.
bool ReceivedFiles::Resume(const std::string& name) {
    base_ = name;
    number_ = 0;
    part_ = PartName(name);
    uint64_t size = 0;
    handle_ = pc::DosOpenExistingForAppend(folder_, part_.c_str(), size);
    if (handle_ < 0) return false;
    if (size > offer_.size) {
        pc::DosClose(handle_);
        handle_ = -1;
        return false;
    }
    resumedFrom_ = static_cast<uint32_t>(size);
    results.back().bytes = size;
    results.back().resumedFrom = size;
    return true;
}

bool ReceivedFiles::Write(const uint8_t* data, size_t length, std::string& reason) {
    FileResult& file = results.back();
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(length, limit_ - file.bytes));
    if (!pc::DosWrite(handle_, data, taken)) {
        reason = file.name + " cannot be written: " + std::strerror(errno);
        failed_ = true;
        return false;
    }
    file.bytes += taken;
    if (taken == length) return true;
    reason = offer_.sizeKnown ? "more data than offered" : "more data than ZmodemMaxSize allows";
    return false;
}

void ReceivedFiles::Close(bool complete) {
    FileResult& file = results.back();
    if (complete && offer_.timeKnown) pc::DosSetFileTime(handle_, offer_.modified);
    if (!pc::DosClose(handle_) && !failed_) {
        failed_ = true;
        file.skipped = std::string("it cannot be written: ") + std::strerror(errno);
    }
    handle_ = -1;
    if (failed_) {
        pc::DosRemove(folder_, part_.c_str());
    } else if (!complete) {
        file.kept = part_;
    } else if (const std::string why = Place(); !why.empty()) {
        file.kept = part_;
        file.skipped = "it cannot take its name (" + why + "), kept as " + part_;
    } else {
        file.complete = true;
    }
    CloseFolder();
}

// Renames the part to the first free numbered name from the one it was made for; "" when done,
// else why not.
std::string ReceivedFiles::Place() {
    for (; number_ < kNumberedNamesMax; ++number_) {
        const std::string name = NumberedName(base_, number_);
        if (pc::DosRenameNew(folder_, part_.c_str(), name.c_str())) {
            results.back().name = name;
            return "";
        }
        if (errno != EEXIST) return std::strerror(errno);
    }
    return "every numbered name is taken";
}

ReceivedFiles::~ReceivedFiles() {
    if (handle_ >= 0) pc::DosClose(handle_);  // its part stays
    CloseFolder();
}

bool ReceivedFiles::Skip(const std::string& why) {
    results.back().skipped = why;
    return false;
}

void ReceivedFiles::CloseFolder() {
    if (folder_ >= 0) pc::DosClose(folder_);
    folder_ = -1;
}

bool SentFiles::Next(zmodem::SourceFile& file) {
    while (next_ < paths.size()) {
        const std::string& path = paths[next_++];
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) continue;  // gone since the prompt
        std::error_code error;
        file.name = HostNameFor(path, *localLink.kanjiCode);
        file.size = fs::file_size(path, error);
        const auto time = fs::last_write_time(path, error);
        file.modified = error ? 0
                              : std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::file_clock::to_sys(time).time_since_epoch())
                                    .count();
        file.mode = 0100000 |
                    static_cast<uint32_t>(fs::status(path, error).permissions() & fs::perms::mask);
        position_ = 0;
        results.push_back({fs::path(path).filename().string(), 0, false, {}, {}, 0});
        return true;
    }
    return false;
}

long SentFiles::Read(uint64_t offset, uint8_t* buffer, size_t length) {
    if (offset != position_ && std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return -1;
    const size_t count = std::fread(buffer, 1, length, file_);
    if (count < length && std::ferror(file_)) return -1;
    position_ = offset + count;
    results.back().bytes = std::max<uint64_t>(results.back().bytes, position_);
    return static_cast<long>(count);
}

void SentFiles::Close(zmodem::SentResult result) {
    std::fclose(file_);
    file_ = nullptr;
    results.back().complete = result == zmodem::SentResult::kSent;
    if (result == zmodem::SentResult::kSkipped) results.back().skipped = "the host skipped it";
}

SentFiles::~SentFiles() {
    if (file_) std::fclose(file_);
}
