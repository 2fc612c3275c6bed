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
#   --reps N       rounds of one timed run of each program on each set; the
#                  median counts (default 5)
#   --times N      list each set exactly N times over (default: as often as
#                  it takes to reach 2,000 documents)
#   --no-small     leave the small-document set out
#
# Every program writes to /dev/null; one untimed run of each warms the page
# cache first. A set of fewer than 2,000 files is listed several times over,
# so that a run lasts long enough to time. Run it on an otherwise idle
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
data=bench/data
corpus=../shared/corpus
reps=5
min_documents=2000
times=0
small=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --times) times=$2; shift 2 ;;
    --no-small) small=0; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/batch.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
programs="j1 j2 perfile"
if ! command -v parallel >/dev/null; then
  echo "bench/batch.sh: GNU parallel is missing (Debian package parallel): no per-file figures" >&2
  programs="j1 j2"
fi

cmake --build "$build" --target brindlecut brindlecut-batch >/dev/null
brindlecut=$PWD/$build/brindlecut
batch=$PWD/$build/brindlecut-batch
sets=()
if [ "$small" = 1 ]; then
  [ -d "$data/small" ] || python3 bench/make_documents.py "$data" --only small >&2
  sets+=("small:$data/small")
fi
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

run() {  # $1: j1, j2 or perfile, over the files of $list
  case $1 in
    j1) "$batch" -q -j1 --files-from "$list" ;;
    j2) "$batch" -q -j2 --files-from "$list" ;;
    perfile) per_file "$list" ;;
  esac
}

echo "| set | documents | batch -j1 (docs/s) | batch -j2 (docs/s) | parallel -j2 brindlecut (docs/s) | -j2 / -j1 | -j2 / per file |"
echo "|---|---:|---:|---:|---:|---:|---:|"
files=$(mktemp)
list=$(mktemp)
trap 'rm -f "$files" "$list"' EXIT
for entry in "${sets[@]}"; do
  name=${entry%%:*}
  folder=${entry#*:}
  find "$folder" -type f \( -iname '*.docx' -o -iname '*.docm' -o -iname '*.dotx' -o -iname '*.dotm' \) \
    ! -name '~$*' -print0 | sort -z >"$files"
  found=$(tr -cd '\0' <"$files" | wc -c)
  [ "$found" -gt 0 ] || continue
  # A small set is listed several times over, so that every run lasts long
  # enough to time: at least $min_documents documents a run.
  : >"$list"
  count=0
  listed=0
  while { [ "$times" -eq 0 ] && [ "$count" -lt "$min_documents" ]; } || [ "$listed" -lt "$times" ]; do
    cat "$files" >>"$list"
    count=$((count + found))
    listed=$((listed + 1))
  done
  declare -A runs=([j1]="" [j2]="" [perfile]="")
  for program in $programs; do run "$program" >/dev/null 2>&1 || true; done  # warm-up
  # Rounds of one run each, so that a change in the machine's load falls on
  # all three alike.
  for round in $(seq "$reps"); do
    for program in $programs; do
      t=$(seconds run "$program")
      runs[$program]+="$t"$'\n'
      echo "bench: $name round $round $program $t s" >&2
    done
  done
  j1=$(printf '%s' "${runs[j1]}" | median)
  j2=$(printf '%s' "${runs[j2]}" | median)
  pf=$(printf '%s' "${runs[perfile]}" | median)
  awk -v set="$name ($found files)" -v n="$count" -v j1="$j1" -v j2="$j2" -v pf="$pf" 'BEGIN {
    if (pf + 0 == 0) { printf "| %s | %d | %.0f | %.0f | - | %.2fx | - |\n", set, n, n / j1, n / j2, j1 / j2; exit }
    printf "| %s | %d | %.0f | %.0f | %.0f | %.2fx | %.2fx |\n", set, n, n / j1, n / j2, n / pf, j1 / j2, pf / j2 }'
done
