#!/usr/bin/env bash
# Installs the bundle's factory presets into the factory tree of the preset
# root the plug-in uses, and makes an empty user tree when there is none. The
# user tree's files are never touched.
#   tools/install_presets.sh HOST BUNDLE
set -euo pipefail
host="$1"
bundle="$2"
listed="$("$host" --bundle "$bundle" presets | awk -F'\t' '$1 == "root" { print $2; exit }')"
# The listing escapes backslashes and control characters (\\, \t, \n, \r, \xHH); %b undoes just those.
root="$(printf '%b' "$listed")"
if [ -z "$root" ]; then
  echo "install-presets: the plug-in has no preset folder (no Application Support folder)" >&2
  exit 1
fi
src="$bundle/Contents/Resources/Factory Presets"
[ -d "$src" ] || { echo "install-presets: $src is missing" >&2; exit 1; }
mkdir -p "$root/Factory Presets" "$root/User Presets"
cp -R "$src/." "$root/Factory Presets/"
echo "factory presets installed in $root/Factory Presets"
