/*
 * Measures the text and sends it through WriteReport, turning any nonzero result into 1.
 */
#include "app/send_text.h"

#include <cstring>

#include "net/outgoing.h"

int SendText(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    if (length == 0) return 0;
    return WriteReport(connection, reinterpret_cast<const uint8_t*>(text), length) != 0 ? 1 : 0;
}
