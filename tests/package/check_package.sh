#!/usr/bin/env bash
# Makes the Debian package from a built tree with CPack and checks it: its
# files (programs, menu entry, icons, manual pages; no build path, no data
# folder), its dependencies (every linked library's package, none missing),
# what lintian says (no error), and that --version and --help answer without
# touching a data folder.
#   check_package.sh BUILD SOURCE VERSION             a package in a temporary folder
#   check_package.sh BUILD SOURCE VERSION --release OUT
#       the shop's package (a packaged build): also no build path inside the
#       programs, and the installed program's data folder in HOME; kept in OUT
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
release=0
out=
if [ "${4:-}" = "--release" ]; then
  release=1
  out=$5
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$work/out/tillora_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$work/out" >&2; fail "no $(basename "$deb")"; }

# --- contents -------------------------------------------------------------
dpkg-deb -c "$deb" > "$work/listing"
awk '{ print $6 }' "$work/listing" | sed -e 's|^\./|/|' -e 's|/$||' | sort > "$work/paths"
expected=(
  /usr/bin/tillora /usr/bin/tillora-seed
  /usr/share/applications/tillora.desktop
  /usr/share/icons/hicolor/scalable/apps/tillora.svg
  /usr/share/man/man1/tillora.1.gz /usr/share/man/man1/tillora-seed.1.gz
  /usr/share/tillora/assets/dark.qss /usr/share/tillora/assets/icon.png
  /usr/share/doc/tillora/copyright /usr/share/doc/tillora/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/tillora.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/paths" || fail "missing $path"
done
# Nothing outside /usr, nothing of the build or the developer's tree, no
# store or data folder, no benchmark.
bad=$(grep -vE '^(/usr(/.*)?|)$' "$work/paths" || true)
[ -z "$bad" ] || fail "files outside /usr: $bad"
for word in "$build" "$source" /home/ /root /tmp/ /data/ /data$ shop.db app.log tillora-bench; do
  bad=$(grep -E -- "$word" "$work/paths" || true)
  [ -z "$bad" ] || fail "unexpected path ($word): $bad"
done
bad=$(awk '$2 != "root/root" { print $6 }' "$work/listing")
[ -z "$bad" ] || fail "not owned by root: $bad"

# The PNG icons are the sizes their folders name.
dpkg-deb -x "$deb" "$work/root"
for size in 16 48 256; do
  png=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/tillora.png
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3*256+$4 "x" $7*256+$8 }')
  [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size} is $dims"
done
grep -qx 'Exec=tillora' "$work/root/usr/share/applications/tillora.desktop" ||
  fail "menu entry does not start tillora"
grep -qx 'Categories=Office;Finance;' "$work/root/usr/share/applications/tillora.desktop" ||
  fail "menu entry is not under Office/Finance"

# --- metadata: every linked library's package is a dependency ------------
# The package that installed a library file: with /usr merged, dpkg may know
# it under /lib or /usr/lib, and as the link's name or its target's.
owner_of() {
  local real candidate
  real=$(readlink -f "$1")
  for candidate in "$1" "$real" "${real#/usr}" "/usr$1" "$(dirname "$1")/$(basename "$real")"; do
    if dpkg -S "$candidate" > "$work/owner" 2>/dev/null; then
      head -1 "$work/owner" | cut -d: -f1
      return
    fi
  done
}
dpkg-deb -I "$deb" > "$work/info"
[ "$(dpkg-deb -f "$deb" Package)" = tillora ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends"
names=$(echo "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | sort -u)
# Read once: awk stops reading at the first match, which would cut the pipe.
ldconfig -p > "$work/ldconfig"
for program in tillora tillora-seed; do
  for lib in $(objdump -p "$work/root/usr/bin/$program" | awk '/NEEDED/ { print $2 }'); do
    file=$(awk -v l="$lib" '$1 == l && /x86-64|'"$arch"'/ { print $NF; exit }' "$work/ldconfig")
    [ -n "$file" ] || file=$(awk -v l="$lib" '$1 == l { print $NF; exit }' "$work/ldconfig")
    [ -n "$file" ] || fail "$program links $lib, which this machine does not have"
    owner=$(owner_of "$file")
    [ -n "$owner" ] || fail "no package owns $file"
    # A dependency may name the package or a name it provides (libspdlog1.10
    # provides libspdlog1.10-fmt9, which its shlibs file names).
    provided=$(dpkg-query -W -f='${Provides}' "$owner" | tr ',' '\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g')
    found=0
    for name in "$owner" $provided; do
      if grep -qxF "$name" <<< "$names"; then found=1; fi
    done
    [ "$found" = 1 ] || fail "$program links $lib ($owner), not in Depends: $depends"
  done
done
for package in qt6-qpa-plugins fonts-dejavu-core fonts-urw-base35 fonts-noto-core; do
  grep -qxF "$package" <<< "$names" || fail "$package not in Depends: $depends"
done

# --- lintian: no error; warnings are listed -----------------------------
lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 ||
  { cat "$work/lintian" >&2; fail "lintian reports errors"; }
if [ -s "$work/lintian" ]; then
  echo "lintian:"
  cat "$work/lintian"
fi

# --- the programs answer --version and --help without a data folder -------
export HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
for program in tillora tillora-seed; do
  binary=$work/root/usr/bin/$program
  out_text=$(TILLORA_DATA_DIR=$work/data "$binary" --version)
  [ "$out_text" = "$program $version" ] || fail "$program --version said: $out_text"
  help_text=$(TILLORA_DATA_DIR=$work/data "$binary" --help)
  [[ "$help_text" == *--version* ]] || fail "$program --help does not list --version"
  [ ! -e "$work/data" ] || fail "$program --version or --help made a data folder"
done
[ -z "$(ls -A "$HOME")" ] || fail "--version or --help wrote into HOME"

if [ "$release" = 1 ]; then
  # The shipped programs keep no trace of the folders they were built in.
  for program in tillora tillora-seed; do
    for word in "$source" "$build"; do
      ! grep -qaF "$word" "$work/root/usr/bin/$program" || fail "$program holds the path $word"
    done
  done
  # Installed, a program keeps the shop's data in the user's data folder.
  "$work/root/usr/bin/tillora-seed" > /dev/null
  [ -f "$HOME/.local/share/Tillora/shop.db" ] || fail "tillora-seed made no store in HOME"
  mkdir -p "$out"
  cp "$deb" "$out/"
  echo "package: $out/$(basename "$deb")"
fi
echo "package check: ok ($(basename "$deb"), $(wc -l < "$work/paths") paths)"
