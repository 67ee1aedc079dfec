#include "app/pctcp/session.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
    if (PrintHelpIfAsked(kPcTcpBuild, argc, argv)) return 0;
    pc::Boot();
    LoadResidentKernel();  // as the kernel is loaded before the program on DOS
    const int status = MivoMain(kPcTcpBuild, argc, argv);
    pc::DosExit(status);  // runs the exit handlers in reverse order of registration
}
