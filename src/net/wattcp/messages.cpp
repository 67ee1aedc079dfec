/*
 * Prints the stack's texts byte by byte, and ends the program with exit code 1 after a fatal one.
 */
#include "net/wattcp/messages.h"

#include "pc/dos.h"
#include "pc/screen.h"

namespace wattcp {

void StackPrint(const char* text) {
    for (const char* p = text; *p; ++p) pc::BiosTeletype(static_cast<uint8_t>(*p));
}

void HaltProgram() {
    StackPrint("Program halted\r\n");
    pc::DosExit(1);
}

}  // namespace wattcp
