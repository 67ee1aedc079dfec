#include "local/download_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "pc/dos.h"

// Paths are handled as text here rather than by std::filesystem, whose path code would be paged
// in at every start only for this: some 250 KiB of resident memory.

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The path without "." steps, repeated and trailing "/" and, where it is absolute, with each
// ".." taking the step before it away; a relative path keeps the ".." it starts with.
std::string Tidy(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> steps;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".") continue;
        if (step == ".." && !steps.empty() && steps.back() != "..") {
            steps.pop_back();
        } else if (step != ".." || !absolute) {
            steps.push_back(step);
        }
    }
    std::string tidy = absolute ? "/" : "";
    for (const std::string_view step : steps) {
        if (tidy.size() > (absolute ? 1u : 0u)) tidy += '/';
        tidy += step;
    }
    return tidy;
}

// name within folder; name alone when folder is empty.
std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool IsFolder(const std::string& path) {
    return path.starts_with('/') && pc::DosIsFolder(path.c_str());
}

// The file's whole text; empty when it cannot be read. Read through stdio: the first C++ file
// stream sets up the locale's facets, which costs the process some 600 KiB of resident memory.
std::string FileText(const std::string& path) {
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
std::string XdgDownloadDir(const std::string& home) {
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    const std::string text = FileText(
        Joined(configHome.empty() ? Joined(home, ".config") : configHome, "user-dirs.dirs"));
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
    if (!setting.empty()) {
        if (setting.starts_with('/')) return Tidy(setting);
        const std::string current = pc::DosCurrentFolder();
        return current.empty() ? std::string() : Tidy(Joined(current, setting));
    }
    const std::string home = Environment("HOME");
    const std::string xdg = XdgDownloadDir(home);
    if (IsFolder(xdg)) return xdg;
    const std::string downloads = Tidy(Joined(home, "Downloads"));
    if (!home.empty() && IsFolder(downloads)) return downloads;
    return pc::DosCurrentFolder();
}
