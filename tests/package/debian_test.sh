#!/usr/bin/env bash
# Checks the Debian packages and the tarball of a Linux build without
# installing them: lintian finds nothing to report; each package holds its
# share of the install tree, in the multiarch folder, and declares what apt
# needs; unpacked together they run the tool and serve the consumer
# projects; the tarball holds the same tree. With ARCH, the Debian
# architecture of a cross build, the packaged tool runs under qemu-user, and
# what needs the build machine's own (the Python module, which cross builds
# do not make, and the consumer projects) is left out.
# Usage: debian_test.sh BUILD_DIR WORK_DIR [ARCH]
set -euo pipefail
build=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=${3:-$(dpkg --print-architecture)}
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
cross=""
run=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  cross=1
  run=("qemu-$cpu" -L "/usr/$multiarch")
fi
rm -rf "$work"
mkdir -p "$work/root"

fail() { echo "$*"; exit 1; }
# field PACKAGE.deb NAME: one control field.
field() { dpkg-deb -f "$1" "$2"; }
# files PACKAGE.deb: its files and links, as absolute paths, sorted.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort; }

runtime=$build/libvornak1_${version}-1_${arch}.deb
dev=$build/libvornak-dev_${version}-1_${arch}.deb
tool=$build/vornak_${version}-1_${arch}.deb
python=$build/python3-vornak_${version}-1_${arch}.deb
tarball=$build/vornak-${version}-linux-$cpu.tar.gz
debs=("$runtime" "$dev" "$tool")
[ -n "$cross" ] || debs+=("$python")
for f in "${debs[@]}" "$tarball"; do [ -f "$f" ] || fail "missing: $f"; done
for deb in "${debs[@]}"; do
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$(basename "$deb"): not for $arch"
done

echo "-- lintian"
# Errors and warnings fail; the packages override none.
# CI runs as root, which lintian would warn of on every run: --allow-root.
lintian --allow-root --fail-on error,warning "${debs[@]}" ||
  fail "lintian reports errors or warnings (above)"

echo "-- control fields"
for deb in "${debs[@]}"; do
  for name in Package Version Architecture Maintainer Section Description Depends; do
    [ -n "$(field "$deb" "$name")" ] || fail "$(basename "$deb") has no $name field"
  done
  [ "$(field "$deb" Version)" = "$version-1" ] || fail "$(basename "$deb"): wrong version"
  # No maintainer scripts: ldconfig runs by trigger. (python3-vornak's
  # byte-compile its module, checked below.)
  [ "$deb" = "$python" ] && continue
  for script in preinst postinst prerm postrm; do
    ! dpkg-deb --ctrl-tarfile "$deb" | tar t | grep -qx "./$script" ||
      fail "$(basename "$deb") has a $script script"
  done
done
[ "$(field "$runtime" Section)" = libs ] || fail "libvornak1: section is not libs"
[ "$(field "$dev" Section)" = libdevel ] || fail "libvornak-dev: section is not libdevel"
for deb in "$runtime" "$dev"; do
  [ "$(field "$deb" Multi-Arch)" = same ] || fail "$(basename "$deb"): not Multi-Arch: same"
done
# Computed from the binaries: both link the C and C++ runtimes, named as
# the target's own packages.
binaries=("$runtime" "$tool")
[ -n "$cross" ] || binaries+=("$python")
for deb in "${binaries[@]}"; do
  depends=$(field "$deb" Depends)
  [[ $depends == *"libc6 (>= "* ]] || fail "$(basename "$deb"): no libc6 dependency"
  [[ $depends == *"libstdc++6 (>= "* ]] || fail "$(basename "$deb"): no libstdc++6 dependency"
  [[ $depends != *cross* && $depends != *:* ]] || fail "$(basename "$deb"): cross packages in $depends"
done
[ "$(field "$dev" Depends)" = "libvornak1 (= $version-1)" ] ||
  fail "libvornak-dev must depend on exactly its libvornak1"
[ "$(dpkg-deb --ctrl-tarfile "$runtime" | tar xO ./shlibs)" = "libvornak 1 libvornak1 (>= $version-1)" ] ||
  fail "libvornak1: no shlibs entry for libvornak.so.1"
