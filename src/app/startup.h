// Program entry and exit.
#pragma once

// The whole run: start-up, the session, and the exit status. Exit handlers registered on the
// way are run by the caller (DosExit), as the run time does after main returns.
int MivoMain(int argc, char** argv);

// Full path of mivo.cfg: the program's directory and the file name.
extern char ConfigPath[130];
