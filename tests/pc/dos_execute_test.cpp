// Program execution: a termination signal that comes while the child runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/dos.h"
#include "pc/machine.h"
#include "tty/tty.h"

namespace {

// SIGTERM while a command runs goes on to the command, which holds the terminal; the program
// ends at its next termination check, once the command has ended. The command waits ten
// seconds for it at most.
TEST(DosExecute, TerminationSignalIsPassedOnToTheChild) {
    const std::string marker =
        testing::TempDir() + "mivo_dos_execute." + std::to_string(getpid()) + ".txt";
    const std::string command = "trap 'echo TERM >" + marker + "; exit' TERM; kill -TERM $PPID; " +
                                "i=0; while [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done";
    unsetenv("COMSPEC");
    EXPECT_EXIT(
        {
            pc::BootHeadless();
            tty::InstallSignalHandlers();
            pc::DosExecute(command, {});
            pc::DosCheckTermination();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "");
    std::stringstream seen;
    seen << std::ifstream(marker).rdbuf();
    EXPECT_EQ(seen.str(), "TERM\n");
    std::remove(marker.c_str());
}

}  // namespace
