# fish completion of pwk's command line: a word that begins with "-" where options may stand is
# an option; where the file pattern begins, a drive that the PWK_DRIVE_ variables map (C: when
# none is set).

# True while the word being completed may still be an option: only options, each a word of
# its own, stand before it.
function __pwk_options_may_follow
    for word in (commandline -opc)[2..-1]
        contains -- $word -0 --print0 -s --no-messages --images; or return 1
    end
end

# True where the file pattern may stand: no pattern yet, and at most the "--" that ends the
# options after them.
function __pwk_pattern_may_follow
    set -l words (commandline -opc)[2..-1]
    for i in (seq (count $words))
        if test $words[$i] = --
            test $i -eq (count $words)
            return
        end
        contains -- $words[$i] -0 --print0 -s --no-messages --images; or return 1
    end
end

# The mapped drives; a variable set but empty maps its letter to nothing, yet counts.
function __pwk_drives
    set -l mappings (set --names --export | string match -r '^PWK_DRIVE_[A-Z]$')
    if test (count $mappings) -eq 0
        echo C:
        return
    end
    for name in $mappings
        test -n "$$name"; and string replace PWK_DRIVE_ '' $name:
    end
end

complete -c pwk -f
complete -c pwk -n '__fish_is_first_arg' -s h -l help -d 'the usage text and how pwk is used here'
complete -c pwk -n '__fish_is_first_arg' -s V -l version -d 'the version'
complete -c pwk -n '__fish_is_first_arg' -l drives -d 'the drives set and what each holds'
complete -c pwk -n __pwk_options_may_follow -s 0 -l print0 -d 'end each path with a NUL'
complete -c pwk -n __pwk_options_may_follow -s s -l no-messages \
    -d 'name no file or folder that cannot be read'
complete -c pwk -n __pwk_options_may_follow -l images -d 'search the disk images met as folders too'
complete -c pwk -n '__pwk_options_may_follow; and string match -q -- "-*" (commandline -ct)' \
    -a -- -d 'end the options'
complete -c pwk -n '__pwk_pattern_may_follow; and not string match -q -- "-*" (commandline -ct)' \
    -a '(__pwk_drives)' -d drive
