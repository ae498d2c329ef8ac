// velmidi config and velmidi apply: the settings store behind IMoxConfig,
// changed the way a media player changes it (through ApplySetting), and the
// plug-in's action buttons.
#include <cstdio>
#include <system_error>

#include "host/action_checks.h"
#include "host/commands.h"
#include "host/stored_values.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Shows and changes the plug-in's settings and runs its actions. Reading goes through
// EffectiveValue, which asks the store and then falls back on the table's default. Changing goes
// through the plug-in: ConfigSet calls the module's ApplySetting, checks that the value arrived in
// the store, and only then saves. Entries of type Action hold no value, so ConfigList skips them
// and ConfigGet refuses them, while ApplyAction refuses all others. ConfigReset needs no session,
// as it works on the settings file alone.
const char* SourceText(ValueSource source)
{
    switch (source) {
        case ValueSource::Override:
            return "set for this run";
        case ValueSource::Stored:
            return "stored";
        case ValueSource::Fallback:
            return "not stored; the renderer that came with velmidi";
        case ValueSource::None:
            break;
    }
    return "default";
}

std::string EffectiveValue(Session& session, const SettingInfo& entry, ValueSource* source)
{
    const auto [value, from] = session.Store().Lookup(entry.key);
    *source = from;
    // Tests whether a value is present, not whether it has text: an empty string found in the
    // store wins over the default.
    return value ? *value : entry.defaultValue.value_or("");
}

}  // namespace

void ConfigList(Session& session)
{
    std::printf("# %s\n", session.Store().Path().c_str());
    for (const auto& entry : session.Table().entries) {
        if (entry.type == mox::SettingType::Action) continue;
        ValueSource source;
        const std::string value = EffectiveValue(session, entry, &source);
        // Only a value somebody set can be reported as ignored; defaults and the fallback renderer
        // are not checked.
        const std::string ignored = source == ValueSource::Stored || source == ValueSource::Override
                                        ? IgnoredBecause(entry, value)
                                        : "";
        std::printf("%s=%s   (%s%s)\n", entry.key.c_str(), value.c_str(), SourceText(source),
                    ignored.empty() ? "" : ("; " + ignored).c_str());
    }
    // Entries whose key the plug-in's table does not know come last, so leftovers in the file stay
    // visible.
    for (const auto& [key, value] : session.Store().StoredEntries())
        if (session.Table().Find(key) == nullptr)
            std::printf("%s=%s   (stored, not a setting of the plug-in)\n", key.c_str(), value.c_str());
}

void ConfigGet(Session& session, const std::string& key)
{
    const SettingInfo& entry = session.Entry(key);
    if (entry.type == mox::SettingType::Action)
        throw HostError(ExitCode::Usage,
                        key + " is an action and has no value; run it with 'velmidi apply " + key + "'.");
    ValueSource source;
    std::printf("%s\n", EffectiveValue(session, entry, &source).c_str());
}

void ConfigSet(Session& session, const std::string& typedKey, const std::string& typedValue)
{
    const SettingInfo& entry = session.Entry(typedKey);
    // From here on the table's own spelling of the key is used, not the typed one.
    const std::string& key = entry.key;
    // Converted before the check, so that the check judges exactly the text that would be stored.
    const std::string value = StoredForm(entry, typedValue);
    const std::string refusal = CheckSettingValue(entry, value);
    if (!refusal.empty())
        throw HostError(ExitCode::Usage, "cannot set " + key + " to \"" + value + "\": " + refusal);
    std::error_code error;
    if (entry.type == mox::SettingType::FilePath && !value.empty() &&
        !std::filesystem::is_regular_file(value, error))
        std::fprintf(stderr, "velmidi: note: %s does not exist (yet); stored all the same.\n", value.c_str());
    // A player hands a changed value to the plug-in, which passes it to the store.
    const std::u16string section = ToUtf16(kGeneralSection);
    // The converted key and value are temporaries that live until this call returns.
    session.Module()->ApplySetting(section.c_str(), ToUtf16(key).c_str(), 0, 0, ToUtf16(value).c_str());
    // Lookup gives an optional, and an empty one differs from every string, so a value that never
    // arrived is caught as well as a wrong one. Saving comes after this test, so a failed change
    // is not written by this command.
    if (session.Store().Lookup(key).first != value)
        throw HostError(ExitCode::SettingsFailed,
                        "the plug-in did not pass " + key + " on to the settings store.");
    session.Store().Save();
    std::printf("%s=%s   (saved in %s)\n", key.c_str(), value.c_str(), session.Store().Path().c_str());
}

void ConfigReset()
{
    const auto path = DefaultSettingsPath();
    std::error_code error;
    // Having no file is the state a reset aims for, so it is told as a plain message and not as a
    // failure.
    if (!std::filesystem::exists(path, error)) {
        std::printf("no settings file at %s: every setting already has its default\n", path.c_str());
        return;
    }
    if (!std::filesystem::remove(path, error) || error)
        throw HostError(ExitCode::SettingsFailed,
                        "cannot remove " + path.string() + ": " + error.message() + ".");
    std::printf("removed %s: every setting is back to its default\n", path.c_str());
}

void ApplyAction(Session& session, const std::string& typedKey)
{
    const SettingInfo& entry = session.Entry(typedKey);
    const std::string& key = entry.key;
    if (entry.type != mox::SettingType::Action)
        throw HostError(ExitCode::Usage,
                        key + " is a value, not an action; change it with 'velmidi config set " + key +
                            " VALUE'. The actions are ExecTimidiS4, ExecTimidi95 and OpenTimidi95Folder.");
    const std::string renderer = session.Store().Lookup(kRendererKey).first.value_or("");
    const auto slash = renderer.rfind('/');
    // An empty renderer path has no slash either, so this one test also covers a renderer that is
    // not set.
    if (slash == std::string::npos)
        throw HostError(ExitCode::NoRenderer,
                        key +
                            " acts on the folder of TimidiCPPath, which is not set; set it "
                            "with 'velmidi config set TimidiCPPath PATH'.");
    // The slash is kept: "/opt/synth/player" gives "/opt/synth/", and "/player" gives "/" instead
    // of an empty path.
    const std::filesystem::path folder = renderer.substr(0, slash + 1);
    // What the plug-in would do on Windows may mean nothing here: say so
    // instead of starting nothing in silence.
    const std::string cannot = WhyActionCannotRun(key, folder);
    if (!cannot.empty()) {
        // Returns normally after the explanation, so the caller sees no error, and the plug-in is
        // not called.
        std::printf("%s: %s\n", key.c_str(), cannot.c_str());
        return;
    }
    const std::u16string section = ToUtf16(kGeneralSection);
    // The key alone names what to run, so the value is empty. Unlike in ConfigSet, nothing is
    // looked up or saved afterwards, because an action leaves no value to keep.
    session.Module()->ApplySetting(section.c_str(), ToUtf16(key).c_str(), 0, 0, u"");
    std::printf("%s (%s): %s\n", key.c_str(), entry.label.c_str(), ActionDone(key, folder).c_str());
}

}  // namespace velmidi::host
