// The socket library's side of the resident kernel: loading and finding it, and the handlers
// the library installs for exit, Ctrl+C and abort.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "net/pctcp/library.h"
#include "net/pctcp/pctcp.h"
#include "pc/dos.h"

uint8_t KernelVector = 0;

namespace pctcp {
namespace {

constexpr uint8_t kFirstVector = 0x20;
constexpr uint8_t kLastVector = 0xDF;

// DOS's extended Ctrl+Break checking as NetStart found it; put back at exit.
bool breakCheckWasOn = false;

void RestoreBreakCheck() {
    if (breakCheckWasOn) pc::DosSetExtendedBreak(true);
    breakCheckWasOn = false;
}

// The clean-up call (whatever socket is still open is closed), then the break checking back.
void CleanUp() {
    CloseConnection(connection);
    RestoreBreakCheck();
}

// The library's Ctrl+C and abort handlers: clean up, put the break checking back and end the
// program through the normal exit path, so the console is restored as well. The handlers are
// one-shot: a second signal during the exit takes the default action instead of recursing.
void OnCtrlC(int) {
    CleanUp();
    pc::DosExit(1);
}

void OnAbort(int) {
    CleanUp();
    pc::DosExit(3);
}

void InstallHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The first interrupt vector whose handler carries the kernel's signature, 0 when none does.
uint8_t FindKernelVector() {
    for (int v = kFirstVector; v <= kLastVector; ++v) {
        const uint8_t* handler = pc::InterruptHandlerBytes(static_cast<uint8_t>(v));
        if (std::memcmp(handler + kKernelSignatureOffset, kKernelSignature,
                        sizeof kKernelSignature - 1) == 0) {
            return static_cast<uint8_t>(v);
        }
    }
    return 0;
}

bool HostSocketsWork() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

void RequireKernel() {
    if (KernelVector != 0) return;
    KernelVector = FindKernelVector();
    if (KernelVector != 0) return;
    pc::DosPrintLine("PC/TCP resident module is not loaded; aborting program...");
    pc::DosExit(255);
}

}  // namespace pctcp

void LoadResidentKernel() {
    if (pctcp::HostSocketsWork())
        pc::SetInterruptHandlerBytes(kKernelLoadVector, kKernelHandler, sizeof kKernelHandler);
}

int NetStart() {
    if (KernelVector != 0) return KernelVector;
    KernelVector = pctcp::FindKernelVector();
    if (KernelVector == 0) {
        pc::DosPrintLine("PC/TCP kernel not loaded.");
        return 0;
    }
    pctcp::breakCheckWasOn = pc::DosGetExtendedBreak();
    if (pctcp::breakCheckWasOn) pc::DosSetExtendedBreak(false);
    pc::DosRegisterExitHandler(NetShutdown);
    pctcp::InstallHandler(SIGABRT, pctcp::OnAbort);
    pctcp::InstallHandler(SIGINT, pctcp::OnCtrlC);
    return KernelVector;
}

void NetShutdown() {
    pctcp::CleanUp();
}
