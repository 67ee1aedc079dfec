// The ZMODEM module: its checks, frames and escapes as tables, and both sides of a session
// fed by hand and against each other.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tunables.h"
#include "zmodem/crc.h"
#include "zmodem/frame.h"
#include "zmodem/receiver.h"
#include "zmodem/sender.h"
#include "zmodem/start_detector.h"

namespace zmodem {
namespace {

using Bytes = std::vector<uint8_t>;
using Event = FrameReader::Event;

// Takes the length from the string, so NULs inside it are kept; file info such as "f\0" followed
// by "6" depends on that.
Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(ZmodemCrc, KnownVectors) {
    const Bytes check = Of("123456789");
    EXPECT_EQ(Crc16(check.data(), check.size()), 0x31C3);  // CRC-16/XMODEM
    EXPECT_EQ(Crc32(check.data(), check.size()), 0xCBF43926u);
    // A null pointer is accepted with length 0, and both checksums of nothing are 0.
    EXPECT_EQ(Crc16(nullptr, 0), 0);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    // CRC-16 here starts from 0, and zero bytes leave a zero register at zero, so five of them
    // still give 0.
    const Bytes zeros(5, 0);
    EXPECT_EQ(Crc16(zeros.data(), zeros.size()), 0);
}

// The events of a byte stream through a fresh reader, and the headers it found.
struct Read {
    std::vector<Event> events;
    std::vector<Header> headers;
    std::vector<Bytes> data;
    std::vector<uint8_t> ends;  // of each subpacket in data
};
Read ReadAll(const Bytes& bytes) {
    FrameReader reader;
    Read read;
    for (const uint8_t b : bytes) {
        const Event event = reader.Take(b);
        if (event == Event::kNone) continue;
        read.events.push_back(event);
        if (event == Event::kHeader) read.headers.push_back(reader.header());
        if (event == Event::kData) {
            read.data.push_back(reader.data());
            read.ends.push_back(reader.end());
        }
    }
    return read;
}

TEST(ZmodemFrames, HexHeaderAsOnTheWire) {
    Bytes out;
    FrameWriter(out, false).Hex(Header::At(kZrqinit, 0));
    // The literal is split after \x18 because B and the zeros are hex digits and would be taken
    // into the escape. After B come two digits of type, eight of position and four of CRC. The CRC
    // is 0000 since the five bytes it covers are zero.
    EXPECT_EQ(out, Of("**\x18"
                      "B00000000000000\r\x8a\x11"));
    out.clear();
    FrameWriter(out, false).Hex(Header::At(kZfin, 0));  // no XON after ZFIN
    // 0x8A is the line feed with its high bit set; ending there proves that no 0x11 follows it.
    EXPECT_EQ(out.back(), 0x8A);
}

TEST(ZmodemFrames, EveryHeaderFormReadsBack) {
    // Covers the three header forms with control escaping off and on, for the types from kZrqinit
    // to kZstderr inclusive.
    for (const uint8_t form : {kHex, kBin16, kBin32}) {
        for (const bool escapeControls : {false, true}) {
            for (uint8_t type = kZrqinit; type <= kZstderr; ++type) {
                // 0x18 is the escape byte itself, and 0x11131891 is made of XON, XOFF, the escape
                // byte and XON with the high bit set. A binary header that sent these raw would
                // not read back.
                for (const uint32_t position : {0u, 1u, 0x18u, 0x11131891u, 0xFFFFFFFFu}) {
                    Header header = Header::At(type, position);
                    header.form = form;
                    Bytes out;
                    FrameWriter writer(out, escapeControls);
                    // Hex and Binary are separate calls; for Binary the form set in the header
                    // chooses between the 16-bit and 32-bit CRC.
                    form == kHex ? writer.Hex(header) : writer.Binary(header);
                    const Read read = ReadAll(out);
                    ASSERT_EQ(read.headers.size(), 1u) << int(form) << " " << int(type);
                    EXPECT_EQ(read.headers[0].type, type);
                    EXPECT_EQ(read.headers[0].Position(), position);
                    EXPECT_EQ(read.headers[0].form, form);
                }
            }
        }
    }
}

TEST(ZmodemFrames, EveryByteValueEscapedAndBack) {
    for (const bool escapeControls : {false, true}) {
        for (int value = 0; value < 256; ++value) {
            const auto b = static_cast<uint8_t>(value);
            Bytes out;
            Escaper(escapeControls).Put(out, b);
            const uint8_t low = b & 0x7F;
            // CR: a Telnet link not in BINARY takes CR LF and CR NUL as a CR alone.
            const bool always =
                low == 0x18 || low == 0x10 || low == 0x11 || low == 0x13 || b == 0x0D;
            const bool escaped = always || (escapeControls && low < 0x20);
            ASSERT_EQ(out.size(), escaped ? 2u : 1u) << value;
            if (escaped) {
                EXPECT_EQ(out, (Bytes{0x18, static_cast<uint8_t>(b ^ 0x40)})) << value;
            }
            // And inside a subpacket, with each CRC form.
            for (const bool crc32 : {false, true}) {
                Bytes frame;
                Header header = Header::At(kZdata, 0);
                header.form = crc32 ? kBin32 : kBin16;
                FrameWriter writer(frame, escapeControls);
                writer.Binary(header);
                writer.Subpacket(&b, 1, kCrcEnd, crc32);
                const Read read = ReadAll(frame);
                ASSERT_EQ(read.data.size(), 1u) << value;
                EXPECT_EQ(read.data[0], Bytes{b});
            }
        }
    }
    // A CR with bit 7 after "@" is escaped whatever the option, as Telnet's "@ CR" may not pass.
    Bytes out;
    Escaper escaper(false);
    escaper.Put(out, '@');
    escaper.Put(out, 0x8D);
    EXPECT_EQ(out, (Bytes{'@', 0x18, 0x8D ^ 0x40}));
}

TEST(ZmodemFrames, EscapedControlsLeaveNoRawControl) {
    Bytes all;
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<uint8_t>(value));
    Bytes out;
    // No header is needed, since the output is inspected directly and not read back. The 256
    // values include the controls of both halves, 0x00 to 0x1F and 0x80 to 0x9F.
    FrameWriter(out, true).Subpacket(all.data(), all.size(), kCrcWait, true);
    for (size_t i = 0; i + 1 < out.size(); ++i) {  // the XON after ZCRCW is the last byte
        // Masking makes 0x80 to 0x9F count as controls too. 0x18 is let through only in its plain
        // form, as the start of an escape.
        const uint8_t low = out[i] & 0x7F;
        EXPECT_TRUE(low >= 0x20 || out[i] == 0x18) << "raw control at " << i;
    }
}

TEST(ZmodemFrames, BadCrcAndGarbage) {
    // Near misses of a header start: lone stars, then two stars and the escape byte followed by Z,
    // which is no header form.
    Bytes out = Of("noise * ** \x18Z ");
    // The writer keeps appending to out, so the test can insert garbage between its frames.
    FrameWriter writer(out, false);
    Header header = Header::At(kZrpos, 1234);
    header.form = kBin32;
    writer.Binary(header);
    out.insert(out.end(), {'x', '*', 0x18, 'Q', 'y'});
    Bytes bad;
    FrameWriter(bad, false).Hex(Header::At(kZrpos, 99));
    // Indexes 0 to 3 hold the two stars, 0x18 and B, and 4 and 5 the type, so 6 is the first
    // position digit. Flipping the low bit of a decimal digit gives another decimal digit, so the
    // header still parses and fails on its CRC.
    bad[6] ^= 1;  // a hex digit of the position
    out.insert(out.end(), bad.begin(), bad.end());
    writer.Hex(Header::At(kZeof, 7));
    const Read read = ReadAll(out);
    // The damaged ZRPOS 99 is missing from the list, and the ZEOF right behind it is still found.
    ASSERT_EQ(read.headers.size(), 2u);
    EXPECT_EQ(read.headers[0].Position(), 1234u);
    EXPECT_EQ(read.headers[1].type, kZeof);
    // One bad header in total: the stray stars and escapes are passed over without being reported
    // as damaged frames.
    EXPECT_EQ(std::count(read.events.begin(), read.events.end(), Event::kBadHeader), 1);
}

TEST(ZmodemFrames, FiveCansAbortAnywhere) {
    Bytes out;
    FrameWriter writer(out, false);
    Header header = Header::At(kZdata, 0);
    header.form = kBin16;
    // The ZDATA header puts the reader inside a subpacket, where 0x18 normally introduces an
    // escape; a run of five must still be seen as an abort.
    writer.Binary(header);
    out.insert(out.end(), {'a', 'b', 0x18, 0x18, 0x18, 0x18, 0x18});
    const Read read = ReadAll(out);
    ASSERT_FALSE(read.events.empty());
    EXPECT_EQ(read.events.back(), Event::kAbort);
    EXPECT_EQ(ReadAll(Bytes(4, 0x18)).events.size(), 0u);  // four are not enough
}

// A FileSink in memory.
struct MemorySink : FileSink {
    std::map<std::string, Bytes> files;  // complete ones
    std::vector<FileOffer> offers;
    // Close is not given a name, so the one from the latest Open is kept here as the key for
    // files.
    std::string open;
    Bytes bytes;
    // Makes Open return false; the offer is recorded all the same.
    bool refuse = false;
    int incomplete = 0;

