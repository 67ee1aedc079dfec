#include "fuzz/support/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz_support {

namespace {

// A plain array: the exit handler that removes the folder runs after static destructors.
char folder[] = "/tmp/mivo-fuzz.XXXXXX";

}  // namespace

const std::string& TempFolder() {
    static const std::string path = [] {
        if (!mkdtemp(folder)) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder); });
        return std::string(folder);
    }();
    return path;
}

std::string WriteTempFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = TempFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    return path;
}

}  // namespace fuzz_support
