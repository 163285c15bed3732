// SPDX-License-Identifier: MIT
#include "handlers/state.h"
#include "rules/rules.h"
#include "standin/audio_files.h"
#include "raw_server.h"
#include "window_driver.h"

#include <fileref.h>
#include <tag.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The token is 256 characters long. The service must get it in its Cookie header, and the media
// host must not get it anywhere in the request.
const QString kToken = QStringLiteral("0123456789abcdef").repeated(16);

std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Takes what stands between the first and the last space of the request line, query included: "GET
// /music/get.php?m=m0&f=APE HTTP/1.1" gives "/music/get.php?m=m0&f=APE". The handlers match on the
// query too, so it must not be cut off.
std::string pathOf(const std::string& request)
{
    const std::string line = requestLine(request);
    const std::size_t start = line.find(' ') + 1;
    return line.substr(start, line.rfind(' ') - start);
}

// Gives the trimmed value of the first header of that name, in any letter case. The colon is part
// of the comparison, so a longer name with the same beginning does not match. An absent header
// gives nullopt, while one with an empty value gives an empty string.
std::optional<std::string> headerValue(const std::string& request, const std::string& name)
{
    for (const std::string& line : headerLines(request)) {
        if (QString::fromStdString(line).startsWith(QString::fromStdString(name) + QLatin1Char(':'),
                                                    Qt::CaseInsensitive))
            return QString::fromStdString(line.substr(name.size() + 1)).trimmed().toStdString();
    }
    return std::nullopt;
}

bool hasHeader(const std::string& request, const std::string& name)
{
    return headerValue(request, name).has_value();
}

// A media answer: status, headers and the given body bytes under a Content-Length of declared
// (-1: none); the server closes the connection after it, so a short body is a broken transfer.
// It has the Date of now, as from any server with a clock, unless the headers give one.
RawServer::Reply mediaAnswer(int status, const std::string& headers, const std::string& body, qint64 declared)
{
    // Without a Content-Length only the closing of the connection marks the end of the body, so
    // the receiver cannot tell a whole body from a cut one. The rows about undeclared lengths rely
    // on this.
    const std::string length = declared < 0 ? std::string() : "Content-Length: " + std::to_string(declared) + "\r\n";
    // The C locale keeps the day and month names English, as HTTP dates require, whatever the
    // locale of the machine. The search for "Date: " does not match a Last-Modified line, so a
    // case that gives only that still gets the present time.
    const std::string date = headers.find("Date: ") != std::string::npos ? std::string()
                                                                         : "Date: "
            + QLocale::c()
                  .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                  .toStdString()
            + "\r\n";
    return {"HTTP/1.1 " + std::to_string(status) + " Status\r\n" + length + "Connection: close\r\n" + date + headers
                + "\r\n" + body,
            false};
}

// Two versions of one media file, of different sizes and bytes.
std::string mediaVersion(int version)
{
    // Version 1 has 2500 bytes and version 2 has 3000. Their bytes rise in steps of 4 and of 5
    // (11, 15, 19 against 11, 16, 21), so a file joined from parts of both equals neither.
    std::string bytes(std::size_t(2000 + 500 * version), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * (version + 3) + 11) & 0xff);
    return bytes;
}

}  // namespace

Q_DECLARE_METATYPE(RawServer::Reply)

// One answer of the media host to a request with this Range ("": none).
struct MediaStep {
    // The text is compared with the whole header value, as in "bytes=1250-".
    std::string range;
    RawServer::Reply reply;
};
// A test column needs a metatype. QList of a declared type is one by itself, so MediaPlan needs no
// declaration of its own.
Q_DECLARE_METATYPE(MediaStep)
using MediaPlan = QList<MediaStep>;

// A fake music service and a media host on another port. Each song of the search has a
// title and singer; each of its formats names what the media host answers for it.
class DownloadTest : public QObject {
    Q_OBJECT

    struct Song {
        QString title;
        QString singer;
        std::map<QString, std::string> media;  // format label -> media address path or "addr:" + full address
    };

    // Guards the three maps below. Both server callbacks and all the setters take it, so a case
    // can change the answers while the servers are running.
    std::mutex mutex_;
    // The map's order is the order of the search result: "m0" is row 0, "m1" is row 1. Cases count
    // on this when they double-click a row by number.
    std::map<std::string, Song> songs_;  // by songmid
    // Answers by path alone, used when no plan fits the request. Entries stay from one case to the
    // next, so a case sets each path it uses.
    std::map<std::string, RawServer::Reply> mediaReplies_;
    // By path and Range: the answers to such requests in turn, the last kept for any further one.
    std::map<std::pair<std::string, std::string>, std::deque<RawServer::Reply>> mediaPlans_;
    // Both servers call back into this object and use the maps and the mutex. They are declared
    // after those members and are therefore destroyed before them.
    std::unique_ptr<RawServer> media_;
    std::unique_ptr<RawServer> service_;
    QTemporaryDir workDir_;
    flows::ProgramState program_;  // the state start-up would own: the window's handlers are handed it
    // The window in here is deleted by cleanupTestCase, while program_ and the servers still
    // exist.
    flows::Widgets w_;

