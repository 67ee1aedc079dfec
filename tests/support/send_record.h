// What a test double was asked to send to the host: everything in order, and the sends one by
// one (Telnet replies and status reports go out in separate sends).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class SendRecord {
  public:
    void Add(std::string_view bytes) {
        all_ += bytes;
        sends_.emplace_back(bytes);
    }
    std::string& All() { return all_; }
    // The sends joined by separator.
    std::string Joined(const char* separator) const {
        std::string joined;
        for (size_t i = 0; i < sends_.size(); ++i) {
            if (i) joined += separator;
            joined += sends_[i];
        }
        return joined;
    }
    void Clear() {
        all_.clear();
        sends_.clear();
    }

  private:
    std::string all_;
    std::vector<std::string> sends_;
};

}  // namespace testing_support
