#!/usr/bin/env bash
# The exact MOID's cost against the planets: an earlier commit's build (A) against the tree's
# (B), timed block by block in one process (bench/exact_moid_interleaved.cpp), so that a shared
# machine's load falls on both alike.
#
#   bench/run_exact_moid_interleaved.sh BASE_COMMIT [pairs] [B_COMMIT]
#
# The earlier commit's dynamics/ headers and exact_moid.cpp are taken from git into a
# temporary directory and compiled with their namespace renamed; the tree's as they are, or
# B_COMMIT's likewise when given; both with the release preset's flags (-O2 -DNDEBUG
# -ffp-contract=off). pairs: pairs of blocks of 512 calls per case (default 200). Exit status 0
# when every case gave the same MOIDs to the bit in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?usage: bench/run_exact_moid_interleaved.sh BASE_COMMIT [pairs] [B_COMMIT]}
pairs=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extract() {  # commit, directory
  mkdir -p "$2/dynamics"
  for f in $(git ls-tree --name-only "$1" dynamics/ | grep -E '\.h$|exact_moid\.cpp$'); do
    git show "$1:$f" >"$2/$f"
  done
}
extract "$base" "$work/base"
tree=.
if [[ $# -ge 3 ]]; then
  extract "$3" "$work/tree"
  tree=$work/tree
fi
flags=(-O2 -DNDEBUG -ffp-contract=off -std=c++20)
g++ "${flags[@]}" -I"$work/base" -Dorbsieve=orbsieve_earlier -c "$work/base/dynamics/exact_moid.cpp" \
  -o "$work/a_moid.o"
g++ "${flags[@]}" -I"$work/base" -Dorbsieve=orbsieve_earlier -DEXACT_MOID_KERNEL=exact_moid_kernel_a \
  -c bench/exact_moid_kernel.cpp -o "$work/a_kernel.o"
g++ "${flags[@]}" -I"$tree" -c "$tree/dynamics/exact_moid.cpp" -o "$work/b_moid.o"
g++ "${flags[@]}" -I"$tree" -DEXACT_MOID_KERNEL=exact_moid_kernel_b -c bench/exact_moid_kernel.cpp \
  -o "$work/b_kernel.o"
g++ "${flags[@]}" -I. bench/exact_moid_interleaved.cpp dynamics/planets.cpp "$work"/*.o \
  -o "$work/exact_moid_interleaved"
"$work/exact_moid_interleaved" "$pairs"
