#!/usr/bin/env bash
# tools/setup against stand-ins of apt-get, dpkg-query, sudo and id on a PATH of their own: for
# build, test, package and ci it installs exactly the packages of tools/packages that are missing,
# as root, through sudo, or, with neither, says what to install and fails.
set -uo pipefail
root="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir "$bin"
for tool in bash sed grep env cat dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
log="$work/log"

cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
# dpkg-query -W -f=... PACKAGE: installed when INSTALLED names it
for package in $INSTALLED; do [ "$package" = "${!#}" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get${AS_ROOT:+ ($AS_ROOT)} $*" >>"$LOG"
STUB
cat >"$bin/id" <<'STUB'
#!/bin/bash
echo "$FAKE_UID"
STUB
cat >"$bin/sudo.stub" <<'STUB'
#!/bin/bash
AS_ROOT=sudo exec "$@"
STUB
chmod +x "$bin"/*

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The packages a use names, in tools/packages' order, with those of the uses before it.
listed() {
  local uses=build
  [ "$1" = test ] && uses="build test"
  [ "$1" = ci ] && uses="build test ci"
  [ "$1" = package ] && uses="build package"
  for u in $uses; do sed -n "s/^$u: *//p" "$root/tools/packages"; done | tr '\n' ' ' | sed 's/ *$//; s/  */ /g'
}

# Runs tools/setup USE with the given installed packages, uid and sudo present or not.
setup() {
  local use=$1 installed=$2 uid=$3 with_sudo=$4
  rm -f "$log" "$bin/sudo"
  [ "$with_sudo" = yes ] && cp "$bin/sudo.stub" "$bin/sudo"
  INSTALLED="$installed" FAKE_UID="$uid" LOG="$log" PATH="$bin" "$bin/bash" "$root/tools/setup" "$use" \
    >"$work/out" 2>"$work/err"
}

for use in build test package ci; do
  all=$(listed "$use")
  first=${all%% *}
  missing=${all#"$first" }  # the first one installed, the rest missing
  [ "$missing" = "$all" ] && missing=""

  setup "$use" "$all" 0 yes
  status=$?
  [ "$status" = 0 ] && [ ! -e "$log" ] || fail "$use: everything installed still ran apt-get (status $status)"

  setup "$use" "$first" 0 no
  [ "$?" = 0 ] || fail "$use as root: status not 0"
  expected="apt-get update
apt-get install -y $missing"
  [ "$(cat "$log" 2>/dev/null)" = "$expected" ] || fail "$use as root ran: $(cat "$log" 2>/dev/null)"

  setup "$use" "$first" 1000 yes
  [ "$?" = 0 ] || fail "$use through sudo: status not 0"
  expected="apt-get (sudo) update
apt-get (sudo) install -y $missing"
  [ "$(cat "$log" 2>/dev/null)" = "$expected" ] || fail "$use through sudo ran: $(cat "$log" 2>/dev/null)"

  setup "$use" "$first" 1000 no
  status=$?
  [ "$status" != 0 ] || fail "$use with neither root nor sudo: status 0"
  [ ! -e "$log" ] || fail "$use with neither root nor sudo ran apt-get"
  grep -qF "apt-get install $missing" "$work/err" || fail "$use with neither: said $(cat "$work/err")"
done

# A board's architecture: added to dpkg before the update, and binfmt_misc mounted and the
# emulator's entry enabled where they are not; said how where they cannot be.
cat >"$bin/dpkg" <<'STUB'
#!/bin/bash
# no foreign architecture yet
[ "$1" = --print-foreign-architectures ] || echo "dpkg $*" >>"$LOG"
STUB
cat >"$bin/mount" <<'STUB'
#!/bin/bash
echo "mount $*" >>"$LOG"
[ -z "$CAN_MOUNT" ] || echo >"$VELMOR_BINFMT_MISC/register"
STUB
cat >"$bin/update-binfmts" <<'STUB'
#!/bin/bash
echo "update-binfmts $*" >>"$LOG"
printf 'enabled\ninterpreter /usr/libexec/qemu-binfmt/aarch64-binfmt-P\n' >"$VELMOR_BINFMT_MISC/qemu-aarch64"
STUB
chmod +x "$bin/dpkg" "$bin/mount" "$bin/update-binfmts"
export VELMOR_BINFMT_MISC="$work/binfmt_misc"
mkdir "$VELMOR_BINFMT_MISC"
all=$(for u in build test arm64; do sed -n "s/^$u: *//p" "$root/tools/packages"; done | tr '\n' ' ' | sed 's/ *$//; s/  */ /g')
CAN_MOUNT=yes setup arm64 "" 0 no
status=$?
expected="dpkg --add-architecture arm64
apt-get update
apt-get install -y $all
mount -t binfmt_misc binfmt_misc $VELMOR_BINFMT_MISC
update-binfmts --enable qemu-aarch64"
[ "$status" = 0 ] && [ "$(cat "$log" 2>/dev/null)" = "$expected" ] ||
  fail "arm64 as root (status $status) ran: $(cat "$log" 2>/dev/null)"
setup arm64 "$all" 0 no
[ "$?" = 0 ] && [ ! -e "$log" ] || fail "arm64 with everything there still ran: $(cat "$log" 2>/dev/null)"
rm -f "$VELMOR_BINFMT_MISC"/*
setup arm64 "$all" 0 no
status=$?
[ "$status" != 0 ] || fail "arm64 where binfmt_misc cannot be mounted: status 0"
grep -qF "mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc" "$work/err" ||
  fail "arm64 where binfmt_misc cannot be mounted said: $(cat "$work/err")"

[ "$failures" = 0 ] && echo "setup: every case as it should be"
exit $((failures > 0))
