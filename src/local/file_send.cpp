#include "local/file_send.h"

#include <cstdio>
#include <cstring>
#include <memory>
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

// The file being sent, read in pieces of about a chunk: fgetc takes the stream's lock for every
// byte, and a much larger read would wait the longer on a pipe that fills slowly.
class FileReader {
  public:
    explicit FileReader(FILE* file) : file_(file) {}
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { std::fclose(file_); }

    // The next byte, or EOF at the end of the file (a read error ends it too).
    int Next() { return Buffered() ? buffer_[pos_++] : EOF; }
    // The byte Next returns next, or EOF.
    int Peek() { return Buffered() ? buffer_[pos_] : EOF; }
    // The bytes Next has returned.
    long Taken() const { return takenBefore_ + static_cast<long>(pos_); }

  private:
    bool Buffered() {
        if (pos_ < length_) return true;
        takenBefore_ += static_cast<long>(length_);
        length_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        pos_ = 0;
        return length_ > 0;
    }

    FILE* file_;
    uint8_t buffer_[kFileChunkMax];
    size_t pos_ = 0;
    size_t length_ = 0;
    long takenBefore_ = 0;  // the bytes returned before those in buffer_
};

// Stores the file's next character in the host's Kanji code; a Ctrl-Z is dropped, though it
// closes an open Kanji-in as any single byte does. False at the end of the file, also when a
// lead byte is the last byte: half a character is not sent.
bool StoreNextCharacter(FileReader& file, kanji::SendState& kanjiSend, Chunk& chunk) {
    const int c = file.Next();
    if (c == EOF) return false;
    const uint16_t code = *localLink.kanjiCode;
    const auto byte = static_cast<uint8_t>(c);
    if (kanji::IsSjisLead(byte)) {
        const int trail = file.Next();
        if (trail == EOF) return false;
        kanji::SendPair(code, kanjiSend, byte, static_cast<uint8_t>(trail), chunk.End(),
                        chunk.count);
    } else if (kanji::SendsAsItself(kanjiSend, byte) && byte != kCtrlZ) {
        chunk.bytes[chunk.count++] = byte;
    } else if (byte == kCtrlZ) {
        kanji::SendShiftOut(kanjiSend, chunk.End(), chunk.count);
    } else {
        kanji::SendByte(code, kanjiSend, byte, chunk.End(), chunk.count);
    }
    return true;
}

// A CR that fills a chunk takes the LF behind it along, so that a line end is rewritten the
// same wherever it falls in the file. No stored Kanji byte or shift sequence ends in a CR.
void TakeLfAfterCr(FileReader& file, kanji::SendState& kanjiSend, Chunk& chunk) {
    if (chunk.bytes[chunk.count - 1] != kCr || file.Peek() != kLf) return;
    kanji::SendByte(*localLink.kanjiCode, kanjiSend, static_cast<uint8_t>(file.Next()), chunk.End(),
                    chunk.count);
}

// The bytes up to and including the first CR, or all of them: copied as a run, not byte by byte.
int RunThroughCr(const uint8_t* bytes, int length) {
    const void* cr = std::memchr(bytes, kCr, static_cast<size_t>(length));
    return cr ? static_cast<int>(static_cast<const uint8_t*>(cr) - bytes) + 1 : length;
}

long FileSize(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    std::rewind(file);
    return size;
}

// A send under way, stepped by the session loop: it fills a chunk, sends it once the queue has
// room for it, and hands the loop its turn after about a queue's worth. A send that takes longer
// than a moment shows on the prompt line how far it is; Esc stops it.
class FileSender {
  public:
    FileSender(const char* name, FILE* file, kanji::SendState& kanjiSend, uint64_t nowMs)
        : name_(name),
          size_(FileSize(file)),
          file_(file),
          kanjiSend_(kanjiSend),
          startedMs_(nowMs) {}
    FileSender(const FileSender&) = delete;
    FileSender& operator=(const FileSender&) = delete;
    // The chunks still held for a piece go (a lost link shows later), the progress goes.
    ~FileSender() {
        FlushPending(connection);
        if (showing_) ShowStatus("");
    }

    // Sends what the queue has room for; false once the send has ended. waitMs: 0 when more
    // can go at once, -1 while it waits for room.
    bool Step(uint64_t nowMs, int& waitMs);

  private:
    void ShowProgress(uint64_t nowMs);
    bool StoppedByUser(uint64_t nowMs);
    bool FillChunk();

    std::string name_;
    long size_;  // -1: not known (a pipe)
    FileReader file_;
    kanji::SendState& kanjiSend_;
    uint64_t startedMs_;
    uint64_t shownMs_ = 0;
    uint64_t keysCheckedMs_ = 0;
    bool showing_ = false;
    bool waitedForRoom_ = false;  // the last step ended waiting: the keys are looked at again
    Chunk chunk_;
    bool chunkFull_ = false;
    bool atEnd_ = false;
};

void FileSender::ShowProgress(uint64_t nowMs) {
    if (nowMs - startedMs_ < tunables::kFileSendProgressAfterMs ||
        (showing_ && nowMs - shownMs_ < tunables::kFileSendProgressEveryMs))
        return;
    const long sent = file_.Taken();
    std::string text = "Sending " + name_ + ": " + std::to_string(sent);
    if (size_ > 0) {
        text +=
            " of " + std::to_string(size_) + " bytes (" + std::to_string(sent * 100 / size_) + "%)";
    } else {
        text += " bytes";
    }
    ShowStatus((text + ", Esc stops").c_str());
    shownMs_ = nowMs;
    showing_ = true;
}

