# The layers and what each may reach, itself included; sourced by the layer checks.
#
#   app -> local -> term -> pc -> tty -> kanji        app, local -> net -> pc
#   app, local -> zmodem (no dependencies)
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
