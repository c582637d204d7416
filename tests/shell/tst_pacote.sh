#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into a temporary root
# and checks its files and metadata; lintian too when it is installed.
#   tst_pacote.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build_dir=${1:?build folder}
source_dir=${2:?source folder}
failures=0
checks=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() { # description, command...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "PASS: $what"; else fail "$what"; fi
}
need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "$1 is not installed (scripts/deps)"
  if [ -n "${CI:-}" ]; then exit 1; fi
  echo "SKIP"
  exit 0
}
for tool in cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate; do need "$tool"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB -B "$work/out" --config "$build_dir/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/out/*.deb)
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"
field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/^project(miravo_lojista VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
release=$version-1

check "file name is Debian's" test "$(basename "$deb")" = "miravo-lojista_${release}_$(dpkg --print-architecture).deb"
check "Package" test "$(field Package)" = miravo-lojista
check "Version" test "$(field Version)" = "$release"
check "Architecture" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "Maintainer" test -n "$(field Maintainer)"
check "Description has a summary and a body" test "$(field Description | wc -l)" -ge 2
depends=$(field Depends)
depends_on() { grep -qE "(^|, )$1( |,|$)" <<<"$depends"; }
lacks() { ! depends_on "$1"; }
# libsecret-1-0 is opened on first use and named by hand; QtKeychain is no longer used.
for lib in libqt6widgets6 libsecret-1-0 libmariadb3 libc6; do
  check "Depends on $lib" depends_on "$lib"
done
check "no Depends on libqt6keychain1" lacks libqt6keychain1
check "Recommends a keyring" grep -q gnome-keyring <<<"$(field Recommends)"

bin=$root/usr/bin/MIRAVO_LOJAS_PC
check "program in /usr/bin" test -x "$bin"
check "program is a stripped ELF" grep -q "ELF.*stripped" <<<"$(file -b "$bin" | sed 's/not stripped/NOT-STRIPPED/')"
# Answers without a display, and so proves the unpacked program links.
check "--version answers without a display" \
  grep -qx "MIRAVO_LOJAS_PC $version" <<<"$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version 2>&1)"

apps=$root/usr/share/applications
check "main desktop entry" test -f "$apps/miravo-lojista.desktop"
check "settings desktop entry" grep -qx "Name=MIRAVO Lojista - Conexão" "$apps/miravo-lojista-conexao.desktop"
check "settings entry opens the dialog" grep -qx "Exec=MIRAVO_LOJAS_PC --conexao" "$apps/miravo-lojista-conexao.desktop"
auto=$root/etc/xdg/autostart/miravo-lojista.desktop
check "autostart entry" grep -qx "Exec=MIRAVO_LOJAS_PC" "$auto"
dpkg-deb -e "$deb" "$work/control"
check "autostart entry is a conffile" grep -qx /etc/xdg/autostart/miravo-lojista.desktop "$work/control/conffiles"
for entry in "$apps"/*.desktop "$auto"; do
  check "desktop-file-validate $(basename "$entry")" desktop-file-validate "$entry"
done
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/miravo-lojista.png
  check "icon ${size}x${size}" grep -q "PNG image data, $size x $size" <<<"$(file -b "$icon" 2>&1)"
done

doc=$root/usr/share/doc/miravo-lojista
for f in schema.sql grants.sql; do
  check "$f as in the sources" cmp -s "$doc/$f" "$source_dir/data/sql/$f"
done
check "IT notes" grep -q "grants.sql" "$doc/LEIAME-TI.md"
check "IT notes name the system-wide settings" grep -q "/etc/xdg/DUNOVA/MIRAVO_LOJAS_PC.conf" "$doc/LEIAME-TI.md"
check "copyright" test -s "$doc/copyright"
check "changelog names this version" grep -q "miravo-lojista ($release)" <<<"$(gzip -dc "$doc/changelog.Debian.gz")"
# Everything under the package's own folders, nothing from the build machine.
unexpected=$(cd "$root" && find . -type f | grep -vE '^\./(usr/bin|usr/share/(applications|icons/hicolor|doc/miravo-lojista)|etc/xdg/autostart)/' || true)
check "no stray files${unexpected:+: $unexpected}" test -z "$unexpected"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
check "files owned by root" test "$owners" = "root/root"

if command -v lintian >/dev/null 2>&1; then
  # Errors fail; warnings are shown.
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
  sed 's/^/lintian: /' "$work/lintian.log"
  check "lintian reports no error" test -z "$(grep '^E:' "$work/lintian.log")"
elif [ -n "${CI:-}" ]; then
  fail "lintian is not installed (scripts/deps)"
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
