// The receiving side: the host's sz offers files, and each goes to a FileSink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zmodem/engine.h"

namespace zmodem {

// What ZFILE says of a file: its name as the host sends it (bytes in the host's code, a path
// perhaps), and the size (ZMODEM's 32 bits) and modification time when it gives them.
struct FileOffer {
    std::string name;
    bool sizeKnown = false;
    uint32_t size = 0;
    bool timeKnown = false;
    int64_t modified = 0;  // seconds since 1970, UTC
    bool resume = false;   // ZCRESUM: the host's sz -r asks to go on with a part kept
};

class FileSink {
  public:
    virtual ~FileSink() = default;
    // Opens a file for the offer; false skips it (the host goes on with the next).
    virtual bool Open(const FileOffer& offer) = 0;
    // After Open: the bytes of the file already there (a resumed part), which the host is
    // asked to go on from.
    virtual uint32_t ResumeFrom() const { return 0; }
    // False when the bytes could not be written: the session fails with the reason.
    virtual bool Write(const uint8_t* data, size_t length, std::string& reason) = 0;
    // complete: every byte came and ZEOF confirmed them; else the file stays incomplete.
    virtual void Close(bool complete) = 0;
};

// Asks the sender to escape every control character (ESCCTL): the client's Telnet link is
// never in BINARY, and a Telnet server then sends a CR from the host as CR NUL. Always answers
// with hex headers, which are in printable ASCII but their last few bytes. The file's data
// goes to the sink in large pieces. Until the first file is
// offered, a host that is not running sz ends the session without a word to it: a line of text
// outside frames ("the host sent no file"; Engine::TextBack() has the text), or ZRQINIT again
// and again ("the host kept restarting").
class Receiver : public Engine {
  public:
    explicit Receiver(FileSink& sink);

    // The bytes of the file in hand written so far, and its offer.
    uint32_t Offset() const { return offset_; }
    const FileOffer& Offer() const { return offer_; }
    bool FileOpen() const { return open_; }

  private:
    enum class State : uint8_t { kWaitFile, kSinit, kFileInfo, kWaitData, kData };

    void OnHeader(const Header& header) override;
    void OnData(const std::vector<uint8_t>& data, uint8_t end) override;
    void OnBadFrame() override;
    void Resend() override;
    void Abandon() override;

    void Send(const Header& header);
    void SendInit();
    void AskFrom(uint32_t position);
    void TakeFileInfo(const std::vector<uint8_t>& data);
    bool fileResume_ = false;  // the ZFILE in hand asked for ZCRESUM
    void TakeFileData(const std::vector<uint8_t>& data, uint8_t end);
    bool WriteHeld(std::string& reason);

    FileSink& sink_;
    State state_ = State::kWaitFile;
    FileOffer offer_;
    bool open_ = false;
    uint32_t offset_ = 0;
    std::vector<uint8_t> held_;  // received and checked, not yet written
    int restarts_ = 0;           // ZRQINITs since the last ZFILE
    Header last_;                // sent last, sent again when the host is silent
};

// Reads ZFILE's subpacket: the name up to its NUL, then "size mtime ..." (decimal, octal). The
// size is taken as the 32-bit number it is in ZMODEM: a negative one or one of more bits wraps
// (-5 is 4294967291).
FileOffer ParseFileInfo(const std::vector<uint8_t>& data);

}  // namespace zmodem
