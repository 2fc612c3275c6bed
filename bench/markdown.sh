#!/usr/bin/env bash
# --format markdown against the JSON, end to end, in one run:
#  - brindlecut on the large text document (large.docx): CPU seconds per
#    run (the target: Markdown at most 1.1x the JSON's time);
#  - brindlecut-batch -j2 on the small-document set (and on a folder of real
#    documents when there is one): documents per CPU second (the target:
#    Markdown at least the JSON's).
# CPU time (user and system, from GNU time) rather than wall-clock time, so
# that other work on the machine disturbs the ratios less.
# Prints a Markdown table and the ratios. The encoders alone are compared by
# bench_markdown (a Google Benchmark program, -DBRINDLECUT_BUILD_BENCH=ON).
#
#   bench/markdown.sh [--build DIR] [--data DIR] [--corpus DIR] [--reps N]
#
#   --build DIR    build folder with brindlecut and brindlecut-batch
#                  (default: build; built first)
#   --data DIR     where make_documents.py writes large.docx and small/ when
#                  they are missing (default: bench/data)
#   --corpus DIR   a folder of real .docx files; left out when missing
#                  (default: ../shared/corpus)
#   --reps N       rounds of one timed run of each format; the median counts
#                  (default 5)
#
# Every program writes to /dev/null; one untimed run of each warms the page
# cache first. A set of fewer than 2,000 files is listed several times
# over. The two formats take turns within a round, so a change in the
# machine's load falls on both alike.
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
    -h|--help) sed -n "2,27p" "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/markdown.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done

[ -x /usr/bin/time ] || { echo "bench/markdown.sh: GNU time is missing (Debian package time)" >&2; exit 2; }
cmake --build "$build" --target brindlecut brindlecut-batch >/dev/null
brindlecut=$PWD/$build/brindlecut
batch=$PWD/$build/brindlecut-batch
missing=()
[ -f "$data/large.docx" ] || missing+=(large)
[ -d "$data/small" ] || missing+=(small)
if [ ${#missing[@]} -gt 0 ]; then
  python3 bench/make_documents.py "$data" --only "$(IFS=,; echo "${missing[*]}")" >&2
fi

# The CPU seconds (user and system) one command takes, its output thrown
# away: on a shared machine they vary far less than the wall-clock time.
seconds() {  # the command run $loops times in a row, timed as one
  /usr/bin/time -f '%U %S' -o "$times" sh -c 'i=0; while [ "$i" -lt "$0" ]; do "$@" >/dev/null 2>&1; i=$((i + 1)); done' \
    "$loops" "$@" >/dev/null 2>&1 || true
  awk -v n="$loops" '{ printf "%.4f\n", ($1 + $2) / n }' "$times"
}

times=$(mktemp)
list=""
trap 'rm -f "$times" $list' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Medians of both formats of one command ($@ without the format option):
# sets json and markdown.
measure() {  # $1: label; the rest: the command
  local label=$1
  shift
  local json_runs="" markdown_runs="" t
  "$@" --format json >/dev/null 2>&1 || true
  "$@" --format markdown >/dev/null 2>&1 || true
  # Each round in the other order, so that neither format always runs on a
  # machine the other has just warmed.
  for round in $(seq "$reps"); do
    for format in $( ((round % 2)) && echo json markdown || echo markdown json); do
      t=$(seconds "$@" --format "$format")
      if [ "$format" = json ]; then json_runs+="$t"$'\n'; else markdown_runs+="$t"$'\n'; fi
      echo "bench: $label round $round $format $t s" >&2
    done
  done
  json=$(printf '%s' "$json_runs" | median)
  markdown=$(printf '%s' "$markdown_runs" | median)
}

echo "| run | JSON | Markdown | Markdown / JSON |"
echo "|---|---:|---:|---:|"
# Ten runs a timing: GNU time counts in hundredths of a second.
loops=10
measure "large" "$brindlecut" "$data/large.docx"
awk -v j="$json" -v m="$markdown" 'BEGIN {
  printf "| brindlecut, large text document | %.3f CPU s | %.3f CPU s | %.2fx time (target <= 1.1x) |\n", j, m, m / j }'

# A small set is listed several times over, so that every run lasts long
# enough to time: at least 2,000 documents a run.
list=$(mktemp)
sets=("small:$data/small")
[ -d "$corpus" ] && sets+=("corpus:$corpus")
for entry in "${sets[@]}"; do
  name=${entry%%:*}
  folder=${entry#*:}
  found=$(find "$folder" -type f -iname '*.docx' ! -name '~$*' | wc -l)
  [ "$found" -gt 0 ] || continue
  : >"$list"
  count=0
  while [ "$count" -lt 2000 ]; do
    find "$folder" -type f -iname '*.docx' ! -name '~$*' -print0 | sort -z >>"$list"
    count=$((count + found))
  done
  loops=3
  measure "$name" "$batch" -q -j2 --files-from "$list"
  awk -v set="$name ($found files)" -v n="$count" -v j="$json" -v m="$markdown" 'BEGIN {
    printf "| brindlecut-batch -j2, %s | %.0f docs/CPU s | %.0f docs/CPU s | %.2fx docs/s (target >= 1x) |\n", set, n / j, n / m, j / m }'
done
