// The sending side: the host's rz asks for files, and they come from a FileSource.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tunables.h"
#include "zmodem/engine.h"

namespace zmodem {

struct SourceFile {
    std::string name;  // as the host is to see it: the last path element, in the host's code
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, UTC
    uint32_t mode = 0100644;
};

enum class SentResult : uint8_t { kSent, kSkipped, kIncomplete };

class FileSource {
  public:
    virtual ~FileSource() = default;
    // Opens the next file to send; false when none is left.
    virtual bool Next(SourceFile& file) = 0;
    // Up to length bytes of the file in hand from offset: the count, 0 at its end, -1 when it
    // cannot be read.
    virtual long Read(uint64_t offset, uint8_t* buffer, size_t length) = 0;
    virtual void Close(SentResult result) = 0;
};

// Escapes every control character it sends, whatever the receiver asks: the data on the way
// when the host's rz stops may reach its shell, and holds no line end or other character a
// terminal line acts on then. Sends binary headers with CRC-32 when the receiver can check them. A
// receiver that gives a buffer length (or cannot overlap its I/O) gets at most that much at a time,
// the last subpacket ZCRCW, and the rest once its ZACK has come. Any receiver gets at most a window
// of data it has not acknowledged (ZCRCQ asks for the ZACKs as the data goes).
class Sender : public Engine {
  public:
    explicit Sender(FileSource& source) : Engine(true), source_(source) {}

    // The files are ready: the first goes as soon as the host's ZRINIT has come.
    void Start();
    // While the data of a file streams: appends subpackets until Outgoing() holds room bytes
    // or more, the window is full, or the file's end and its ZEOF are out.
    void Pump(size_t room);
    // Pump has data to give now.
    bool Streaming() const { return state_ == State::kStreaming && !WindowFull(); }

    uint64_t Offset() const { return offset_; }
    const SourceFile& File() const { return file_; }
    bool FileOpen() const { return open_; }

  private:
    enum class State : uint8_t {
        kWaitInit,
        kWaitPosition,
        kStreaming,
        kWaitAck,
        kWaitEofAnswer,
        kWaitFin
    };

    void OnHeader(const Header& header) override;
    void OnData(const std::vector<uint8_t>&, uint8_t) override {}
    void OnBadFrame() override;
    void Resend() override;
    void Abandon() override;

    void TakeInit(const Header& header);
    bool WindowFull() const { return wire_ - wireAcked_ >= kWindow; }
    void Acknowledged(uint32_t position);
    uint8_t SubpacketEnd(uint64_t count) const;
    long ReadAhead(const uint8_t*& data);
    void NextFile();
    void SendFileHeader();
    void SendFrom(uint32_t position);
    void SendEof();
    void SendFin();
    void CloseFile(SentResult result);
    Header Binary(uint8_t type, uint32_t position) const;

    FileSource& source_;
    State state_ = State::kWaitInit;
    bool started_ = false;
    bool initSeen_ = false;
    bool crc32_ = false;
    bool open_ = false;
    SourceFile file_;
    uint64_t offset_ = 0;
    uint32_t askedFrom_ = 0;  // the position of the host's last ZRPOS
    uint32_t segment_ = 0;    // the most sent before a ZACK is awaited; 0: no bound
    uint64_t segmentFrom_ = 0;
    static constexpr uint32_t kWindow = tunables::kZmodemSendWindow;
    // The window, in bytes on the wire since the last ZDATA: the receiver has all of the file
    // before acked_ (its last ZACK or ZRPOS), the data up to wireAcked_, and each ZCRCQ not yet
    // acknowledged was at asked_; the last went at wireAsked_.
    uint64_t acked_ = 0;
    uint64_t wire_ = 0;
    uint64_t wireAcked_ = 0;
    uint64_t wireAsked_ = 0;
    struct Asked {
        uint64_t position;
        uint64_t wire;
    };
    std::deque<Asked> asked_;
    // The file read ahead: bytes from readFrom_ on; readEnd_ once the read reached its end.
    std::vector<uint8_t> read_;
    uint64_t readFrom_ = 0;
    bool readEnd_ = false;
};

}  // namespace zmodem
