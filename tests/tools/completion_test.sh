#!/bin/bash
# The bash completion offers every command that `shelfctl --help` lists and,
# for each, exactly the options its own --help names.
# Usage: completion_test.sh SHELFCTL COMPLETION-FILE
set -uo pipefail
shelfctl=$1
source "$2"
shelfctl() { "$shelfctl" "$@"; }
failed=0

offered() {  # the completion of the words given, one a line, sorted
  COMP_WORDS=(shelfctl "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _shelfctl
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

commands=$(shelfctl --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort -u)
[ -n "$commands" ] || { echo "no commands in shelfctl --help"; exit 1; }
got=$(offered "" | grep -v '^-')
if [ "$got" != "$commands" ]; then
  echo "commands offered:"; echo "$got"; echo "commands there are:"; echo "$commands"
  failed=1
fi
for c in $commands; do
  want=$( (shelfctl "$c" --help | sed -n '/^usage:/,/^$/p' | grep -o -- '--[a-z-]*'; echo --help) | sort -u)
  got=$(offered "$c" --)
  if [ "$got" != "$want" ]; then
    echo "$c: offered" $got "; its help names" $want
    failed=1
  fi
done
exit $failed