    // Plays the three steps before the media request: a search lists the songs, a details request
    // gives a relative get.php address for each format, and get.php gives the media address. Any
    // other path gets a 404, so a wrongly built request shows as a failed download.
    RawServer::Reply serve(const std::string& request)
    {
        const std::lock_guard lock(mutex_);
        const std::string path = pathOf(request);
        if (path.rfind("/music/api.php?search=", 0) == 0) {
            QJsonArray list;
            // The search text is ignored and all songs are listed. The album is the same for each
            // song and appears only here, not in the details.
            for (const auto& [mid, song] : songs_)
                list.append(QJsonObject{{"singer", QJsonArray{QJsonObject{{"name", song.singer}}}},
                                        {"songname", song.title},
                                        {"albumname", "专辑"},
                                        {"songmid", QString::fromStdString(mid)}});
            return RawServer::answer(200, json({{"song_list", list}}));
        }
        if (path.rfind("/music/api.php?get_song=", 0) == 0) {
            // The body is "mid=" and the song's key, so dropping four characters turns "mid=m0"
            // into "m0". A key not in the map gives an HTML 404, which is how a case makes the
            // details fail after a good search.
            const auto found = songs_.find(bodyOf(request).substr(4));
            if (found == songs_.end())
                return RawServer::answer(404, "<html>no</html>");
            QJsonObject urls;
            for (const auto& [label, target] : found->second.media)
                urls.insert(label,
                            QStringLiteral("get.php?m=%1&f=%2").arg(QString::fromStdString(found->first), label));
            return RawServer::answer(
                200, json({{"song", found->second.title}, {"singer", found->second.singer}, {"url", urls}}));
        }
        if (path.rfind("/music/get.php?m=", 0) == 0) {
            const QString query = QString::fromStdString(path).section(QLatin1Char('?'), 1);
            // The query "m=m0&f=128MP3" is split at the ampersand and two characters are dropped
            // from each part, which leaves "m0" and "128MP3". The order of the parts is the one
            // written into the details answer above.
            const std::string mid = query.section(QLatin1Char('&'), 0, 0).mid(2).toStdString();
            const QString label = query.section(QLatin1Char('&'), 1, 1).mid(2);
            const std::string target = songs_.at(mid).media.at(label);
            const std::string address =
                target.rfind("addr:", 0) == 0 ? target.substr(5) : "http://" + media_->origin() + target;
            return RawServer::answer(200, json({{"url", QString::fromStdString(address)}}));
        }
        return RawServer::answer(404, "no such path");
    }

    // Looks first for a plan with exactly this path and Range, then for an answer by path alone,
    // and otherwise gives a 404. A request with a Range that the plan does not foresee therefore
    // fails instead of getting a plausible part.
    RawServer::Reply serveMedia(const std::string& request)
    {
        const std::lock_guard lock(mutex_);
        const auto planned = mediaPlans_.find({pathOf(request), headerValue(request, "Range").value_or("")});
        if (planned != mediaPlans_.end()) {
            // The reply is copied, not referenced, because pop_front destroys the element it came
            // from.
            const RawServer::Reply reply = planned->second.front();
            // The last answer stays in the queue, so front is valid for any number of requests,
            // including those that Qt's HTTP layer repeats on its own.
            if (planned->second.size() > 1)
                planned->second.pop_front();
            return reply;
        }
        const auto found = mediaReplies_.find(pathOf(request));
        return found == mediaReplies_.end() ? RawServer::answer(404, "<html>not found</html>") : found->second;
    }

    // Replaces the whole list, so songs of an earlier case do not turn up in the next search.
    void setSongs(std::map<std::string, Song> songs)
    {
        const std::lock_guard lock(mutex_);
        songs_ = std::move(songs);
    }

    void setMedia(const std::string& path, RawServer::Reply reply)
    {
        const std::lock_guard lock(mutex_);
        mediaReplies_[path] = std::move(reply);
    }

    // Appends to the queues and never clears them, so a path must belong to one case only. Steps
    // with the same Range are answered in the order of the plan, while steps with different Ranges
    // wait independently of each other.
    void setMediaPlan(const std::string& path, const MediaPlan& plan)
    {
        const std::lock_guard lock(mutex_);
        for (const MediaStep& step : plan)
            mediaPlans_[{path, step.range}].push_back(step.reply);
    }

    void search() { pressSearch(program_, QStringLiteral("酷我"), QStringLiteral("歌")); }
    // The leading colons name the helper outside the class. Without them the call would find this
    // member function, which takes other arguments.
    void doubleClickRow(int row) { ::doubleClickRow(program_, row); }
    QStringList rows() const { return listedRows(w_); }

    // A good download leaves exactly these three rows in place of the search result. A failed one
    // has the waiting row and at most one more.
    static QStringList saved() { return {rules::kWaitingRow, rules::kFirstSavedRow, rules::kSecondSavedRow}; }

private slots:
    void initTestCase()
    {
        // Keeps the standard paths away from the real settings and data of the user who runs the
        // tests.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(workDir_.isValid());
        media_ = std::make_unique<RawServer>([this](const std::string& r) { return serveMedia(r); });
        service_ = std::make_unique<RawServer>([this](const std::string& r) { return serve(r); });
        service::Service svc =
            service::makeService({.service_host = QString::fromStdString(service_->origin()), .cookie_token = kToken});
        // Limits how long the "stalls" row waits for data that never comes. It is set before the
        // window is opened with this service.
        svc.noDataLimitMs = 2000;
        w_ = openWindow(program_, svc);
    }

    // Runs before each data row as well as each plain case. The folder is named after the function
    // and the row's tag, and a case without rows has a null tag, which becomes an empty string.
    void init()
    {
        // Each case starts in an empty working folder.
        const QString folder = workDir_.filePath(QString::fromLatin1(QTest::currentTestFunction())
                                                 + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir::setCurrent(folder));
        // One window serves all cases, and some of them change the format, so it is put back here.
        w_.geshilalan->setCurrentText(QStringLiteral("128MP3"));
    }

    void cleanupTestCase()
    {
        // Steps out of the temporary folder first, so that it is not the current one when workDir_
        // removes it.
        QDir::setCurrent(QDir::tempPath());
        delete w_.window;
    }

