#!/usr/bin/env bash
# Checks a Windows zip as its users meet it: unpacks it (one folder, with
# the licence and a README), links a host made
# with an MSVC-style toolchain (clang in MSVC mode, lld-link, 32-bit with
# /safeseh) against lib/vornak.lib, a MinGW host against lib/libvornak.dll.a
# and the consumer project through the zip's CMake package, and runs them and
# the zip's vornak.exe under Wine beside the zip's vornak.dll, in a fresh
# Wine prefix.
# Usage: windows_zip_test.sh ZIP i686|x86_64 WORK_DIR
set -euo pipefail
zip=$(realpath "$1")
arch=$2
work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
  i686) target=i686-pc-windows-msvc; machine=i386; wine_arch=win32; stdcall=1
        link_flags=(/safeseh) ;;
  x86_64) target=x86_64-pc-windows-msvc; machine=i386:x86-64; wine_arch=win64; stdcall=0
          link_flags=() ;;
  *) echo "usage: windows_zip_test.sh ZIP i686|x86_64 WORK_DIR" >&2; exit 2 ;;
esac

rm -rf "$work"
mkdir -p "$work/zip"
# Everything lies in one folder named after the zip.
folder=$(basename "$zip" .zip)
outside=$(unzip -Z1 "$zip" | grep -v "^$folder/" || true)
[ -z "$outside" ] || { echo "$zip has entries outside $folder/:"; echo "$outside"; exit 1; }
(cd "$work/zip" && cmake -E tar xf "$zip")
mv "$work/zip/$folder" "$work/unpacked"
cd "$work"
for file in bin/vornak.dll bin/vornak.exe include/vornak.h lib/vornak.lib lib/libvornak.dll.a \
            lib/vornak.def README.txt LICENSE.txt; do
  [ -f "unpacked/$file" ] || { echo "$zip lacks $folder/$file"; exit 1; }
done
grep -q 'MIT License' unpacked/LICENSE.txt || { echo "LICENSE.txt is not the MIT licence"; exit 1; }
grep -q 'vornak.lib .*Visual Studio' unpacked/README.txt ||
  { echo "README.txt does not describe vornak.lib"; exit 1; }
# Stripping for the package kept the export table, imports and version resource.
# The version is the one the zip's name carries (vornak-VERSION-win64).
version=${folder#vornak-}
version=${version%-win*}
cmake -DOBJDUMP="$arch-w64-mingw32-objdump" -DWINDRES="$arch-w64-mingw32-windres" \
      -DDLL=unpacked/bin/vornak.dll -DVERSION="$version" -P "$here/../check_dll.cmake"

echo "-- an MSVC-style host linked against lib/vornak.lib"
# kernel32's import library, for the few functions the host calls.
{
  echo "LIBRARY kernel32.dll"
  echo "EXPORTS"
  for fn in GetStdHandle:4 WriteFile:20 ExitProcess:4 GetModuleHandleA:4 GetProcAddress:8; do
    if [ "$stdcall" = 1 ]; then echo "  ${fn%:*}@${fn#*:}"; else echo "  ${fn%:*}"; fi
  done
} > kernel32.def
llvm-dlltool -m "$machine" -k -d kernel32.def -l kernel32.lib
clang --target="$target" -ffreestanding -O2 -Wall -Wextra -Werror -I unpacked/include \
      -c "$here/msvc_host.c" -o msvc_host.obj
lld-link /nologo /entry:HostStart /subsystem:console /nodefaultlib "${link_flags[@]}" \
         /out:unpacked/bin/msvc_host.exe msvc_host.obj unpacked/lib/vornak.lib kernel32.lib

echo "-- a MinGW host linked against lib/libvornak.dll.a"
"$arch-w64-mingw32-gcc" -O2 -I unpacked/include -o unpacked/bin/mingw_host.exe \
    "$here/../../examples/host.c" -L unpacked/lib -lvornak

echo "-- the consumer project, cross-built with find_package(Vornak) from the zip"
# The toolchain confines searches to MinGW's root, so name the package's folder;
# the C++ runtime goes inside the program, as in the package's own.
cmake -S "$here/../consumer" -B consumer --toolchain "$here/../../cmake/toolchains/mingw-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DVornak_DIR="$work/unpacked/lib/cmake/Vornak" \
      -DCMAKE_EXE_LINKER_FLAGS="-static-libgcc -static-libstdc++" > consumer.log
cmake --build consumer >> consumer.log
cp consumer/consumer.exe unpacked/bin/

export WINEPREFIX=$work/wineprefix WINEARCH=$wine_arch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers
trap 'wineserver -k > /dev/null 2>&1 || true' EXIT
wineboot -i < /dev/null > /dev/null 2>&1

wine unpacked/bin/msvc_host.exe < /dev/null
wine unpacked/bin/mingw_host.exe "Hello from MinGW" $'\xc3\xa9t\xc3\xa9 \x7f' < /dev/null |
  tr -d '\r' > mingw.out  # its stdout is in text mode
grep -qx 'restored:  Hello from MinGW' mingw.out || { cat mingw.out; exit 1; }
echo "mingw host: ok"
wine unpacked/bin/consumer.exe < /dev/null | tr -d '\r'

echo "-- the zip's vornak.exe"
# Arguments reach a Windows program in the ANSI code page: ASCII here, other
# bytes through stdin, which the tool reads as binary.
text='Hello, Windows ~"$ %PATH% *'
scrambled=$(wine unpacked/bin/vornak.exe encode "$text" < /dev/null)
restored=$(wine unpacked/bin/vornak.exe decode "$scrambled" < /dev/null)
[ "$restored" = "$text" ] || { echo "vornak.exe: '$text' came back as '$restored'"; exit 1; }
printf 'first line\n\xc3\xa9t\xc3\xa9 \x7f\xff\nlast\n' > lines.txt
wine unpacked/bin/vornak.exe encode < lines.txt | wine unpacked/bin/vornak.exe decode > lines.out
cmp lines.txt lines.out || { echo "vornak.exe: lines through stdin differ"; exit 1; }
# It needs no DLL beside it: the cipher and the C++ runtime are linked in.
imports=$("$arch-w64-mingw32-objdump" -p unpacked/bin/vornak.exe | awk '/DLL Name:/ { print $3 }' |
          LC_ALL=C sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll SHELL32.dll msvcrt.dll " ] ||
  { echo "vornak.exe imports more than the system's DLLs: $imports"; exit 1; }
rm -rf alone && mkdir alone && cp unpacked/bin/vornak.exe alone/
[ "$(wine alone/vornak.exe decode "$scrambled" < /dev/null)" = "$text" ] ||
  { echo "vornak.exe alone in a folder does not run"; exit 1; }
echo "vornak.exe: ok, alone in a folder too"
