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
    const char* moreExitStatuses = nullptr;  // the help's lines for statuses of this build only
};

// -h or --help as the first argument: the usage, the exit statuses and the way out on
// standard output, for the caller to end with status 0 before anything else starts. False,
// and nothing printed, for any other command line.
bool PrintHelpIfAsked(const Build& build, int argc, char** argv);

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
