#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators and agree with each other and
# with the program: the entry starts the installed program by name with the project's icon, the
# metainfo launches that entry and lists this version.
#   desktop_entry.sh DESKTOP_DIR VERSION
set -euo pipefail
dir="$1"
version="$2"
id=org.boxbots.Boxbots
fail() { echo "FAIL: $*"; exit 1; }
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps installs desktop-file-utils and appstream)"
done
desktop="$dir/$id.desktop"
meta="$dir/$id.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$meta" || fail "appstreamcli validate"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = boxbots ] || fail "Exec is '$(key Exec)', not the installed program"
[ "$(key Icon)" = "$id" ] || fail "Icon is '$(key Icon)'"
[ -f "$dir/$id.svg" ] || fail "no icon $id.svg"
grep -q "<id>$id</id>" "$meta" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "metainfo launches another entry"
grep -q "<binary>boxbots</binary>" "$meta" || fail "metainfo provides another program"
grep -q "<release version=\"$version\"" "$meta" || fail "metainfo has no release $version"
echo "desktop entry and metainfo valid and consistent"
