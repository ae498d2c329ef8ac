// The settings table's records and texts. Lists inside one text are joined by
// single TABs; help texts break their lines with CR LF.
#include "plugin/settings_table.h"

namespace velmidi::plugin {

namespace {

constexpr char16_t kGeneralHelp[] = u"velmidi.mox に関する一般的な設定です。";

constexpr char16_t kPathLabel[] = u"TimidiCP/TimidiS4 のパス";
// The text before the TAB is what the user reads, the part after it the file pattern. The pattern
// lets every .exe through, so only the wording rules out Timidi95.exe.
constexpr char16_t kPathFilter[] = u"TimidiCP.exe/TimidiS4.exe(*.exe)(Timidi95.exeは不可)\t*.exe";
constexpr char16_t kPathHelp[] =
    u"TimidiCP.exe または TimidiS4.exe の場所を指定します。Timidi95.exe では動作しません。\r\n"
    u"TimidiCP よりも TimidiS4 のほうが音質が良くなります。\r\n"
    u"Timidi95 をインストーラでインストールすると、インストール先のフォルダに TimidiS4.exe が入ります。\r\n"
    u"TimidiCP.exe はインストーラではインストールされません。TimidiS4.exe "
    u"と同じフォルダに手作業で置いてください。\r\n"
    u"TimidiCP.exe だけでは、Timidi95 のインストーラが入れる音色データがないため再生できません。";

constexpr char16_t kMultiportLabel[] = u"複数ポート";
// Pairs by position with kMultiportValueLabels: -1 is automatic, 0 splits the file, 1 keeps it
// whole. Add, drop or reorder items in both lists together, or a label would describe another
// value.
constexpr char16_t kMultiportValues[] = u"-1\t0\t1";
constexpr char16_t kMultiportValueLabels[] =
    u"自動判別\t分割して多重起動(TimidiCP向け)\t分割せず単独起動(TimidiS4向け)";
constexpr char16_t kMultiportHelp[] =
    u"複数のポートを使う MIDI ファイルの扱いを指定します。\r\n"
    u"0: 複数の MIDI ファイルに分割し、TimidiCP/TimidiS4 を複数同時に起動します。\r\n"
    u"1: 分割せず、TimidiCP/TimidiS4 を 1 つだけ起動します。\r\n"
    u"-1: 実行ファイルのファイル名で判別し、TimidiCP なら 0、TimidiS4 なら 1 として扱います。\r\n"
    u"TimidiCP は複数ポートに対応していないため、0 のほうが忠実に再生できます。"
    u"TimidiS4 は複数ポートに対応しているため、1 のほうが忠実に再生できます。\r\n"
    u"0 では、たとえば 4 ポートを使う曲は 4 つの MIDI ファイルに分割され、4 つの TimidiCP/TimidiS4 で"
    u"同時に再生した音声が合成されます(最大 8 ポート)。これはエミュレーションなので、TimidiS4 では 1 "
    u"をお勧めします。\r\n"
    u"1 ポートだけを使う曲には、この設定は影響しません。";

constexpr char16_t kSkipLabel[] = u"冒頭の無音をスキップ";
constexpr char16_t kSkipHelp[] =
    u"オンにすると、曲の最初の音符までの無音をスキップします。"
    u"最初の音符までに時間のかかる曲も、すぐに鳴り始めます。\r\n"
    u"その代わり、最初の音符より前に表示される歌詞や、システムエクスクルーシブ メッセージによって"
    u"ディスプレイに表示されるドット絵やテキストは、その分だけ短くなります。";

constexpr char16_t kRateLabel[] = u"再生周波数(TimidiS4)";
// The sign carries the mode and the magnitude the rate: as kRateHelp tells the user, 48000 serves
// a host that asks for rate 0, while -48000 plays at 48000 whatever the host asks for. The order
// must match kRateValueLabels.
constexpr char16_t kRateValues[] = u"44100\t48000\t-44100\t-48000";
constexpr char16_t kRateValueLabels[] = u"44100Hz\t48000Hz\t44100Hz(要求を無視)\t48000Hz(要求を無視)";
constexpr char16_t kRateHelp[] =
    u"ホストが再生周波数 0 を要求したときに使う周波数です。\r\n"
    u"負の値を選ぶと、ホストが要求する周波数を無視して、その絶対値の周波数で再生します。\r\n"
    u"TimidiCP は常に 44100Hz で再生し、この設定を無視します。\r\n"
    u"TimidiS4 は 44100Hz または 48000Hz でのみ再生します。TimidiS4 "
    u"自体はより高い周波数にも対応していますが、"
    u"velmidi.mox は 48000Hz までしか対応していません。要求を無視しないとき、48000Hz を超える要求は 48000Hz "
    u"に"
    u"なります。";

constexpr char16_t kExecS4Label[] = u"TimidiS4 を起動";
// Quotes the texts of kPathLabel, kRateLabel and kExec95Label literally, so rewording one of those
// labels means changing this help too. kExec95Help and kOpenFolderHelp quote labels in the same
// way.
constexpr char16_t kExecS4Help[] =
    u"「TimidiCP/TimidiS4 のパス」のフォルダにある TimidiS4.exe を起動します。\r\n"
    u"TimidiS4 での再生音質は、TimidiS4 の設定ダイアログに従います。ただし出力タブは別です。"
    u"再生周波数は「再生周波数(TimidiS4)」に従って 44100Hz または 48000Hz のみで"
    u"(88200Hz、96000Hz、176400Hz、192000Hz は不可)、出力は常にステレオ、常に 16bit です"
    u"(velmidi.mox では 24bit は不可)。\r\n"
    u"リバーブとコーラスはオン、オーバーサンプリングはオン、最大発音数は 256、"
    u"合成と音色データのオプションはすべてオンをお勧めします。\r\n"
    u"変更は設定ダイアログで確定しただけでは反映されません。TimidiS4 を終了してから"
    u"ファイルを開き直すと反映されます。TimidiS4 "
    u"を複数起動しているときは、最後に終了したものの設定が有効になります。\r\n"
    u"TimidiCP の音質は「Timidi95 を起動」から設定します。";

constexpr char16_t kExec95Label[] = u"Timidi95 を起動";
constexpr char16_t kExec95Help[] =
    u"「TimidiCP/TimidiS4 のパス」のフォルダにある Timidi95.exe を起動します。\r\n"
    u"TimidiCP での再生音質は、Timidi95 の設定ダイアログに従います。ただし出力タブは別です。"
    u"再生周波数は 44100Hz 固定で、出力は常にステレオ、常に 16bit です。\r\n"
    u"TimidiCP のリバーブとコーラスは、Timidi95 のエフェクト設定でオンにできます。\r\n"
    u"変更は Timidi95 を終了してからファイルを開き直すと反映されます。"
    u"Timidi95 を複数起動しているときは、最後に終了したものの設定が有効になります。\r\n"
    u"TimidiS4 の音質は「TimidiS4 を起動」から設定します。";

constexpr char16_t kOpenFolderLabel[] = u"Timidi95 のフォルダを開く";
constexpr char16_t kOpenFolderHelp[] =
    u"「TimidiCP/TimidiS4 のパス」で指定した実行ファイルのフォルダを開きます。\r\n"
    u"Timidi95 に付属するドキュメントを読むときに使います。";

constexpr char16_t kLoopCountLabel[] = u"ループ回数";
constexpr char16_t kLoopCountValues[] = u"0\t1\t2\t3\t4\t5\t10";
constexpr char16_t kLoopCountValueLabels[] = u"ループしない\t1回\t2回\t3回\t4回\t5回\t10回";
constexpr char16_t kLoopCountHelp[] =
    u"ループ位置が記録された MIDI ファイル(ゲーム音楽など)で、ループ部分を何回再生するかを指定します。\r\n"
    u"0: ループせず、曲のとおりに再生します。\r\n"
    u"1 以上: ループ部分を合わせてその回数だけ再生します。\r\n"
    u"ループ位置は、マーカー「loopStart」「loopEnd」、CC110 と CC111、CC116 と CC117(EMIDI/XMI)、"
    u"CC111 だけ、の順に探します。ループの終わりがないときは曲の終わりまでがループ部分です。\r\n"
    u"ループ位置のない曲には、この設定は影響しません。";

constexpr char16_t kLoopFadeLabel[] = u"ループ後のフェードアウト";
constexpr char16_t kLoopFadeValues[] = u"0\t1000\t2000\t3000\t5000\t10000";
constexpr char16_t kLoopFadeValueLabels[] = u"なし\t1秒\t2秒\t3秒\t5秒\t10秒";
constexpr char16_t kLoopFadeHelp[] =
    u"「ループ回数」だけ再生したあと、ループ部分をもう一度この長さ(ミリ秒)だけ再生しながら"
    u"音量を下げていき、無音になったところで止めます。\r\n"
    u"0 では、最後のループの終わりで止めます。\r\n"
    u"「ループ回数」が 0 のとき、またはループ位置のない曲には、この設定は影響しません。";

constexpr mox::SettingEntry Entry(mox::SettingType type, const char16_t* key, const char16_t* label,
                                  const char16_t* defaultValue, const char16_t* param1,
                                  const char16_t* values, const char16_t* valueLabels,
                                  const char16_t* description)
{
    return mox::SettingEntry{type,   kGeneralSection, key,    label,       defaultValue,
                             param1, nullptr,         values, valueLabels, description};
}

}  // namespace

const mox::SettingSection kSettingSections[kSettingSectionCount + 1] = {
    {kGeneralSection, nullptr, kGeneralHelp},
    {nullptr, nullptr, nullptr},
};

const mox::SettingEntry kSettingEntries[kSettingEntryCount + 1] = {
    Entry(mox::SettingType::FilePath, kKeyTimidiCPPath, kPathLabel, nullptr, kPathFilter, nullptr, nullptr,
          kPathHelp),
    Entry(mox::SettingType::Choice, kKeyMultiportMode, kMultiportLabel, u"-1", nullptr, kMultiportValues,
          kMultiportValueLabels, kMultiportHelp),
    Entry(mox::SettingType::Bool, kKeySkipSilence, kSkipLabel, u"0", nullptr, nullptr, nullptr, kSkipHelp),
    Entry(mox::SettingType::Choice, kKeySampleRate, kRateLabel, u"44100", nullptr, kRateValues,
          kRateValueLabels, kRateHelp),
    Entry(mox::SettingType::Action, kKeyExecTimidiS4, kExecS4Label, nullptr, nullptr, nullptr, nullptr,
          kExecS4Help),
    Entry(mox::SettingType::Action, kKeyExecTimidi95, kExec95Label, nullptr, nullptr, nullptr, nullptr,
          kExec95Help),
    Entry(mox::SettingType::Action, kKeyOpenTimidi95Folder, kOpenFolderLabel, nullptr, nullptr, nullptr,
          nullptr, kOpenFolderHelp),
    Entry(mox::SettingType::Choice, kKeyLoopCount, kLoopCountLabel, u"0", nullptr, kLoopCountValues,
          kLoopCountValueLabels, kLoopCountHelp),
    Entry(mox::SettingType::Choice, kKeyLoopFadeMs, kLoopFadeLabel, u"0", nullptr, kLoopFadeValues,
          kLoopFadeValueLabels, kLoopFadeHelp),
    mox::SettingEntry{},
};

std::int32_t EnumSettingsTo(mox::IMoxSettingSink* sink)
{
    if (sink == nullptr) return 1;
    for (const mox::SettingSection* section = kSettingSections; section->name != nullptr; ++section) {
        sink->AddSection(section);
    }
    for (const mox::SettingEntry* entry = kSettingEntries; entry->section != nullptr; ++entry)
        sink->AddEntry(entry);
    return 1;
}

}  // namespace velmidi::plugin
