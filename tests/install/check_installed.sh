#!/usr/bin/env bash
# check_installed.sh ROOT: the project as a user of the installed package meets it. Installs
# with `dev install` into a scratch prefix, builds the examples against it out of the tree
# (CMake's find_package and pkg-config), runs one with no environment setting, renders the
# man pages, then builds the Debian package and installs it into a scratch root.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${ROWFEED_JOBS:-$(nproc)}
checks=0
step() { [ -n "${current:-}" ] && checks=$((checks + 1)); current=$*; echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix=$work/prefix
step "install into a scratch prefix"
"$root/dev" install "$prefix" >/dev/null
[ -x "$prefix/bin/rowfeed" ] && [ -x "$prefix/bin/rowfeed-server" ] || fail "programs not installed"

step "examples built with find_package(Rowfeed)"
cmake -S "$root/examples" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/with-cmake" -j "$jobs" >/dev/null
step "an example runs against the embedded server with no setting"
out=$(env -u LD_LIBRARY_PATH -u ROWFEED_DBLIB "$work/with-cmake/query_basics" "$work/data") \
  || fail "query_basics exited with $?"
grep -q "3 rows read" <<<"$out" || fail "query_basics printed: $out"

step "examples built with pkg-config"
pc_dir=$(dirname "$(find "$prefix" -name rowfeed.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs rowfeed)
# shellcheck disable=SC2086
g++ "$root/examples/parameters.cpp" $flags -o "$work/parameters"
LD_LIBRARY_PATH=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir rowfeed) \
  "$work/parameters" "$work/data-pc" | grep -q "updated 3 rows" || fail "the pkg-config build did not run"

step "man pages render"
for page in rowfeed rowfeed-server; do
  MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>&1 | grep -q "^NAME" || fail "man page $page"
done

step "the Debian package"
deb=$("$root/dev" package | tail -n 1)
[ -f "$deb" ] || fail "no package built"
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/files"
for f in ./usr/bin/rowfeed ./usr/bin/rowfeed-server ./usr/include/rowfeed/SQLServer.h \
         ./usr/share/man/man1/rowfeed.1 ./usr/share/man/man1/rowfeed-server.1 \
         ./usr/share/rowfeed/palette/TROWFEED.bmp ./usr/share/rowfeed/forms/TmvParamsDialog.form; do
  grep -qx "$f" "$work/files" || fail "$f is not in the package"
done
for f in libntwdblib.so librowfeed_components.so librowfeed_design.so cmake/Rowfeed/RowfeedConfig.cmake pkgconfig/rowfeed.pc; do
  grep -q "^./usr/lib/.*/$f" "$work/files" || fail "$f is not in the package's library directory"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsybdb5 libsqlite3 libedit libstdc++6; do
  grep -q "$d" <<<"$depends" || fail "the package does not depend on $d: $depends"
done
step "the package installs into a scratch root"
scratch=$work/root
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
touch "$scratch/var/lib/dpkg/status"
# The scratch root has no libc of its own, so its dependencies are known to be missing there.
dpkg --root="$scratch" --log=/dev/null --force-depends --force-script-chrootless -i "$deb" \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg could not install $deb"; }
[ -x "$scratch/usr/bin/rowfeed" ] || fail "dpkg did not install the programs"
step "apt accepts it"
apt-get install -s "$deb" >/dev/null || fail "apt-get cannot install $deb"
step done
echo "install: $checks passed, 0 failed"
