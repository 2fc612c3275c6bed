#!/usr/bin/env bash
# Documents per second of brindlecut-batch with one and two threads against
# brindlecut run once per file under GNU parallel -j2, on the small-document
# set and on a folder of real documents, all in one run; prints a Markdown
# table and the ratios (-j2 against -j1, -j2 against one process per file).
#
#   bench/batch.sh [--build DIR] [--data DIR] [--corpus DIR] [--reps N]
#
#   --build DIR    build folder with brindlecut and brindlecut-batch
#                  (default: build; built first)
#   --data DIR     where make_documents.py writes small/ when it is missing
#                  (default: bench/data)
#   --corpus DIR   a folder of real .docx files; left out when missing
#                  (default: ../shared/corpus)
#   --reps N       timed runs of each program on each set; the median counts
#                  (default 5)
#
# Every program writes to /dev/null; one untimed run of each warms the page
# cache first. Run it on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
data=bench/data
corpus=../shared/corpus
reps=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/batch.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
command -v parallel >/dev/null || { echo "bench/batch.sh: GNU parallel is missing (Debian package parallel)" >&2; exit 2; }

cmake --build "$build" --target brindlecut brindlecut-batch >/dev/null
brindlecut=$PWD/$build/brindlecut
batch=$PWD/$build/brindlecut-batch
[ -d "$data/small" ] || python3 bench/make_documents.py "$data" --only small >&2

sets=("small:$data/small")
[ -d "$corpus" ] && sets+=("corpus:$corpus")

# Seconds one command takes, its output thrown away.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

per_file() {  # $1: the list of files (NUL-separated)
  parallel --will-cite -0 -j2 "$brindlecut" -o /dev/null {} <"$1"
}

echo "| set | documents | batch -j1 (docs/s) | batch -j2 (docs/s) | parallel -j2 brindlecut (docs/s) | -j2 / -j1 | -j2 / per file |"
echo "|---|---:|---:|---:|---:|---:|---:|"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
for entry in "${sets[@]}"; do
  name=${entry%%:*}
  folder=${entry#*:}
  find "$folder" -type f \( -iname '*.docx' -o -iname '*.docm' -o -iname '*.dotx' -o -iname '*.dotm' \) \
    ! -name '~$*' -print0 | sort -z >"$list"
  count=$(tr -cd '\0' <"$list" | wc -c)
  declare -A times=()
  for program in j1 j2 perfile; do
    case $program in
      j1) cmd=("$batch" -q -j1 "$folder") ;;
      j2) cmd=("$batch" -q -j2 "$folder") ;;
      perfile) cmd=(per_file "$list") ;;
    esac
    "${cmd[@]}" >/dev/null 2>&1 || true  # warm-up
    times[$program]=$(for _ in $(seq "$reps"); do seconds "${cmd[@]}"; done | median)
    echo "bench: $name $program ${times[$program]} s" >&2
  done
  awk -v set="$name" -v n="$count" -v j1="${times[j1]}" -v j2="${times[j2]}" -v pf="${times[perfile]}" 'BEGIN {
    printf "| %s | %d | %.0f | %.0f | %.0f | %.2fx | %.2fx |\n", set, n, n / j1, n / j2, n / pf, j1 / j2, pf / j2 }'
done