    // Clears the bytes of the previous file, so a partial one cannot leak into the next.
    bool Open(const FileOffer& offer) override {
        offers.push_back(offer);
        open = offer.name;
        bytes.clear();
        return !refuse;
    }
    bool Write(const uint8_t* data, size_t length, std::string&) override {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    // A file reaches the map only when closed as complete; otherwise it is just counted and its
    // bytes are not published.
    void Close(bool complete) override {
        if (complete) {
            files[open] = bytes;
        } else {
            ++incomplete;
        }
    }
};

// What the host's sz would send, frame by frame.
struct Host {
    Bytes out;
    // Declared after out because it is built on it. The true turns control escaping on, matching
    // the kEscapeControls flag in the receiver's ZRINIT.
    FrameWriter writer{out, true};

    // Returns the host itself so that frames chain. In Feed(receiver, Host()...out) the temporary
    // lives until the call is over.
    Host& Hex(uint8_t type, uint32_t position = 0) {
        writer.Hex(Header::At(type, position));
        return *this;
    }
    Host& Bin(uint8_t type, uint32_t position = 0) {
        Header header = Header::At(type, position);
        header.form = kBin32;
        writer.Binary(header);
        return *this;
    }
    // The true asks for a CRC-32, which fits the kBin32 header that Bin writes.
    Host& Data(const Bytes& data, uint8_t end) {
        writer.Subpacket(data.data(), data.size(), end, true);
        return *this;
    }
    // The info is a name, a NUL and then text fields such as the size. It travels as the subpacket
    // of a ZFILE header and ends with kCrcWait, after which the sender waits for an answer.
    Host& File(const std::string& info) {
        return Bin(kZfile).Data(Bytes(info.begin(), info.end()), kCrcWait);
    }
};

// The headers the receiver sent back.
std::vector<Header> Answers(Engine& engine) {
    std::vector<Header> headers = ReadAll(engine.Outgoing()).headers;
    engine.Outgoing().clear();
    return headers;
}

// Drops the result of Take; tests that care whether a byte belonged to the session call Take
// themselves.
void Feed(Engine& engine, const Bytes& bytes) {
    for (const uint8_t b : bytes) engine.Take(b);
}

// The 18 bytes of a hex header up to its CRC, as sz and rz write it.
std::string HexHeader(uint8_t type, uint8_t zf0 = 0) {
    Bytes out;
    FrameWriter(out, false).Hex(Header::Flags(type, zf0));
    return std::string(out.begin(), out.begin() + 18);
}

const std::string kZrqinitHeader = HexHeader(kZrqinit);
const std::string kRzZrinit = HexHeader(kZrinit, kCanFullDuplex | kCanOverlapIo | kCanCrc32);

TEST(ZmodemReceiver, TakesAFileAndAnswersEachStep) {
    MemorySink sink;
    Receiver receiver(sink);
    Feed(receiver, Host().Hex(kZrqinit).out);
    auto answers = Answers(receiver);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, kZrinit);
    EXPECT_EQ(answers[0].Zf0(), kCanFullDuplex | kCanOverlapIo | kCanCrc32 | kEscapeControls);

