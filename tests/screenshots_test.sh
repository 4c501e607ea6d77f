#!/usr/bin/env bash
# Makes the screen pictures of scripts/screenshots with the built program into a temporary folder
# and checks that each picture holds the texts of its screen, read from the SVG's rows of text;
# then draws the benchmark chart from the data file and checks that every command is on it.
# Exits 77 (skipped) when tmux or python3 is missing.
# Usage: screenshots_test.sh PWK_BINARY SOURCE_DIR
set -euo pipefail
binary="$1"
source_dir="$2"
for tool in tmux /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$source_dir/scripts/screenshots" --binary "$binary" "$work/screens" 2>"$work/log" ||
  fail "scripts/screenshots failed:"$'\n'"$(cat "$work/log")"

# rows PICTURE: the picture's 25 rows of text, one a line, as the cells show them.
rows() {
  sed -n 's/^<text [^>]*>\(.*\)<\/text>$/\1/p' "$1" |
    sed 's/<[^>]*>//g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g'
}

# expect PICTURE TEXT...: each TEXT stands within one row of the picture.
expect() {
  local name="$1" picture="$work/screens/$1.svg" text
  shift
  [ -f "$picture" ] || fail "no picture $name.svg"
  [ "$(rows "$picture" | wc -l)" = 25 ] || fail "$name.svg does not have 25 rows of text"
  for text in "$@"; do
    rows "$picture" | grep -qF -- "$text" ||
      fail "$name.svg lacks \"$text\":"$'\n'"$(rows "$picture")"
  done
}

# The disk figures are the fixed ones of the pictures, not the machine's.
disk=("Disk free =  41943040" "Disk size =  67108864")
expect usage " You forgot the command line parameters! " "PWK D: /SUPERVISOR" \
  "Pathwhisker 2.3 - happy hunting!"
expect missing-slash "Again?  How many times are you going to read" \
  "flubbed up the command line parameters."
expect drive-unreachable "I find accessing drive Q: to be an"
expect keyword-prompt "Enter search string to find -> cash"
expect search-paused "Search word = \"CASH\"" "C:\\ACCOUNTS\\1993\\Q1.WK1" \
  "Hit the space bar to continue or CTRL-C to exit." "${disk[@]}"
expect end-normal "C:\\WORK\\LETTERS\\LOAN.TXT" " Press any key to Exit. " "${disk[@]}"
expect end-nothing-found "No files found." " Press any key to Exit. "
expect end-aborted " * Aborted per user request. * " " Press any key to Exit. "
for picture in end-normal end-aborted search-paused; do
  ! rows "$work/screens/$picture.svg" | grep -qF "No files found." ||
    fail "$picture.svg shows \"No files found.\""
done
# The end screens are taken after a full inward sweep of the arrows.
arrows="$(printf '►%.0s' {1..20}) Press any key to Exit. $(printf '◄%.0s' {1..20})"
for picture in end-normal end-nothing-found end-aborted; do
  expect "$picture" "$arrows"
done

# The chart of the benchmark's data file names every command of it.
data="$source_dir/doc/benchmarks.tsv"
"$source_dir/bench/chart" "$data" "$work/chart.svg" 2>"$work/log" ||
  fail "bench/chart failed:"$'\n'"$(cat "$work/log")"
grep -q "machine of $(sed -n 's/^# cores: //p' "$data") cores" "$work/chart.svg" ||
  fail "the chart does not give the core count"
while read -r command; do
  grep -qF ">$(printf %s "$command" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g')<" \
    "$work/chart.svg" || fail "the chart lacks \"$command\""
done < <(grep -v '^#' "$data" | tail -n +2 | cut -f2)
echo "8 pictures and the chart hold their texts"
