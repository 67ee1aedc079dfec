#include "local/download_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Without "." and ".." and without a trailing "/".
fs::path Tidy(const fs::path& path) {
    fs::path tidy = path.lexically_normal();
    if (tidy.has_relative_path() && tidy.filename().empty()) tidy = tidy.parent_path();
    return tidy;
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return !path.empty() && path.is_absolute() && fs::is_directory(path, error);
}

// The file's whole text; empty when it cannot be read. Read through stdio: the first C++ file
// stream sets up the locale's facets, which costs the process some 600 KiB of resident memory.
std::string FileText(const fs::path& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

// XDG_DOWNLOAD_DIR="$HOME/..." or ="/...": the value with $HOME expanded; empty when the file
// has no such line or its value is neither form.
fs::path XdgDownloadDir(const std::string& home) {
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    const fs::path dirs =
        (configHome.empty() ? fs::path(home) / ".config" : fs::path(configHome)) / "user-dirs.dirs";
    const std::string text = FileText(dirs);
    const std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    for (size_t start = 0; start < text.size();) {
        const size_t lineEnd = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, lineEnd - start);
        start = lineEnd + 1;
        if (!line.starts_with(key)) continue;
        const size_t end = line.find('"', key.size());
        if (end == std::string_view::npos) return {};
        std::string value(line.substr(key.size(), end - key.size()));
        const std::string homeVariable = "$HOME";
        if (value.compare(0, homeVariable.size(), homeVariable) == 0) {
            if (home.empty()) return {};
            value = home + value.substr(homeVariable.size());
        }
        return Tidy(value);
    }
    return {};
}

}  // namespace

std::string ResolveDownloadDir(const std::string& setting) {
    std::error_code error;
    if (!setting.empty()) return Tidy(fs::absolute(setting, error)).string();
    const std::string home = Environment("HOME");
    const fs::path xdg = XdgDownloadDir(home);
    if (IsFolder(xdg)) return xdg.string();
    const fs::path downloads = fs::path(home) / "Downloads";
    if (!home.empty() && IsFolder(downloads)) return downloads.string();
    return fs::current_path(error).string();
}
