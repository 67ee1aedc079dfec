// The DOS shell: the user leaves the terminal for a child program and comes back to the
// terminal's screen, colours, cursor and session log exactly as they were.
#pragma once

// An empty text starts the interactive shell; any other text is run as a command line. The
// child sees MIVODIR (the program's directory) and, while recording, LOGFILE (the log's name).
void RunDosShell(const char* command);
