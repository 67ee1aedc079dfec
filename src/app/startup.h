// Program entry and exit.
#pragma once

#include <cstdint>
#include <string>

#include "local/config_reader.h"  // ConfigPath

// What differs between the two builds above the transport: the network named in the title
// line, and the session over that network.
struct Build {
    const char* networkName;
    int (*runSession)(const char* hostText, uint16_t port);  // 0: no connection was made
};

// The whole run of a build: start-up, the session, and the exit status. Exit handlers
// registered on the way are run by the caller (DosExit), as the run time does after main
// returns.
int MivoMain(const Build& build, int argc, char** argv);

// ConfigPath := the directory of programPath followed by "mivo.cfg"; a path without a "/"
// gives "mivo.cfg" in the current directory.
void BuildConfigPath(const std::string& programPath);

// A port argument: leading blanks and tabs and one sign, then decimal digits up to the first
// other character; the low 16 bits of the number. 0 (also for no digits) is no valid port.
uint16_t ParsePortArgument(const char* text);
