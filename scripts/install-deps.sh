#!/usr/bin/env bash
# Installs the Debian packages Mivo needs, in two sets: `scripts/install-deps.sh client` what
# building and running the client needs (mivo-pctcp, mivo-pd, the demo host, the terminfo entry:
# scripts/run-demo.sh), `scripts/install-deps.sh` or `scripts/install-deps.sh test` that and
# what the tests, benchmarks and fuzz targets add (scripts/test.sh).
set -euo pipefail

client_packages=(
  build-essential cmake ninja-build
  patch        # applies the project's patches to lwIP's source
  libslirp-dev # mivo-pd's embedded network (its TCP/IP stack, lwIP, is built from source)
  ncurses-bin  # tic, for the mivo terminfo entry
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
  dnsmasq-base tcpdump nftables vde2 ethtool iputils-ping
  # The programs the end-to-end test runs on the host beside Debian's telnet
  # (programs_test.sh); emacs-nox is the large one, about 155 MiB installed with its parts.
  htop mc nano whiptail git python3 screen emacs-nox man-db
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

# lwIP's source, which the build compiles with the project's own options: Debian's source
# package of one pinned version, fetched through the package archive (a deb-src entry is added
# when the system has none) and checked against its pinned SHA-256. Kept outside the checkout;
# CMake's MIVO_LWIP_SOURCE_DIR finds it there.
fetch_lwip_source() {
  local version=2.1.3+dfsg1-2
  local dir=${MIVO_LWIP_SOURCE_DIR:-/usr/local/src/mivo-lwip}
  local dsc=lwip_${version}.dsc orig=lwip_${version%-*}.orig.tar.xz
  local sums="8d8f944db8e6d542fc2d6f01559078fb1b5dda71651c67ee5fa3571ed1342c50  $dsc
0a8276d09fc4e97bbba2f953d74af2388fc2195ea156be9d7589e297a68fde24  $orig"
  if [ -f "$dir/$orig" ] && (cd "$dir" && sha256sum --quiet -c - <<<"$sums"); then return; fi
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d; then
    $SUDO tee /etc/apt/sources.list.d/mivo-deb-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    $SUDO apt-get update
  fi
  $SUDO mkdir -p "$dir"
  (cd "$dir" && $SUDO apt-get source --download-only "lwip=$version" &&
    sha256sum --quiet -c - <<<"$sums")
}
fetch_lwip_source
