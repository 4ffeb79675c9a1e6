#!/bin/bash
# Runs the reader fuzzer on each named reader (all of them when none is named) for
# SECONDS each, several at once, with the seeds that suit the reader.
#   tests/fuzz/run_fuzz.sh BUILD_DIR OUT_DIR SECONDS [reader...]
# BUILD_DIR should be configured with -DQUORV_SANITIZE=ON and have built quorv_fuzz and
# the programs (kestrin, the four logo programs, dravel_for_tests).
set -u
build=$1 out=$2 secs=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
S=$here/seeds D=$here/../data F=$build/bin/quorv_fuzz
readers=("$@")
[ ${#readers[@]} -eq 0 ] && mapfile -t readers < <("$F" list)
mkdir -p "$out"
nexus="$D/params/dna.nex $D/params/rna.nex $D/params/protein.nex $D/state/dna5.nex $D/state/protein4.nex"
running=0
for r in "${readers[@]}"; do
  case $r in
    newick) seeds="$S/tree1.tre $S/tree2.tre $S/tree3.tre $S/tree4.txt $S/tree5.tre";;
    treelist) seeds="$S/treelist.txt $S/trees.nex";;
    taxa) seeds="$S/taxa.txt $S/trees.nex";;
    alignment) seeds="$nexus $D/params/protein.phy";;
    launcher-nexus|kestrin-nexus|dravel-data) seeds="$nexus";;
    initfile) seeds="$S/init_state $S/init_bp $S/init_full $S/init_simul $S/init_pseudo $(ls "$D"/launcher/init_*)";;
    initstate) seeds="$S/state_a.txt $S/state_b.txt $S/state_c.txt $S/state_d.txt";;
    paramrecord) seeds="$S/init_state $S/init_bp $S/init_full";;  # turned into records first
    launcher-fasta|kestrin-fasta) seeds="$D/converter/dna.fasta $D/converter/protein.fasta";;
    launcher-phylip|kestrin-phylip) seeds="$D/params/protein.phy";;
    launcher-profiles|dravel-profiles) seeds="$D/launcher/profiles4.txt $S/profiles20.txt";;
    launcher-topology|dravel-topology) seeds="$S/tree5.tre $S/tree1.tre $S/tree2.tre";;
    vantorpseqnt) seeds="$S/logo_seqnt.txt";;
    vantorpseqaa) seeds="$S/logo_seqaa.txt";;
    vantorpnt) seeds="$S/logo_nt.txt";;
    vantorpaa) seeds="$S/logo_aa.txt";;
    *) echo "no seeds for $r"; continue;;
  esac
  # shellcheck disable=SC2086
  "$F" fuzz "$r" "$secs" "$out" $seeds > "$out/$r.log" 2>&1 &
  running=$((running + 1))
  if [ $running -ge 8 ]; then wait -n; running=$((running - 1)); fi
done
wait
cat "$out"/*.log
