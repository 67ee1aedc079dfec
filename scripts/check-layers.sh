#!/usr/bin/env bash
# Fails on any #include of a higher layer, and on any Linux or ncurses header in the client
# layers (app, local, term) and in the ZMODEM module, which see the PC and the network only
# through the layers below.
# The layers are in layers.sh; tunables.h holds values only and may be included from anywhere.
set -euo pipefail
source "$(dirname "$0")/layers.sh"
cd "$(dirname "$0")/../src"

system_headers='sys/|unistd\.h|poll\.h|termios\.h|signal\.h|fcntl\.h|netinet/|arpa/|netdb\.h|iconv\.h|curses\.h|term\.h|pty\.h|dirent\.h'

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [[ "$target" == *'"'* || "$target" == "$text" ]] && continue  # no folder: tunables.h
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "src/$file:$line: $layer includes the higher layer $target: $text"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$layer" --include='*.h' \
             --include='*.cpp' || true)
  case $layer in
    app | local | term | zmodem)
      while IFS= read -r hit; do
        echo "src/$hit: the client code includes a platform header"
        status=1
      done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($system_headers)" \
                 "$layer" --include='*.h' --include='*.cpp' || true) ;;
  esac
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
