#!/bin/bash
# Fails when a file of the server includes a folder above its own, or when
# code outside platform/ reaches GLib past the report functions. The folders
# stack platform < protocol < store < edit < pages < commands < server;
# shelfctl in tools/ builds on the pages and what lies below them.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    platform) echo 0 ;; protocol) echo 1 ;; store) echo 2 ;; edit) echo 3 ;;
    pages) echo 4 ;; commands) echo 5 ;; server) echo 6 ;; tools) echo 5 ;;
    *) echo -1 ;;
  esac
}

failed=0
while IFS= read -r file; do
  own=${file%%/*}
  mine=$(rank "$own")
  while IFS=: read -r line included; do
    folder=${included%%/*}
    theirs=$(rank "$folder")
    [ "$theirs" -ge 0 ] || continue
    if [ "$folder" != "$own" ] && [ "$theirs" -ge "$mine" ]; then
      echo "$file:$line: includes $included, from a folder above $own/"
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
