#!/bin/bash
# Fails when a file includes a folder above its own (a test: above the one
# it tests), or when code outside platform/ reaches GLib past the report
# functions. The folders stack
# platform < protocol < store < edit < pages < commands < server; shelfctl
# in tools/ builds on the pages and what lies below them, and stacks its own
# folders: client, formats, merge and health (none using another) < the helpers
# beside its main < cmd/, a file a command < the table and main.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer of a file or included path, and the room it belongs to (two
# paths in one room may include each other).
rank() {
  case "$1" in
    tools/shelfctl/command_io.h | tools/shelfctl/failure.*) echo "5 shelfctl-base" ;;
    tools/shelfctl/client/*) echo "5 shelfctl-client" ;;
    tools/shelfctl/formats/*) echo "5 shelfctl-formats" ;;
    tools/shelfctl/merge/*) echo "5 shelfctl-merge" ;;
    tools/shelfctl/health/*) echo "5 shelfctl-health" ;;
    tools/shelfctl/cmd/*) echo "7 shelfctl-cmd" ;;
    tools/shelfctl/main.cpp | tools/shelfctl/commands.*) echo "8 shelfctl-table" ;;
    tools/shelfctl/*) echo "6 shelfctl-helpers" ;;
    platform/*) echo "0 platform" ;;
    protocol/*) echo "1 protocol" ;;
    store/*) echo "2 store" ;;
    edit/*) echo "3 edit" ;;
    pages/*) echo "4 pages" ;;
    commands/*) echo "5 commands" ;;
    server/*) echo "6 server" ;;
    *) echo "-1 none" ;;
  esac
}

failed=0
while IFS= read -r file; do
  read -r mine own <<<"$(rank "$file")"
  while IFS=: read -r line included; do
    read -r theirs room <<<"$(rank "$included")"
    [ "$theirs" -ge 0 ] || continue
    [ "$room" != "$own" ] || continue
    in_tool=0; [ "${own#shelfctl-}" = "$own" ] || in_tool=1
    to_tool=0; [ "${room#shelfctl-}" = "$room" ] || to_tool=1
    # What a command prints, and how it tells of a failure, is below every
    # room of shelfctl.
    [ "$room" != shelfctl-base ] || [ $in_tool -eq 0 ] || continue
    # shelfctl builds on the pages and below; nothing of the server builds on it.
    if [ "$theirs" -ge "$mine" ] || { [ $in_tool -eq 1 ] && [ $to_tool -eq 0 ] && [ "$theirs" -gt 4 ]; } ||
       { [ $in_tool -eq 0 ] && [ $to_tool -eq 1 ]; }; then
      echo "$file:$line: includes $included, from a folder above $own"
      failed=1
    fi
  done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "(.*)"/\1:\2/')
  if [ "$own" != platform ] && grep -n -E '^#include <glib' "$file" >/dev/null; then
    echo "$file: includes GLib; outside platform/ it goes through platform/report.h"
    failed=1
  fi
done < <(git ls-files 'platform/*' 'protocol/*' 'store/*' 'edit/*' 'pages/*' 'commands/*' 'server/*' 'tools/*.cpp' 'tools/*.h' | grep -E '\.(h|cpp)$')

# The tests: a test uses the folder it tests, those below it, and the test
# support; its own folder's helpers and those of the tests below it too.
# The end-to-end, soak, fuzz and trust tests drive the whole system, and the
# support serves every test: they may use any folder, and of the tests only
# the harness that starts the real programs (tests/e2e/).
test_rank() {
  case "$1" in
    tests/e2e/* | tests/soak/* | tests/fuzz/* | tests/trust/* | tests/*/e2e/* | tests/support/*) echo "9 whole" ;;
    tests/tools/*) rank tools/shelfctl/main.cpp ;;
    tests/*) rank "${1#tests/}" ;;
  esac
}
# The folder of tests a test file belongs to: tests/NAME.
test_room() { echo "$1" | cut -d/ -f1-2; }

while IFS= read -r file; do
  read -r mine own <<<"$(test_rank "$file")"
  dir=$(dirname "$file")
  while IFS=: read -r line included; do
    # A name without a folder is found beside the file or on a test's
    # include path (the end-to-end harness, a folder's own helpers).
    if [ -f "$dir/$included" ]; then
      included=$(realpath --relative-to=. -m "$dir/$included")
    elif [ "${included#*/}" = "$included" ]; then
      included=$(git ls-files "tests/*/$included" | head -n 1)
      [ -n "$included" ] || continue
    fi
    case "$included" in
      tests/support/*) continue ;;
      tests/*)
        [ "$(test_room "$included")" != "$(test_room "$file")" ] || continue
        [ "$mine" -ne 9 ] || [ "$(test_room "$included")" != tests/e2e ] || continue
        read -r theirs room <<<"$(test_rank "$included")"
        if [ "$mine" -eq 9 ] || [ "$theirs" -ge "$mine" ] || [ "$theirs" -gt 4 ]; then
          echo "$file:$line: includes $included, a test of a folder not below $(test_room "$file")"
          failed=1
        fi
        ;;
      *)
        [ "$mine" -ne 9 ] || continue
        read -r theirs room <<<"$(rank "$included")"
        [ "$theirs" -ge 0 ] || continue
        in_tool=0; [ "${own#shelfctl-}" = "$own" ] || in_tool=1
        to_tool=0; [ "${room#shelfctl-}" = "$room" ] || to_tool=1
        if [ "$room" != "$own" ] && { [ "$theirs" -gt "$mine" ] ||
           { [ $in_tool -eq 1 ] && [ $to_tool -eq 0 ] && [ "$theirs" -gt 4 ]; } ||
           { [ $in_tool -eq 0 ] && [ $to_tool -eq 1 ]; }; }; then
          echo "$file:$line: includes $included, from a folder above the one $(test_room "$file") tests"
          failed=1
        fi
        ;;
    esac
  done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "(.*)"/\1:\2/')
done < <(git ls-files 'tests/*' | grep -E '\.(h|cpp)$')

[ $failed -eq 0 ] && echo "layers: every include goes down"
exit $failed
