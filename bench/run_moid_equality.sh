#!/usr/bin/env bash
# Builds moid_equality with the release settings and runs it: taba_fast against taba on
# 1,000,000 orbits per planet (plus the real catalogues), then the speed scenarios.
#
#   bench/run_moid_equality.sh [build_dir] [orbits_per_planet] [repeats]
#
# build_dir defaults to build/release, configured and built with the release preset. Any other
# directory is configured with the preset's settings (-O2 -DNDEBUG, -ffp-contract=off from the
# top-level CMakeLists, benchmarks on). Extra configure arguments may be passed in
# ORBSIEVE_CMAKE_ARGS. Exit status 0 only when taba_fast agreed with taba on every orbit.
# The run takes about 85 minutes on one core (taba itself is the cost); it builds with two
# jobs at most.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/release}
orbits=${2:-1000000}
repeats=${3:-3}
read -r -a extra <<<"${ORBSIEVE_CMAKE_ARGS:-}"

if [[ "$build_dir" == build/release ]]; then
  cmake --preset release "${extra[@]}"
  cmake --build --preset release --target moid_equality -j2
else
  cmake -S . -B "$build_dir" -G Ninja -DORBSIEVE_TEST=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DORBSIEVE_BENCH=ON \
    "${extra[@]}"
  cmake --build "$build_dir" --target moid_equality -j2
fi
"$build_dir/moid_equality" "$orbits" "$repeats"
