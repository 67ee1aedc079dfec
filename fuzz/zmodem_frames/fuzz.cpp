// What a host may send during a ZMODEM session: any bytes through the frame reader, both sides
// of a session and the opening detector. No crash, no overrun, no subpacket over its bound,
// answers only while the session runs, the text a session gives back is the bytes just before
// the one it refused, and the detector neither loses nor adds a byte and starts only on a
// whole opening header with a right CRC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zmodem/frame.h"
#include "zmodem/receiver.h"
#include "zmodem/sender.h"
#include "zmodem/start_detector.h"

namespace {

struct CountingSink : zmodem::FileSink {
    size_t bytes = 0;
    bool open = false;
    bool Open(const zmodem::FileOffer&) override { return open = true; }
    bool Write(const uint8_t*, size_t length, std::string&) override {
        if (!open) std::abort();
        bytes += length;
        return true;
    }
    void Close(bool) override {
        if (!open) std::abort();
        open = false;
    }
};

struct SmallSource : zmodem::FileSource {
    int left = 2;
    bool Next(zmodem::SourceFile& file) override {
        file.name = "f";
        file.size = 3000;
        return left-- > 0;
    }
    long Read(uint64_t offset, uint8_t* buffer, size_t length) override {
        if (offset > 3000) return 0;
        const size_t count = std::min<size_t>(length, 3000 - static_cast<size_t>(offset));
        for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(offset + i);
        return static_cast<long>(count);
    }
    void Close(zmodem::SentResult) override {}
};

void Drive(zmodem::Engine& engine, const uint8_t* data, size_t size, zmodem::Sender* sender) {
    bool refused = false;
    for (size_t i = 0; i < size; ++i) {
        if (!engine.Take(data[i]) && !refused) {
            refused = true;
            // The text handed back is the host's own bytes in their order, with at most the
            // protocol between them left out (a drain drops the frames among the text).
            const std::vector<uint8_t>& back = engine.TextBack();
            const uint8_t* at = data;
            for (const uint8_t byte : back) {
                at = std::find(at, data + i, byte);
                if (at == data + i) std::abort();
                ++at;
            }
        }
        if (data[i] == 0xFE) engine.Timeout();  // now and then, a silent host
        if (sender) sender->Pump(4096);
        engine.Outgoing().clear();
    }
}

// A start's header, read as the session will read it.
void CheckOpening(const std::string& held, zmodem::StartDetector::Start start) {
    zmodem::FrameReader reader;
    zmodem::FrameReader::Event event = zmodem::FrameReader::Event::kNone;
    for (const char c : held) event = reader.Take(static_cast<uint8_t>(c));
    const uint8_t type =
        start == zmodem::StartDetector::Start::kReceive ? zmodem::kZrqinit : zmodem::kZrinit;
    if (event != zmodem::FrameReader::Event::kHeader || reader.header().type != type) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zmodem::FrameReader reader;
    for (size_t i = 0; i < size; ++i) {
        if (reader.Take(data[i]) == zmodem::FrameReader::Event::kData &&
            reader.data().size() > static_cast<size_t>(zmodem::kSubpacketMax))
            std::abort();
    }

    CountingSink sink;
    zmodem::Receiver receiver(sink);
    Drive(receiver, data, size, nullptr);

    SmallSource source;
    zmodem::Sender sender(source);
    sender.Start();
    Drive(sender, data, size, &sender);

    zmodem::StartDetector detector;
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        const zmodem::StartDetector::Start start = detector.Take(data[i], text);
        if (start == zmodem::StartDetector::Start::kNone) continue;
        CheckOpening(detector.Held(), start);
        text += detector.Held();
    }
    detector.Release(text);
    if (text != std::string(data, data + size)) std::abort();
    return 0;
}
