// Every tunable of the program in one place, each with its default and what it governs. Any
// layer may include this header; it holds values only.
#pragma once

#include <cstddef>

namespace tunables {

// --- The session loop ---

// Received bytes read and handled per turn (the receive buffer's size).
constexpr int kReceiveBufferSize = 2048;
// Typed bytes collected per turn before the rest of the keys wait for the next turn.
constexpr int kKeyLimit = 256;
// The most one key may store: a macro text. A key buffer holds kKeyLimit + this.
constexpr int kKeyStoreMax = 80;
// Bytes for the host that the stack could not take yet wait in the outgoing queue. Over this
// many, the file send waits for room and status reports are dropped; typed keys are always
// queued, so nothing typed is lost.
constexpr int kSendQueueBound = 64 * 1024;

// --- The settings files ---

// The most a settings file (mivo.cfg, WATTCP.CFG and each file it includes) may hold, far
// above any real one; a larger file is refused with a message (as a link to /dev/zero would be).
constexpr std::size_t kSettingsFileMaxBytes = std::size_t{1} << 20;
// The most WATTCP.CFG and its INCLUDE files may hold together; past it the reading ends.
constexpr std::size_t kNetworkConfigMaxBytes = std::size_t{4} << 20;

// --- The file send ---

// A chunk of a sent file goes to the transport as soon as it holds more than this many bytes.
constexpr int kFileSendChunkOver = 250;
// A send still going after this many milliseconds shows its progress on the prompt line, new
// every so many; the keyboard is looked at for Esc every so many.
constexpr int kFileSendProgressAfterMs = 1000;
constexpr int kFileSendProgressEveryMs = 200;
constexpr int kFileSendKeyCheckMs = 50;

// --- The hosted PC and the real terminal ---

// While output streams, the screen is drawn at most once per this many milliseconds.
constexpr int kFrameIntervalMs = 16;
// A typed Esc followed by a letter within this many milliseconds is Alt+letter; after it,
// the Esc key and the letter. Pasted text (inside bracketed paste) never becomes Alt+letter.
constexpr int kEscGapMs = 50;
// Lines that scrolled off the top between two frames and still reach the window's own
// scrollback; a flood beyond them keeps only its last ones.
constexpr int kScrollbackLinesPerFrame = 1000;
// With WindowSize, the PC screen follows the window down to this size; a smaller window
// shows a line saying so instead of the screen.
constexpr int kFollowedWindowMinRows = 10;
constexpr int kFollowedWindowMinColumns = 40;
// Keystrokes the hosted keyboard buffer holds (the BIOS holds 15; a paste must lose nothing).
constexpr std::size_t kKeyboardBufferCapacity = 4096;

// --- The PC/TCP binding ---

// The longest host name handed to the name service.
constexpr std::size_t kMaxHostNameLength = 100;
// Reads of unread data a close drops before it gives up on an orderly close (a host that
// floods meanwhile gets a reset).
constexpr int kCloseDrainRounds = 32;

// --- The packet-driver binding ---

// How long OpenConnection waits for the next hop's link-level address (ARP), in all.
constexpr int kArpWaitMs = 3000;
// The ARP request is repeated this often while it waits.
constexpr int kArpRetryMs = 1000;
// Frames the embedded network hands the stack per service of its queue; what is left waits for
// the next poll (which then does not sleep).
constexpr int kSlirpFramesPerService = 256;

// BOOTP: the first request is repeated after this many milliseconds, each later one after
// twice the wait before it, up to the longest wait (all within BOOTPTO).
constexpr int kBootpFirstRetryMs = 1000;
constexpr int kBootpLongestRetryMs = 16000;
// A name look-up waits this long for each server's reply before it skips the server (all
// within DOMAINTO).
constexpr int kDnsServerWaitMs = 3000;

}  // namespace tunables