    // The explicit length 32 is 9 for the name, 1 for the NUL and 22 for the fields; without it
    // the string would end at the NUL. The literal is split because "\0" directly followed by 5
    // would be read as the octal escape \05.
    Feed(receiver, Host()
                       .File(std::string("dir/a.txt\0"
                                         "5 14540142706 100644 0",
                                         32))
                       .out);
    ASSERT_EQ(sink.offers.size(), 1u);
    EXPECT_EQ(sink.offers[0].name, "dir/a.txt");
    EXPECT_EQ(sink.offers[0].size, 5u);
    // The time in the info is octal. This is 14540142706 written as its first ten digits times 8
    // plus the last digit, 6.
    EXPECT_EQ(sink.offers[0].modified, 01454014270 * 8 + 6);
    answers = Answers(receiver);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, kZrpos);
    EXPECT_EQ(answers[0].Position(), 0u);

    // kCrcGo announces another subpacket and kCrcEnd closes the frame. Neither asks for an answer,
    // which is why a single ZRINIT is expected after the ZEOF.
    Feed(receiver, Host().Bin(kZdata, 0).Data(Of("ab"), kCrcGo).Data(Of("cde"), kCrcEnd).out);
    // The position of ZEOF is the file's length, 2 + 3 = 5, and has to match what was received.
    Feed(receiver, Host().Hex(kZeof, 5).out);
    EXPECT_EQ(sink.files["dir/a.txt"], Of("abcde"));
    answers = Answers(receiver);
    ASSERT_EQ(answers.size(), 1u);
    // A fresh ZRINIT after the file invites the next one or the ZFIN.
    EXPECT_EQ(answers[0].type, kZrinit);

    Feed(receiver, Host().Hex(kZfin).out);
    answers = Answers(receiver);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, kZfin);
    // The session counts as done once ZFIN is answered, before the closing "OO" has arrived.
    EXPECT_EQ(receiver.outcome(), Outcome::kDone);
    // The "OO" and the header's trailer are the session's; the host's text after them is not.
    for (const char c : std::string("OO")) EXPECT_TRUE(receiver.Take(static_cast<uint8_t>(c)));
    // False hands the byte back to the caller, so a prompt right after the session is not
    // swallowed.
    EXPECT_FALSE(receiver.Take('$'));
}

TEST(ZmodemReceiver, BadCrcAsksAgainFromTheLastGoodOffset) {
    MemorySink sink;
    Receiver receiver(sink);
    Feed(receiver, Host()
                       .Hex(kZrqinit)
                       .File(std::string("f\0"
                                         "6",
                                         3))
                       .out);
    // Discards the ZRINIT and the first ZRPOS, leaving just the reaction to the damage to be
    // counted.
    Answers(receiver);
    Host good;
    good.Bin(kZdata, 0).Data(Of("abc"), kCrcGo);
    // Letters are not escaped, so index 1 of this subpacket is its second data byte.
    Bytes bad = Host().Data(Of("def"), kCrcGo).out;
    bad[1] ^= 0x01;  // "e" becomes "d": the CRC no longer holds
    Feed(receiver, good.out);
    Feed(receiver, bad);
    Feed(receiver, Host().Data(Of("ghi"), kCrcGo).out);  // ignored: the host has not heard yet
    auto answers = Answers(receiver);
    // One request, although two subpackets came after the good one; a second ZRPOS for "ghi" would
    // make the host start over twice.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, kZrpos);
    // The three bytes of "abc" were accepted, so the resend starts at offset 3.
    EXPECT_EQ(answers[0].Position(), 3u);
    Feed(receiver, Host().Bin(kZdata, 3).Data(Of("def"), kCrcEnd).Hex(kZeof, 6).out);
    EXPECT_EQ(sink.files["f"], Of("abcdef"));
}

TEST(ZmodemReceiver, SplitAtEveryByteBoundaryAndGarbageBetweenFrames) {
    Host host;
    host.Hex(kZrqinit);
    host.out.insert(host.out.end(), {'*', 0});  // before the first file: no line of text
    host.File(
        std::string("name\0"
                    "4",
                    6));
    host.out.insert(host.out.end(), {'r', 'z', '\r', '*', 0});
    host.Bin(kZdata, 0);
    host.Data(Of("\x18*\xff\r"), kCrcEnd);
    host.out.insert(host.out.end(), {'\r', 0, 0x8a, 0x11, 'x', '*'});
    host.Hex(kZeof, 4).Hex(kZfin);
    for (size_t split = 0; split <= host.out.size(); ++split) {
        MemorySink sink;
        Receiver receiver(sink);
        Feed(receiver, Bytes(host.out.begin(), host.out.begin() + static_cast<long>(split)));
        Feed(receiver, Bytes(host.out.begin() + static_cast<long>(split), host.out.end()));
        EXPECT_EQ(sink.files["name"], Of("\x18*\xff\r")) << split;
        EXPECT_EQ(receiver.outcome(), Outcome::kDone) << split;
    }
}

