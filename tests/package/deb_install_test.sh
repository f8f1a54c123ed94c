#!/usr/bin/env bash
# Installs the Debian packages of a Linux build on this machine with apt, as
# a user would, then runs vornak from the PATH and builds the consumer
# projects with nothing but the system's search paths. It changes the system:
# CI runs it last, and it removes the packages again, also when it fails.
# Usage (as root): deb_install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
packages=(vornak libvornak-dev libvornak1)
export DEBIAN_FRONTEND=noninteractive

remove() {
  apt-get purge -y "${packages[@]}" > /dev/null 2>&1 || true
}
remove  # whatever a killed run left behind
trap remove EXIT

mkdir -p "$work"
shopt -s nullglob
debs=("$build"/libvornak1_*.deb "$build"/libvornak-dev_*.deb "$build"/vornak_*.deb)
[ ${#debs[@]} -eq 3 ] || { echo "expected three .deb files in $build"; exit 1; }
apt-get install -y --no-install-recommends "${debs[@]}" > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
dpkg-query -W -f='${Package} ${Version} ${Status}\n' "${packages[@]}"

echo "-- vornak from the PATH"
[ "$(command -v vornak)" = /usr/bin/vornak ] || { echo "vornak is not /usr/bin/vornak"; exit 1; }
[ "$(vornak decode "$(vornak encode 'installed by apt')")" = 'installed by apt' ] ||
  { echo "the installed tool does not round-trip"; exit 1; }
[ -f /usr/share/man/man1/vornak.1.gz ] || { echo "no man page"; exit 1; }

echo "-- the library in the multiarch folder, known to the loader by trigger"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ -f "/usr/lib/$multiarch/libvornak.so.1" ] || { echo "no /usr/lib/$multiarch/libvornak.so.1"; exit 1; }
# With /usr merged, the cache may name it by /lib.
ldconfig -p | grep -E "libvornak\.so\.1 .* => (/usr)?/lib/$multiarch/libvornak\.so\.1\$" > /dev/null ||
  { echo "libvornak.so.1 is not in the linker's cache"; exit 1; }
flags=$(pkg-config --cflags --libs vornak)
echo "pkg-config --cflags --libs vornak: $flags"
[[ $flags != *..* ]] || { echo "pkg-config gives paths with ..: $flags"; exit 1; }

bash "$here/consumers.sh" "$work"
