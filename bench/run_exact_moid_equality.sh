#!/usr/bin/env bash
# Builds exact_moid_equality with the release settings and runs it: the exact MOID against the
# independent reference MOID and against taba, on 200,000 mixed orbits per planet plus the real
# catalogues; then exact_moid_conic against the reference for conics on 20,000 parabolas,
# hyperbolas and ellipses per planet; then the MOID between two ellipses, either or both
# eccentric, in both orders, on 20,000 pairs of real and made-up orbits.
#
#   bench/run_exact_moid_equality.sh [build_dir] [orbits_per_planet] [reference_grid] [real_records] \
#                                    [planets] [conics_per_planet] [pairs]
#
# build_dir defaults to build/release, configured and built with the release preset. Any other
# directory is configured with the preset's settings (-O2 -DNDEBUG, -ffp-contract=off from the
# top-level CMakeLists, benchmarks on). Extra configure arguments may be passed in
# ORBSIEVE_CMAKE_ARGS. Exit status 0 only when there was no disagreement beyond 1e-9 au, no
# result above taba's, no crossing orbit with a MOID above 1e-10 au, no uncertified result and no
# pair whose two orders differ by more than 1e-12 au.
# The reference's table of 1440 anomalies is the cost: about 80 minutes on one core with the
# defaults (planets may be run apart, e.g. 1234 and 5678); it builds with two jobs at most. The
# conics alone, for the Earth and Jupiter:
#   bench/run_exact_moid_equality.sh build/release 0 1440 0 35
# The pairs alone (about 2 minutes):
#   bench/run_exact_moid_equality.sh build/release 0 1440 1 0 0 20000
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/release}
orbits=${2:-200000}
grid=${3:-1440}
real=${4:-1}
planets=${5:-12345678}
conics=${6:-20000}
pairs=${7:-20000}
read -r -a extra <<<"${ORBSIEVE_CMAKE_ARGS:-}"

if [[ "$build_dir" == build/release ]]; then
  cmake --preset release "${extra[@]}"
  cmake --build --preset release --target exact_moid_equality -j2
else
  cmake -S . -B "$build_dir" -G Ninja -DORBSIEVE_TEST=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DORBSIEVE_BENCH=ON \
    "${extra[@]}"
  cmake --build "$build_dir" --target exact_moid_equality -j2
fi
"$build_dir/exact_moid_equality" "$orbits" "$grid" "$real" "$planets" "$conics" "$pairs"
