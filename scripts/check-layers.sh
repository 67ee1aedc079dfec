#!/usr/bin/env bash
# Fails on any #include of a higher layer, and on any Linux or ncurses header in the client
# layers (app, local, term) and in the ZMODEM module, which see the PC and the network only
# through the layers below.
#
#   app -> local -> term -> pc -> tty -> kanji        app, local -> net -> pc
#   app, local -> zmodem (no dependencies)
#
# tunables.h holds values only and may be included from anywhere.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The layers each layer may include, itself included.
declare -A allowed=(
  [kanji]="kanji"
  [tty]="tty kanji"
  [pc]="pc tty kanji"
  [net]="net pc tty kanji"
  [term]="term pc tty kanji"
  [zmodem]="zmodem"
  [local]="local zmodem term net pc tty kanji"
  [app]="app local zmodem term net pc tty kanji"
)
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
