#include "local/local_link.h"

#include "tunables.h"

namespace {

// The settings of an unlinked record (tests of the local layer alone).
struct UnlinkedSettings {
    uint16_t kanjiCode = 0;
    uint16_t lineDelimiter = 0;
    uint16_t lastRow = 24;
    uint16_t columns = 80;
    uint16_t localEcho = 1;
    uint16_t keyMap = kKeyMapPc;
    uint64_t zmodemMaxSize = tunables::kZmodemMostFileSize;
    uint16_t zmodemReceive = kZmodemReceiveAsk;
    uint16_t escapeKey = 0;
};
UnlinkedSettings unlinked;

LocalLink Unlinked() {
    unlinked = UnlinkedSettings{};
    return LocalLink{&unlinked.kanjiCode,
                     &unlinked.lineDelimiter,
                     &unlinked.lastRow,
                     &unlinked.columns,
                     "",
                     &unlinked.localEcho,
                     &unlinked.keyMap,
                     "",
                     &unlinked.zmodemMaxSize,
                     &unlinked.zmodemReceive,
                     &unlinked.escapeKey};
}

}  // namespace

LocalLink localLink = Unlinked();

void LocalLink::Reset() {
    *this = Unlinked();
}
