#include "app/app_state.h"

#include "app/send_text.h"
#include "local/local_link.h"
#include "local/macros.h"
#include "local/session_log.h"
#include "term/term_link.h"

AppState appState;

// Assigns in place: the record keeps its address, so pointers handed out by LinkLowerLayers stay
// valid.
void AppState::Reset() {
    *this = AppState{};
}

void LinkLowerLayers() {
    SessionConfig& config = appState.sessionConfig;
    termLink.kanjiCode = &config.KanjiCode;
    termLink.lastRow = &config.LastRow;
    termLink.columns = &config.Columns;
    termLink.ambiguousWide = &config.AmbiguousWide;
    termLink.setTitle = &config.SetTitle;
    termLink.formFeed = &config.FormFeed;
    termLink.sendText = SendText;
    termLink.writeLog = WriteLog;
    termLink.closeLog = CloseSessionLog;
    termLink.isLeaveKey = IsLeaveKey;
    localLink.kanjiCode = &config.KanjiCode;
    localLink.lineDelimiter = &config.LineDelimiter;
    localLink.lastRow = &config.LastRow;
    localLink.columns = &config.Columns;
    localLink.logDir = config.LogDir;
    localLink.localEcho = &appState.LocalEcho;
    localLink.keyMap = &config.KeyMap;
    localLink.downloadDir = config.DownloadDir;
    localLink.zmodemMaxSize = &config.ZmodemMaxSize;
    localLink.zmodemReceive = &config.ZmodemReceive;
    localLink.escapeKey = &config.EscapeKey;
}
