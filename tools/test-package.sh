#!/bin/bash
# Builds the .deb, lints it, installs it, checks the systemd unit, runs the
# installed server under a throwaway HOME, talks to it with the installed
# client, imports and exports a bookmark file, stops it, and removes the
# package again. Needs root for dpkg; refuses to touch an installed shelfd
# package or a server that is already running.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: skipped, installing a package needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' shelfd 2>/dev/null | grep -q "ok installed"; then
  echo "test-package: the shelfd package is installed already; not replacing it" >&2
  exit 1
fi
marker=/tmp/bm.$(id -un)
if [ -e "$marker" ]; then
  echo "test-package: $marker exists, a server is running; not starting another" >&2
  exit 1
fi
# Looked up, never probed: a connection that closes without a tag ends a server.
if command -v ss >/dev/null 2>&1 && ss -ltnH 2>/dev/null | grep -q "127.0.0.1:12345 "; then
  echo "test-package: something listens on 127.0.0.1:12345 already; not starting a server" >&2
  exit 1
fi

make package BUILD="$BUILD" >/dev/null
deb=$(ls -t "$BUILD"/shelfd_*.deb | head -n 1)
# Errors and warnings fail; lintian's notes on running as root do not.
lintian --fail-on error,warning "$deb" 2>/dev/null || { lintian "$deb" >&2; echo "test-package: lintian found faults" >&2; exit 1; }

home=$(mktemp -d /tmp/shelfd-package-XXXXXX)
pid=""
installed=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$installed" ]; then dpkg -r shelfd >/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

fail() {
  echo "test-package: $*" >&2
  for f in out err; do [ -s "$home/$f" ] && sed "s/^/shelfd $f: /" "$home/$f" >&2; done
  exit 1
}

expect() {  # expect WHAT WANTED GOT
  [ "$3" = "$2" ] || fail "$1: wanted '$2', got '$3'"
}

files="/usr/bin/shelfd /usr/bin/shelfctl /usr/share/man/man1/shelfd.1.gz /usr/share/man/man1/shelfctl.1.gz
  /usr/share/doc/shelfd/copyright /usr/share/doc/shelfd/changelog.gz /usr/share/bash-completion/completions/shelfctl
  /usr/lib/systemd/user/shelfd.service /usr/lib/systemd/user/shelfd-sync.service /usr/lib/systemd/user/shelfd-sync.timer"

dpkg -i "$deb" >/dev/null
installed=1
for f in $files; do [ -e "$f" ] || fail "$f is not installed"; done
grep -qx "ExecStart=/usr/bin/shelfd" /usr/lib/systemd/user/shelfd.service || fail "the unit does not start /usr/bin/shelfd"
grep -qx "ExecStart=/usr/bin/shelfctl sync" /usr/lib/systemd/user/shelfd-sync.service || fail "the sync unit does not run /usr/bin/shelfctl sync"
# Checked as systemd reads them: the programs, the man pages they name, every setting.
verify=$(systemd-analyze verify /usr/lib/systemd/user/shelfd.service /usr/lib/systemd/user/shelfd-sync.service \
  /usr/lib/systemd/user/shelfd-sync.timer 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
expect "shelfd --version" "shelfd $(dpkg-deb -f "$deb" Version)" "$(/usr/bin/shelfd --version)"

mkdir "$home/.morvu"
HOME="$home" /usr/bin/shelfd >"$home/out" 2>"$home/err" &
pid=$!
for _ in $(seq 100); do
  [ -e "$marker" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the server ended at start-up"
  sleep 0.1
done
[ -e "$marker" ] || fail "no marker after 10 seconds"

expect "chat" "Hi browser" "$(/usr/bin/shelfctl chat Hello)"
expect "add" "Added bookmark!" "$(/usr/bin/shelfctl add https://example.org/ "Example Domain")"
grep -qx "s0 https://example.org/ Example Domain" "$home/.morvu/bm.txt" || fail "the bookmark is not in the file"
/usr/bin/shelfctl page | grep -q "https://example.org/" || fail "the bookmark is not on the page"

printf '%s\n' '<!DOCTYPE NETSCAPE-Bookmark-file-1>' '<DL><p>' '<DT><H3>News</H3>' '<DL><p>' \
  '<DT><A HREF="https://news.example/?a=1&amp;b=2" ADD_DATE="1">News &amp; more</A>' '</DL><p>' '</DL>' >"$home/in.html"
expect "import" "imported: 1 section added, 1 URL added, 0 duplicates left out, 0 URLs skipped" \
  "$(HOME="$home" /usr/bin/shelfctl import "$home/in.html")"
/usr/bin/shelfctl page | grep -q "https://news.example/?a=1&amp;b=2" || fail "the server did not pick up the import"
expect "find" "$(printf 'News\tNews & more\thttps://news.example/?a=1&b=2')" "$(HOME="$home" /usr/bin/shelfctl find more)"
HOME="$home" /usr/bin/shelfctl export "$home/out.html"
grep -q '<DT><A HREF="https://news.example/?a=1&amp;b=2">News &amp; more</A>' "$home/out.html" || fail "the export lacks the bookmark"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
expect "exit status after SIGTERM" 15 "$status"
[ ! -e "$marker" ] || fail "the marker is left behind"
expect "server output" "shelfd: accepting connections..." "$(cat "$home/out")"

dpkg -r shelfd >/dev/null
installed=""
for f in $files; do [ ! -e "$f" ] || fail "$f is left after removal"; done
echo "test-package: passed ($(basename "$deb"))"
