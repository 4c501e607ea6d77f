# bash completion of pwk's command line: a word that begins with "-" where options may stand is
# an option; where the file pattern begins, a drive that the PWK_DRIVE_ variables map (C: when
# none is set).

_pwk() {
  local current=${COMP_WORDS[COMP_CWORD]} options_ended= i
  COMPREPLY=()
  # The words before this one: options, each a word of its own, up to the "--" that may end
  # them. After any other word, the file pattern, nothing is offered.
  for ((i = 1; i < COMP_CWORD; i++)); do
    [ -z "$options_ended" ] || return 0
    case ${COMP_WORDS[i]} in
      -0 | --print0 | -s | --no-messages | --images) ;;
      --) options_ended=1 ;;
      *) return 0 ;;
    esac
  done
  local candidates=()
  if [[ $current == -* ]]; then
    [ -n "$options_ended" ] && return 0
    candidates=(-0 --print0 -s --no-messages --images --)
    [ "$COMP_CWORD" -eq 1 ] && candidates+=(-h --help -V --version --drives)
  else
    # A variable set but empty maps its letter to nothing, yet counts as a mapping.
    local name any_mapping=
    for name in $(compgen -e PWK_DRIVE_); do
      [[ $name =~ ^PWK_DRIVE_[A-Z]$ ]] || continue
      any_mapping=1
      [ -z "${!name}" ] || candidates+=("${name#PWK_DRIVE_}:")
    done
    [ -n "$any_mapping" ] || candidates=(C:)
  fi
  # A quote that opens the word is the shell's, not part of the pattern.
  local typed=${current#[\"\']}
  mapfile -t COMPREPLY < <(compgen -W "${candidates[*]}" -- "$typed")
  # A drive letter typed in lower case stays so, as pwk shows it.
  if [[ $typed == [a-z] ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${candidates[*]}" -- "${typed^}")
    COMPREPLY=("${COMPREPLY[@],,}")
  fi
  # A drive is followed by the rest of the pattern, not by a blank. In a quoted word readline
  # would close the quote after the one drive, and the rest of the pattern would stand outside
  # it: the drive's root is offered beside it, and the word is completed to what the two share,
  # the drive, with the quote left open.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]]; then
    compopt -o nospace 2>/dev/null
    [ "$typed" = "$current" ] || COMPREPLY+=("${COMPREPLY[0]}\\")
  fi
  return 0
}

complete -F _pwk pwk
