#include "term/term_link.h"

namespace {

constexpr uint16_t kUnlinkedKanjiCode = 0;
constexpr uint16_t kUnlinkedLastRow = 24;
constexpr uint16_t kUnlinkedColumns = 80;
constexpr uint16_t kUnlinkedAmbiguousWide = 0;
constexpr uint16_t kUnlinkedSetTitle = 0;
constexpr uint16_t kUnlinkedFormFeed = kFormFeedWait;

int SendNothing(const char*) {
    return 0;
}
void LogNothing(const uint8_t*, size_t) {}
void CloseNothing() {}
bool NoLeaveKey(uint16_t) {
    return false;
}

// Until start-up links it, the terminal works on its own: nothing is sent or logged.
constexpr TermLink kUnlinked{
    &kUnlinkedKanjiCode, &kUnlinkedLastRow, &kUnlinkedColumns, &kUnlinkedAmbiguousWide,
    &kUnlinkedSetTitle,  &kUnlinkedFormFeed, SendNothing, LogNothing, CloseNothing,
    NoLeaveKey};

}  // namespace

TermLink termLink = kUnlinked;

void TermLink::Reset() {
    *this = kUnlinked;
}
