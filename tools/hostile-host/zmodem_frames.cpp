#include "tools/hostile-host/zmodem_frames.h"

#include <algorithm>
#include <vector>

#include "zmodem/frame.h"
#include "zmodem/protocol.h"

namespace hostile {
namespace {

using zmodem::Header;

constexpr size_t kEndlessPiece = 1024;

Header Binary32(Header header) {
    header.form = zmodem::kBin32;
    return header;
}

// As a Telnet server passes it on: FFh doubled.
std::string TelnetData(const std::string& bytes) {
    std::string data;
    for (const char byte : bytes) {
        data += byte;
        if (byte == '\xFF') data += byte;
    }
    return data;
}

std::string TelnetData(const std::vector<uint8_t>& bytes) {
    return TelnetData(std::string(bytes.begin(), bytes.end()));
}

// ZRQINIT, then ZFILE with the name and "SIZE 0 0" as sz writes it.
void WriteOffer(zmodem::FrameWriter& writer, const std::string& name, uint32_t size) {
    writer.Hex(Header::Flags(zmodem::kZrqinit, 0));
    writer.Binary(Binary32(Header::Flags(zmodem::kZfile, 0)));
    const std::string info = name + '\0' + std::to_string(size) + " 0 0" + '\0';
    writer.Subpacket(reinterpret_cast<const uint8_t*>(info.data()), info.size(), zmodem::kCrcWait,
                     true);
}

}  // namespace

std::string ZmodemSession(const std::string& name, const std::string& data) {
    std::vector<uint8_t> out;
    zmodem::FrameWriter writer(out, true);
    const auto size = static_cast<uint32_t>(data.size());
    WriteOffer(writer, name, size);
    writer.Binary(Binary32(Header::At(zmodem::kZdata, 0)));
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t at = 0;
    do {
        const size_t length = std::min<size_t>(data.size() - at, zmodem::kSubpacketSend);
        const bool last = at + length == data.size();
        writer.Subpacket(bytes + at, length, last ? zmodem::kCrcEnd : zmodem::kCrcGo, true);
        at += length;
    } while (at < data.size());
    writer.Binary(Binary32(Header::At(zmodem::kZeof, size)));
    writer.Hex(Header::At(zmodem::kZfin, 0));
    return {out.begin(), out.end()};
}

std::string ZmodemBlob(const std::string& name, const std::string& data) {
    return TelnetData(ZmodemSession(name, data));
}

std::string ZmodemEndlessOpening(const std::string& name, uint32_t offered) {
    std::vector<uint8_t> out;
    zmodem::FrameWriter writer(out, true);
    WriteOffer(writer, name, offered);
    writer.Binary(Binary32(Header::At(zmodem::kZdata, 0)));
    return TelnetData(out);
}

std::string ZmodemEndlessData() {
    std::vector<uint8_t> out;
    zmodem::FrameWriter writer(out, true);
    const std::vector<uint8_t> piece(kEndlessPiece, 'z');
    writer.Subpacket(piece.data(), piece.size(), zmodem::kCrcGo, true);
    return TelnetData(out);
}

}  // namespace hostile
