// SPDX-License-Identifier: MIT
#pragma once

// A second reader of the tags we lay, independent of the TagLib we render them with: Python's
// mutagen (Debian's python3-mutagen, installed by scripts/setup.sh), run on the saved file.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

struct MutagenRead {
    QString error;  // empty when mutagen read the file
    QString kind;   // mutagen's class for the file: MP3, MonkeysAudio, MP4
    QString title;
    QString artist;  // several values joined with "/"
    QString album;
    double seconds = 0;  // the audio length mutagen reports
};

inline MutagenRead mutagenRead(const QString& path)
{
    // Easy tags give title, artist and album the same names in every container; an APEv2
    // value iterates over its NUL-separated strings, a list over its items.
    static const char* const kScript = R"(
import json, sys
import mutagen
try:
    f = mutagen.File(sys.argv[1], easy=True)
except Exception as e:
    print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}))
    sys.exit(0)
if f is None:
    print(json.dumps({"error": "not a file mutagen knows"}))
    sys.exit(0)
def text(key):
    value = f.tags.get(key) if f.tags is not None else None
    return None if value is None else "/".join(str(v) for v in value)
print(json.dumps({"kind": type(f).__name__, "title": text("title"), "artist": text("artist"),
                  "album": text("album"), "seconds": f.info.length}))
)";
    MutagenRead read;
    QProcess python;
    // Debian's own python3: python3-mutagen lives in its dist-packages.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        read.error = QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError());
        return read;
    }
    const QJsonObject answer = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    read.error = answer.value(QLatin1String("error")).toString();
    read.kind = answer.value(QLatin1String("kind")).toString();
    read.title = answer.value(QLatin1String("title")).toString();
    read.artist = answer.value(QLatin1String("artist")).toString();
    read.album = answer.value(QLatin1String("album")).toString();
    read.seconds = answer.value(QLatin1String("seconds")).toDouble();
    if (answer.isEmpty())
        read.error = QStringLiteral("no answer from mutagen");
    return read;
}
