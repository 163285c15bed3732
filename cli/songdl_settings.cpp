// SPDX-License-Identifier: MIT
#include "songdl_settings.h"

#include "limit_rate.h"
#include "songdl/option_table.h"
#include "run_limits.h"
#include "text.h"
#include "base/proxy_choice.h"
#include "base/terminal_text.h"
#include "client/settings_file.h"

#include <QDir>

namespace cli {

namespace {

// A leading "~" is the home folder, as a shell would have it.
QString expandHome(const QString& path)
{
    // Only a bare "~" or a "~/" prefix is expanded, so "~anna/Music" stays as typed. In "~/Music",
    // mid(1) drops the tilde and keeps the slash, which then joins the home path to the rest.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Keys a warning names: a few, each cut short and made terminal-safe, so that a file of a
// thousand stray keys still gets a line of a few words.
QString someKeys(const QStringList& keys)
{
    // With seven stray keys, five are named and the line ends in "and 2 more"; exactly five are
    // listed with nothing after them. A key of 40 characters stays whole, while one of 41 keeps
    // its first 40 and gains an ellipsis.
    constexpr int kNamed = 5;
    constexpr int kKeyLength = 40;
    QStringList named;
    // The key is cut before it is escaped, so the cut cannot split an escape sequence. What is
    // printed may therefore be longer than 40 characters.
    for (const QString& key : keys.mid(0, kNamed))
        named << service::escapedForTerminal(key.size() > kKeyLength ? key.left(kKeyLength) + QStringLiteral("…")
                                                                     : key);
    const QString list = named.join(QStringLiteral(", "));
    if (keys.size() <= kNamed)
        return list;
    return Text::tr("%1 and %2 more").arg(list).arg(keys.size() - kNamed);
}

}  // namespace

// Walks the entries once and stores each value under its setting, stopping at the first one it
// cannot use. On an error the settings may be half filled, or hold a value just refused, so error
// must be looked at before they are applied.
SongdlSettingsResult readSongdlSettings(const QString& iniPath)
{
    SongdlSettingsResult result;
    const service::SettingsFile file = service::SettingsFile::read(iniPath);
    // Said once already by the shared settings, unless the file changed since.
    if (!file.problem().isEmpty()) {
        result.error = file.problem();
        return result;
    }
    const QString section = QLatin1String(service::kSongdlSection);
    // The three texts go in with one arg call, so a "%1" inside the path or the problem is not
    // taken for a placeholder.
    const auto bad = [&iniPath](const QString& key, const QString& problem) {
        return Text::tr("%1 in [songdl] of %2: %3").arg(key, iniPath, problem);
    };
    // Values in messages as the file holds them, with what a terminal would act on escaped.
    const auto shown = [](const QString& value) { return service::escapedForTerminal(value); };
    QStringList unknown;
    for (const service::SettingsFile::Entry& entry : file.entries()) {
        // Section and key are both matched without regard to case: "Jobs" in [SongDL] sets jobs.
        // Entries of other sections are passed over without a warning.
        if (entry.section.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        const QString key = entry.key.toLower();
        // A new setting needs its name in settingsKeys, a branch below, a field in SongdlSettings
        // and a line in applySongdlSettings. A name that is listed but has no branch would be
        // accepted and do nothing.
        if (!settingsKeys().contains(key)) {
            // Kept in the file's own spelling, so the user can find it there.
            unknown.append(entry.key);
            continue;
        }
        // Decoded only once the key is known, so a stray key with undecodable bytes costs a
        // warning and not the run.
        const std::optional<QString> text = service::utf8Text(entry.value);
        if (!text) {
            result.error = bad(key, Text::tr("the value is not UTF-8 text."));
            return result;
        }
        const QString& value = *text;
        if (key == QLatin1String("format")) {
            // The parse result goes straight into the optional: text it cannot read leaves the
            // setting unset, and that is what the next line tests. jobs, retries, limit_rate and
            // the switches work the same way.
            result.settings.formatLabels = parseFormats(value);
            if (!result.settings.formatLabels)
                result.error = bad(key, unknownFormat(shown(value)));
        } else if (key == QLatin1String("output")) {
            result.settings.folder = expandHome(value);
            if (value.isEmpty())
                result.error = bad(key, Text::tr("a folder is wanted."));
        } else if (key == QLatin1String("jobs")) {
            // In the message below the limits are filled in before the user's text, so a "%1"
            // typed as the value is printed as it is.
            result.settings.jobs = parseJobs(value);
            if (!result.settings.jobs)
                result.error = bad(key,
                                   Text::tr("a number from %1 to %2 is wanted, not \"%3\".")
                                       .arg(kMinJobs)
                                       .arg(kMaxJobs)
                                       .arg(shown(value)));
        } else if (key == QLatin1String("retries")) {
            result.settings.retries = parseRetries(value);
            if (!result.settings.retries)
                result.error = bad(key,
                                   Text::tr("a number from %1 to %2 is wanted, not \"%3\".")
                                       .arg(kMinRetries)
                                       .arg(kMaxRetries)
                                       .arg(shown(value)));
        } else if (key == QLatin1String("limit_rate")) {
            result.settings.limitRate = parseRate(value);
            if (!result.settings.limitRate)
                result.error = bad(key, Text::tr("%1 is wanted, not \"%2\".").arg(rateForms(), shown(value)));
        } else if (key == QLatin1String("tags") || key == QLatin1String("force_overwrites")
                   || key == QLatin1String("continue")) {
            // The three switches share one parse; the reference picks the field to fill, with
            // "continue" as the last case left.
            std::optional<bool>& setting = key == QLatin1String("tags") ? result.settings.tags
                : key == QLatin1String("force_overwrites")              ? result.settings.forceOverwrites
                                                                        : result.settings.continueParts;
            setting = service::parseSwitch(value);
            if (!setting)
                result.error =
                    bad(key, Text::tr("%1 is wanted, not \"%2\".").arg(service::switchSpellings(), shown(value)));
        } else if (key == QLatin1String("proxy")) {
            result.settings.proxy = value;
            // A blank proxy is accepted whatever readProxy says of it. The setting then holds that
            // blank text and is not unset, so it still replaces the default when applied.
            if (const QString problem = service::readProxy(value).problem;
                !value.trimmed().isEmpty() && !problem.isEmpty())
                result.error = bad(key, shown(problem));
        } else if (key == QLatin1String("name")) {
            result.settings.nameTemplate = value;
            // These checks return a problem only when there is one. The problem is escaped because
            // it may quote the value.
            if (const auto problem = nameTemplateProblem(value))
                result.error = bad(key, shown(*problem));
        } else if (key == QLatin1String("singer_separator")) {
            result.settings.singerSeparator = value;
        } else if (key == QLatin1String("ext_aac")) {
            result.settings.aacExtension = value;
            if (const auto problem = aacExtensionProblem(value))
                result.error = bad(key, shown(*problem));
        } else if (key == QLatin1String("prefer")) {
            // The value is escaped before it is parsed, so the problem parseLibraries reports can
            // go into the message without a second escaping.
            const LibraryList preferred = parseLibraries(shown(value));
            result.settings.prefer = preferred.keys;
            if (!preferred.problem.isEmpty())
                result.error = bad(key, preferred.problem);
        }
        // Checked after each entry, so a later entry cannot overwrite the first error. A run that
        // fails here carries no warning about unknown keys, since that is made only after the
        // loop.
        if (!result.error.isEmpty())
            return result;
    }
    if (!unknown.isEmpty())
        result.warning = Text::tr("warning: [songdl] of %1 has settings songdl does not know, left alone: %2 "
                                  "(it knows %3).")
                             .arg(iniPath, someKeys(unknown), settingsKeys().join(QStringLiteral(", ")));
    return result;
}

// A setting is used only if the file held it and the command line did not name its option;
// otherwise the option keeps the value it already has. The names in given are spelled as on the
// command line, with hyphens: the file's limit_rate is looked up as "limit-rate".
void applySongdlSettings(Options& options, const SongdlSettings& settings, const QStringList& given)
{
    if (settings.formatLabels && !given.contains(QLatin1String("format")))
        options.formatLabels = *settings.formatLabels;
    if (settings.folder && !given.contains(QLatin1String("output")))
        options.folder = *settings.folder;
    if (settings.jobs && !given.contains(QLatin1String("jobs")))
        options.jobs = *settings.jobs;
    if (settings.retries && !given.contains(QLatin1String("retries")))
        options.retries = *settings.retries;
    if (settings.limitRate && !given.contains(QLatin1String("limit-rate")))
        options.limitRate = *settings.limitRate;
    // The option that outranks this setting is the negative one: with --no-tags given, "tags =
    // true" in the file changes nothing. continueParts below follows the same pattern with
    // "no-continue".
    if (settings.tags && !given.contains(QLatin1String("no-tags")))
        options.tags = *settings.tags;
    if (settings.continueParts && !given.contains(QLatin1String("no-continue")))
        options.continueParts = *settings.continueParts;
    // The test is whether the setting is present, not whether it has text, so an empty value in
    // the file is carried over too.
    if (settings.proxy && !given.contains(QLatin1String("proxy")))
        options.proxy = *settings.proxy;
    if (settings.nameTemplate && !given.contains(QLatin1String("name")))
        options.nameTemplate = *settings.nameTemplate;
    if (settings.singerSeparator && !given.contains(QLatin1String("singer-separator")))
        options.singerSeparator = *settings.singerSeparator;
    if (settings.aacExtension && !given.contains(QLatin1String("ext-aac")))
        options.aacExtension = *settings.aacExtension;
    if (settings.prefer && !given.contains(QLatin1String("prefer")))
        options.prefer = *settings.prefer;
    // Two options decide this one value, so either of them on the command line outranks the file.
    // A setting of false is not the same as none: it chooses Keep outright.
    if (settings.forceOverwrites && !given.contains(QLatin1String("skip-existing"))
        && !given.contains(QLatin1String("force-overwrites")))
        options.existing = *settings.forceOverwrites ? ExistingTrack::Replace : ExistingTrack::Keep;
}

}  // namespace cli
