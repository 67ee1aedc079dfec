// Files both ways with ZMODEM, started by the host: its sz opens a session that receives the
// files into DownloadDir, its rz one that asks on the prompt line which files to send. The
// received data passes through here on its way to the screen, so that no byte of a session
// reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

// A session starts: no bytes held as a possible opening, no transfer, no files chosen.
void ResetZmodemReceive();

// The data between Telnet commands, in order: shown (the text in runs), held while it may
// begin a session's opening header, or taken by the session under way.
void ReceiveData(const uint8_t* bytes, size_t count);

// How long the bytes held as a possible opening may still wait for the rest of it: -1 when
// none is held. The session loop sleeps no longer than this.
int HeldTextWaitMs();
// Shows the bytes held once their wait is over: the rest of an opening never came.
void ShowDueText();

// Runs the session whose opening the received data held, until it ends; nothing when none
// opened. The session loop calls it after every received block. It keeps the connection
// served (localLink.serveConnection), shows the progress on the prompt line, and takes Esc
// as the cancel.
void RunStartedTransfer();

// The macro keyword's command: asks the host to start its rz (types "rz" and Enter), so that
// its ZRINIT opens the send.
void StartSendCommand();
