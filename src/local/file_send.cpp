#include "local/file_send.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "kanji/sjis.h"
#include "local/local_link.h"
#include "local/prompt.h"
#include "net/outgoing.h"
#include "pc/dos.h"
#include "term/console.h"
#include "term/interpreter.h"

namespace {

constexpr int kFileNameMax = 60;
constexpr uint8_t kNul = 0x00;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

struct Chunk {
    uint8_t bytes[kFileChunkMax];
    int count = 0;

    uint8_t* End() { return bytes + count; }
};

// The file named on the prompt line (name: kFileNameMax + 1 bytes), open for reading, or null
// (cancelled, or it cannot be opened: the message waits for a key). The frame is closed before
// the first byte is read.
FILE* AskAndOpen(char* name) {
    PromptFrame frame(" File name ", PromptFrame::Input::kText);
    if (ReadLine(name, kFileNameMax, false) == kInputCancelled) return nullptr;
    FILE* file = std::fopen(name, "rb");
    if (!file) {
        ClearPromptLine();
        ShowMessageAndWait(("Can't open " + std::string(name)).c_str());
    }
    return file;
}

// Stores the file's next character in the host's Kanji code; a Ctrl-Z is dropped, though it
// closes an open Kanji-in as any single byte does. False at the end of the file, also when a
// lead byte is the last byte: half a character is not sent.
bool StoreNextCharacter(FILE* file, kanji::SendState& kanjiSend, Chunk& chunk) {
    const int c = std::fgetc(file);
    if (c == EOF) return false;
    const uint16_t code = *localLink.kanjiCode;
    const auto byte = static_cast<uint8_t>(c);
    if (kanji::IsSjisLead(byte)) {
        const int trail = std::fgetc(file);
        if (trail == EOF) return false;
        kanji::SendPair(code, kanjiSend, byte, static_cast<uint8_t>(trail), chunk.End(),
                        chunk.count);
    } else if (byte == kCtrlZ) {
        kanji::SendShiftOut(kanjiSend, chunk.End(), chunk.count);
    } else {
        kanji::SendByte(code, kanjiSend, byte, chunk.End(), chunk.count);
    }
    return true;
}

// A CR that fills a chunk takes the LF behind it along, so that a line end is rewritten the
// same wherever it falls in the file. No stored Kanji byte or shift sequence ends in a CR.
void TakeLfAfterCr(FILE* file, kanji::SendState& kanjiSend, Chunk& chunk) {
    if (chunk.bytes[chunk.count - 1] != kCr) return;
    const int next = std::fgetc(file);
    if (next == kLf) {
        kanji::SendByte(*localLink.kanjiCode, kanjiSend, kLf, chunk.End(), chunk.count);
    } else {
        std::ungetc(next, file);
    }
}

using Clock = std::chrono::steady_clock;

constexpr auto kProgressAfter = std::chrono::milliseconds(tunables::kFileSendProgressAfterMs);
constexpr auto kProgressEvery = std::chrono::milliseconds(tunables::kFileSendProgressEveryMs);
constexpr auto kKeyCheckEvery = std::chrono::milliseconds(tunables::kFileSendKeyCheckMs);

// A send that takes longer than a moment shows on the prompt line how far it is; Esc stops it.
struct Transfer {
    const char* name;
    FILE* file;
    long size;  // -1: not known (a pipe)
    Clock::time_point started = Clock::now();
    Clock::time_point shown{};
    Clock::time_point keysChecked{};
    bool showing = false;
};

long FileSize(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    std::rewind(file);
    return size;
}

std::string ProgressText(const Transfer& transfer) {
    const long sent = std::ftell(transfer.file);
    std::string text = "Sending " + std::string(transfer.name) + ": " + std::to_string(sent);
    if (transfer.size > 0) {
        text += " of " + std::to_string(transfer.size) + " bytes (" +
                std::to_string(sent * 100 / transfer.size) + "%)";
    } else {
        text += " bytes";
    }
    return text + ", Esc stops";
}

void ShowProgress(Transfer& transfer, Clock::time_point now) {
    if (now - transfer.started < kProgressAfter || now - transfer.shown < kProgressEvery) return;
    ShowStatus(ProgressText(transfer).c_str());
    transfer.shown = now;
    transfer.showing = true;
}

// Esc stops the send with a message on the prompt line; a leave key stops it at once, for the
// session to end.
bool StoppedByUser(Transfer& transfer) {
    transfer.keysChecked = Clock::now();
    if (LeaveKeyTake()) return true;
    if (!KeyTake(kEscKey)) return false;
    PromptFrame frame(" File send ", PromptFrame::Input::kMenu);
    ShowMessageAndWait(("Send of " + std::string(transfer.name) + " stopped").c_str());
    transfer.showing = false;  // the frame has cleared the prompt line
    return true;
}

// Between chunks: the progress, and now and then a look for Esc. False when the user stopped
// the send.
bool KeepSending(Transfer& transfer) {
    const Clock::time_point now = Clock::now();
    ShowProgress(transfer, now);
    return now - transfer.keysChecked < kKeyCheckEvery || !StoppedByUser(transfer);
}

// A host that reads slowly or not at all fills the outgoing queue: until it has room for a
// chunk, the session goes on showing what the host sends. False when the user stopped the
// send or the connection went.
bool WaitForSendRoom(Transfer& transfer) {
    if (!KeepSending(transfer)) return false;
    while (SendRoom() < kFileChunkMax) {
        if (StoppedByUser(transfer) || !localLink.serveConnection(-1)) return false;
        ShowProgress(transfer, Clock::now());
    }
    return true;
}

// Until the end of the file, until the connection goes or until the user stops it; a read
// error ends it as the end of the file does. The count is checked after every character, a
// dropped Ctrl-Z's Kanji-out included, so that no character is stored into a chunk already
// over the threshold.
void SendFileBytes(Transfer& transfer, kanji::SendState& kanjiSend) {
    Chunk chunk;
    FILE* file = transfer.file;
    while (StoreNextCharacter(file, kanjiSend, chunk)) {
        if (chunk.count <= tunables::kFileSendChunkOver) continue;
        TakeLfAfterCr(file, kanjiSend, chunk);
        pc::DosCheckTermination();  // a file without end (a device) must not outlast SIGTERM
        if (!WaitForSendRoom(transfer) || !SendChunk(chunk.bytes, chunk.count)) return;
        chunk.count = 0;
    }
    if (chunk.count > 0 && WaitForSendRoom(transfer)) SendChunk(chunk.bytes, chunk.count);
}

}  // namespace

