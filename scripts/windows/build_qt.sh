#!/usr/bin/env bash
# Cross-builds the parts of Qt 6.4.2 the program uses (Core, Gui, Widgets, Network, SerialPort and
# the Spanish catalogue) for 64-bit Windows from Debian's own source packages, into a cache folder
# outside the clone. The folder is named by a hash of this recipe (this script and the toolchain
# file), so a changed recipe builds a new Qt and an unchanged one is reused. A folder is only used
# once its last step has marked it complete; a half-built one is built again.
# Prints the Qt prefix on standard output and writes it to qt-prefix.txt in the cache folder.
# Environment: VELQUOR_WINDOWS_CACHE (default ~/.cache/velquor-windows), VELQUOR_QT_JOBS (default:
# the number of processors).
set -euo pipefail
# Everything but the prefix goes to standard error, so a caller can take the prefix from standard
# output.
exec 3>&1 1>&2
here=$(cd "$(dirname "$0")" && pwd)
cache=${VELQUOR_WINDOWS_CACHE:-$HOME/.cache/velquor-windows}
jobs=${VELQUOR_QT_JOBS:-$(nproc)}
qt_version=6.4.2

# The same Debian revisions as the host's Qt, whose moc, rcc and uic the cross build uses.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
qtbase_version=$(source_version qt6-base-dev-tools)
serialport_version=$(source_version libqt6serialport6)
translations_version=$(source_version qt6-translations-l10n)
case "$qtbase_version" in
  "$qt_version"*) ;;
  *) echo "windows qt: the host's Qt is $qtbase_version, not $qt_version" >&2; exit 1 ;;
esac

recipe_hash=$( (cat "$here/build_qt.sh" "$here/mingw64-toolchain.cmake"
  echo "$qtbase_version $serialport_version $translations_version") | sha256sum | cut -c1-16)
prefix="$cache/qt-$qt_version-mingw64-$recipe_hash"
complete="$prefix/velquor-qt-complete"

mkdir -p "$cache"
# One build at a time per cache: a second caller waits, then finds the prefix complete.
exec 9>"$cache/qt-build.lock"
flock 9

publish() {
  printf '%s\n' "$prefix" > "$cache/qt-prefix.txt.new"
  mv -f "$cache/qt-prefix.txt.new" "$cache/qt-prefix.txt"
  echo "$prefix" >&3
}

if [ -f "$complete" ]; then
  echo "windows qt: reusing $prefix"
  publish
  exit 0
fi

started=$(date +%s)
echo "windows qt: building Qt $qt_version into $prefix with $jobs jobs"
rm -rf "$prefix"
work="$cache/work-$recipe_hash"
rm -rf "$work"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/src"

# Debian's source packages, through a private apt state: the machine's own sources turned into
# source entries; the system's apt configuration and lists stay as they are.
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -e "$sources" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$sources" > "$work/apt/sources.list.d/$(basename "$sources")"
done
if ! ls "$work"/apt/sources.list.d/*.sources >/dev/null 2>&1; then
  echo "windows qt: no /etc/apt/sources.list.d/*.sources to take source entries from" >&2
  exit 1
fi
apt_options=(
  -o Dir::Etc::sourcelist=/dev/null
  -o "Dir::Etc::sourceparts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  -o APT::Sandbox::User=root
)
apt-get "${apt_options[@]}" -qq update
(cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only \
  "qt6-base=$qtbase_version" "qt6-serialport=$serialport_version" \
  "qt6-translations=$translations_version")
# Unpacked with Debian's patches (among them its security fixes).
for dsc in "$work"/src/*.dsc; do
  (cd "$work/src" && dpkg-source --no-check -x "$dsc" >/dev/null)
done
qtbase_src=$(echo "$work"/src/qt6-base-$qt_version*/)
serialport_src=$(echo "$work"/src/qt6-serialport-$qt_version*/)
translations_src=$(echo "$work"/src/qt6-translations-$qt_version*/)

# The toolchain file goes with the prefix: Qt's own toolchain file loads it by its path.
mkdir -p "$prefix/velquor"
cp "$here/mingw64-toolchain.cmake" "$prefix/velquor/"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DQT_USE_CCACHE=ON)
  # Paths below the cache folder count as relative, so a new recipe reuses what an old one built.
  export CCACHE_BASEDIR=$cache
fi

# What the program does not use is left out, for a shorter build: TLS, HTTP and the other network
# access classes, local sockets, DNS records; Markdown, the image formats but PNG, the Direct2D
# platform (the Windows platform keeps its Direct2D parts), the touch input over the network; the
# graphics view, the widgets and the dialogs no window of the program shows.
trimmed=()
for feature in ssl schannel http networkdiskcache dnslookup sctp localserver \
    textmarkdownreader textmarkdownwriter jpeg gif ico movie direct2d1_1 tuiotouch graphicsview \
    calendarwidget datetimeedit mdiarea undocommand undostack undogroup undoview wizard \
    fontdialog colordialog errormessage dial lcdnumber keysequenceedit fontcombobox \
    splashscreen syntaxhighlighter tablewidget treewidget columnview toolbox commandlinkbutton; do
  trimmed+=("-DFEATURE_$feature=OFF")
done

# Debian's host tools (moc, rcc, uic) of the same version serve the cross build. OpenGL off needs
# INPUT_opengl=no (the feature switch alone leaves dynamic OpenGL on); the tablet events need a
# header Debian's tarball leaves out; Direct2D stays on (the Windows plugin does not link without
# it). Bundled third-party libraries: MinGW has none of them.
cmake -S "$qtbase_src" -B "$work/build-qtbase" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/velquor/mingw64-toolchain.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  "${launcher[@]}" \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON \
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DINPUT_openssl=no -DFEATURE_openssl=OFF -DFEATURE_zstd=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF "${trimmed[@]}" \
  > "$work/configure-qtbase.log"
# Qt's headers make MinGW warn about every exported friend function: the compiler's output goes to
# a log, shown when the build fails.
built() {
  local log=$1
  shift
  if ! "$@" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "windows qt: failed; the whole output is in $log" >&2
    return 1
  fi
}
built "$work/build-qtbase.log" cmake --build "$work/build-qtbase" -j "$jobs"
cmake --install "$work/build-qtbase" --strip > /dev/null

# The serial port module with the new Qt's own configure.
mkdir -p "$work/build-serialport"
(cd "$work/build-serialport" && "$prefix/bin/qt-configure-module" "$serialport_src" \
  > "$work/configure-serialport.log")
built "$work/build-serialport.log" cmake --build "$work/build-serialport" -j "$jobs"
cmake --install "$work/build-serialport" --strip > /dev/null

# The Spanish catalogues of Qt's own texts (dialog buttons, serial port errors).
mkdir -p "$prefix/translations"
for catalogue in qtbase qtserialport; do
  /usr/lib/qt6/bin/lrelease -silent "$translations_src/translations/${catalogue}_es.ts" \
    -qm "$prefix/translations/${catalogue}_es.qm"
done

rm -rf "$work"
echo "built in $(($(date +%s) - started)) s with $jobs jobs" > "$complete"
echo "windows qt: $(cat "$complete")"
publish