TEST(ZmodemReceiver, RefusedFileIsSkippedAndAbortClosesAsIncomplete) {
    MemorySink sink;
    sink.refuse = true;
    Receiver receiver(sink);
    Feed(receiver, Host()
                       .Hex(kZrqinit)
                       .File(std::string("f\0"
                                         "1",
                                         3))
                       .out);
    auto answers = Answers(receiver);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].type, kZskip);

    sink.refuse = false;
    Feed(receiver, Host()
                       .File(std::string("g\0"
                                         "9",
                                         3))
                       .Bin(kZdata, 0)
                       .Data(Of("abc"), kCrcGo)
                       .out);
    Feed(receiver, Bytes(5, 0x18));
    EXPECT_EQ(receiver.outcome(), Outcome::kCancelledByHost);
    EXPECT_EQ(sink.incomplete, 1);
    EXPECT_EQ(sink.bytes, Of("abc"));  // the data held is written before the close
    EXPECT_TRUE(sink.files.empty());
}

// After the abort, what the host still had on the way is the session's while it is protocol;
// its text comes back whole from its first byte, with a ZPAD held before it.
TEST(ZmodemReceiver, CancelDropsOnlyTheProtocolThatFollows) {
    const std::string abort = std::string(10, '\x18') + std::string(10, '\b');
    const Bytes cutData = Host().Data(Of("more data"), kCrcGo).out;
    const Bytes zrinits = Host().Hex(kZrinit).Hex(kZrinit).out;
    const struct {
        const char* what;
        std::string protocol;
        std::string text;
        std::string textBack;  // held before the text's first byte
    } cases[] = {
        {"data, then sz's abort", std::string(cutData.begin(), cutData.end() - 3) + abort,
         "\r\nfirst=130\r\n", ""},
        {"headers after the abort, NULs and XON",
         abort + std::string(zrinits.begin(), zrinits.end()) + "\0\x11", "rz: removed.\r\n", ""},
        {"the text begins with a ZPAD", abort, "*ab\r\n", "*"},
        {"text after a whole subpacket", std::string(cutData.begin(), cutData.end()), "sz=128.\r\n",
         "sz=128."},
        {"text after an escape in a subpacket cut short",
         "ab\x18"
         "A",
         "first\r\n", "first"},
        {"a subpacket cut at an escape, the prompt's h read as its end", "ab\x18", "host$ ",
         "host"},
        {"a subpacket cut at an escape, a prompt that is no escape", "ab\x18", "$ ", ""},
        {"a subpacket cut short, its last byte no text before the host's", "ab\xF9", "host$\r\n",
         "host$"},
        {"a header cut by the abort",
         "**\x18"
         "B01" +
             abort,
         "first", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySink sink;
        Receiver receiver(sink);
        receiver.SetTextStart([](const uint8_t* bytes, size_t length) {  // text is ASCII here
            size_t start = length;
            while (start > 0 && bytes[start - 1] < 0x80) --start;
            return start;
        });
        Feed(receiver, Host()
                           .Hex(kZrqinit)
                           .File(std::string("f\0"
                                             "9",
                                             3))
                           .Bin(kZdata, 0)
                           .out);
        Answers(receiver);
        receiver.Cancel();
        EXPECT_EQ(receiver.outcome(), Outcome::kCancelledByUser);
        EXPECT_EQ(std::count(receiver.Outgoing().begin(), receiver.Outgoing().end(), 0x18), 8);
        EXPECT_EQ(sink.incomplete, 1);
        for (const char b : c.protocol) EXPECT_TRUE(receiver.Take(static_cast<uint8_t>(b)));
        size_t at = 0;
        while (at < c.text.size() && receiver.Take(static_cast<uint8_t>(c.text[at]))) ++at;
        EXPECT_EQ(at, c.textBack.size());
        EXPECT_EQ(std::string(receiver.TextBack().begin(), receiver.TextBack().end()), c.textBack);
        // The host's text after it is shown, but for an abort that comes in it.
        receiver.ClearTextBack();
        EXPECT_FALSE(receiver.Take('x'));
        EXPECT_TRUE(receiver.Take(0x18));
        EXPECT_TRUE(receiver.Take('\b'));
        EXPECT_FALSE(receiver.Take('y'));
        EXPECT_TRUE(receiver.TextBack().empty());
    }
}

TEST(ZmodemReceiver, SilentHostGetsTheLastHeaderAgainThenFails) {
    MemorySink sink;
    Receiver receiver(sink);
    Feed(receiver, Host().Hex(kZrqinit).out);
    Answers(receiver);
    for (int i = 1; i < tunables::kZmodemTries; ++i) {
        receiver.Timeout();
        auto answers = Answers(receiver);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].type, kZrinit);
    }
    receiver.Timeout();
    EXPECT_EQ(receiver.outcome(), Outcome::kFailed);
    EXPECT_EQ(receiver.Reason(), "no answer from the host");
}

