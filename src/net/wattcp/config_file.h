// The network configuration file, WATTCP.CFG: where it is found, its line rules and keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wattcp {

// INCLUDE files nest at most this deep (the top file is depth 1).
constexpr int kMaxIncludeDepth = 8;

// Looks for the file (the directory the variable WATTCP.CFG names, then the current
// directory) and reads it into stackSettings. False when it is found nowhere (the caller prints
// the message and configures through BOOTP).
bool ReadNetworkConfig();

// Reads one file's text with every rule, INCLUDE lines included; depth as for INCLUDE. Depth 1
// begins a configuration: its files together may hold tunables::kNetworkConfigMaxBytes.
void ReadConfigText(const uint8_t* text, size_t length, int depth);

// One line's key (upper-cased) and value applied to stackSettings.
void ApplySetting(const char* key, const char* value);

// Names in address values are looked up through this (the resolver, once the stack is up);
// nullptr: a name gives 0.0.0.0.
extern uint32_t (*configNameLookUp)(const char* name);

}  // namespace wattcp
