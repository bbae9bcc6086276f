#!/bin/bash
# Fails when a file includes a folder above its own, or when code outside
# platform/ reaches GLib past the report functions. The folders stack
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
    tools/shelfctl/command_io.h) echo "5 shelfctl-base" ;;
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
    # What a command prints is below every room of shelfctl.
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

[ $failed -eq 0 ] && echo "layers: every include goes down"
exit $failed
