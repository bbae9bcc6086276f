#!/bin/sh
# Installs through apt-get what shelfd needs, where it is missing.
#   tools/install-deps.sh run   building and running shelfd and shelfctl
#   tools/install-deps.sh       that, and everything the tests, the fuzz
#                               targets, the benchmarks and the package need
set -e
missing=""
need() { missing="$missing $1"; }

# Building shelfd and shelfctl.
command -v cmake >/dev/null 2>&1 || need cmake
command -v ninja >/dev/null 2>&1 || need ninja-build
command -v c++ >/dev/null 2>&1 || need g++
command -v pkg-config >/dev/null 2>&1 || need pkg-config
pkg-config --exists glib-2.0 2>/dev/null || need libglib2.0-dev
# shelfctl import parses bookmark files with gumbo, the HTML5 parser, reads
# a Firefox profile with SQLite and a Chromium one with simdjson.
pkg-config --exists gumbo 2>/dev/null || need libgumbo-dev
pkg-config --exists sqlite3 2>/dev/null || need libsqlite3-dev
pkg-config --exists simdjson 2>/dev/null || need libsimdjson-dev
# shelfctl's heap, on large pages.
[ -f /usr/include/mimalloc.h ] || need libmimalloc-dev
# shelfctl check visits the bookmarks' addresses with libcurl.
pkg-config --exists libcurl 2>/dev/null || need libcurl4-openssl-dev
# shelfctl sync-setup and git's merge driver: ~/.morvu kept in git.
command -v git >/dev/null 2>&1 || need git

if [ "$1" != run ]; then
  [ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
  [ -f /usr/include/benchmark/benchmark.h ] || need libbenchmark-dev
  # Exported bookmark files are opened in a real browser, and web pages in
  # it attack the server.
  command -v chromium >/dev/null 2>&1 || need chromium
  # A WebRTC page gathers only beside an interface other than loopback,
  # which the browser test adds to its own network namespace.
  command -v ip >/dev/null 2>&1 || need iproute2
  # Profiles written by Firefox itself are imported while it runs.
  command -v firefox-esr >/dev/null 2>&1 || need firefox-esr
  # `make package`: the .deb's dependencies are read off the programs, and
  # the package and its systemd unit are checked.
  command -v dpkg-shlibdeps >/dev/null 2>&1 || need dpkg-dev
  command -v file >/dev/null 2>&1 || need file
  command -v lintian >/dev/null 2>&1 || need lintian
  command -v systemd-analyze >/dev/null 2>&1 || need systemd
  # The fuzz targets (tools/ci-trust.sh): clang and its libFuzzer runtime.
  command -v clang++ >/dev/null 2>&1 || need clang
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need libclang-rt-14-dev
fi

[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