// Before its first file, a receiver gives up on a host that is not running sz: one that keeps
// restarting, or that sends a line of text (sz's error, the shell after it). The session ends
// with nothing sent back, at the byte that is the host's again (not before the host's headers
// stop), and the text it had taken
// comes back; line ends alone, and up to four restarts, are sz's and change nothing.
TEST(ZmodemReceiver, HostSendingNoFileEndsTheSession) {
    const std::string zrqinit = kZrqinitHeader + "\r\x8a\x11";
    std::string restarts;
    for (int i = 0; i < 1000; ++i) restarts += zrqinit;
    const Bytes fileFrames = Host()
                                 .File(std::string("f\0"
                                                   "1",
                                                   3))
                                 .out;
    const std::string file(fileFrames.begin(), fileFrames.end());
    Bytes sinitFrames;  // from a sender that escapes no control character
    FrameWriter sinitWriter(sinitFrames, false);
    Header sinit = Header::At(kZsinit, 0);
    sinit.form = kBin16;
    sinitWriter.Binary(sinit);
    sinitWriter.Subpacket(Of("ab\r\n").data(), 4, kCrcWait, false);
    const std::string sinitWithLineEnd(sinitFrames.begin(), sinitFrames.end());
    struct Case {
        const char* what;
        std::string stream;
        size_t answers;      // ZRINITs
        size_t refused;      // where Take said false; npos: it took everything
        std::string reason;  // empty: still running
        std::string textBack;
    };
    constexpr size_t kAll = std::string::npos;
    const Case cases[] = {
        // Headers after the end are the session's too: none is shown.
        {"1000 restarts", restarts, 4, kAll, "the host kept restarting", ""},
        {"sz's error and the prompt", zrqinit + "sz: cannot open x\r\n$ ", 1, zrqinit.size() + 17,
         "the host sent no file", "sz: cannot open x"},
        {"a broken header, then a line end",
         zrqinit + "**\x18"
                   "B00\n",
         1, zrqinit.size() + 6, "the host sent no file",
         "**\x18"
         "B00"},
        {"text with no line end", zrqinit + std::string(3000, 'a'), 1, zrqinit.size() + 2048,
         "the host sent no file", std::string(2048, 'a')},
        {"line ends and four restarts, then the file",
         zrqinit + std::string("\r\n\r\0", 4) + zrqinit + zrqinit + zrqinit + file +
             "late text\r\n",
         4, kAll, "", ""},
        {"a line end inside a frame", zrqinit + sinitWithLineEnd + file, 1, kAll, "", ""},
    };
    for (const Case& c : cases) {
        MemorySink sink;
        Receiver receiver(sink);
        size_t refused = kAll;
        for (size_t i = 0; i < c.stream.size() && refused == kAll; ++i) {
            if (!receiver.Take(static_cast<uint8_t>(c.stream[i]))) refused = i;
        }
        size_t answers = 0;
        for (const Header& header : Answers(receiver)) answers += header.type == kZrinit;
        EXPECT_EQ(answers, c.answers) << c.what;
        EXPECT_EQ(refused, c.refused) << c.what;
        EXPECT_EQ(receiver.outcome(), c.reason.empty() ? Outcome::kRunning : Outcome::kFailed)
            << c.what;
        EXPECT_EQ(receiver.Reason(), c.reason) << c.what;
        EXPECT_EQ(receiver.TextBack(), Of(c.textBack)) << c.what;
        EXPECT_EQ(sink.offers.size(), c.reason.empty() ? 1u : 0u) << c.what;
    }
}

// The size is ZMODEM's 32 bits: what a host writes wider or negative wraps into them.
TEST(ZmodemReceiver, OfferedSizeIsAThirtyTwoBitNumber) {
    struct Case {
        const char* info;
        bool known;
        uint32_t size;
    };
    const Case cases[] = {
        {"5 14540142706", true, 5},
        {"-5 14540142706", true, 4294967291u},
        {"4294967295", true, 4294967295u},
        {"4294967301", true, 5},
        {"99999999999999999999", true, 1661992959u},
        {" 7", true, 7},
        {"", false, 0},
        {"x5", false, 0},
    };
    for (const Case& c : cases) {
        const std::string subpacket = std::string("name\0", 5) + c.info;
        const FileOffer offer = ParseFileInfo(Of(subpacket));
        EXPECT_EQ(offer.name, "name");
        EXPECT_EQ(offer.sizeKnown, c.known) << c.info;
        EXPECT_EQ(offer.size, c.size) << c.info;
        if (std::string(c.info).find("14540142706") != std::string::npos) {
            EXPECT_EQ(offer.modified, 01454014270 * 8 + 6) << c.info;  // the time after it
        }
    }
}

// A FileSource in memory.
struct MemorySource : FileSource {
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<SentResult> results;
    // Index of the file to hand out next; the one being read is at next - 1, so Next has to
    // succeed before Read.
    size_t next = 0;

    bool Next(SourceFile& file) override {
        if (next == files.size()) return false;
        file.name = files[next].first;
        file.size = files[next].second.size();
        file.modified = 1000000000;
        ++next;
        return true;
    }
    long Read(uint64_t offset, uint8_t* buffer, size_t length) override {
        const Bytes& bytes = files[next - 1].second;
        // Cuts the read at the end of the file: a one-byte file asked for 1024 bytes at offset 0
        // gives 1, and at offset 1 gives 0. The offset must not exceed the size, as the
        // subtraction is unsigned.
        const size_t count = std::min(length, bytes.size() - static_cast<size_t>(offset));
        std::copy_n(bytes.begin() + static_cast<long>(offset), count, buffer);
        return static_cast<long>(count);
    }
    void Close(SentResult result) override { results.push_back(result); }
};

