#!/usr/bin/env bash
# man_lists_every_option.sh PROGRAM MANPAGE: every option that PROGRAM --help lists must be
# described in an item of MANPAGE (mdoc writes -S as ".It Fl S" and --param as
# ".It Fl \-param"), so the page cannot fall behind the program.
set -euo pipefail
program=$1 page=$2
missing=0
while read -r option; do
  name=${option#-}
  if ! grep -qE "^\\.It .*Fl (\\\\)?${name//-/(\\\\)?-}( |$|,)" "$page"; then
    echo "$page does not describe $option" >&2
    missing=1
  fi
done < <("$program" --help | grep -oE '(^|[[ ])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[[ ]//' | sort -u)
exit $missing
