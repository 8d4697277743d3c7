#!/bin/sh
# windows_zip.sh - lays out the Windows kit and zips it:
#   windows_zip.sh ZIP README PROGRAMS... -- KIT_FILES... -- MAN_PAGES...
#
# ZIP is build/windows/vora-kit-<version>-win64.zip; the zip holds one
# folder of the same name with the three programs, kit\ (the lists, rule
# lists, catalogues and sample returns that vora init lays out), README.txt
# and manual\<page>.txt, the manual pages as plain UTF-8 text.  Text files end
# their lines with CR LF.  The folder is made beside ZIP and zipped with
# fixed times, so that the same build gives the same zip.
set -eu
zip_path=$1
readme=$2
shift 2
name=$(basename "$zip_path" .zip)
stage_root=$(dirname "$zip_path")/zip-stage
stage=$stage_root/$name
rm -rf "$stage_root"
mkdir -p "$stage/kit" "$stage/manual"
while [ "$1" != "--" ]; do cp "$1" "$stage/"; shift; done
shift
while [ "$1" != "--" ]; do cp "$1" "$stage/kit/"; shift; done
shift
crlf() { sed 's/\r*$/\r/'; }
crlf < "$readme" > "$stage/README.txt"
for page in "$@"; do
  page_name=$(basename "$page" .1)
  # Plain text: no overstriking for bold or underline, no escapes.
  groff -t -man -Tutf8 -P-cbou "$page" | crlf > "$stage/manual/$page_name.txt"
done
find "$stage_root" -exec touch -d '2000-01-01 00:00:00' {} +
rm -f "$zip_path.new"
(cd "$stage_root" && find "$name" | LC_ALL=C sort | zip -qX -@ "$zip_path.new")
mv "$zip_path.new" "$zip_path"