// Through the span entry, in spans of up to cut bytes; a byte refused is passed over.
void FeedSpans(Engine& engine, const Bytes& bytes, size_t cut) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = std::min(bytes.size(), at + cut);
        while (at < end) {
            at += engine.Take(bytes.data() + at, end - at);
            if (engine.Refused()) ++at;
        }
    }
}

// Moves each side's bytes to the other until both are quiet, by the byte entry (cut 0) or in
// spans; the sender's on the way to the receiver pass through damage first.
void RunBoth(Sender& sender, Receiver& receiver, void (*damage)(Bytes&) = nullptr, size_t cut = 0) {
    for (int turn = 0; turn < 100000; ++turn) {
        sender.Pump(64 * 1024);
        Bytes toReceiver;
        toReceiver.swap(sender.Outgoing());
        if (damage) damage(toReceiver);
        Bytes toSender;
        toSender.swap(receiver.Outgoing());
        if (toReceiver.empty() && toSender.empty()) return;
        if (cut == 0) {
            Feed(receiver, toReceiver);
            Feed(sender, toSender);
        } else {
            FeedSpans(receiver, toReceiver, cut);
            FeedSpans(sender, toSender, cut);
        }
    }
    FAIL() << "the sides never went quiet";
}

// Esc at the file prompt after a while: the ZRINITs the host's rz repeated meanwhile, whole
// or cut by its abort, are the session's, and its prompt after them is text.
TEST(ZmodemSender, CancelDropsTheRepeatedZrinits) {
    MemorySource source;
    Sender sender(source);
    std::string waiting;
    for (int i = 0; i < 3; ++i) waiting += kRzZrinit + "\r\x8a\x11";
    Feed(sender, Of(waiting));
    sender.Cancel();
    const std::string after =
        waiting + kRzZrinit.substr(0, 9) + std::string(10, '\x18') + std::string(10, '\b');
    for (const char b : after) EXPECT_TRUE(sender.Take(static_cast<uint8_t>(b)));
    EXPECT_FALSE(sender.Take('\r'));
    EXPECT_TRUE(sender.TextBack().empty());
    EXPECT_EQ(sender.outcome(), Outcome::kCancelledByUser);
}

TEST(ZmodemSession, SenderAgainstReceiverByBytesAndBySpans) {
    Bytes every;
    for (int value = 0; value < 256; ++value) every.push_back(static_cast<uint8_t>(value));
    Bytes large;
    for (uint32_t i = 0; i < 400000; ++i) large.push_back(static_cast<uint8_t>(i * 7919 >> 3));
    for (const size_t cut : {0, 1, 7, 1500, 1 << 20}) {
        MemorySource source;
        source.files = {{"empty", {}}, {"one", {'x'}}, {"every", every}, {"large", large}};
        MemorySink sink;
        Sender sender(source);
        Receiver receiver(sink);
        Feed(receiver, Host().Hex(kZrqinit).out);  // the receiver's ZRINIT opens the send
        sender.Start();
        RunBoth(sender, receiver, nullptr, cut);
        EXPECT_EQ(sender.outcome(), Outcome::kDone) << cut;
        EXPECT_EQ(receiver.outcome(), Outcome::kDone) << cut;
        for (const auto& [name, bytes] : source.files)
            EXPECT_EQ(sink.files[name], bytes) << name << " " << cut;
        EXPECT_EQ(source.results, std::vector<SentResult>(4, SentResult::kSent));
        EXPECT_EQ(sink.offers[3].modified, 1000000000);
    }
}

// The subpackets a sender sends for a 5000-byte file after a ZRINIT with the flags and buffer
// length given, answering each ZCRCW with a ZACK: each segment between them, its data whole.
struct Segments {
    std::vector<size_t> lengths;  // of the data before each ZCRCW, and at the end
    Bytes data;
    Bytes raw;  // everything the sender sent
};
Segments SegmentsFor(uint8_t flags, uint16_t bufferLength) {
    Bytes file(5000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13);
    MemorySource source;
    source.files = {{"f", file}};
    Sender sender(source);
    Header init = Header::Flags(kZrinit, flags);
    init.bytes[0] = static_cast<uint8_t>(bufferLength);
    init.bytes[1] = static_cast<uint8_t>(bufferLength >> 8);
    Bytes answer;
    FrameWriter(answer, false).Hex(init);
    Feed(sender, answer);
    sender.Start();
    sender.Outgoing().clear();  // the ZFILE
    Feed(sender, Host().Hex(kZrpos, 0).out);
    Segments segments;
    size_t length = 0;
    for (int turn = 0; turn < 100 && sender.outcome() == Outcome::kRunning; ++turn) {
        sender.Pump(1 << 20);
        const Read read = ReadAll(sender.Outgoing());
        segments.raw.insert(segments.raw.end(), sender.Outgoing().begin(), sender.Outgoing().end());
        sender.Outgoing().clear();
        for (size_t i = 0; i < read.data.size(); ++i) {
            segments.data.insert(segments.data.end(), read.data[i].begin(), read.data[i].end());
            length += read.data[i].size();
            if (read.ends[i] == kCrcWait || read.ends[i] == kCrcEnd) {
                segments.lengths.push_back(length);
                length = 0;
            }
        }
        if (!read.headers.empty() && read.headers.back().type == kZeof) break;
        Feed(sender, Host().Hex(kZack, static_cast<uint32_t>(segments.data.size())).out);
    }
    EXPECT_EQ(segments.data, file);
    return segments;
}

