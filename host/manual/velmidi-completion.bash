# bash completion for velmidi: commands, options, setting names and values.
# Installed as share/bash-completion/completions/velmidi; plain compgen, so it
# also works sourced without the bash-completion package.

_velmidi_settings="TimidiCPPath MultiportMode SkipSilence SampleRate"
_velmidi_actions="ExecTimidiS4 ExecTimidi95 OpenTimidi95Folder"

# The values a setting takes (a path completes as a file name).
_velmidi_setting_values()
{
    case "$1" in
        [Mm]ultiport[Mm]ode) echo "-1 0 1" ;;
        [Ss]kip[Ss]ilence) echo "0 1" ;;
        [Ss]ample[Rr]ate) echo "44100 48000 -44100 -48000" ;;
    esac
}

_velmidi_files()
{
    local IFS=$'\n'
    COMPREPLY+=($(compgen -f -- "$1"))
    compopt -o filenames 2>/dev/null
}

_velmidi_render()
{
    local cur=$1 prev=$2
    # bash splits --set KEY=VALUE at the '=': KEY and = come as words of their own.
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 3]} == --set ]]; then
        COMPREPLY=($(compgen -W "$(_velmidi_setting_values "${COMP_WORDS[COMP_CWORD - 2]}")" -- "$cur"))
        return
    fi
    case "$prev" in
        --format) COMPREPLY=($(compgen -W "wav pcm16 pcm24 float float64 native flac ogg opus mp3 raw" -- "$cur")); return ;;
        --rate) COMPREPLY=($(compgen -W "44100 48000" -- "$cur")); return ;;
        --reverb | --chorus) COMPREPLY=($(compgen -W "on off" -- "$cur")); return ;;
        --engine) COMPREPLY=($(compgen -W "tone fluidsynth" -- "$cur")); return ;;
        -d | --dir)
            local IFS=$'\n'
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return ;;
        -o | --output | --soundfont | --plugin) _velmidi_files "$cur"; return ;;
        --from | --to | --loops | --fade | --gain | --polyphony | -j | --jobs) return ;;
        --set)
            if [[ $cur == *=* ]]; then
                local key=${cur%%=*}
                COMPREPLY=($(compgen -P "$key=" -W "$(_velmidi_setting_values "$key")" -- "${cur#*=}"))
            else
                COMPREPLY=($(compgen -S = -W "$_velmidi_settings" -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-o --output -d --dir -n --number-names -j --jobs --rate --set --from --exact --to --loops --fade --format
            --soundfont --gain --reverb --chorus --polyphony --engine -v --verbose -q --quiet --plugin -h --help" -- "$cur"))
        return
    fi
    _velmidi_files "$cur"
}

# play shares render's sound options and --set, and has its own few.
_velmidi_play()
{
    local cur=$1 prev=$2
    case "$prev" in
        --audio-sink | --loops | --fade) return ;;
        --reverb | --chorus | --engine | --soundfont | --set | --gain | --polyphony)
            _velmidi_render "$cur" "$prev"
            return ;;
    esac
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 3]} == --set ]]; then
        _velmidi_render "$cur" "$prev"
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--audio-sink --loop --shuffle --loops --fade --set --soundfont --gain --reverb --chorus
            --polyphony --engine -v --verbose -q --quiet -h --help" -- "$cur"))
        return
    fi
    _velmidi_files "$cur"
}

_velmidi_config()
{
    local cur=$1 prev=$2 word=$3 count=$4
    if ((count == 2)); then
        COMPREPLY=($(compgen -W "list get set reset --plugin --help" -- "$cur"))
        return
    fi
    case "$word" in
        get) ((count == 3)) && COMPREPLY=($(compgen -W "$_velmidi_settings" -- "$cur")) ;;
        set)
            if ((count == 3)); then
                COMPREPLY=($(compgen -W "$_velmidi_settings" -- "$cur"))
            elif ((count == 4)); then
                if [[ $prev == [Tt]imidi[Cc][Pp][Pp]ath ]]; then
                    _velmidi_files "$cur"
                else
                    COMPREPLY=($(compgen -W "$(_velmidi_setting_values "$prev")" -- "$cur"))
                fi
            fi ;;
    esac
}

_velmidi()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "render play info config apply inspect --help --version" -- "$cur"))
        return
    fi
    case "${COMP_WORDS[1]}" in
        render) _velmidi_render "$cur" "$prev" ;;
        play) _velmidi_play "$cur" "$prev" ;;
        config) _velmidi_config "$cur" "$prev" "${COMP_WORDS[2]}" "$COMP_CWORD" ;;
        apply) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$_velmidi_actions --plugin --help" -- "$cur")) ;;
        inspect)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--json --plugin --help" -- "$cur"))
            else
                _velmidi_files "$cur"
            fi ;;
        info) COMPREPLY=($(compgen -W "--plugin --help" -- "$cur")) ;;
    esac
}

complete -F _velmidi velmidi
