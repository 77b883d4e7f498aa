#!/bin/sh
# Checks the Debian package as a sysop would get it: builds it from BUILD
# (cpack, into a folder of its own), lets lintian judge it (no error may
# remain), unpacks it into a scratch root and runs the three programs from
# there on a demo BBS, and compares its files with the list below.
#   tools/check-package.sh BUILD
# Exit 0 when all holds, 1 with what does not; 77 (skipped) when a tool is
# missing, except under CI (CI=true), where that fails too.
set -u
build=$1
root_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "check-package: $tool is not installed (tools/setup-debian.sh test installs it)" >&2
        [ "${CI-}" = true ] && exit 1
        exit 77
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vortelix-package.XXXXXX") || exit 1
trap 'rm -rf -- "$scratch"' EXIT
failed=0
fail() { echo "check-package: $*" >&2; failed=1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; echo "check-package: cpack failed" >&2; exit 1; }
version=$(sed -n 's/^project(vortelix LANGUAGES CXX VERSION \([0-9.]*\)).*/\1/p' "$root_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb="$scratch/out/vortelix_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$scratch/out" >&2; echo "check-package: no $(basename "$deb")" >&2; exit 1; }

# lintian: errors fail; warnings and notes are shown (the README lists the
# ones kept and why).
# Its own scratch files (mldbm-elf-*) go with ours.
TMPDIR="$scratch" lintian --no-tag-display-limit -I "$deb" >"$scratch/lintian.log" 2>&1
grep -v '^running with root privileges' "$scratch/lintian.log"
if grep -q '^E: ' "$scratch/lintian.log"; then
    fail "lintian reports errors"
fi

# The control fields that come from what the programs start and need.
field() { dpkg-deb -f "$deb" "$1"; }
case ", $(field Depends), " in
    *", sensible-utils, "*) ;;
    *) fail "Depends lacks sensible-utils: $(field Depends)" ;;
esac
case "$(field Depends)" in
    *libc6*) ;;
    *) fail "Depends has no library found in the binaries: $(field Depends)" ;;
esac
[ "$(field Suggests)" = zip ] || fail "Suggests is '$(field Suggests)', not zip"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version), not $version"

# Exactly these files.
dpkg-deb -x "$deb" "$scratch/root" || exit 1
expected="usr/bin/vortelix
usr/bin/vxcfg
usr/bin/vxnet
usr/share/bash-completion/completions/vxnet
usr/share/doc/vortelix/changelog.gz
usr/share/doc/vortelix/copyright
usr/share/fish/vendor_completions.d/vxnet.fish
usr/share/man/man1/vortelix.1.gz
usr/share/man/man1/vxcfg.1.gz
usr/share/man/man1/vxnet.1.gz
usr/share/zsh/vendor-completions/_vxnet"
got=$(cd "$scratch/root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$got" != "$expected" ]; then
    fail "the package holds:
$got
expected:
$expected"
fi
for page in vortelix vxcfg vxnet; do
    gzip -dc "$scratch/root/usr/share/man/man1/$page.1.gz" | cmp -s - "$root_dir/docs/$page.1" ||
        fail "usr/share/man/man1/$page.1.gz is not docs/$page.1"
done
head -n 1 "$scratch/root/usr/share/doc/vortelix/copyright" |
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "copyright is not in Debian's machine-readable format"
gzip -dc "$scratch/root/usr/share/doc/vortelix/changelog.gz" | head -n 1 |
    grep -q "^vortelix ($version) " || fail "the changelog's newest entry is not $version"

# The programs, run from the unpacked root.
bin="$scratch/root/usr/bin"
# The programs print 0.92.3 as the screens show it, "0.92ß3".
shown=$(echo "$version" | sed 's/\.\([0-9]*\)$/ß\1/')
for program in vortelix vxnet vxcfg; do
    out=$("$bin/$program" --version 2>&1) || fail "$program --version failed: $out"
    case "$out" in
        "$program $shown "*) ;;
        *) fail "$program --version says '$out', not $shown" ;;
    esac
done
"$build/vortelix-mkdemo" "$scratch/bbs" >/dev/null || exit 1
out=$("$bin/vxnet" --bbsdir "$scratch/bbs" networks 2>&1) || fail "vxnet networks failed: $out"
case "$out" in
    *WWIVnet*) ;;
    *) fail "vxnet --bbsdir TREE networks lists no WWIVnet: $out" ;;
esac

[ "$failed" -eq 0 ] && echo "check-package: $(basename "$deb") holds what it should and runs"
exit "$failed"
