// Where received files go: the DownloadDir setting, or by default the user's download folder.
#pragma once

#include <string>

// The folder received files go to, absolute. A setting that is not empty is made absolute
// against the current folder. Without one: the XDG download folder (XDG_DOWNLOAD_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, else in ~/.config/user-dirs.dirs) when it is a folder, else
// ~/Downloads when it is one, else the current folder.
std::string ResolveDownloadDir(const std::string& setting);
