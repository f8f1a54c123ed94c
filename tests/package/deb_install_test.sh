#!/usr/bin/env bash
# Installs the Debian packages of a Linux build on this machine with apt, as
# a user would, then runs vornak from the PATH and builds the consumer
# projects and the examples with nothing but the system's search paths, and
# imports the Python module into the system's python3. It changes the system:
# CI runs it last, and it removes the packages again, also when it fails.
# Usage (as root): deb_install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
packages=(python3-vornak vornak libvornak-dev libvornak1)
export DEBIAN_FRONTEND=noninteractive

# Purges those of the packages that are installed (apt refuses a package it
# cannot find, and a purged local package is one).
remove() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
              awk '$2 != "not-installed" { print $1 }' || true)
  [ -z "$installed" ] || apt-get purge -y $installed > /dev/null 2>&1 || true
}
remove  # whatever a killed run left behind
trap remove EXIT

mkdir -p "$work"
shopt -s nullglob
debs=("$build"/libvornak1_*.deb "$build"/libvornak-dev_*.deb "$build"/vornak_*.deb
      "$build"/python3-vornak_*.deb)
[ ${#debs[@]} -eq 4 ] || { echo "expected four .deb files in $build"; exit 1; }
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
for pc in vornak vornak-cpp; do
  flags=$(pkg-config --cflags --libs $pc)
  echo "pkg-config --cflags --libs $pc: $flags"
  [[ $flags != *..* ]] || { echo "pkg-config gives paths with ..: $flags"; exit 1; }
done

bash "$here/consumers.sh" "$work"
bash "$here/examples.sh" "$work"

echo "-- the Python module, for the system's python3"
site=/usr/lib/python3/dist-packages/vornak
(cd "$work" && /usr/bin/python3 "$here/../../python/check_install.py" /usr/bin/vornak "$site/") ||
  { echo "the installed Python module fails"; exit 1; }
[ -d "$site/__pycache__" ] || { echo "postinst did not byte-compile the module"; exit 1; }
apt-get purge -y python3-vornak > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
[ ! -e "$site" ] || { echo "purging python3-vornak left $site behind"; ls -R "$site"; exit 1; }