TEST(ZmodemSender, ReceiversBufferLengthBoundsEachSegment) {
    const uint8_t full = kCanFullDuplex | kCanOverlapIo | kCanCrc32;
    EXPECT_EQ(SegmentsFor(full, 0).lengths, std::vector<size_t>{5000});  // streams
    EXPECT_EQ(SegmentsFor(full, 2000).lengths, (std::vector<size_t>{2000, 2000, 1000}));
    EXPECT_EQ(SegmentsFor(full, 700).lengths,
              (std::vector<size_t>{700, 700, 700, 700, 700, 700, 700, 100}));
    // A receiver that cannot overlap its I/O gets a subpacket at a time.
    EXPECT_EQ(SegmentsFor(kCanFullDuplex | kCanCrc32, 0).lengths,
              (std::vector<size_t>{1024, 1024, 1024, 1024, 904}));
}

// A streaming receiver that does not answer gets a window of bytes on the wire (one subpacket
// more at the most), the last subpacket asking for the ZACK; a ZACK moves the window on to the
// ZCRCQ it covers, and one that never comes brings the data again from the last one.
TEST(ZmodemSender, AtMostAWindowGoesUnacknowledged) {
    constexpr size_t kWindow = tunables::kZmodemSendWindow;
    constexpr size_t kSubpacketWireMost = 2 * kSubpacketSend + 10;
    MemorySource source;
    Bytes file(8 * kWindow);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
    source.files = {{"f", file}};
    Sender sender(source);
    Bytes init;
    FrameWriter(init, false)
        .Hex(Header::Flags(kZrinit, kCanFullDuplex | kCanOverlapIo | kCanCrc32));
    Feed(sender, init);
    sender.Start();
    sender.Outgoing().clear();  // the ZFILE
    Feed(sender, Host().Hex(kZrpos, 0).out);
    Bytes wire;  // read whole: the subpackets after the first go on its ZDATA
    const auto sent = [&sender, &wire] {
        sender.Pump(1 << 24);
        const size_t before = wire.size();
        wire.insert(wire.end(), sender.Outgoing().begin(), sender.Outgoing().end());
        sender.Outgoing().clear();
        return wire.size() - before;
    };
    const size_t header = 32;  // the ZDATA's, at the most
    const size_t first = sent();
    EXPECT_GE(first, kWindow);
    EXPECT_LE(first, kWindow + kSubpacketWireMost + header);
    Read read = ReadAll(wire);
    EXPECT_EQ(read.ends.back(), kCrcQ);
    EXPECT_FALSE(sender.Streaming());
    EXPECT_EQ(sent(), 0u);
    // The ZCRCQ past half the window acknowledged: about half a window more goes.
    size_t position = 0;
    size_t half = 0;
    for (size_t i = 0; i < read.data.size() && half == 0; ++i) {
        position += read.data[i].size();
        if (read.ends[i] == kCrcQ && position >= kWindow / 2) half = position;
    }
    ASSERT_GT(half, 0u);
    Feed(sender, Host().Hex(kZack, static_cast<uint32_t>(half)).out);
    const size_t more = sent();
    EXPECT_GE(more, kWindow / 4);
    EXPECT_LE(more, kWindow / 2 + 2 * kSubpacketWireMost);
    read = ReadAll(wire);
    size_t length = 0;
    for (const Bytes& data : read.data) length += data.size();
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(length)), [&read] {
        Bytes joined;
        for (const Bytes& data : read.data) joined.insert(joined.end(), data.begin(), data.end());
        return joined;
    }());
    wire.clear();
    sender.Timeout();
    sent();
    read = ReadAll(wire);
    ASSERT_FALSE(read.headers.empty());
    EXPECT_EQ(read.headers[0].type, kZdata);
    EXPECT_EQ(read.headers[0].Position(), half);
}

// Whatever the receiver asks: no control character goes raw, nor any of the always escaped.
TEST(ZmodemSender, EscapesEveryControl) {
    const uint8_t full = kCanFullDuplex | kCanOverlapIo | kCanCrc32;
    const auto raw = [](const Bytes& out, uint8_t byte) {
        return std::count(out.begin(), out.end(), byte);
    };
    for (const uint8_t flags : {full, static_cast<uint8_t>(full | kEscapeControls)}) {
        const Bytes sent = SegmentsFor(flags, 0).raw;
        for (int byte = 0; byte < 0x20; ++byte) {
            if (byte == kZdle) continue;
            EXPECT_EQ(raw(sent, static_cast<uint8_t>(byte)), 0) << byte;
            EXPECT_EQ(raw(sent, static_cast<uint8_t>(byte | 0x80)), 0) << byte;
        }
    }
}

TEST(ZmodemSession, DamagedLinkStillDeliversTheFile) {
    Bytes large;
    for (int i = 0; i < 50000; ++i) large.push_back(static_cast<uint8_t>(i * 31 >> 2));
    MemorySource source;
    source.files = {{"large", large}};
    MemorySink sink;
    Sender sender(source);
    Receiver receiver(sink);
    Feed(receiver, Host().Hex(kZrqinit).out);
    sender.Start();
    // Every 20000th byte on the way to the receiver is flipped.
    static size_t seen = 0;
    // A lambda passed as a plain function pointer cannot capture, hence the static counter. It
    // runs on across turns and resends, so damage falls on different parts of the file: the first
    // 50000 bytes are hit at the 20000th and 40000th.
    RunBoth(sender, receiver, [](Bytes& bytes) {
        for (uint8_t& b : bytes) {
            if (++seen % 20000 == 0) b ^= 0x04;
        }
    });
    EXPECT_EQ(receiver.outcome(), Outcome::kDone);
    EXPECT_EQ(sink.files["large"], large);
}

