// What a host may send during a ZMODEM session: any bytes through the frame reader, both sides
// of a session and the opening detector. No crash, no overrun, no subpacket over its bound,
// answers only while the session runs, the text a session gives back is the bytes just before
// the one it refused, and the detector neither loses nor adds a byte and starts only on a
// whole opening header with a right CRC. The span paths (the reader's runs, the engines' span
// entry, the escaper's runs, the CRCs over spans) give what the byte paths give, the input cut
// into spans of lengths it chooses itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zmodem/crc.h"
#include "zmodem/frame.h"
#include "zmodem/receiver.h"
#include "zmodem/sender.h"
#include "zmodem/start_detector.h"

namespace {

// Every call it gets, in order, in log.
struct CountingSink : zmodem::FileSink {
    bool open = false;
    std::vector<uint8_t> log;
    bool Open(const zmodem::FileOffer& offer) override {
        log.push_back('O');
        log.insert(log.end(), offer.name.begin(), offer.name.end());
        return open = true;
    }
    bool Write(const uint8_t* data, size_t length, std::string&) override {
        if (!open) std::abort();
        log.push_back('W');
        log.insert(log.end(), data, data + length);
        return true;
    }
    void Close(bool complete) override {
        if (!open) std::abort();
        log.push_back(complete ? 'C' : 'I');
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

// The lengths of the spans the input is cut into: 1 to 64 bytes, or 1 to 4096, chosen by a
// generator seeded from the input.
class Cuts {
  public:
    Cuts(const uint8_t* data, size_t size) : state_(0x9E3779B9u ^ static_cast<uint32_t>(size)) {
        for (size_t i = 0; i < std::min<size_t>(size, 8); ++i) state_ = state_ * 31 + data[i];
        state_ |= 1;
        wide_ = (state_ & 0x100) != 0;
    }
    size_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return 1 + state_ % (wide_ ? 4096 : 64);
    }

  private:
    uint32_t state_;
    bool wide_;
};

// What a session did: all it sent, its end, and each byte it refused as the host's text with
// the text it gave back before that byte (and at the end of the input, as when the drain ends).
struct Trace {
    struct Text {
        size_t at;
        std::vector<uint8_t> back;
        bool operator==(const Text&) const = default;
    };
    std::vector<uint8_t> sent;
    zmodem::Outcome outcome = zmodem::Outcome::kRunning;
    std::string reason;
    std::vector<Text> texts;
    bool operator==(const Trace&) const = default;
};

void Refused(Trace& trace, zmodem::Engine& engine, size_t at) {
    trace.texts.push_back({at, engine.TextBack()});
    engine.ClearTextBack();
}

// The input through the byte entry or the span entry, cut into the same spans and fed whole,
// as the session feeds it; after each span a silent host (after a span ending in FEh) and the
// sender's pump.
Trace Replay(zmodem::Engine& engine, const uint8_t* data, size_t size, zmodem::Sender* sender,
             bool spans) {
    Trace trace;
    Cuts cuts(data, size);
    for (size_t at = 0; at < size;) {
        const size_t end = std::min(size, at + cuts.Next());
        for (size_t i = at; i < end;) {
            if (spans) {
                i += engine.Take(data + i, end - i);
                if (engine.Refused()) Refused(trace, engine, i++);
            } else if (!engine.Take(data[i++])) {
                Refused(trace, engine, i - 1);
            }
        }
        if (data[end - 1] == 0xFE) engine.Timeout();
        if (sender) sender->Pump(4096);
        trace.sent.insert(trace.sent.end(), engine.Outgoing().begin(), engine.Outgoing().end());
        engine.Outgoing().clear();
        at = end;
    }
    trace.outcome = engine.outcome();
    trace.reason = engine.Reason();
    if (trace.outcome != zmodem::Outcome::kRunning) {
        engine.EndDrain();
        Refused(trace, engine, size);
    }
    return trace;
}

void CheckReceiverPaths(const uint8_t* data, size_t size) {
    CountingSink bySink, spanSink;
    zmodem::Receiver byBytes(bySink), bySpans(spanSink);
    if (Replay(byBytes, data, size, nullptr, false) != Replay(bySpans, data, size, nullptr, true) ||
        bySink.log != spanSink.log)
        std::abort();
}

void CheckSenderPaths(const uint8_t* data, size_t size) {
    SmallSource byBytesSource, bySpansSource;
    zmodem::Sender byBytes(byBytesSource), bySpans(bySpansSource);
    byBytes.Start();
    bySpans.Start();
    if (Replay(byBytes, data, size, &byBytes, false) != Replay(bySpans, data, size, &bySpans, true))
        std::abort();
}

// The reader's events, what they carry and the data so far, by bytes and by runs between them.
void CheckReaderPaths(const uint8_t* data, size_t size) {
    zmodem::FrameReader byBytes, byRuns;
    Cuts cuts(data, size);
    size_t i = 0;
    while (i < size) {
        const size_t end = std::min(size, i + cuts.Next());
        while (i < end) {
            const size_t run = byRuns.TakeRun(data + i, end - i);
            for (size_t k = 0; k < run; ++k)
                if (byBytes.Take(data[i + k]) != zmodem::FrameReader::Event::kNone) std::abort();
            i += run;
            if (i < end) {
                const zmodem::FrameReader::Event event = byRuns.Take(data[i]);
                if (byBytes.Take(data[i++]) != event) std::abort();
                if (event == zmodem::FrameReader::Event::kHeader &&
                    (byRuns.header().type != byBytes.header().type ||
                     byRuns.header().bytes != byBytes.header().bytes))
                    std::abort();
                if (byRuns.end() != byBytes.end()) std::abort();
            }
            if (byRuns.data() != byBytes.data()) std::abort();
        }
    }
}

// The escaper's runs and the CRCs over spans against their byte forms.
void CheckWriterPaths(const uint8_t* data, size_t size) {
    for (const bool controls : {false, true}) {
        zmodem::Escaper byBytes(controls), byRuns(controls);
        std::vector<uint8_t> bytesOut, runsOut;
        Cuts cuts(data, size);
        for (size_t i = 0; i < size;) {
            const size_t end = std::min(size, i + cuts.Next());
            byRuns.Put(runsOut, data + i, end - i);
            for (; i < end; ++i) byBytes.Put(bytesOut, data[i]);
        }
        if (bytesOut != runsOut) std::abort();
    }
    uint32_t crc32 = 0xFFFFFFFFu;
    uint16_t crc16 = 0;
    for (size_t i = 0; i < size; ++i) {
        crc32 = zmodem::Crc32Update(crc32, data[i]);
        crc16 = zmodem::Crc16Update(crc16, data[i]);
    }
    if (crc32 != zmodem::Crc32Update(0xFFFFFFFFu, data, size) ||
        crc16 != zmodem::Crc16Update(0, data, size))
        std::abort();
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

    CheckReaderPaths(data, size);
    CheckReceiverPaths(data, size);
    CheckSenderPaths(data, size);
    CheckWriterPaths(data, size);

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
