#include "app/app_state.h"

#include "app/send_text.h"
#include "app/session_config.h"
#include "local/local_link.h"
#include "local/session_log.h"
#include "term/term_link.h"

void LinkLowerLayers() {
    termLink.kanjiCode = &sessionConfig.KanjiCode;
    termLink.lastRow = &sessionConfig.LastRow;
    termLink.columns = &sessionConfig.Columns;
    termLink.sendText = SendText;
    termLink.writeLogByte = WriteLogByte;
    termLink.closeLog = CloseSessionLog;
    localLink.kanjiCode = &sessionConfig.KanjiCode;
}
