// Every tunable of the program in one place, each with its default and what it governs. Any
// layer may include this header; it holds values only.
#pragma once

#include <cstddef>
#include <cstdint>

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
// A bulk sender's bytes (the file send's chunks) are handed to the stack in pieces of this many
// while more follows; far below kSendQueueBound, so that a piece never waits for room.
constexpr int kBulkSendPiece = 16 * 1024;

// Telnet: the most answers to commands about one option within a second. A host that keeps
// asking past it gets no more answers about that option for the session.
constexpr int kOptionAnswersPerSecond = 8;

// --- The settings files ---

// The most a settings file (mivo.cfg, WATTCP.CFG and each file it includes) may hold, far
// above any real one; a larger file is refused with a message.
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

// ZMODEM: how long a byte that may begin a session's opening header waits for the rest of it
// before it is shown as text.
constexpr int kZmodemOpeningWaitMs = 300;
// A silent host: its last header goes again after this long, and the session fails at the end
// of the kZmodemTries-th such wait (30 s, as the manual says).
constexpr int kZmodemAnswerWaitMs = 10000;
constexpr int kZmodemTries = 3;
// After an abort, the protocol the host still had on the way is dropped until none has come
// for this long, or at most kZmodemDrainMostMs.
constexpr int kZmodemDrainQuietMs = 500;
constexpr int kZmodemDrainMostMs = 5000;
// The progress on the prompt line is redrawn at most this often.
constexpr int kZmodemProgressEveryMs = 250;
// A send has at most this many bytes on the wire that the host's rz has not acknowledged
// (beyond them, one subpacket at the most), and asks for an acknowledgement (ZCRCQ) every
// eighth of it: what a host that stops its rz still gets (and its shell may read) is bounded
// by it.
constexpr uint32_t kZmodemSendWindow = 16 * 1024;
// The largest received file: ZMODEM's positions are 32 bits. The ZmodemMaxSize setting, the
// limit of a file offered without its size, has it as its default and its largest value.
constexpr uint64_t kZmodemMostFileSize = uint64_t{1} << 32;
// A line the session shows on the prompt line (a ZMODEM session's result, the stack's report of
// an address conflict) stays this long, or until a key.
constexpr int kNoticeShowMs = 5000;
// A host gets at most this many session starts answered within a second (those that moved a
// file whole not counted); an opening beyond them is shown as text.
constexpr int kZmodemStartsPerSecond = 3;

// --- The session log ---

// Bytes of the log held until their line ends; a longer line is written in parts.
constexpr int kLogHeldMax = 4096;
// Whole lines held reach the log file before every wait for input, and at least this often
// while output streams.
constexpr int kLogWriteIntervalMs = 1000;

// --- The hosted PC and the real terminal ---

// While output streams, the screen is drawn at most once per this many milliseconds.
constexpr int kFrameIntervalMs = 16;
// An ESC that the next read does not go on from within this many milliseconds is the Esc key.
// ESC and a letter are Alt+letter only when they come in one read, as a terminal writes them;
// pasted text (inside bracketed paste) never becomes Alt+letter.
constexpr int kEscGapMs = 50;
// Once a termination signal has arrived, output to the terminal that it takes none of for this
// many milliseconds is dropped: a terminal that no longer reads cannot hold the program's exit.
constexpr int kTerminalDrainAfterSignalMs = 2000;
// Lines that scroll off the top reach the window's own scrollback with the next frame while
// they come at most this many a frame interval. Faster output is a burst: its lines are held
// until it slows down to that or pauses, and then at most ScrollbackLines of them (its last)
// go over, after a line that says how many were left out.
constexpr int kScrollbackLinesPerFrame = 1000;
// The most of those lines one frame hands to the window's scrollback: the rest go with the
// next frames, each as soon as the terminal has taken the last, and the loop reads keys and the
// network in between (a frame of this many costs well under a millisecond to draw).
constexpr int kScrollbackLinesPerHandOver = 300;
// The ScrollbackLines setting: its default and its largest value (each line held costs four
// bytes a column).
constexpr int kDefaultScrollbackLines = 10000;
constexpr int kMostScrollbackLines = 100000;
// With WindowSize, the terminal area follows the window down to this size (the prompt line
// below it); a smaller window shows a line saying so instead of the screen.
constexpr int kFollowedWindowMinRows = 10;
constexpr int kFollowedWindowMinColumns = 40;
// Keystrokes the hosted keyboard buffer holds (the BIOS holds 15; a paste must lose nothing).
constexpr std::size_t kKeyboardBufferCapacity = 4096;

// --- The PC/TCP binding ---

// The longest host name handed to the name service.
constexpr std::size_t kMaxHostNameLength = 100;
// The most addresses of a host the session tries, in the resolver's order.
constexpr int kMostHostAddresses = 16;
// Reads of unread data a close drops before it gives up on an orderly close (a host that
// floods meanwhile gets a reset).
constexpr int kCloseDrainRounds = 32;

// --- The packet-driver binding ---

// How long OpenConnection waits for the next hop's link-level address (ARP), in all.
constexpr int kArpWaitMs = 3000;
// The ARP request is repeated this often while it waits.
constexpr int kArpRetryMs = 1000;
// A connection's segments resent so many times without an answer: its next hop is asked for by
// ARP again, so that a host whose Ethernet address changed (a failover) is found at its new one.
constexpr int kResendsBeforeArp = 2;
// Frames the embedded network hands the stack per service of its queue; what is left waits for
// the next poll (which then does not sleep).
constexpr int kSlirpFramesPerService = 256;
// A serial line: the bytes of frames that may wait for the line beyond what the kernel holds
// (a frame that finds no room is dropped, and TCP sends it again; about a second at 115200
// baud, as more would only hold typed keys behind a file send), the reads of kSlipReadChunk
// bytes taken per service, and how long the release lets what was sent last (the reset of an
// aborted connection) reach the line at most.
constexpr int kSlipQueueBound = 12 * 1024;
constexpr int kSlipReadsPerService = 16;
constexpr int kSlipReadChunk = 4096;
constexpr int kSlipDrainMostMs = 2000;

// BOOTP: the first request is repeated after this many milliseconds, each later one after
// twice the wait before it, up to the longest wait (all within BOOTPTO).
constexpr int kBootpFirstRetryMs = 1000;
constexpr int kBootpLongestRetryMs = 16000;
// A name look-up waits this long for each server's reply before it skips the server (all
// within DOMAINTO).
constexpr int kDnsServerWaitMs = 3000;

}  // namespace tunables
