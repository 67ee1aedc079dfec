#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/config.h"
#include "app/screen_size.h"
#include "app/session_config.h"
#include "local/local_state.h"
#include "local/prompt.h"
#include "local/session_log.h"
#include "net/transport.h"
#include "pc/c_runtime.h"
#include "pc/dos.h"
#include "term/console.h"
#include "term/terminal_state.h"

namespace {

constexpr uint16_t kDefaultPort = 23;
constexpr char kConfigFileName[] = "mivo.cfg";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives the exit status 1 along with the closing line, so a failing step can end MivoMain with one
// return.
int Failed() {
    ConPutLine("Mivo failed.");
    return 1;
}

void PutCrLf() {
    ConPutChar('\r');
    ConPutChar('\n');
}

void ShowTitle(const char* networkName) {
    ConPutLine((std::string(" Mivo: tiny Telnet v1.1  for ") + networkName).c_str());
    ConPutLine("   Telnet client for Japanese text in Shift-JIS, JIS, EUC or UTF-8.");
    PutCrLf();
    PutCrLf();
}

// The host text from the first argument, else from DefaultHost. False (message printed) when
// there is none, or when the argument does not fit: a cut name could name another host.
bool ChooseHost(int argc, char** argv, char* hostText) {
    if (argc < 2) {
        if (appState.sessionConfig.DefaultHost[0] == '\0') {
            ConPutLine((std::string("Default host not found in ") + localState.ConfigPath).c_str());
            return false;
        }
        std::strcpy(hostText, appState.sessionConfig.DefaultHost);
        return true;
    }
    // The terminating zero needs a place too, so the longest name accepted has kHostTextSize - 1
    // characters.
    if (std::strlen(argv[1]) >= kHostTextSize) {
        ConPutLine("Host name too long.");
        return false;
    }
    std::strcpy(hostText, argv[1]);
    return true;
}

std::string ProgramName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

bool PrintHelpIfAsked(const Build& build, int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "--help") != 0)) {
        return false;
    }
    const std::string name = ProgramName(argv[0]);
    std::printf(
        "Usage: %s [HOST [PORT]]\n"
        "Mivo, a Telnet client for Japanese text: the %s build.\n\n"
        "  HOST  a host name, an alias of the *Hosts section of mivo.cfg, or an address\n"
        "        such as 192.168.1.10; without it, the DefaultHost of mivo.cfg\n"
        "  PORT  the TCP port, 23 when not given\n\n"
        "Settings are read from mivo.cfg beside the program: its settings first (KEY=VALUE),\n"
        "then its sections *Hosts (an address and its alias a line) and *Commands (key\n"
        "macros: a letter, \":\", a text or a command such as $EXIT or $ZSEND). Leave a\n"
        "session with its EscapeKey and q (Ctrl+] and q with the sample file), or with an\n"
        "Alt+letter key bound to $EXIT.\n\n"
        "Exit status:\n"
        "  0  a connection was made and has ended\n"
        "  1  no connection was made (the message says why)\n%s",
        name.c_str(), build.networkName, build.moreExitStatuses ? build.moreExitStatuses : "");
    return true;
}

void BuildConfigPath(const std::string& programPath) {
    const size_t slash = programPath.rfind('/');
    // Keeps the slash itself: for "/opt/mivo/mivo" the last slash is at 9, so 10 characters are
    // copied and the result is "/opt/mivo/mivo.cfg".
    const size_t directoryLength = slash == std::string::npos ? 0 : slash + 1;
    // ConfigPath has room for any resolved host path.
    std::snprintf(localState.ConfigPath, sizeof localState.ConfigPath, "%.*s%s",
                  static_cast<int>(directoryLength), programPath.c_str(), kConfigFileName);
}

uint16_t ParsePortArgument(const char* text) {
    // The cast wraps: 65559 gives port 23, and 65536 gives 0, which MivoMain refuses.
    return static_cast<uint16_t>(pc::LeadingDecimal(text));  // the low 16 bits
}

int MivoMain(const Build& build, int argc, char** argv) {
    uint16_t port = kDefaultPort;
    LinkLowerLayers();
    if (!AnsiDriverPresent()) return 1;  // it has said so; nothing has been changed
    ConsoleRecord();
    // Registered before the first step that can end in Failed, so the console is restored on those
    // exits too.
    pc::DosRegisterExitHandler(ConsoleRestore);
    // The DOS critical-error handler has no counterpart here: host file services already fail
    // as ordinary failed requests.
    BuildConfigPath(pc::ProgramPath());
    ShiftStatusSet(0);
    if (!LoadSettings()) {
        ConPutLine("Setup Error.");
        return Failed();
    }
    AnsiResetAttributes();
    AnsiClearScreen();
    AnsiWrapOff();
    termState.ScrollRegion = ScreenWindowFull();
    ShowTitle(build.networkName);

    char hostText[kHostTextSize];
    if (!ChooseHost(argc, argv, hostText)) return Failed();
    // A text that starts with a digit is taken as an address, so an alias starting with one is not
    // found.
    if (!IsDigit(hostText[0])) LookupHostAlias(hostText);
    if (argc > 2) {
        port = ParsePortArgument(argv[2]);
        if (port == 0) {
            ConPutLine("Invalid port assigned.");
            return Failed();
        }
    }
    if (!NetStart()) return Failed();
    // TabStops has Columns entries, so this has to wait for the settings.
    if (!AllocateTabStops()) {
        ConPutLine("Can't get memory for tabstop.");
        return Failed();
    }
    VideoSetCursorShape(kCursorShown);
    ClearPromptLine();
    ShiftStatusSet(1);
    if (appState.sessionConfig.RecordLog) ToggleRecording(1);
    // runSession gives 0 for no connection while the exit status uses 0 for success, so the return
    // below turns the value round. The tab stops are freed in both cases.
    const int connected = build.runSession(hostText, port);
    FreeTabStops();
    return connected ? 0 : Failed();
}
