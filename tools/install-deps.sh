#!/bin/sh
# Installs what building and testing shelfd needs, where it is missing.
set -e
missing=""
need() { missing="$missing $1"; }

command -v cmake >/dev/null 2>&1 || need cmake
command -v ninja >/dev/null 2>&1 || need ninja-build
command -v c++ >/dev/null 2>&1 || need g++
command -v pkg-config >/dev/null 2>&1 || need pkg-config
pkg-config --exists glib-2.0 2>/dev/null || need libglib2.0-dev
[ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
[ -f /usr/include/benchmark/benchmark.h ] || need libbenchmark-dev
# `make package`: the .deb's dependencies are read off the programs.
command -v dpkg-shlibdeps >/dev/null 2>&1 || need dpkg-dev
command -v file >/dev/null 2>&1 || need file
# The fuzz targets (tools/ci-trust.sh): clang and its libFuzzer runtime.
command -v clang++ >/dev/null 2>&1 || need clang
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need libclang-rt-14-dev
# Needed for the tests only, not for building or running: the end-to-end
# test that points a real headless browser at the server.
command -v chromium >/dev/null 2>&1 || need chromium

[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
