// ZMODEM in the received data, on its way to the screen: the detector of a session's opening
// (the host's sz opens one that receives the files into DownloadDir, asking first for each by
// ZmodemReceive; its rz one that asks on the prompt line which files to send), the session
// under way, which takes its bytes so that none of them reaches the screen, and its result
// line. The session loop steps the session (local/zmodem_session.h).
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
// A line on the prompt line while the session goes on, cleared as the result line is.
void ShowNotice(const char* text, uint64_t nowMs);

// One step at nowMs of the session the received data opened (none: nothing): the most the
// session loop may wait before the next step, -1 for no limit. A session that has ended leaves
// its result line on the prompt line (ShowDueText clears it) and its line in the log.
int StepTransfer(uint64_t nowMs);
// A session holds the loop until its result: the loop reads no keys meanwhile (the session
// takes Esc and the leave key itself).
bool TransferHoldsLoop();
// The connection is gone: a session under way fails and gives its result.
void EndTransfer();

// The macro keyword's command: asks the host to start its rz (types "rz" and Enter), so that
// its ZRINIT opens the send.
void StartSendCommand();
