#!/usr/bin/env bash
# The deb-src entry scripts/setup derives from a machine's package sources, on sample source
# folders in a temporary directory (never the machine's own /etc/apt).
set -u
. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/apt-sources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# new_case NAME: an empty apt folder for the case.
new_case() {
  case="$1"
  apt="$work/$1/apt"
  out="$work/$1/out"
  mkdir -p "$apt/sources.list.d"
}
# expect_file NAME CONTENT: the derived file, byte for byte.
expect_file() {
  if [ ! -f "$out/$1" ]; then fail "$1 not written"; return; fi
  [ "$(cat "$out/$1")" = "$2" ] || fail "$1 is"$'\n'"$(cat "$out/$1")"$'\n'"expected"$'\n'"$2"
}
expect_no_file() { [ ! -e "$out/$1" ] || fail "$1 written although nothing calls for it"; }

# deb822: only the stanza of the release (not -security, not another vendor's suite, not a
# disabled one) becomes deb-src; its comments go, its Signed-By and options stay.
new_case deb822
cat > "$apt/sources.list.d/debian.sources" <<'X'
Types: deb
# a snapshot of the archive
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
X
cat > "$apt/sources.list.d/vendor.sources" <<'X'
Types: deb
URIs: https://vendor.example/apt
Suites: nodistro
Components: main
X
cat > "$apt/sources.list.d/off.sources" <<'X'
Enabled: no
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
X
printf 'Types: deb\nURIs: http://old.example/debian\nSuites: bookworm\n' > "$apt/sources.list.d/old.sources.disabled"
apt_has_deb_src "$apt" bookworm && fail "a deb-src entry seen where there is none"
apt_derive_deb_src "$apt" bookworm "$out" || fail "nothing derived"
expect_file vordane-deb-src.sources "Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
expect_no_file vordane-deb-src.list
# What was derived counts as present afterwards.
cp "$out/vordane-deb-src.sources" "$apt/sources.list.d/"
apt_has_deb_src "$apt" bookworm || fail "the derived entry is not seen"

# deb822 with CRLF line ends, an inline key (continuation lines), lower-case field names and
# Types naming both kinds: a deb-src entry is already there.
new_case deb822-inline-key
printf 'Types: deb deb-src\r\nuris: http://mirror.example/debian\r\nsuites: trixie\r\nComponents: main\r\nSigned-By:\r\n -----BEGIN PGP PUBLIC KEY BLOCK-----\r\n .\r\n mQINBGPL\r\n -----END PGP PUBLIC KEY BLOCK-----\r\n' \
  > "$apt/sources.list.d/debian.sources"
apt_has_deb_src "$apt" trixie || fail "the deb-src of 'Types: deb deb-src' is not seen"
apt_derive_deb_src "$apt" trixie "$out" || fail "nothing derived"
expect_file vordane-deb-src.sources "Types: deb-src
uris: http://mirror.example/debian
suites: trixie
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL
 -----END PGP PUBLIC KEY BLOCK-----"

# One-line entries in sources.list and sources.list.d/*.list: options kept, comments and
# other suites skipped; the deb-src of another release does not count.
new_case one-line
cat > "$apt/sources.list" <<'X'
# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main non-free-firmware # the archive
deb http://mirror.example/debian-security bookworm-security main
deb-src http://mirror.example/debian bullseye main
X
echo 'deb http://second.example/debian   bookworm    main contrib' > "$apt/sources.list.d/second.list"
echo 'deb https://vendor.example/apt cloud-sdk-bookworm main' > "$apt/sources.list.d/vendor.list"
apt_has_deb_src "$apt" bookworm && fail "bullseye's deb-src taken for bookworm"
apt_derive_deb_src "$apt" bookworm "$out" || fail "nothing derived"
expect_file vordane-deb-src.list "deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main non-free-firmware
deb-src http://second.example/debian   bookworm    main contrib"
expect_no_file vordane-deb-src.sources

# A deb-src line only in sources.list.d/*.list is seen; a commented one is not.
new_case one-line-src
echo '# deb-src http://mirror.example/debian bookworm main' > "$apt/sources.list"
apt_has_deb_src "$apt" bookworm && fail "a commented deb-src line counted"
echo 'deb-src http://mirror.example/debian bookworm main' > "$apt/sources.list.d/src.list"
apt_has_deb_src "$apt" bookworm || fail "the deb-src line of src.list is not seen"

# Nothing to derive from: no entry of the release, an unknown release, no sources at all, and
# broken files (truncated entries, garbage, an unclosed option list) write nothing.
new_case nothing
printf 'Types: deb\nURIs: http://mirror.example/debian\nSuites: trixie\nComponents: main\n' > "$apt/sources.list.d/debian.sources"
printf 'deb\ndeb http://mirror.example/debian\ndeb [signed-by=/k.gpg http://mirror.example/debian bookworm main\n\x01\xff garbage\n' > "$apt/sources.list"
printf 'Types: deb\nSuites: bookworm\n\nURIs http://no-colon.example bookworm\nTypes deb\n\n: bookworm\n' > "$apt/sources.list.d/broken.sources"
head -c 20 "$apt/sources.list.d/debian.sources" > "$apt/sources.list.d/cut.sources"
apt_derive_deb_src "$apt" bookworm "$out" && fail "derived from entries of another release or broken ones"
apt_derive_deb_src "$apt" "" "$out" && fail "derived without a release"
apt_derive_deb_src "$work/none" bookworm "$out" && fail "derived from a missing folder"
[ ! -e "$out" ] || fail "files written: $(ls "$out")"
help=$(apt_deb_src_help bookworm "$apt")
grep -q "deb-src <URI> bookworm main" <<<"$help" || fail "the help does not say what to add: $help"
grep -q "Types: deb-src" <<<"$help" || fail "the help lacks the deb822 form: $help"

# The codename of os-release, quoted or not.
new_case codename
printf 'NAME="Debian GNU/Linux"\nVERSION_CODENAME=bookworm\n' > "$work/codename/os-release"
[ "$(apt_release_codename "$work/codename/os-release")" = bookworm ] || fail "codename not read"
printf 'VERSION_CODENAME="trixie"\n' > "$work/codename/quoted"
[ "$(apt_release_codename "$work/codename/quoted")" = trixie ] || fail "quoted codename not read"
[ -z "$(apt_release_codename "$work/codename/missing")" ] || fail "a missing file gave a codename"

[ $failures -eq 0 ] && echo "apt sources: all cases pass"
exit $((failures > 0))