    void savesEachFormat_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fileName");
        // The label decides the extension, whatever the bytes are. Both MP3 rates lead to the same
        // name; they do not meet, because each row has its own folder.
        QTest::newRow("24AAC") << "24AAC"
                               << "晴天__周杰伦.ACC";
        QTest::newRow("128MP3") << "128MP3"
                                << "晴天__周杰伦.MP3";
        QTest::newRow("320MP3") << "320MP3"
                                << "晴天__周杰伦.MP3";
        QTest::newRow("APE") << "APE"
                             << "晴天__周杰伦.APE";
        QTest::newRow("MV") << "MV"
                            << "晴天__周杰伦.MP4";
    }

    void savesEachFormat()
    {
        QFETCH(QString, label);
        QFETCH(QString, fileName);
        const std::string path = "/media/" + label.toStdString();
        // A multiplier of 7 is odd, so every 256 bytes in a row take all byte values, zero and
        // line ends among them. A conversion as text or a stop at a zero byte would change the
        // file. At 70,000 bytes the body is also too long for one small read.
        std::string body(70'000, '\0');
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>((i * 7 + label.size()) & 0xff);
        setMedia(path, RawServer::answer(200, body));
        setSongs({{"m0", {"晴天", "周杰伦", {{label, path}}}}, {"m1", {"other", "x", {}}}});
        search();
        w_.geshilalan->setCurrentText(label);
        // Counted after the search, so this is the index of the details request and the next one
        // is the address request. The total of two more shows that nothing else was asked of the
        // service.
        const std::size_t before = service_->requests().size();
        doubleClickRow(0);

        QCOMPARE(rows(), saved());
        // The full listing is compared, so a temporary file left beside the track fails the case
        // too.
        QCOMPARE(filesHere(), QStringList{fileName});
        QCOMPARE(contentsOf(fileName), QByteArray::fromStdString(body));

        const auto requests = service_->requests();
        QCOMPARE(requests.size(), before + 2);
        QCOMPARE(requestLine(requests[before]), std::string("POST /music/api.php?get_song=kw HTTP/1.1"));
        QCOMPARE(bodyOf(requests[before]), std::string("mid=m0"));
        QCOMPARE(requestLine(requests[before + 1]), "GET /music/get.php?m=m0&f=" + label.toStdString() + " HTTP/1.1");
        // The positions of the headers are checked along with their text. The line at index 2 is
        // not compared.
        for (const std::string& request : {requests[before], requests[before + 1]}) {
            const std::vector<std::string> lines = headerLines(request);
            QCOMPARE(lines.at(0),
                     "Cookie: Tip_of_the_day=2; encrypt_data=" + kToken.toStdString()
                         + "; SL_GWPT_Show_Hide_tmp=1; SL_wptGlobTipTmp=1");
            QCOMPARE(lines.at(1), "Host: " + service_->origin());
            QCOMPARE(lines.at(3), std::string("X-Requested-With: XMLHttpRequest"));
        }
        // The media host gets none of the service's headers.
        const std::string mediaRequest = media_->requests().back();
        QCOMPARE(requestLine(mediaRequest), "GET " + path + " HTTP/1.1");
        QVERIFY(!hasHeader(mediaRequest, "Cookie"));
        QVERIFY(!hasHeader(mediaRequest, "X-Requested-With"));
        QVERIFY(mediaRequest.find(kToken.toStdString()) == std::string::npos);
        QVERIFY(mediaRequest.find("Chrome/70") == std::string::npos);
    }

    // The window keeps the bytes as served unless the settings say write_tags=true; then the
    // track has the details' title and singer and the row's album before the frames.
    void writeTagsSetting_data()
    {
        QTest::addColumn<bool>("writeTags");
        QTest::newRow("as served") << false;
        QTest::newRow("write_tags=true") << true;
    }

    void writeTagsSetting()
    {
        QFETCH(bool, writeTags);
        // The other cases get by with arbitrary bytes, but here the body has to be audio that
        // TagLib can open once the tag is written.
        const std::string body = standin::songAudio("kw001", "128MP3");
        setMedia("/media/audio", RawServer::answer(200, body));
        setSongs({{"m0", {"晴天", "周杰伦", {{QStringLiteral("128MP3"), "/media/audio"}}}}});
        program_.write_tags = writeTags;
        search();
        doubleClickRow(0);
        // Switched back right after the download and before the first check: a failed check
        // returns from the function, and the setting would otherwise stay on for the cases that
        // follow.
        program_.write_tags = false;

        const QString fileName = QStringLiteral("晴天__周杰伦.MP3");
        QCOMPARE(rows(), saved());
        const QByteArray media = QByteArray::fromStdString(body);
        if (!writeTags) {
            QCOMPARE(contentsOf(fileName), media);
            return;
        }
        const QByteArray tagged = contentsOf(fileName);
        // The tag may only be put in front. The file must still end with the served bytes,
        // unchanged.
        QVERIFY(tagged.startsWith("ID3") && tagged.endsWith(media));
        TagLib::FileRef ref(QFile::encodeName(fileName).constData());
        QVERIFY(!ref.isNull() && ref.tag());
        // The bytes are asked for as UTF-8, the form in which fromStdString reads them. Title and
        // artist come from the details answer, the album from the search row.
        QCOMPARE(QString::fromStdString(ref.tag()->title().to8Bit(true)), QStringLiteral("晴天"));
        QCOMPARE(QString::fromStdString(ref.tag()->artist().to8Bit(true)), QStringLiteral("周杰伦"));
        QCOMPARE(QString::fromStdString(ref.tag()->album().to8Bit(true)), QStringLiteral("专辑"));
    }

    void fileNameLosesForbiddenCharacters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("singer");
        QTest::addColumn<QString>("fileName");
        // Forbidden characters are dropped, not replaced: "AC/DC" and "Band: X" give "ACDC__Band
        // X". The two underscores between title and singer are added afterwards and stay even when
        // both are empty.
        QTest::newRow("slash-colon") << "AC/DC"
                                     << "Band: X"
                                     << "ACDC__Band X.MP3";
        // The nine are backslash, slash, colon, asterisk, question mark, double quote, less-than,
        // greater-than and bar, spread over title and singer so that both are seen to be filtered.
        QTest::newRow("all-nine") << "a\\b/c:d*e?f"
                                  << "\"g<h>i|j"
                                  << "abcdef__ghij.MP3";
        QTest::newRow("both-empty") << ""
                                    << ""
                                    << "__.MP3";
        QTest::newRow("dots-spaces-kept") << " .hidden. "
                                          << "x y"
                                          << " .hidden. __x y.MP3";
        // Dots go only from the very start of the name. In the row above a space comes first, and
        // there the dot stays.
        QTest::newRow("leading-dots-gone") << "..hidden"
                                           << "x"
                                           << "hidden__x.MP3";
        // U+202E reverses the direction of the text after it, so "gpj.exe" could be displayed as
        // if it ended in "jpg". It is removed like the line feed, and the real ending .MP3 stays
        // last.
        QTest::newRow("singer-override-and-line-feed") << "歌"
                                                       << "甲\u202Egpj.exe\n"
                                                       << "歌__甲gpj.exe.MP3";
        // Shortened to 200 bytes, the extension kept.
        QTest::newRow("name-too-long") << QString(300, QLatin1Char('n')) << "s"
                                       << QString(196, QLatin1Char('n')) + ".MP3";
    }

    void fileNameLosesForbiddenCharacters()
    {
        QFETCH(QString, title);
        QFETCH(QString, singer);
        QFETCH(QString, fileName);
        setMedia("/media/n", RawServer::answer(200, "named"));
        setSongs({{"m0", {title, singer, {{"128MP3", "/media/n"}}}}});
        search();
        doubleClickRow(0);
        QCOMPARE(rows(), saved());
        QCOMPARE(filesHere(), QStringList{fileName});
        QCOMPARE(contentsOf(fileName), QByteArray("named"));
    }

    void mediaRedirectsAreFollowedOverHttp()
    {
        // The Location has no host, so it must be resolved against the media host. The body of the
        // second path proves that the redirect was followed, since the first path's body is empty.
        setMedia("/media/moved", RawServer::answer(301, "", "Location: /media/here\r\n"));
        setMedia("/media/here", RawServer::answer(200, "redirected body"));
        setSongs({{"m0", {"r", "d", {{"128MP3", "/media/moved"}}}}});
        search();
        doubleClickRow(0);
        QCOMPARE(rows(), saved());
        QCOMPARE(contentsOf("r__d.MP3"), QByteArray("redirected body"));
    }

    void secondDownloadReplacesTheFirst()
    {
        // The first body is the longer one on purpose: writing the second over it without
        // truncating would leave the old tail in the file.
        setMedia("/media/r", RawServer::answer(200, "first body, longer than the second"));
        setSongs({{"m0", {"歌", "人", {{"128MP3", "/media/r"}}}}});
        search();
        doubleClickRow(0);
        QCOMPARE(contentsOf("歌__人.MP3"), QByteArray("first body, longer than the second"));
        setMedia("/media/r", RawServer::answer(200, "second"));
        // The download has replaced the song rows with message rows, so a new search is needed
        // before row 0 is a song again.
        search();
        doubleClickRow(0);
        QCOMPARE(rows(), saved());
        QCOMPARE(filesHere(), QStringList{"歌__人.MP3"});
        QCOMPARE(contentsOf("歌__人.MP3"), QByteArray("second"));
    }

    // A title that makes the name "<title>__s.MP3" that many bytes: saved shortened to 200
    // bytes, and saved again over the first.
    void longNamesSavedAndSavedAgain_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("fileName");
        // The title is one or two "a"s and then 长s (3 bytes each); 196 bytes are left for it.
        const QString cut = QStringLiteral("aa") + QString(64, QChar(0x957f)) + QStringLiteral(".MP3");
        // "__s.MP3" takes 7 bytes, so 248 leaves a title of 241: one "a" and 80 characters of 3
        // bytes. Of the 196 bytes left for the name, "a" takes 1 and 65 characters take 195, which
        // fills it exactly.
        QTest::newRow("248") << 248 << QStringLiteral("a") + QString(65, QChar(0x957f)) + QStringLiteral(".MP3");
        // With two "a"s, 64 characters make 194 bytes and a 65th would make 197. The name stops at
        // 194 instead of splitting a character, and the file name is 198 bytes long with its
        // extension.
        QTest::newRow("249") << 249 << cut;
        QTest::newRow("255") << 255 << cut;
        QTest::newRow("300") << 300 << cut;
    }

    void longNamesSavedAndSavedAgain()
    {
        QFETCH(int, bytes);
        QFETCH(QString, fileName);
        // The remainder by 3 is made up with "a"s and the rest with 3-byte characters, so any
        // length can be hit exactly. The comparison below checks this arithmetic before anything
        // is downloaded.
        const int titleBytes = bytes - int(QByteArrayLiteral("__s.MP3").size());
        const QString title = QString(titleBytes % 3, QLatin1Char('a')) + QString(titleBytes / 3, QChar(0x957f));
        QCOMPARE((title + QStringLiteral("__s.MP3")).toUtf8().size(), bytes);
        setSongs({{"m0", {title, "s", {{"128MP3", "/media/long"}}}}});
        // The second round must shorten the title to the same name. A different cut would leave
        // two files, and the listing would show it.
        for (const char* body : {"first, longer body", "second"}) {
            setMedia("/media/long", RawServer::answer(200, body));
            search();
            doubleClickRow(0);
            QCOMPARE(rows(), saved());
            QCOMPARE(filesHere(), QStringList{fileName});
            QCOMPARE(contentsOf(fileName), QByteArray(body));
        }
        QVERIFY(fileName.toUtf8().size() <= 200);
    }

    // A link standing at the track's name is replaced by the new regular file: nothing is
    // written through it, and no permission bit of its target is carried over.
    void linkAtTheNameIsReplaced_data()
    {
        QTest::addColumn<QString>("target");  // where the link points, in a folder elsewhere
        QTest::addColumn<int>("targetMode");  // 0: no such file (a dangling link)
        QTest::newRow("file-elsewhere") << "elsewhere/notes.txt" << 0600;
        QTest::newRow("dangling") << "elsewhere/missing" << 0;
        QTest::newRow("executable") << "elsewhere/tool" << 0755;
    }

    void linkAtTheNameIsReplaced()
    {
        QFETCH(QString, target);
        QFETCH(int, targetMode);
        const QTemporaryDir elsewhere;
        const QString targetPath = elsewhere.filePath(target);
        // The folder is made for the dangling link too. Without it a write through the link would
        // fail for lack of a folder, and the case could not tell that from a link properly
        // replaced.
        QVERIFY(QDir().mkpath(QFileInfo(targetPath).path()));
        const QByteArray targetBytes = "#!/bin/sh\necho kept\n";
        if (targetMode != 0) {
            QFile file(targetPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(targetBytes);
            file.close();
            // The mode is set after the file is closed and does not depend on the umask, as a mode
            // given at creation would.
            QVERIFY(::chmod(QFile::encodeName(targetPath).constData(), mode_t(targetMode)) == 0);
        }
        QVERIFY(QFile::link(targetPath, "链__接.MP3"));
        setMedia("/media/l", RawServer::answer(200, "the new track"));
        setSongs({{"m0", {"链", "接", {{"128MP3", "/media/l"}}}}});
        search();
        doubleClickRow(0);

        QCOMPARE(rows(), saved());
        QCOMPARE(filesHere(), QStringList{"链__接.MP3"});
        const QFileInfo track("链__接.MP3");
        QVERIFY(!track.isSymLink());
        QVERIFY(track.isFile());
        QCOMPARE(contentsOf("链__接.MP3"), QByteArray("the new track"));
        struct stat info { };
        // lstat describes the name itself. stat would follow a link and report on its target.
        QVERIFY(::lstat("链__接.MP3", &info) == 0);
        // The umask can only be read by setting it, so it is set to 0 and put back at once, with
        // no file created in between.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The mode must be that of a plain new file: 0644 under a umask of 022, 0600 under 077.
        // The mask 07777 leaves out the file type bits, and an executable target must not lend its
        // 0755.
        QCOMPARE(info.st_mode & 07777, 0644 & ~mask);
        // A dangling link must not have caused its target to be created. An existing target must
        // keep both its bytes and its mode.
        if (targetMode == 0) {
            QVERIFY(!QFileInfo::exists(targetPath));
        } else {
            QFile kept(targetPath);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), targetBytes);
            QVERIFY(::stat(QFile::encodeName(targetPath).constData(), &info) == 0);
            QCOMPARE(int(info.st_mode & 07777), targetMode);
        }
    }

    // Every failure inside the download shows the sorry row, leaves no file and no
    // temporary file, and leaves an earlier good track of the same name as it was.
    void failuresKeepTheEarlierTrack_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<RawServer::Reply>("reply");
        // Given to the rows in which the media host is not the cause. The bytes are there to be
        // had, so the failure has to come from the label, the address or the name.
        const RawServer::Reply ok = RawServer::answer(200, "bytes");
        // The details offer only 128MP3 and 24AAC, so a download with this label finds no address
        // for its format.
        QTest::newRow("format-lacking") << "APE"
                                        << "t" << QByteArray("/media/f") << ok;
        QTest::newRow("typed-label") << "FLAC"
                                     << "t" << QByteArray("/media/f") << ok;
        QTest::newRow("status-404") << "128MP3"
                                    << "t" << QByteArray("/media/f") << RawServer::answer(404, "<html>gone</html>");
        QTest::newRow("status-500") << "128MP3"
                                    << "t" << QByteArray("/media/f") << RawServer::answer(500, "oops");
        // 100,000 bytes are declared and 5,000 sent before the connection closes. No path leads to
        // the missing bytes, since the same short answer is given to any further request.
        QTest::newRow("cut-short") << "128MP3"
                                   << "t" << QByteArray("/media/f")
                                   << RawServer::Reply{
                                          "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"
                                              + std::string(5000, 'x'),
                                          false};
        // The same short body, but the connection is held open. Nothing marks an end here, so only
        // the limit on time without data can stop the download.
        QTest::newRow("stalls") << "128MP3"
                                << "t" << QByteArray("/media/f")
                                << RawServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"
                                                        + std::string(5000, 'x'),
                                                    true};
        QTest::newRow("redirect-to-file-scheme")
            << "128MP3"
            << "t" << QByteArray("/media/f") << RawServer::answer(302, "", "Location: file:///etc/hostname\r\n");
        // The prefix makes the fake service name this address itself, so the scheme must be
        // refused even without a redirect.
        QTest::newRow("file-scheme") << "128MP3"
                                     << "t" << QByteArray("addr:file:///etc/hostname") << ok;
        QTest::newRow("ftp-scheme") << "128MP3"
                                    << "t" << QByteArray("addr:ftp://127.0.0.1/x") << ok;
        // The bracket of the IPv6 address is never closed, so no valid URL can be made of it.
        QTest::newRow("unparsable") << "128MP3"
                                    << "t" << QByteArray("addr:http://[::1") << ok;
        QTest::newRow("nul-in-name") << "128MP3" << QStringLiteral("x") + QChar(0) + QStringLiteral("y")
                                     << QByteArray("/media/f") << ok;
    }

    void failuresKeepTheEarlierTrack()
    {
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QByteArray, target);
        QFETCH(RawServer::Reply, reply);
        // The same rules the program uses give the name, so the earlier file stands exactly where
        // the download would put its own. A label without an extension falls back to MP3 here.
        const QString name =
            rules::trackFileName(title + QStringLiteral("__s"), rules::geshi_dict(label).value_or("MP3"));
        // No file can be created under a name containing a NUL, so such a row starts from an empty
        // folder and must leave it empty.
        if (name.toUtf8().size() < 250 && !name.contains(QChar(0))) {
            QFile earlier(name);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("good earlier track");
        }
        // Taken after the earlier track is written. Comparing against it afterwards covers both a
        // new file and a lost one.
        const QStringList before = filesHere();
        setMedia("/media/f", reply);
        setSongs({{"m0", {title, "s", {{"128MP3", target.toStdString()}, {"24AAC", target.toStdString()}}}}});
        search();
        w_.geshilalan->setCurrentText(label);
        doubleClickRow(0);
        // A failure at this stage keeps the waiting row and adds the sorry row. This differs from
        // failed details, after which the waiting row stands alone.
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow(label)}));
        QCOMPARE(filesHere(), before);
        if (!before.isEmpty())
            QCOMPARE(contentsOf(name), QByteArray("good earlier track"));
    }

    // A body is saved only when it is the whole of one version of the file. Each row gives the
    // media host's answers to each Range asked (none: the whole), in turn, and the Range and
    // If-Range of the requests the program makes.
    void bodiesAreOneVersion_data()
    {
        QTest::addColumn<MediaPlan>("plan");
        QTest::addColumn<QString>("ranges");    // "range|if-range" a media request, space-separated
        QTest::addColumn<int>("savedVersion");  // 0: the sorry row, the earlier track kept
        const std::string one = mediaVersion(1);
        const std::string two = mediaVersion(2);
        const qint64 size = qint64(one.size());
        // With version 1 at 2500 bytes the break is at 1250. The rest of version 2 from there is
        // 1750 bytes long.
        const qint64 half = size / 2;
        const std::string firstHalf = one.substr(0, std::size_t(half));
        const std::string rest = one.substr(std::size_t(half));
        const std::string twoRest = two.substr(std::size_t(half));
        const std::string etagA = "ETag: \"a\"\r\n";
        const std::string etagB = "ETag: \"b\"\r\n";
        const std::string dateA = "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n";
        const std::string dateB = "Last-Modified: Wed, 16 Nov 1994 08:00:00 GMT\r\n";
        // The last position is inclusive, hence the minus one: 1250 bytes from 1250 give "bytes
        // 1250-2499/2500". The total is passed as text because it may also be "*".
        const auto range = [](qint64 first, qint64 length, const std::string& total) {
            return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/"
                + total + "\r\n";
        };
        const auto whole = [](const RawServer::Reply& reply) { return MediaStep{{}, reply}; };
        const auto from = [](qint64 first, const RawServer::Reply& reply) {
            return MediaStep{"bytes=" + std::to_string(first) + "-", reply};
        };
        const auto notSatisfiable = [](qint64 total) {
            return mediaAnswer(416, "Content-Range: bytes */" + std::to_string(total) + "\r\n", {}, 0);
        };
        // Declares 2500 bytes but sends 1250 and closes. Most plans begin with it to make the
        // program ask for the rest.
        const MediaStep brokenA = whole(mediaAnswer(200, etagA, firstHalf, size));
        // The first bar alone is the opening request, without Range or If-Range. The second entry
        // asks for the bytes from 1250 on, provided the ETag is still "a".
        const QString askedA = QStringLiteral("| bytes=%1-|\"a\"").arg(half);
        // The range is worked out from the length of the body given, so header and body agree. A
        // row that needs them to disagree builds its answer itself.
        const auto restOfA = [&](const std::string& headers, const std::string& total, const std::string& body) {
            return from(
                half,
                mediaAnswer(206, etagA + headers + range(half, qint64(body.size()), total), body, qint64(body.size())));
        };

        QTest::newRow("resumed") << MediaPlan{brokenA, restOfA({}, std::to_string(size), rest)} << askedA << 1;
        // The ETag names the version; another Last-Modified does not matter then.
        QTest::newRow("etag-kept-date-changed") << MediaPlan{whole(mediaAnswer(200, etagA + dateA, firstHalf, size)),
                                                             restOfA(dateB, std::to_string(size), rest)}
                                                << askedA << 1;
        // A part of another version starts the body over, with a request for the whole.
        const std::string twoRange = range(half, qint64(twoRest.size()), std::to_string(two.size()));
        // The part says ETag "b" where "a" was asked for, so the first 1250 bytes are of no use.
        // The lone bar added at the end is the fresh request for the whole, answered by the second
        // entry queued without a Range.
        QTest::newRow("etag-changed")
            << MediaPlan{brokenA, from(half, mediaAnswer(206, etagB + twoRange, twoRest, qint64(twoRest.size()))),
                         whole(mediaAnswer(200, etagB, two, qint64(two.size())))}
            << askedA + QStringLiteral(" |") << 2;
        // Without an ETag, Last-Modified serves as the validator and is sent back unchanged in
        // If-Range. It counts because the answer's own Date is the present time, long after it.
        QTest::newRow("date-changed")
            << MediaPlan{whole(mediaAnswer(200, dateA, firstHalf, size)),
                         from(half, mediaAnswer(206, dateB + twoRange, twoRest, qint64(twoRest.size()))),
                         whole(mediaAnswer(200, dateB, two, qint64(two.size())))}
            << QStringLiteral("| bytes=%1-|Tue, 15 Nov 1994 12:45:26 GMT |").arg(half) << 2;
        // Changed again on every request: given up after four.
        QTest::newRow("changed-every-time")
            << MediaPlan{brokenA,
                         from(half, mediaAnswer(206, etagB + range(half, half, std::to_string(size)), rest, half)),
                         whole(mediaAnswer(200, etagB, two.substr(0, 100), qint64(two.size()))),
                         from(100,
                              mediaAnswer(206, "ETag: \"c\"\r\n" + range(100, 100, std::to_string(two.size())),
                                          two.substr(100, 100), 100))}
            << askedA + QStringLiteral(" | bytes=100-|\"b\"") << 0;
        // Without a validator nothing ties a part to what came first: the whole is asked again.
        QTest::newRow("no-validator")
            << MediaPlan{whole(mediaAnswer(200, {}, firstHalf, size)), whole(mediaAnswer(200, {}, one, size)),
                         from(half, mediaAnswer(206, range(half, half, std::to_string(size)), rest, half))}
            << QStringLiteral("|") << 1;
        // A weak ETag, or a Last-Modified in the second of the answer's Date, may be shared by
        // two versions: nothing is resumed on it, the whole is asked again.
        const std::string weak = "ETag: W/\"a\"\r\n";
        // The last step is there as a trap. A program that resumed on a weak ETag would get a
        // fitting part and save the right bytes, and only the list of requests would show it. The
        // two requests for the whole are alike, so they appear as one bar.
        QTest::newRow("weak-etag")
            << MediaPlan{whole(mediaAnswer(200, weak, firstHalf, size)), whole(mediaAnswer(200, weak, one, size)),
                         from(half, mediaAnswer(206, weak + range(half, half, std::to_string(size)), rest, half))}
            << QStringLiteral("|") << 1;
        // Carrying its own Date keeps mediaAnswer from adding the present time, which would make
        // the Last-Modified acceptable.
        const std::string sameSecond = dateA + "Date: Tue, 15 Nov 1994 12:45:26 GMT\r\n";
        QTest::newRow("date-in-the-same-second")
            << MediaPlan{whole(mediaAnswer(200, sameSecond, firstHalf, size)),
                         whole(mediaAnswer(200, sameSecond, one, size)),
                         from(half, mediaAnswer(206, sameSecond + range(half, half, std::to_string(size)), rest, half))}
            << QStringLiteral("|") << 1;
        // A part naming another total than the declared length, or none; starting elsewhere; too long.
        QTest::newRow("other-total") << MediaPlan{brokenA, restOfA({}, std::to_string(size + 10), rest + "0123456789")}
                                     << askedA << 0;
        // The length was declared as 2500 at first. A part that gives no total cannot confirm it,
        // although its bytes are the right ones.
        QTest::newRow("unknown-total") << MediaPlan{brokenA, restOfA({}, "*", rest)} << askedA << 0;
        // The part begins at 1249, one byte before the place asked for, and runs to 2499.
        // Appending it would double a byte.
        QTest::newRow("wrong-start") << MediaPlan{brokenA,
                                                  from(half,
                                                       mediaAnswer(
                                                           206, etagA + range(half - 1, half + 1, std::to_string(size)),
                                                           one.substr(std::size_t(half) - 1), half + 1))}
                                     << askedA << 0;
        // The header promises 1250 bytes and the body has 1252, so header and length contradict
        // each other.
        QTest::newRow("part-too-long")
            << MediaPlan{brokenA,
                         from(half,
                              mediaAnswer(206, etagA + range(half, half, std::to_string(size)), rest + "xx", half + 2))}
            << askedA << 0;
        // A 416 confirms the end only of a body whose length was never declared, at the bytes received.
        QTest::newRow("416-after-declared-length")
            << MediaPlan{brokenA, from(half, notSatisfiable(half))} << askedA << 0;
        // All 2500 bytes arrive, but with no declared length the program cannot know that and asks
        // for more from byte 2500.
        const MediaStep undeclared = whole(mediaAnswer(200, {}, one, -1));
        // The total in the 416 equals the bytes received, so the body is complete. The empty
        // If-Range is expected, since the answer had no validator to send back.
        QTest::newRow("416-confirms-undeclared")
            << MediaPlan{undeclared, from(size, notSatisfiable(size))} << QStringLiteral("| bytes=%1-|").arg(size) << 1;
        // A total of 2499 is one byte less than was received, so these bytes cannot be that file.
        QTest::newRow("416-short-of-undeclared") << MediaPlan{undeclared, from(size, notSatisfiable(size - 1))}
                                                 << QStringLiteral("| bytes=%1-|").arg(size) << 0;
        // A request without Range takes only a 200.
        QTest::newRow("part-without-range")
            << MediaPlan{whole(mediaAnswer(206, range(0, 1000, std::to_string(size)), one.substr(0, 1000), 1000))}
            << QStringLiteral("|") << 0;
        // The body is complete and has the declared length; the status alone makes it
        // unacceptable.
        QTest::newRow("status-203") << MediaPlan{whole(mediaAnswer(203, {}, one, size))} << QStringLiteral("|") << 0;
        // An encoded body is never saved as it came.
        QTest::newRow("gzip") << MediaPlan{whole(mediaAnswer(200, "Content-Encoding: gzip\r\n", one, size))}
                              << QStringLiteral("|") << 0;
        // Only the second answer is encoded, so the check has to be made on each part, not just on
        // the first answer.
        QTest::newRow("encoded-rest") << MediaPlan{brokenA,
                                                   restOfA("Content-Encoding: br\r\n", std::to_string(size), rest)}
                                      << askedA << 0;
        // The value identity means that no encoding was applied, so the header by itself is no
        // reason to refuse.
        QTest::newRow("identity") << MediaPlan{whole(mediaAnswer(200, "Content-Encoding: identity\r\n", one, size))}
                                  << QStringLiteral("|") << 1;
    }

    void bodiesAreOneVersion()
    {
        QFETCH(MediaPlan, plan);
        QFETCH(QString, ranges);
        QFETCH(int, savedVersion);
        {
            // The block ends the life of the QFile, which writes out its buffer and closes it
            // before the download begins.
            QFile earlier("v__s.MP3");
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("good earlier track");
        }
        // The tag makes the path unique to the row. Plans are only ever added to, so with a shared
        // path one row would get the leftover answers of another.
        const std::string path = "/media/v/" + std::string(QTest::currentDataTag());
        setMediaPlan(path, plan);
        setSongs({{"m0", {"v", "s", {{"128MP3", path}}}}});
        const std::size_t before = media_->requests().size();
        search();
        doubleClickRow(0);

        // Qt's HTTP layer may send a request again by itself when its connection closes early;
        // the program's own requests are the distinct ones in a row.
        QStringList asked;
        const auto requests = media_->requests();
        // Neighbouring equal requests count once. A program that really asks twice for the whole
        // therefore shows as a single bar, and the rows that ask again are told apart by what is
        // saved.
        for (std::size_t i = before; i < requests.size(); ++i) {
            const QString request = QString::fromStdString(headerValue(requests[i], "Range").value_or("") + "|"
                                                           + headerValue(requests[i], "If-Range").value_or(""));
            if (asked.isEmpty() || asked.last() != request)
                asked.append(request);
        }
        // Compared before the saved bytes, because a right file reached through a wrong request
        // must fail as well.
        QCOMPARE(asked.join(QLatin1Char(' ')), ranges);
        QCOMPARE(filesHere(), QStringList{"v__s.MP3"});
        if (savedVersion == 0) {
            QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow("128MP3")}));
            QCOMPARE(contentsOf("v__s.MP3"), QByteArray("good earlier track"));
        } else {
            QCOMPARE(rows(), saved());
            QCOMPARE(contentsOf("v__s.MP3"), QByteArray::fromStdString(mediaVersion(savedVersion)));
        }
    }

    void writeRefusedByTheFolder()
    {
        setMedia("/media/w", RawServer::answer(200, "new"));
        setSongs({{"m0", {"w", "s", {{"128MP3", "/media/w"}}}}});
        // A folder standing where the track would go cannot be replaced by a file.
        QVERIFY(QDir().mkdir("w__s.MP3"));
        search();
        doubleClickRow(0);
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow("128MP3")}));
        QCOMPARE(filesHere(), QStringList{"w__s.MP3"});
        QVERIFY(QFileInfo("w__s.MP3").isDir());

        // A folder the program may not write into; root may write anywhere but in /proc.
        QVERIFY(QDir().rmdir("w__s.MP3"));
        // The path is kept because the current folder may be changed to /proc below.
        const QString here = QDir::currentPath();
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(QDir::setCurrent("/proc"));
        else
            QFile::setPermissions(".", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        search();
        doubleClickRow(0);
        // Folder and permissions are restored before the checks, so a failed check cannot leave
        // the later cases in /proc or a folder that the clean-up is unable to empty.
        QDir::setCurrent(here);
        if (!root)
            QFile::setPermissions(".", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow("128MP3")}));
        QCOMPARE(filesHere(), QStringList());
        QVERIFY(!QFileInfo::exists("/proc/w__s.MP3"));
    }

    // A current folder whose name is not UTF-8 ("caf\xe9"): the track is saved in it, by its
    // bytes, not refused as if the format were missing.
    void savedInAFolderNamedNotInUtf8()
    {
        setMedia("/media/n", RawServer::answer(200, "latin-1 folder"));
        setSongs({{"m0", {"n", "s", {{"128MP3", "/media/n"}}}}});
        const QByteArray folder("caf\xe9");
        // The system calls take the byte 0xE9 as it is. Going through QString would turn it into
        // something else, and another folder would be made.
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(::chdir(folder.constData()) == 0);
        search();
        doubleClickRow(0);
        // Back in the case's own folder before anything is checked, so that the relative path
        // below is right.
        QVERIFY(::chdir("..") == 0);
        QCOMPARE(rows(), saved());
        QFile track;
        // The file is opened by its bytes and only the descriptor is given to QFile, which closes
        // it in the end because of AutoCloseHandle.
        const int fd = ::open((folder + "/n__s.MP3").constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0 && track.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(track.readAll(), QByteArray("latin-1 folder"));
        // Qt could not remove them with the test's folder.
        QVERIFY(::unlink((folder + "/n__s.MP3").constData()) == 0 && ::rmdir(folder.constData()) == 0);
    }

    void messageRowsOnDoubleClick()
    {
        setMedia("/media/m", RawServer::answer(200, "m"));
        // None of the songs has an address for 128MP3. The third has one for FLAC2, a label made
        // up so that its digit names a stored row.
        setSongs({{"m0", {"a", "b", {}}}, {"m1", {"c", "d", {}}}, {"m2", {"e", "f", {{"FLAC2", "/media/m"}}}}});
        search();
        // The sorry row of a listed format names a row past the last stored one.
        doubleClickRow(0);
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow("128MP3")}));
        // The sorry row contains "128MP3", so the number read from it is 128. There are three
        // stored songs, hence the waiting row alone and no request.
        std::size_t before = service_->requests().size();
        doubleClickRow(1);
        QCOMPARE(rows(), QStringList{rules::kWaitingRow});
        QCOMPARE(service_->requests().size(), before);
        // The waiting row has no digit: the prompt row; so has the prompt row itself.
        doubleClickRow(0);
        QCOMPARE(rows(), QStringList{rules::kPromptRow});
        doubleClickRow(0);
        QCOMPARE(rows(), QStringList{rules::kPromptRow});
        // A typed label with digits: its first digit run is the row number.
        search();
        // The first digit run of "FLAC2" is 2. Double-clicking its sorry row therefore asks for
        // the third song, "m2", whichever song had failed.
        w_.geshilalan->setCurrentText("FLAC2");
        doubleClickRow(0);
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow("FLAC2")}));
        before = service_->requests().size();
        doubleClickRow(1);
        QCOMPARE(bodyOf(service_->requests().at(before)), std::string("mid=m2"));
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::sorryRow("FLAC2")}));  // FLAC2 has no extension
        // Either saved row: the prompt.
        w_.geshilalan->setCurrentText("128MP3");
        setSongs({{"m0", {"a", "b", {{"128MP3", "/media/m"}}}}});
        search();
        doubleClickRow(0);
        QCOMPARE(rows(), saved());
        doubleClickRow(2);
        QCOMPARE(rows(), QStringList{rules::kPromptRow});
    }

    void doubleClickBelowTheLastRowTakesTheLast()
    {
        setMedia("/media/l", RawServer::answer(200, "last"));
        setSongs({{"m0", {"a", "b", {}}}, {"m1", {"last", "one", {{"128MP3", "/media/l"}}}}});
        search();
        // The point is 40 pixels below the last item, where the list has no row. The click must be
        // taken as one on row 1.
        const QRect lastRow = w_.confirmLabel->visualItemRect(w_.confirmLabel->item(1));
        QTest::mouseDClick(w_.confirmLabel->viewport(), Qt::LeftButton, {}, QPoint(10, lastRow.bottom() + 40));
        // The click is sent directly to the list, not through the helper, so the wait for the
        // handlers has to be written out.
        waitForHandlers(program_);
        QCOMPARE(rows(), saved());
        QCOMPARE(filesHere(), QStringList{"last__one.MP3"});
    }

    void libraryOfTheLastSearchIsAsked()
    {
        setSongs({{"m0", {"a", "b", {}}}});
        search();
        // Changing the library after the search must not affect the rows already listed: the
        // request still says kw, as it did for the search. The song has no formats, because only
        // the request matters here.
        w_.xialalan->setCurrentText(QStringLiteral("网易"));
        const std::size_t before = service_->requests().size();
        doubleClickRow(0);
        QCOMPARE(requestLine(service_->requests().at(before)), std::string("POST /music/api.php?get_song=kw HTTP/1.1"));
    }

    void failedDetailsLeaveTheWaitingRow()
    {
        setSongs({{"m0", {"a", "b", {}}}});
        search();
        setSongs({});  // the details request now answers an HTML page
        doubleClickRow(0);
        // With no details there is no track to fail, so the sorry row does not appear.
        QCOMPARE(rows(), QStringList{rules::kWaitingRow});
    }

    // A close during a download stops it at once: nothing new is saved or left, and an
    // earlier track of the same name stays as it was.
    void closeStopsTheDownload()
    {
        {
            QFile earlier("c__d.MP3");
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier track");
        }
        // The body is sent slowly, so the download is still running when the window closes after
        // 300 ms. Without the delay it might already have been saved.
        RawServer::Reply slow = RawServer::answer(200, std::string(400'000, 'c'));
        slow.trickleMs = 1;
        setMedia("/media/c", slow);
        setSongs({{"m0", {"c", "d", {{"128MP3", "/media/c"}}}}});
        search();
        // The timer fires from the event loop that runs while the double-click is being handled,
        // so the close arrives in the middle of the download.
        QTimer::singleShot(300, w_.window, [this] { w_.window->close(); });
        QElapsedTimer clock;
        clock.start();
        doubleClickRow(0);
        // Counts from the double-click, so the 300 ms before the close are included. Waiting for
        // the slow body to end is not allowed to pass.
        QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()).constData());
        QVERIFY(!w_.window->isVisible());
        // A stopped download is not reported as a failure, so there is no sorry row.
        QCOMPARE(rows(), QStringList{rules::kWaitingRow});
        QCOMPARE(filesHere(), QStringList{"c__d.MP3"});
        QCOMPARE(contentsOf("c__d.MP3"), QByteArray("earlier track"));
        // The window is shared by the whole test object and is shown again so that it is left as
        // it was found.
        w_.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.window));
    }
};

// The window needs a full application object with widgets, so the GUI form of the test main is
// used.
QTEST_MAIN(DownloadTest)
#include "test_download.moc"
