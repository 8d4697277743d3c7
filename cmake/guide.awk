# guide.awk - writes the installed copy of the guide from README.md:
#   awk -f guide.awk README.md > guide.md
#
# README.md is written for the source tree.  Two kinds of marked block make
# it read right once installed; each marker stands on a line of its own:
#
#   <!-- source tree -->    lines that concern the source tree only (building,
#   ...                     make targets, build/ paths): left out of the
#   <!-- end -->            installed copy
#
#   <!-- installed          lines for the installed kit only: hidden in
#   ...                     README.md (an HTML comment), shown in the
#   -->                     installed copy
#
# A block inside another, or one left open, is an error (status 1).
function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
  exit 1
}
BEGIN { state = "text" }
$0 == "<!-- source tree -->" {
  if (state != "text") fail("a marked block inside another")
  state = "source"
  next
}
$0 == "<!-- installed" {
  if (state != "text") fail("a marked block inside another")
  state = "installed"
  next
}
$0 == "<!-- end -->" && state == "source" { state = "text"; next }
$0 == "-->" && state == "installed" { state = "text"; next }
state != "source" { print }
END {
  if (!failed && state != "text") {
    printf "%s: a marked block is not closed\n", FILENAME > "/dev/stderr"
    exit 1
  }
}