TEST(ZmodemSession, SkippedFileGoesOnWithTheNext) {
    MemorySource source;
    source.files = {{"a", {'1'}}, {"b", {'2'}}};
    MemorySink sink;
    Sender sender(source);
    // Position 0 means that the capability flags are zero too, so the sender must fall back to
    // 16-bit CRCs. Here the ZRINIT arrives before Start, the reverse of the order in
    // SenderAgainstReceiver.
    Feed(sender, Host().Hex(kZrinit).out);
    sender.Start();
    auto sent = ReadAll(sender.Outgoing()).headers;
    sender.Outgoing().clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, kZfile);
    EXPECT_EQ(sent[0].form, kBin16);  // this ZRINIT offered no CRC-32
    Feed(sender, Host().Hex(kZskip).out);
    sent = ReadAll(sender.Outgoing()).headers;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, kZfile);
    // A single result: "a" is closed as skipped before "b" is offered, and "b" is still waiting
    // for its answer.
    EXPECT_EQ(source.results, std::vector<SentResult>{SentResult::kSkipped});
}

// A copy with one byte changed.
std::string With(std::string text, size_t at, char byte) {
    text[at] = byte;
    return text;
}

// The stream through the detector in two calls split at `split`, up to a start (the rest
// would be the session's): the text, the start and its header. Whatever is not text yet must
// be held, so that no byte is lost or shown twice at a split; the bytes held at the end
// without a start are released.
struct Detected {
    std::string text;
    StartDetector::Start start = StartDetector::Start::kNone;
    std::string header;
};
Detected Detect(const std::string& stream, size_t split) {
    StartDetector detector;
    Detected detected;
    for (const auto& [from, to] : {std::pair{size_t{0}, split}, {split, stream.size()}}) {
        for (size_t i = from; i < to; ++i) {
            detected.start = detector.Take(static_cast<uint8_t>(stream[i]), detected.text);
            if (detected.start != StartDetector::Start::kNone) {
                detected.header = detector.Held();
                return detected;
            }
        }
        EXPECT_EQ(detected.text + detector.Held(), stream.substr(0, to)) << split;
    }
    detector.Release(detected.text);
    return detected;
}

TEST(ZmodemStartDetector, OnlyAWholeHeaderWithItsCrcStarts) {
    using Start = StartDetector::Start;
    std::string upperCase = kRzZrinit;
    for (char& c : upperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        std::string stream;
        Start start;
        std::string text;  // shown: before the start, or all of it
    };
    const Case cases[] = {
        {"the opening's first six bytes, then text",
         "x**\x18"
         "B01zzmore text",
         Start::kNone,
         "x**\x18"
         "B01zzmore text"},
        {"a ZRQINIT with a wrong CRC", "a" + With(kZrqinitHeader, 17, '1') + "\r\nb", Start::kNone,
         "a" + With(kZrqinitHeader, 17, '1') + "\r\nb"},
        {"a ZRINIT whose flags were changed", With(kRzZrinit, 13, '4') + "\r\n", Start::kNone,
         With(kRzZrinit, 13, '4') + "\r\n"},
        {"a digit that is not hex", With(kZrqinitHeader, 9, 'g'), Start::kNone,
         With(kZrqinitHeader, 9, 'g')},
        {"a whole header of another type", "2*3=6 **bold** " + HexHeader(kZsinit), Start::kNone,
         "2*3=6 **bold** " + HexHeader(kZsinit)},
        {"an opening cut short by the end of the text", "ok " + kZrqinitHeader.substr(0, 12),
         Start::kNone, "ok " + kZrqinitHeader.substr(0, 12)},
        {"sz's ZRQINIT", "rz\r" + kZrqinitHeader + "\r\x8a\x11", Start::kReceive, "rz\r"},
        {"rz's ZRINIT with one ZPAD", "a" + kRzZrinit.substr(1), Start::kSend, "a"},
        {"hex digits in upper case", upperCase, Start::kSend, ""},
        {"a run of ZPADs", "*" + kZrqinitHeader, Start::kReceive, "*"},
        {"an opening that begins inside rejected bytes",
         "**\x18"
         "B0" +
             kZrqinitHeader.substr(1),
         Start::kReceive,
         "**\x18"
         "B0"},
    };
    for (const Case& c : cases) {
        for (size_t split = 0; split <= c.stream.size(); ++split) {
            const Detected detected = Detect(c.stream, split);
            EXPECT_EQ(detected.start, c.start) << c.what << " split at " << split;
            EXPECT_EQ(detected.text, c.text) << c.what << " split at " << split;
            if (c.start == Start::kNone) continue;
            // The header whole, from its first ZPAD: the rest is the session's.
            EXPECT_EQ(detected.header, c.stream.substr(c.text.size(), detected.header.size()));
            EXPECT_GE(detected.header.size(), 17u) << c.what;
        }
    }
}

// What the detector holds is a header the new session reads itself, answering it once.
TEST(ZmodemStartDetector, HeldHeaderOpensTheSession) {
    StartDetector detector;
    std::string text;
    for (const char c : kZrqinitHeader) detector.Take(static_cast<uint8_t>(c), text);
    MemorySink sink;
    Receiver receiver(sink);
    Feed(receiver, Of(detector.Held()));
    Feed(receiver, Of("\r\x8a\x11"));  // the line end after it, which is not held
    const auto answers = Answers(receiver);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, kZrinit);
    EXPECT_EQ(receiver.outcome(), Outcome::kRunning);

    for (const char c : kRzZrinit) detector.Take(static_cast<uint8_t>(c), text);
    MemorySource source;
    source.files = {{"a", {'1'}}};
    Sender sender(source);
    Feed(sender, Of(detector.Held()));
    sender.Start();
    const auto sent = ReadAll(sender.Outgoing()).headers;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, kZfile);
    EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace zmodem
