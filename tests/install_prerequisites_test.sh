#!/usr/bin/env bash
# tools/install-prerequisites against stand-ins for dpkg-query, apt-get, sudo and id on the
# PATH, which record their calls: a complete machine is left alone with one line, a machine
# that lacks packages gets `apt-get update` and the missing packages alone, as root directly
# and through sudo otherwise.
set -euo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/tools/install-prerequisites"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
log=$work/calls

# dpkg-query: every package asked about is installed, except those in $MISSING.
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
shift 2
for p in "$@"; do
  case " $MISSING " in *" $p "*) ;; *) echo "$p install ok installed" ;; esac
done
EOF
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
EOF
cat >"$bin/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo" >>"$CALLS"
exec "$@"
EOF
cat >"$bin/id" <<'EOF'
#!/usr/bin/env bash
echo "$UID_SEEN"
EOF
chmod +x "$bin"/*

failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

run() {  # run UID MISSING ARGS...: prints the script's output, then its calls
  local uid=$1 missing=$2
  shift 2
  : >"$log"
  local out status=0
  out=$(PATH="$bin:$PATH" CALLS=$log MISSING=$missing UID_SEEN=$uid "$script" "$@" 2>&1) || status=$?
  printf '%s\n[status %s]\n%s' "$out" "$status" "$(cat "$log")"
}

check "complete machine, program" \
  "install-prerequisites: all 5 packages for 'program' are installed
[status 0]" "$(run 0 "" program)"

check "complete machine, tests by default" \
  "install-prerequisites: all 14 packages for 'tests' are installed
[status 0]" "$(run 0 "" )"

check "root, two missing" \
  "install-prerequisites: installing liberfa-dev python3-pandas
[status 0]
apt-get update -q
apt-get install -y -q --no-install-recommends liberfa-dev python3-pandas" \
  "$(run 0 "python3-pandas liberfa-dev" tests)"

check "a test package is not the program's business" \
  "install-prerequisites: all 5 packages for 'program' are installed
[status 0]" "$(run 0 "python3-pandas" program)"

check "not root: through sudo" \
  "install-prerequisites: installing clang
[status 0]
sudo
apt-get update -q
sudo
apt-get install -y -q --no-install-recommends clang" \
  "$(run 1000 "clang" all)"

check "unknown choice" \
  "install-prerequisites: unknown choice 'everything' (program, tests or all)
[status 2]" "$(run 0 "" everything)"

check "several choices: the packages of each, once" \
  "install-prerequisites: installing python3-pandas
[status 0]
apt-get update -q
apt-get install -y -q --no-install-recommends python3-pandas" \
  "$(run 0 "python3-pandas" program tests)"

check "an unknown choice among known ones installs nothing" \
  "install-prerequisites: unknown choice 'bogus' (program, tests or all)
[status 2]" "$(run 0 "clang" all bogus)"

# --help is the whole heading: it ends with the sentence on apt-get's status, not mid-sentence.
help=$("$script" --help)
check "help ends after the exit statuses" "apt-get's own status when it fails." "$(tail -n 1 <<<"$help")"
check "help names exit status 1" "1" "$(grep -c 'when packages are missing' <<<"$help")"

[ "$failures" -eq 0 ] && echo "install_prerequisites_test: all passed"
exit "$failures"