int SendFile(kanji::SendState& kanjiSend) {
    char name[kFileNameMax + 1] = "";
    FILE* file = AskAndOpen(name);
    if (!file) return 1;
    Transfer transfer{name, file, FileSize(file)};
    SendFileBytes(transfer, kanjiSend);
    FlushPending(connection);  // the chunks still held for a piece (a lost link shows later)
    if (transfer.showing) ShowStatus("");
    std::fclose(file);
    return 1;
}

int SendChunk(const uint8_t* chunk, int length) {
    if (*localLink.localEcho) {
        for (int i = 0; i < length; ++i) TermPutByte(chunk[i]);
    }
    uint8_t stuffed[2 * kFileChunkMax];
    const int stuffedLength = StuffLoneCarriageReturns(chunk, length, stuffed);
    uint8_t converted[2 * kFileChunkMax];
    const int convertedLength = ConvertLineDelimiters(stuffed, stuffedLength, converted);
    return WriteDataMore(connection, converted, convertedLength) != 0 ? 1 : 0;
}

int StuffLoneCarriageReturns(const uint8_t* input, int length, uint8_t* output) {
    int written = 0;
    for (int i = 0; i < length; ++i) {
        output[written++] = input[i];
        const bool lineEnd = i + 1 < length && input[i + 1] == kLf;
        if (input[i] == kCr && !lineEnd) output[written++] = kNul;
    }
    return written;
}

int ConvertLineDelimiters(const uint8_t* input, int length, uint8_t* output) {
    const uint16_t lineDelimiter = *localLink.lineDelimiter;
    int written = 0;
    for (int i = 0; i < length; ++i) {
        const bool pair = input[i] == kCr && i + 1 < length && input[i + 1] == kLf;
        if (pair && lineDelimiter != kDelimCrLf) {
            output[written++] = lineDelimiter == kDelimLf ? kLf : kCr;
            ++i;
        } else {
            output[written++] = input[i];
        }
    }
    return written;
}
