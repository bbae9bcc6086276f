#!/bin/bash
# Builds shelfd and its benchmarks in Release, runs them all and prints the
# one summary table on stdout. Each program's own output is kept in
# BUILD_DIR/bench-logs. Usage: bench/run.sh [BUILD_DIR]  (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
logs="$build/bench-logs"
say() { echo "bench: $*" >&2; }

say "building in $build (Release)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSHELFD_BENCH=ON >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target shelfd shelfd_bench shelfd_fixture shelfd_load_rss \
  shelfd_e2e_page shelfd_peer_flood shelfd_bench_table shelfctl shelfctl_import_bench shelfctl_check_bench \
  shelfctl_floors_bench >/dev/null
mkdir -p "$logs"

nginx=$(command -v nginx || true)
[ -z "$nginx" ] && [ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx
if [ -z "$nginx" ]; then
  say "installing nginx, the static file server the page is compared with"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq nginx >"$logs/nginx-install.log" 2>&1 ||
     { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq nginx; } \
       >>"$logs/nginx-install.log" 2>&1; then
    nginx=/usr/sbin/nginx
  else
    say "nginx could not be installed; see $logs/nginx-install.log"
  fi
fi

results="$logs/results"
mkdir -p "$results"
rm -f "$results"/*

say "in-process benchmarks at 1k, 10k, 100k and 1M URLs (about five minutes)"
"$build/bench/shelfd_bench" --benchmark_color=false --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --results="$results/ops.txt" >"$logs/shelfd_bench.log" 2>&1

say "peak memory with 1M bookmarks loaded"
fixture="$logs/bm-1m.txt"
"$build/bench/shelfd_fixture" 1000000 "$fixture"
"$build/bench/shelfd_load_rss" "$fixture" >"$results/rss.txt"
rm -f "$fixture"

say "end-to-end listing pages over loopback at 10k, 100k and 1M URLs"
"$build/bench/shelfd_e2e_page" "$build/server/shelfd" $nginx >"$results/e2e.txt" \
  2>"$logs/shelfd_e2e_page.log" || say "the end-to-end benchmark failed; see $logs/shelfd_e2e_page.log"

say "the owner's requests while another user floods the port, with a full TIME_WAIT table"
"$build/bench/shelfd_peer_flood" "$build/server/shelfd" >"$results/flood.txt" \
  2>"$logs/shelfd_peer_flood.log" || say "the flood benchmark failed; see $logs/shelfd_peer_flood.log"

say "shelfctl import of a browser's file of 10k and 1M bookmarks, in /dev/shm"
"$build/bench/shelfctl_import_bench" "$build/tools/shelfctl/shelfctl" "/dev/shm/shelfctl-import-$$" >"$results/import.txt" \
  2>"$logs/shelfctl_import_bench.log" || say "the import benchmark failed; see $logs/shelfctl_import_bench.log"

say "shelfctl check of 1,000 bookmarks on 50 loopback hosts, each answered after 100 ms"
"$build/bench/shelfctl_check_bench" "$build/tools/shelfctl/shelfctl" >"$results/check.txt" \
  2>"$logs/shelfctl_check_bench.log" || say "the check benchmark failed; see $logs/shelfctl_check_bench.log"

say "shelfctl merge of 1M bookmarks beside git merge-file of the same three files, in /dev/shm"
cmake --build "$build" -j "${JOBS:-4}" --target shelfctl_merge_bench >/dev/null
"$build/bench/shelfctl_merge_bench" "$build/tools/shelfctl/shelfctl" "/dev/shm/shelfctl-merge-$$" >"$results/merge.txt" \
  2>"$logs/shelfctl_merge_bench.log" || say "the merge benchmark failed; see $logs/shelfctl_merge_bench.log"

say "shelfctl beside its floors: Python's json.load, plain list, the sqlite3 shell (about two minutes)"
"$build/bench/shelfctl_floors_bench" "$build/tools/shelfctl/shelfctl" "/dev/shm/shelfctl-floors-$$" >"$results/floors.txt" \
  2>"$logs/shelfctl_floors_bench.log" || say "a floors benchmark failed; see $logs/shelfctl_floors_bench.log"

"$build/bench/shelfd_bench_table" "$results"/*.txt