[ "$(dpkg-deb --ctrl-tarfile "$runtime" | tar xO ./triggers)" = "activate-noawait ldconfig" ] ||
  fail "libvornak1: no ldconfig trigger"
# The module is built for one Python version, and byte-compiled on install
# as Debian's Python packages are.
if [ -z "$cross" ]; then
  [ "$(field "$python" Section)" = python ] || fail "python3-vornak: section is not python"
  python_version=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  [[ $(field "$python" Depends) == "python3 (>= $python_version~), python3 (<< "* ]] ||
    fail "python3-vornak: does not depend on python3 $python_version"
  for script in postinst prerm; do
    dpkg-deb --ctrl-tarfile "$python" | tar xO "./$script" | grep -q "py3c.* -p python3-vornak" ||
      fail "python3-vornak: $script does not byte-compile or clean"
  done
fi

echo "-- file lists"
expect() {  # expect PACKAGE.deb FILE...: exactly these files and links, and the documents.
  local deb=$1; shift
  local package
  package=$(field "$deb" Package)
  diff <(printf '%s\n' "$@" "/usr/share/doc/$package/copyright" \
           "/usr/share/doc/$package/changelog.Debian.gz" |
         sort) <(files "$deb") || fail "$(basename "$deb"): files differ"
}
lib=/usr/lib/$multiarch
expect "$runtime" "$lib/libvornak.so.1" "$lib/libvornak.so.$version"
expect "$dev" /usr/include/vornak.h /usr/include/vornak/crypto.hpp /usr/include/vornak/piecewise.hpp \
  /usr/include/vornak/stream.hpp \
  /usr/include/vornak/validate.hpp \
  "$lib/libvornak.so" "$lib/libvornak_scrambler.a" "$lib/pkgconfig/vornak.pc" \
  "$lib/pkgconfig/vornak-cpp.pc" \
  "$lib/cmake/Vornak/VornakConfig.cmake" "$lib/cmake/Vornak/VornakConfigVersion.cmake" \
  "$lib/cmake/Vornak/VornakTargets.cmake" "$lib/cmake/Vornak/VornakTargets-release.cmake"
expect "$tool" /usr/bin/vornak /usr/share/man/man1/vornak.1.gz
site=/usr/lib/python3/dist-packages/vornak
[ -n "$cross" ] ||
  expect "$python" "$site/__init__.py" "$site/__init__.pyi" "$site/py.typed" \
    "$site/_vornak$(python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
diff <(for deb in "${debs[@]}"; do files "$deb"; done | sed 's,^/usr/,,' | sort) \
     <(tar tzf "$tarball" | grep -v '/$' | sed 's,^[^/]*/,,' | sort) ||
  fail "the tarball's tree differs from the packages'"

echo "-- unpacked together"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done
for deb in "${debs[@]}"; do
  package=$(field "$deb" Package)
  grep -q '^License: Expat' "$work/root/usr/share/doc/$package/copyright" &&
    grep -q 'MIT licence' "$work/root/usr/share/doc/$package/copyright" ||
    fail "$package: the copyright file does not name the MIT licence"
done
for pc in vornak vornak-cpp; do
  grep -qx 'prefix=/usr' "$work/root$lib/pkgconfig/$pc.pc" || fail "$pc.pc: prefix is not /usr"
done
gzip -t "$work/root/usr/share/man/man1/vornak.1.gz" || fail "the man page is not gzipped"
scrambled=$("${run[@]}" "$work/root/usr/bin/vornak" encode "from the package")
[ "$("${run[@]}" "$work/root/usr/bin/vornak" decode "$scrambled")" = "from the package" ] ||
  fail "the packaged tool does not round-trip"
if [ -n "$cross" ]; then
  echo "debian_test.sh: the $arch packages are sound"
  exit 0
fi
(cd "$work" && PYTHONPATH="$work/root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
   python3 "$here/../../python/check_install.py" "$work/root/usr/bin/vornak" "$work/root$site") ||
  fail "the packaged Python module fails"
bash "$here/consumers.sh" "$work" "$work/root/usr"
