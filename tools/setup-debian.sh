#!/bin/sh
# Installs what a Debian machine needs, in one of three sets:
#   tools/setup-debian.sh demo     building the programs and trying them (tools/demo.sh)
#   tools/setup-debian.sh package  that, and what building the Debian package needs
#   tools/setup-debian.sh test     all that, and what the tests need (the default)
set -e
DEMO_PACKAGES="build-essential cmake pkg-config g++ libncurses-dev ncurses-term nlohmann-json3-dev libcli11-dev"
# CPack's DEB generator reads the binaries' libraries with dpkg-shlibdeps
# and tells executables by file(1).
PACKAGE_PACKAGES="dpkg-dev file"
TEST_PACKAGES="libgtest-dev libvterm-dev tmux clang-format python3 groff-base zip unzip lintian zsh fish"
case "${1-test}" in
    demo) PACKAGES=$DEMO_PACKAGES ;;
    package) PACKAGES="$DEMO_PACKAGES $PACKAGE_PACKAGES" ;;
    test) PACKAGES="$DEMO_PACKAGES $PACKAGE_PACKAGES $TEST_PACKAGES" ;;
    *) echo "usage: $0 [demo|package|test]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -eq 0 ]; then SUDO=; else SUDO=sudo; fi
missing=
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ] || [ -n "${CI-}" ]; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $PACKAGES
fi
