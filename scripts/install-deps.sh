#!/usr/bin/env bash
# Installs the Debian packages Mivo needs, in two sets: `scripts/install-deps.sh client` what
# building and running the client needs (mivo-pctcp, mivo-pd, the demo host, the terminfo entry:
# scripts/run-demo.sh), `scripts/install-deps.sh` or `scripts/install-deps.sh test` that and
# what the tests, benchmarks and fuzz targets add (scripts/test.sh).
set -euo pipefail

client_packages=(
  build-essential cmake ninja-build
  liblwip-dev libslirp-dev # mivo-pd's TCP/IP stack and its embedded network
  ncurses-bin              # tic, for the mivo terminfo entry
)

# A package the tests need goes on a line of its own here.
test_packages=(
  clang libclang-rt-14-dev # the sanitizer and fuzz builds
  pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libncurses-dev
  tmux jq socat procps coreutils iproute2
  inetutils-telnetd inetutils-inetd inetutils-telnet lrzsz
  # busybox-static, not busybox: only the static build carries the telnetd applet the
  # end-to-end tests run (it replaces the busybox package).
  busybox-static
  vim vim-tiny less dialog # run by the end-to-end tests and tests/term/capture
  # The test network of the packet-driver build's end-to-end tests (dnsmasq-base: the server
  # without a system service).
  dnsmasq-base tcpdump nftables vde2 iputils-ping
)

case ${1:-test} in
client) packages=("${client_packages[@]}") ;;
test) packages=("${client_packages[@]}" "${test_packages[@]}") ;;
*) echo "install-deps: the set is client or test" >&2; exit 1 ;;
esac

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
