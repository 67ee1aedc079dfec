#include "app/pd/session.h"
#include "pc/dos.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
    if (PrintHelpIfAsked(kPdBuild, argc, argv)) return 0;
    pc::Boot();
    const int status = MivoMain(kPdBuild, argc, argv);
    pc::DosExit(status);  // runs the exit handlers in reverse order of registration
}
