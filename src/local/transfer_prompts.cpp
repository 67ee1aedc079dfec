#include "local/transfer_prompts.h"

#include <algorithm>
#include <cstdio>

#include "local/local_link.h"
#include "local/prompt.h"
#include "local/transfer_names.h"
#include "term/console.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFileNameMax = 60;  // the name prompt's limit, as the file send's

// The words of the prompt's line, each a file or a pattern of names in its folder; false when
// one names nothing that can be read (the message has waited for a key).
bool ExpandNames(const std::string& line, std::vector<std::string>& paths) {
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        at = end;
        const size_t before = paths.size();
        const fs::path wordPath(word);
        const std::string pattern = wordPath.filename().string();
        if (pattern.find_first_of("*?") == std::string::npos) {
            paths.push_back(word);
        } else {
            const fs::path dir =
                wordPath.has_parent_path() ? wordPath.parent_path() : fs::path(".");
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(dir, error)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file(error) && MatchesPattern(pattern, name))
                    paths.push_back(wordPath.has_parent_path() ? (dir / name).string() : name);
            }
            std::sort(paths.begin() + static_cast<long>(before), paths.end());
        }
        FILE* readable = paths.size() > before ? std::fopen(paths[before].c_str(), "rb") : nullptr;
        if (readable) std::fclose(readable);
        std::error_code error;
        if (!readable || fs::is_directory(paths[before], error)) {
            ClearPromptLine();
            ShowMessageAndWait(("Can't open " + word).c_str());
            return false;
        }
    }
    return !paths.empty();
}

// The question, the folder cut at its front only when the line has no room for all of it.
std::string ReceiveQuestion(const std::string& name, const zmodem::FileOffer& offer,
                            const fs::path& dir) {
    const std::string size =
        offer.sizeKnown ? Plural(static_cast<size_t>(offer.size), "byte") : "size not given";
    const std::string before = " Receive " + ScreenText(name) + " (" + size + ") into ";
    const std::string after = "? (Y/N) ";
    std::error_code error;
    std::string folder = ScreenText(fs::absolute(dir, error).string());
    const size_t room = *localLink.columns;
    const size_t wanted = before.size() + folder.size() + after.size();
    if (wanted > room && folder.size() > 3) {
        const size_t cut = std::min(wanted - room + 3, folder.size() - 3);
        folder = "..." + folder.substr(cut);
    }
    return before + folder + after;
}

}  // namespace

bool AskFilesToSend(std::vector<std::string>& paths) {
    PromptFrame frame(" File name ", PromptFrame::Input::kText);
    char line[kFileNameMax + 1] = "";
    if (ReadLine(line, kFileNameMax, false) == kInputCancelled) return false;
    return ExpandNames(line, paths);
}

bool AskReceive(const std::string& name, const zmodem::FileOffer& offer, const fs::path& dir) {
    ShowStatus(ReceiveQuestion(name, offer, dir).c_str());
    for (;;) {
        const uint16_t key = KeyRead();
        const auto c = static_cast<uint8_t>(key & 0xFF);
        if (key == 0 || c == 'y' || c == 'Y' || c == 'n' || c == 'N' || c == (kEscKey & 0xFF)) {
            ShowStatus("");
            return c == 'y' || c == 'Y';
        }
    }
}

std::string Plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}
