// The questions a ZMODEM session asks on the prompt line: which files go to the host's rz, and
// whether a file the host's sz offers may be written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zmodem/receiver.h"

// Reads the files to send as the file send reads its name: blank-separated words, each a file
// or a pattern of names in its folder (* and ?). False when cancelled or when a word names
// nothing that can be read (its message has waited for a key).
bool AskFilesToSend(std::vector<std::string>& paths);

// " Receive NAME (SIZE) into DIR? (Y/N) " and its answer: true for Y, false for N or Esc, and
// for a read that gives no key at all (the leave key was pressed, or no keyboard: a headless
// run); every other key is ignored.
bool AskReceive(const std::string& name, const zmodem::FileOffer& offer,
                const std::filesystem::path& dir);

// "1 byte", "2 files".
std::string Plural(size_t count, const char* word);
