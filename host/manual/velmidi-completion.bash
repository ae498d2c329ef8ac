# bash completion for velmidi: commands, every option of every command,
# setting names and values. Installed as
# share/bash-completion/completions/velmidi; plain compgen, so it also works
# sourced without the bash-completion package.

_velmidi_settings="TimidiCPPath MultiportMode SkipSilence SampleRate LoopCount LoopFadeMs"
_velmidi_actions="ExecTimidiS4 ExecTimidi95 OpenTimidi95Folder"

# Each command's options, as its --help lists them (tests/host checks that).
_velmidi_sound_options="--soundfont --gain --reverb --chorus --polyphony --threads --engine -v --verbose -q --quiet"
_velmidi_render_options="-h --help -o --output -d --dir -r --recursive -n --number-names -j --jobs --rate --set
    --from --exact --to --format --loops --fade --quality --allow-missing-ports --stall-timeout --max-overrun
    --plugin $_velmidi_sound_options"
_velmidi_play_options="-h --help --audio-sink --loop --shuffle --loops --fade --set $_velmidi_sound_options"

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

# The VALUE of KEY=VALUE for a setting named after the word $1 (--set, or
# set of config set). bash splits the word at the '=' (it is in
# COMP_WORDBREAKS): right after the '=' the word being completed is "=" itself
# and KEY comes before it; with some of VALUE typed, "=" is the word before.
# Only the part after the '=' is replaced, so the values are offered bare.
_velmidi_setting_value()
{
    local before=$1 cur=${COMP_WORDS[COMP_CWORD]} key value
    if [[ $cur == = && ${COMP_WORDS[COMP_CWORD - 2]} == "$before" ]]; then
        key=${COMP_WORDS[COMP_CWORD - 1]} value=
    elif [[ ${COMP_WORDS[COMP_CWORD - 1]} == = && ${COMP_WORDS[COMP_CWORD - 3]} == "$before" ]]; then
        key=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
    elif [[ $cur == *=* && ${COMP_WORDS[COMP_CWORD - 1]} == "$before" ]]; then
        # '=' taken out of COMP_WORDBREAKS: the whole KEY=VALUE is one word.
        key=${cur%%=*} value=${cur#*=}
        COMPREPLY=($(compgen -P "$key=" -W "$(_velmidi_setting_values "$key")" -- "$value"))
        return 0
    else
        return 1
    fi
    if [[ $key == [Tt]imidi[Cc][Pp][Pp]ath ]]; then
        _velmidi_files "$value"
    else
        COMPREPLY=($(compgen -W "$(_velmidi_setting_values "$key")" -- "$value"))
    fi
    return 0
}

# Options of render and play that take a value; true when prev was one.
_velmidi_option_value()
{
    local cur=$1 prev=$2
    case "$prev" in
        --format) COMPREPLY=($(compgen -W "wav pcm16 pcm24 float float64 native flac ogg opus mp3 raw" -- "$cur")) ;;
        --rate) COMPREPLY=($(compgen -W "44100 48000" -- "$cur")) ;;
        --reverb | --chorus) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
        --engine) COMPREPLY=($(compgen -W "tone fluidsynth" -- "$cur")) ;;
        --threads) COMPREPLY=($(compgen -W "auto" -- "$cur")) ;;
        -d | --dir)
            local IFS=$'\n'
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null ;;
        -o | --output | --soundfont | --plugin) _velmidi_files "$cur" ;;
        --from | --to | --loops | --fade | --gain | --polyphony | -j | --jobs | --quality | --stall-timeout | \
            --max-overrun | --audio-sink) ;;
        --set)
            COMPREPLY=($(compgen -S = -W "$_velmidi_settings" -- "$cur"))
            compopt -o nospace 2>/dev/null ;;
        *) return 1 ;;
    esac
    return 0
}

# render and play: option values, --set KEY=VALUE, options, then songs.
_velmidi_songs()
{
    local cur=$1 prev=$2 options=$3
    _velmidi_setting_value --set && return
    _velmidi_option_value "$cur" "$prev" && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _velmidi_files "$cur"
}

_velmidi_config()
{
    local cur=$1 prev=$2 word=$3 count=$4
    if ((count == 2)); then
        COMPREPLY=($(compgen -W "list get set reset -h --help --plugin" -- "$cur"))
        return
    fi
    [[ $prev == --plugin ]] && { _velmidi_files "$cur"; return; }
    [[ $word == set ]] && _velmidi_setting_value set && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-h --help" -- "$cur"))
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
        COMPREPLY=($(compgen -W "render play info config apply inspect -h --help --version" -- "$cur"))
        return
    fi
    case "${COMP_WORDS[1]}" in
        render) _velmidi_songs "$cur" "$prev" "$_velmidi_render_options" ;;
        play) _velmidi_songs "$cur" "$prev" "$_velmidi_play_options" ;;
        config) _velmidi_config "$cur" "$prev" "${COMP_WORDS[2]}" "$COMP_CWORD" ;;
        apply)
            if [[ $prev == --plugin ]]; then
                _velmidi_files "$cur"
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-h --help --plugin" -- "$cur"))
            elif ((COMP_CWORD == 2)); then
                COMPREPLY=($(compgen -W "$_velmidi_actions" -- "$cur"))
            fi ;;
        inspect)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-h --help --json --plugin" -- "$cur"))
            else
                _velmidi_files "$cur"
            fi ;;
        info)
            if [[ $prev == --plugin ]]; then
                _velmidi_files "$cur"
            else
                COMPREPLY=($(compgen -W "-h --help --plugin" -- "$cur"))
            fi ;;
    esac
}

complete -F _velmidi velmidi
