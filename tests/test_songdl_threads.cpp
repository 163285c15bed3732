// SPDX-License-Identifier: MIT
// The work songdl does off its event loop, through the real program: the tags laid and the
// playing time read on a track's worker thread (a body past what is done in place), and the
// archive and the present tracks read on a thread of their own once a run with --archive and
// --playlist ends. Small on purpose: the ThreadSanitizer stage of the test command builds
// and runs it.

#include "songdl_fixture.h"
#include "standin/sized_media.h"

#include <QTest>

using namespace songdl_test;

namespace {

// Past the size whose last steps run in place, so that they run on the worker.
constexpr qint64 kBigBody = 1 << 20;
const QString kBigName = QStringLiteral("sized big__替身.MP3");

// The MPEG audio the stand-in serves for sized-mp3:SIZE.
QByteArray servedMp3(qint64 size)
{
    const auto body = standin::SizedMedia::make(*standin::sizedContainerNamed("mp3"), "128MP3", uint64_t(size));
    if (!body)
        return {};
    const std::string bytes = body->bytes(0, size_t(body->size()));
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The bytes of a saved MPEG audio track after its ID3v2 tag; empty when it has none.
QByteArray audioAfterTag(const QByteArray& saved)
{
    if (!saved.startsWith("ID3\x03") || saved.size() < 10)
        return {};
    qint64 tag = 10;
    for (int i = 6; i < 10; ++i)
        tag += qint64(uchar(saved[i]) & 0x7f) << (7 * (9 - i));
    return saved.mid(tag);
}

// The playlist of the one big track, its line naming it as shown; 1 MiB of 128 kbps frames plays 65.5 s.
QString playlist(const char16_t* shown)
{
    return QStringLiteral("#EXTM3U\n#EXTINF:66,") + QString::fromUtf16(shown) + QLatin1Char('\n') + kBigName
        + QLatin1Char('\n');
}

}  // namespace

class SongdlThreadsTest : public SongdlFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // A tagged track past the in-place size, with its playing time for the playlist: both
    // read and written on the worker, the track saved whole and tagged.
    void bigTaggedTrack()
    {
        const Run run =
            songdl({"get", QStringLiteral("sized-mp3:%1:big").arg(kBigBody), "--playlist", "a.m3u", "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(events(jsonLines(run.out)), QStringList{QStringLiteral("saved ") + kBigName});
        QCOMPARE(audioAfterTag(contentsOf(kBigName)), servedMp3(kBigBody));
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))), playlist(u"替身 - sized big"));
    }

    // The second run of the same batch with an archive and a playlist skips the song: the
    // archive's line and the present track's playing time are read on the run's own thread,
    // and the playlist lists the track by its file's name.
    void archivedTrackListed()
    {
        const QStringList command{"batch", "-", "--archive", "songs.archive", "--playlist", "a.m3u", "-q"};
        const QByteArray input = QStringLiteral("sized-mp3:%1:big\n").arg(kBigBody).toUtf8();
        const Run first = songdl(command, input);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))), playlist(u"替身 - sized big"));
        const QByteArray saved = contentsOf(kBigName);
        QCOMPARE(audioAfterTag(saved), servedMp3(kBigBody));

        const Run second = songdl(command, input);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.err, QByteArray());
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))), playlist(u"sized big__替身"));
        QCOMPARE(contentsOf(kBigName), saved);
    }
};

QTEST_GUILESS_MAIN(SongdlThreadsTest)
#include "test_songdl_threads.moc"
