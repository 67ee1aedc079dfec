#include "local/local_link.h"

#include "term/term_link.h"  // KanjiCodeValue

namespace {

constexpr uint16_t kUnlinkedKanjiCode = kKanjiSjis;
constexpr LocalLink kUnlinked{&kUnlinkedKanjiCode};

}  // namespace

LocalLink localLink = kUnlinked;

void LocalLink::Reset() {
    *this = kUnlinked;
}
