#!/bin/bash
# Makes the Debian package as `cpack -G DEB` does and checks what apt would act on: the version,
# the libraries' packages named as dependencies (with what the game opens without linking), the
# files under /usr, and the packed executable still running once unpacked.
#
#   debian_package.sh BUILD_DIR SOURCE_DIR VERSION APP_ID WINDOW(0|1) WORK_DIR
set -u
build=$1 source=$2 version=$3 id=$4 window=$5 work=$6
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
debs=("$work"/citydrive_"$version"_*.deb)
if [ ! -f "${debs[0]}" ]; then
    ls "$work"
    echo "FAIL: no citydrive_${version}_*.deb made"
    exit 1
fi
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = citydrive ] || fail "the package is not named citydrive"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
expected=(libc6 libstdc++6 libsqlite3-0 libfmt9 fonts-dejavu-core fonts-material-design-icons-iconfont)
# Bullet's package carries its version in its name.
grep -q '^libbullet' <<<"$depends" || fail "the package does not depend on Bullet's library"
if [ "$window" = 1 ]; then
    expected+=(libsdl2-2.0-0 libepoxy0 libgl1)
fi
for p in "${expected[@]}"; do
    grep -qx -- "$p" <<<"$depends" || fail "the package does not depend on $p (it names: $(echo $depends))"
done

# The files the game opens by a fixed path under /usr/share (fonts) come from other packages, which
# dpkg-shlibdeps cannot see: each must be named.
read_files=$(grep -rhoE '"/usr/share/[^"]+"' --include='*.cpp' --include='*.h' \
    --exclude-dir='build*' --exclude-dir=tests --exclude-dir=bench --exclude-dir=fuzz "$source" | tr -d '"' | sort -u)
for f in $read_files; do
    if ! owner=$(dpkg-query -S "$f" 2>/dev/null | cut -d: -f1); then
        fail "the game reads $f, which no installed package provides"
    elif ! grep -qx -- "$owner" <<<"$depends"; then
        fail "the game reads $f from $owner, which the package does not depend on"
    fi
done

files=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in ./usr/bin/citydrive ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/man/man6/citydrive.6 ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/icons/hicolor/256x256/apps/$id.png; do
    grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"
done
outside=$(grep -v '^\./usr/' <<<"$files" | grep -vx '\./' || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"

dpkg-deb -x "$deb" "$work/root"
got=$("$work/root/usr/bin/citydrive" --version 2>&1)
[ "$got" = "citydrive $version" ] || fail "the packed executable printed '$got' for --version"

if [ "$failed" -eq 0 ]; then
    echo "the Debian package: every check held"
    rm -rf "$work"
fi
[ "$failed" -eq 0 ]
