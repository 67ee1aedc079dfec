// Program entry and exit.
#pragma once

#include <cstdint>
#include <string>

#include "app/config_reader.h"  // ConfigPath

// The whole run: start-up, the session, and the exit status. Exit handlers registered on the
// way are run by the caller (DosExit), as the run time does after main returns.
int MivoMain(int argc, char** argv);

// ConfigPath := the directory of programPath followed by "mivo.cfg"; a path without a "/"
// gives "mivo.cfg" in the current directory.
void BuildConfigPath(const std::string& programPath);

// A port argument: leading blanks and tabs and one sign, then decimal digits up to the first
// other character; the low 16 bits of the number. 0 (also for no digits) is no valid port.
uint16_t ParsePortArgument(const char* text);

// The network this build runs over, named in the title line (defined by the build's binding).
extern const char kNetworkName[];
