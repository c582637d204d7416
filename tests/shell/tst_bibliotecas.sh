#!/usr/bin/env bash
# The program's start-up loads none of the libraries it opens only on first use (dlopen):
# neither the program nor anything it links names them.
#   tst_bibliotecas.sh PROGRAM
set -uo pipefail

program=${1:?program}
# By soname prefix: the database client with its TLS libraries, the keyring's library and
# what it and QtKeychain brought.
on_first_use=(libmariadb libssl libcrypto libsecret-1 libqt6keychain libgio-2.0 libgobject-2.0)

for tool in readelf ldd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/deps)"; exit 1; }
done
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
loaded=$(ldd "$program" | awk '{print $1}')
[ -n "$needed" ] && [ -n "$loaded" ] || { echo "FAIL: cannot read the libraries of $program"; exit 1; }

failures=0
for lib in "${on_first_use[@]}"; do
  if grep -q "^$lib\.so" <<<"$needed"; then
    echo "FAIL: $program links $lib"
    failures=$((failures + 1))
  elif grep -q "^$lib\.so" <<<"$loaded"; then
    echo "FAIL: $lib is loaded at start-up through another library"
    failures=$((failures + 1))
  else
    echo "PASS: $lib not loaded at start-up"
  fi
done
[ "$failures" -eq 0 ]
