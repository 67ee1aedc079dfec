#!/usr/bin/env bash
# Fails on any symbol a layer's library leaves undefined that only a higher layer defines.
# The include check cannot see a declaration written out by hand, and a link of a lower
# layer alone does not always pull in the object that would call up.
#
# Arguments: LAYER=LIBRARY.a for every layer library of a build.
set -euo pipefail

source "$(dirname "$0")/layers.sh"

declare -A definers  # symbol -> the layers that define it
for pair in "$@"; do
  layer=${pair%%=*} library=${pair#*=}
  [ -n "${allowed[$layer]:-}" ] || { echo "unknown layer $layer"; exit 2; }
  while read -r symbol; do
    definers[$symbol]+=" $layer"
  done < <(nm -g --defined-only --format=posix "$library" | awk 'NF >= 2 && $1 !~ /:$/ {print $1}')
done

status=0
for pair in "$@"; do
  layer=${pair%%=*} library=${pair#*=}
  while read -r symbol; do
    layers=${definers[$symbol]:-}
    [ -z "$layers" ] && continue  # the system's, or a library outside the layers
    ok=0
    for definer in $layers; do
      [[ " ${allowed[$layer]} " == *" $definer "* ]] && ok=1
    done
    if [ "$ok" -eq 0 ]; then
      echo "$(basename "$library"): $layer calls $(c++filt "$symbol"), defined only in:$layers"
      status=1
    fi
  done < <(nm -g --undefined-only --format=posix "$library" | awk '$1 !~ /:$/ {print $1}' | sort -u)
done
[ "$status" -eq 0 ] && echo "layers: every symbol a layer calls is its own or below it"
exit "$status"
