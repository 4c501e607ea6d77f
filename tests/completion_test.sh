#!/usr/bin/env bash
# The shell completions of pwk: for each command line of one table, the candidates that bash,
# zsh and fish offer for its last word. zsh's completion is run with the two functions of its
# completion system that it calls standing in for them, matching as they would. Exit code 77: zsh or fish is not installed (bash's
# cases have run).
# Usage: completion_test.sh COMPLETION_DIR
set -euo pipefail
dir="$1"
export LC_ALL=C

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# SHELL_candidates WORD...: the candidates for the last WORD of "pwk WORD...", one a line,
# sorted.
bash_candidates() {
  bash --norc -c '. "$1"; shift; COMP_WORDS=(pwk "$@"); COMP_CWORD=$#; _pwk
    printf "%s\n" "${COMPREPLY[@]}"' _ "$dir/pwk.bash" "$@" | sort
}
zsh_candidates() {
  zsh -f -c 'zmodload zsh/parameter
    _describe() {
      local -a texts; texts=("${(@P)4}")
      print -rl -- ${(M)${texts%%:*}:#${words[CURRENT]}*}
    }
    compadd() {  # with the matcher given, a-z typed match A-Z
      local word; for word in ${argv[${argv[(i)--]}+1,-1]}; do
        [[ $word == ${(U)words[CURRENT]}* ]] && print -r -- $word
      done
    }
    file=$1; shift; words=(pwk "$@"); CURRENT=$#words; source $file' _ "$dir/_pwk" "$@" | sort
}
fish_candidates() {
  local line="pwk"
  for word in "$@"; do line+=" $word"; done
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$dir/pwk.fish" "$line" |
    cut -f1 | sort
}

# A word that begins with "-" is an option where options may stand, any other the file
# pattern's drive.
first="-- --drives --help --images --no-messages --print0 --version -0 -h -s -V"
later="-- --images --no-messages --print0 -0 -s"
# env | words, the last the one completed | the candidates
cases=(
  "|''|C:"
  "|-|$first"
  "|--p|--print0"
  "|--v|--version"
  "|--d|--drives"
  "|-0 --d|"
  "|-0 ''|C:"
  "|-0 -|$later"
  "|-0 --print0 -|$later"
  "|-s ''|C:"
  "|--no-messages -0 -|$later"
  "|--n|--no-messages"
  "|--i|--images"
  "|--images ''|C:"
  "|-0 --h|"
  "|-- ''|C:"
  "|-- -|"
  "|-- X ''|"
  "|'*.TXT' ''|"
  "|'*.TXT' -|"
  "|C|C:"
  "PWK_DRIVE_D=/mnt PWK_DRIVE_E=|''|D:"
  "PWK_DRIVE_E=|''|"
  "PWK_DRIVE_D=/mnt PWK_DRIVE_K=/tmp|''|D: K:"
  "PWK_DRIVE_D=/mnt PWK_DRIVE_K=/tmp|K|K:"
)

shells=(bash)
missing=()
for shell in zsh fish; do
  if command -v "$shell" >/dev/null; then shells+=("$shell"); else missing+=("$shell"); fi
done
for case in "${cases[@]}"; do
  IFS='|' read -r env words expected <<<"$case"
  eval "words=($words)"
  expected="$(printf '%s\n' $expected | sort)"
  for shell in "${shells[@]}"; do
    # shellcheck disable=SC2086  # the assignments are words of their own
    got="$(env -i PATH="$PATH" $env bash -c "$(declare -f "${shell}_candidates"); dir=$dir; \
      ${shell}_candidates \"\$@\"" _ "${words[@]}")"
    [ "$got" = "$expected" ] ||
      fail "$shell offers for \"pwk ${words[*]}\"${env:+ with $env}:"$'\n'"$got"$'\n'"not:"$'\n'"$expected"
  done
done
# In bash itself, through readline: a drive completed in a quoted word leaves the quote open for
# the rest of the pattern, and one in a word without quotes is followed by no blank.
# pane_until SERVER TEST: true once TEST (a command) holds for the pane's text on its standard
# input, which is then printed; false after ten seconds.
pane_until() {
  local text
  for _ in $(seq 200); do
    text="$(tmux -L "$1" capture-pane -p)"
    if "${@:2}" <<<"$text"; then
      printf '%s\n' "$text"
      return 0
    fi
    sleep 0.05
  done
  return 1
}
# Whether the pane shows the output of "complete -p pwk" on its first line and bash's prompt
# under it, where readline reads the next line.
completion_loaded() {
  [ "$(head -n 2 | tr '\n' '|')" = "complete -F _pwk pwk|\$|" ]
}
# typed_line WORD: the line that bash shows once "pwk WORD", a Tab and an X are typed. Each runs
# in a subshell of its own, on a tmux server named for it: one just ended may still hold its
# socket.
typed_line() {
  local server="pwk-completion-$BASHPID" line=
  tmux -L "$server" new-session -d -x 80 -y 5 \
    "env -i PATH='$PATH' TERM=xterm PS1='\$ ' bash --norc --noprofile -i"
  # The Tab is typed only while readline reads the line: typed while bash runs a command, the
  # terminal would take it for a character of a line read whole.
  tmux -L "$server" send-keys "clear; . '$dir/pwk.bash'; complete -p pwk" Enter
  if pane_until "$server" completion_loaded >/dev/null; then
    tmux -L "$server" send-keys "pwk $1" Tab X
    line="$(pane_until "$server" grep -a -q '^\$ pwk .*X' | grep -a '^\$ pwk ')"
  fi
  tmux -L "$server" kill-server
  printf '%s\n' "$line"
}
if command -v tmux >/dev/null; then
  for word in "'C" '"C' "'c" C; do
    got="$(typed_line "$word")"
    [ "$got" = "\$ pwk ${word}:X" ] || fail "bash completes \"pwk $word\" and X to: $got"
  done
else
  missing+=(tmux)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: ${missing[*]} not installed; the completions of the other shells hold" >&2
  exit 77
fi
echo "${#cases[@]} command lines complete alike in ${shells[*]}"
