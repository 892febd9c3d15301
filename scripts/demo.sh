#!/bin/sh
# The demonstration: builds dictionaries from the sample texts with verban and joins them
# with meldor, in a scratch folder. Usage: demo.sh SAMPLES_DIR SCRATCH_DIR (QLM_BIN names
# the folder that holds the programs and EMPTY.QLM).
set -eu
samples=$1
scratch=$2
: "${QLM_BIN:?QLM_BIN must name the folder of the programs}"

rm -rf "$scratch"
mkdir -p "$scratch/texts"
for text in "$samples"/*.txt; do
  name=$(basename "$text" .txt | tr 'a-z' 'A-Z')
  iconv -f UTF-8 -t CP866 "$text" > "$scratch/texts/$name.TXT"
done
cd "$scratch"
# EMPTY.QLM lies beside the programs and is found along PATH.
PATH="$QLM_BIN:$PATH"
export PATH

echo "== verban texts/SKAZKA.TXT, the dictionary named SKAZKA at the question"
echo SKAZKA | verban texts/SKAZKA.TXT
echo "== verban texts/OSEN.TXT, the dictionary named OSEN at the question"
echo OSEN | verban texts/OSEN.TXT
echo "== meldor SKAZKA + OSEN = BOTH"
meldor SKAZKA + OSEN = BOTH
echo "== verban 'texts/*.TXT' BOTH -O: a second run over the same texts adds nothing"
verban 'texts/*.TXT' BOTH -O < /dev/null
echo "== meldor BOTH*50 - OSEN = HALF: half of everything, the autumn text taken away"
meldor 'BOTH*50' - OSEN = HALF
echo "== the dictionaries made, in $scratch:"
ls -l *.QLM
