// Files both ways with ZMODEM, started by the host: its sz opens a session that receives the
// files into DownloadDir (asking first for each, by ZmodemReceive), its rz one that asks on
// the prompt line which files to send. The received data passes through here on its way to
// the screen, so that no byte of a session reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

// A session starts: no bytes held as a possible opening, no transfer, no files chosen.
void ResetZmodemReceive();

// The data between Telnet commands, in order: shown (the text in runs), held while it may
// begin a session's opening header, or taken by the session under way.
void ReceiveData(const uint8_t* bytes, size_t count);

// How long until ShowDueText has something to do: the bytes held as a possible opening may
// still wait for the rest of it, and the last session's result line stays on the prompt line
// for so long. -1 when neither is there. The session loop sleeps no longer than this.
int DueTextWaitMs();
// Shows the bytes held once their wait is over (the rest of an opening never came), and
// clears the result line once its time is over or a key waits (the key stays for the host).
// The session loop calls it at every turn, before it reads the keys.
void ShowDueText();

// Runs the session whose opening the received data held, until it ends; nothing when none
// opened. The session loop calls it after every received block. It keeps the connection
// served (localLink.serveConnection), shows the progress on the prompt line, takes Esc as the
// cancel, and ends with the result line (ShowDueText clears it) and its line in the log.
void RunStartedTransfer();

// The macro keyword's command: asks the host to start its rz (types "rz" and Enter), so that
// its ZRINIT opens the send.
void StartSendCommand();
