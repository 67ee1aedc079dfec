#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Mivo need.
set -euo pipefail
# dnsmasq-base, tcpdump, nftables, vde2 and iputils-ping build the test network of the
# packet-driver build's end-to-end tests (dnsmasq-base: the server without a system service).
# busybox-static, not busybox: only the static build carries the telnetd applet the
# end-to-end tests run (it replaces the busybox package).
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential g++ clang libclang-rt-14-dev cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libncurses-dev ncurses-bin \
  tmux jq socat inetutils-telnetd inetutils-inetd inetutils-telnet busybox-static iproute2 procps \
  vim-tiny less dialog coreutils liblwip-dev libslirp-dev libglib2.0-dev \
  dnsmasq-base tcpdump nftables vde2 iputils-ping lrzsz
# Test set: the programs the end-to-end test runs on the host beside Debian's telnet
# (programs_test.sh). emacs-nox is the large one: about 155 MiB installed with emacs-common,
# emacs-el and libgccjit0; the others together about 20 MiB.
$SUDO apt-get install -y --no-install-recommends htop mc nano whiptail git python3 screen emacs-nox man-db vim
