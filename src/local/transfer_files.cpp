#include "local/transfer_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "local/local_link.h"
#include "local/transfer_names.h"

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
    const std::string name = SafeReceivedName(offer.name, *localLink.kanjiCode);
    results.push_back({name.empty() ? ShownHostName(offer.name) : name, 0, false, {}});
    if (name.empty()) return Skip("its name is refused");
    offer_ = offer;
    const fs::path dir = *localLink.downloadDir ? fs::path(localLink.downloadDir) : fs::path(".");
    if (confirm && !confirm(name, offer, dir)) {
        declined = true;
        return Skip("declined");
    }
    for (int n = 0; n < kNumberedNamesMax; ++n) {
        final_ = dir / NumberedName(name, n);
        temporary_ = final_;
        temporary_ += ".part";
        std::error_code error;
        if (fs::exists(final_, error) || fs::exists(temporary_, error)) continue;
        file_ = std::fopen(temporary_.c_str(), "wbx");  // never over a file made meanwhile
        if (file_) return true;
        if (errno != EEXIST)
            return Skip(std::string("it cannot be created: ") + std::strerror(errno));
    }
    return Skip("every numbered name is taken");
}

bool ReceivedFiles::Write(const uint8_t* data, size_t length, std::string& reason) {
    if (std::fwrite(data, 1, length, file_) == length) {
        results.back().bytes += length;
        return true;
    }
    reason = ScreenText(final_.filename().string()) + " cannot be written: " + std::strerror(errno);
    return false;
}

void ReceivedFiles::Close(bool complete) {
    const bool written = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!complete || !written) return;  // kept under its temporary name only
    std::error_code error;
    for (int n = 1; fs::exists(final_, error) && n < kNumberedNamesMax; ++n) {
        final_ = final_.parent_path() / NumberedName(results.back().name, n);
    }
    fs::rename(temporary_, final_, error);
    if (error) return;
    if (offer_.timeKnown) {
        const auto time = std::chrono::sys_seconds(std::chrono::seconds(offer_.modified));
        fs::last_write_time(final_, std::chrono::file_clock::from_sys(time), error);
    }
    results.back().name = final_.filename().string();
    results.back().complete = true;
}

ReceivedFiles::~ReceivedFiles() {
    if (file_) std::fclose(file_);
}

bool ReceivedFiles::Skip(const std::string& why) {
    results.back().skipped = why;
    return false;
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
        results.push_back({fs::path(path).filename().string(), 0, false, {}});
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
