#!/bin/sh
# The demonstration: builds dictionaries from the sample texts with verban, joins them with
# meldor, and ends with what a person wants to see: the statistics of each verban run, the
# dictionaries made, and what qlm says of them. Usage: demo.sh SAMPLES_DIR SCRATCH_DIR
# (QLM_BIN names the folder that holds the programs and EMPTY.QLM).
set -eu
samples=$1
scratch=$2
: "${QLM_BIN:?QLM_BIN must name the folder of the programs}"

rm -rf "$scratch"
mkdir -p "$scratch/texts" "$scratch/logs"
for text in "$samples"/*.txt; do
  name=$(basename "$text" .txt | tr 'a-z' 'A-Z')
  iconv -f UTF-8 -t CP866 "$text" > "$scratch/texts/$name.TXT"
done
cd "$scratch"
# EMPTY.QLM lies beside the programs and is found along PATH.
PATH="$QLM_BIN:$PATH"
export PATH

# The encoding the programs write in this locale: the console's where they know it, raw
# code page 866 otherwise.
case $(locale charmap 2>/dev/null) in
  UTF-8) charset=UTF-8 ;;
  KOI8-R) charset=KOI8-R ;;
  CP1251) charset=CP1251 ;;
  ISO-8859-5) charset=ISO-8859-5 ;;
  *) charset=CP866 ;;
esac
# The word that each of the three statistics lines holds, in that encoding.
report_word=$(printf 'вхождений' | iconv -f UTF-8 -t "$charset")

# A program's output as a terminal leaves it: what a backspace or a carriage return was
# followed by stands in place of what it went back over.
screen() {
  sed -e ':a' -e 's/[^\x08]\x08//' -e 'ta' -e 's/.*\r//' "$1"
}

# run LOG TITLE COMMAND...: runs the command with its output kept in logs/LOG, then shows it.
run() {
  log=logs/$1
  echo "== $2"
  shift 2
  status=0
  "$@" > "$log" || status=$?
  screen "$log"
  return $status
}

echo SKAZKA | run skazka "verban texts/SKAZKA.TXT, the dictionary named SKAZKA at the question" \
  verban texts/SKAZKA.TXT
echo OSEN | run osen "verban texts/OSEN.TXT, the dictionary named OSEN at the question" \
  verban texts/OSEN.TXT
run both "meldor SKAZKA + OSEN = BOTH" meldor SKAZKA + OSEN = BOTH
run again "verban 'texts/*.TXT' BOTH -O: a second run over the same texts adds nothing" \
  verban 'texts/*.TXT' BOTH -O < /dev/null
run half "meldor BOTH*50 - OSEN = HALF: half of everything, the autumn text taken away" \
  meldor 'BOTH*50' - OSEN = HALF

echo
echo "== the statistics of the verban runs"
for log in skazka osen again; do
  echo "verban ($log):"
  screen "logs/$log" | grep -a -F -e "$report_word" | sed 's/^/  /'
done

echo
echo "== the dictionaries made, in $scratch:"
ls -l -- *.QLM

for dictionary in SKAZKA OSEN BOTH HALF; do
  echo
  echo "== qlm stats $dictionary.QLM"
  qlm stats "$dictionary.QLM"
done
echo
echo "== qlm diff SKAZKA.QLM BOTH.QLM: what the autumn text added (- only in the first, + only in the second)"
status=0
qlm diff SKAZKA.QLM BOTH.QLM > logs/diff || status=$?
# Exit code 1 means that the two differ, which is what is shown here.
[ "$status" -le 1 ] || exit "$status"
head -n 12 logs/diff
echo "... $(wc -l < logs/diff) lines in all, in $scratch/logs/diff"
