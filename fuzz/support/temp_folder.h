// The one folder a target may write in: made under /tmp at the first call, removed with its
// files when the target exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

const std::string& TempFolder();
// The bytes as the file name in TempFolder(); its path.
std::string WriteTempFile(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz_support
