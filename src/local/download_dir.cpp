#include "local/download_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// XDG_DOWNLOAD_DIR="$HOME/..." or ="/...": the value with $HOME expanded; empty when the file
// has no such line or its value is neither form.
fs::path XdgDownloadDir(const std::string& home) {
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    const fs::path dirs =
        (configHome.empty() ? fs::path(home) / ".config" : fs::path(configHome)) / "user-dirs.dirs";
    std::ifstream file(dirs);
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t end = line.find('"', key.size());
        if (end == std::string::npos) return {};
        std::string value = line.substr(key.size(), end - key.size());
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