// Esc stops the send with a message on the prompt line; a leave key stops it at once, for the
// session to end.
bool FileSender::StoppedByUser(uint64_t nowMs) {
    keysCheckedMs_ = nowMs;
    if (LeaveKeyTake()) return true;
    if (!KeyTake(kEscKey)) return false;
    PromptFrame frame(" File send ", PromptFrame::Input::kMenu);
    ShowMessageAndWait(("Send of " + name_ + " stopped").c_str());
    showing_ = false;  // the frame has cleared the prompt line
    return true;
}

// Stores characters until the chunk is over the threshold or the file ends; a read error ends
// it as the end of the file does. The count is checked after every character, a dropped
// Ctrl-Z's Kanji-out included, so that no character is stored into a chunk already over the
// threshold. False when the chunk holds nothing more to send.
bool FileSender::FillChunk() {
    while (!chunkFull_ && !atEnd_) {
        if (!StoreNextCharacter(file_, kanjiSend_, chunk_)) {
            atEnd_ = true;
        } else if (chunk_.count > tunables::kFileSendChunkOver) {
            TakeLfAfterCr(file_, kanjiSend_, chunk_);
            chunkFull_ = true;
        }
    }
    return chunk_.count > 0;
}

// Until the end of the file, until the connection goes or until the user stops it. A host
// that reads slowly or not at all fills the outgoing queue: the send then waits for room while
// the loop goes on showing what the host sends.
bool FileSender::Step(uint64_t nowMs, int& waitMs) {
    waitMs = 0;
    ShowProgress(nowMs);
    const bool lookAtKeys =
        waitedForRoom_ || nowMs - keysCheckedMs_ >= tunables::kFileSendKeyCheckMs;
    if (lookAtKeys && StoppedByUser(nowMs)) return false;
    waitedForRoom_ = false;
    int sent = 0;
    while (FillChunk()) {
        if (SendRoom() < kFileChunkMax) {
            waitedForRoom_ = true;
            waitMs = -1;
            return true;
        }
        pc::DosCheckTermination();  // a file without end (a device) must not outlast SIGTERM
        if (!SendChunk(chunk_.bytes, chunk_.count)) return false;
        sent += chunk_.count;
        chunk_.count = 0;
        chunkFull_ = false;
        // The loop's turn after a queue's worth with nothing held back from a piece, or after
        // twice that whatever the stack left queued.
        if (sent >= tunables::kSendQueueBound &&
            (SendPending() == 0 || sent >= 2 * tunables::kSendQueueBound))
            return !atEnd_;
    }
    return false;
}

std::unique_ptr<FileSender> sender;

}  // namespace

int SendFile(kanji::SendState& kanjiSend) {
    if (sender) return 1;
    char name[kFileNameMax + 1] = "";
    FILE* file = AskAndOpen(name);
    if (file) sender = std::make_unique<FileSender>(name, file, kanjiSend, pc::DosMilliseconds());
    return 1;
}

bool FileSendRunning() {
    return sender != nullptr;
}

int StepFileSend(uint64_t nowMs) {
    int waitMs = -1;
    if (sender && !sender->Step(nowMs, waitMs)) sender.reset();
    return waitMs;
}

void EndFileSend() {
    sender.reset();
}

int SendChunk(const uint8_t* chunk, int length) {
    if (*localLink.localEcho) TermEchoBytes(chunk, static_cast<size_t>(length));
    uint8_t stuffed[2 * kFileChunkMax];
    const int stuffedLength = StuffLoneCarriageReturns(chunk, length, stuffed);
    uint8_t converted[2 * kFileChunkMax];
    const int convertedLength = ConvertLineDelimiters(stuffed, stuffedLength, converted);
    return WriteDataMore(connection, converted, convertedLength) != 0 ? 1 : 0;
}

int StuffLoneCarriageReturns(const uint8_t* input, int length, uint8_t* output) {
    int written = 0;
    for (int i = 0; i < length;) {
        const int run = RunThroughCr(input + i, length - i);
        std::memcpy(output + written, input + i, static_cast<size_t>(run));
        written += run;
        i += run;
        const bool lineEnd = i < length && input[i] == kLf;
        if (output[written - 1] == kCr && !lineEnd) output[written++] = kNul;
    }
    return written;
}

int ConvertLineDelimiters(const uint8_t* input, int length, uint8_t* output) {
    const uint16_t lineDelimiter = *localLink.lineDelimiter;
    if (lineDelimiter == kDelimCrLf) {
        std::memcpy(output, input, static_cast<size_t>(length));
        return length;
    }
    const uint8_t lineEnd = lineDelimiter == kDelimLf ? kLf : kCr;
    int written = 0;
    for (int i = 0; i < length;) {
        const int run = RunThroughCr(input + i, length - i);
        std::memcpy(output + written, input + i, static_cast<size_t>(run));
        written += run;
        i += run;
        if (output[written - 1] == kCr && i < length && input[i] == kLf) {
            output[written - 1] = lineEnd;
            ++i;
        }
    }
    return written;
}
