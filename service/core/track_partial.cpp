// SPDX-License-Identifier: MIT
#include "core/track_partial.h"

#include "base/diagnostics.h"
#include "base/http_date.h"
#include "core/track_file.h"
#include "platform/track_storage.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace service {

namespace {

// The first line of the metadata: what the file is, before anything of it is read as JSON.
constexpr char kMagicLine[] = "songdl partial track body\n";
constexpr int kVersion = 1;
constexpr qint64 kReplayPiece = 256 * 1024;

// A whole number stored as a JSON number, within [low, high]; -1 otherwise.
qint64 wholeNumber(const QJsonValue& value, qint64 low, qint64 high)
{
    if (!value.isDouble())
        return -1;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < double(low) || number > double(high))
        return -1;
    return qint64(number);
}

// A validator this program would have sent as If-Range: printable ASCII of bounded length, a
// strong ETag or a Last-Modified that reads as an HTTP date.
bool usableValidator(const TrackPartial::Version& version)
{
    const QByteArray& value = version.value;
    if (value.isEmpty() || value.size() > TrackPartial::kMaxValidatorBytes)
        return false;
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
        return false;
    if (version.header == "ETag")
        return !value.startsWith("W/");
    return version.header == "Last-Modified" && httpDate(value).isValid();
}

}  // namespace

TrackPartial::TrackPartial(BodySink& body) : body_(body) { }

TrackPartial::~TrackPartial()
{
    remove();
}

void TrackPartial::open(std::intptr_t folder, const QString& trackName, const Identity& identity, Use use)
{
    remove();
    name_ = QLatin1Char('.') + trackName + QStringLiteral(".songdl-part");
    if (fileNameProblem(name_))
        return;  // a track name near the limit leaves no room for the suffix: nothing is kept
    folder_ = folder;
    identity_ = identity;
    if (use == Use::StartOver) {
        platform::removeKept(folder_, name_);
        return;
    }
    fd_ = platform::openKept(folder_, name_);
    if (fd_ != platform::kNoHandle) {
        QString why;
        if (judge(why)) {
            // Blanked while this run adds to it: only keep() makes it trusted again.
            const QByteArray blank(kMetadataBytes, '\0');
            if (platform::writeAt(fd_, 0, blank.constData(), blank.size())) {
                state_ = State::Open;
                held_ = kept_;
                qCDebug(lcDownload).noquote() << "continuing" << name_ << "from byte" << kept_;
                return;
            }
            why = QStringLiteral("its metadata cannot be written");
        }
        qCDebug(lcDownload).noquote() << "starting over:" << name_ << why;
        platform::close(fd_);
        fd_ = platform::kNoHandle;
        kept_ = 0;
        version_ = {};
    }
    platform::removeKept(folder_, name_);
    // Made new, never through what may stand there; where it cannot be, there is no part.
    if (platform::createKept(folder_, name_, fd_) != platform::Outcome::Done) {
        fd_ = platform::kNoHandle;
        return;
    }
    if (!platform::truncateTo(fd_, kMetadataBytes)) {
        state_ = State::Broken;
        return;
    }
    held_ = 0;
    state_ = State::Open;
}

// Whether the part at fd_ holds the start of the body wanted, with what the next request
// needs: every field of its metadata checked, its size the metadata's and its own.
bool TrackPartial::judge(QString& why)
{
    const qint64 size = platform::sizeOf(fd_);
    if (size < kMetadataBytes || size > kMetadataBytes + kMaxTotal) {
        why = QStringLiteral("its size is not one this program leaves");
        return false;
    }
    QByteArray block(kMetadataBytes, '\0');
    if (!platform::readAt(fd_, 0, block.data(), block.size())) {
        why = QStringLiteral("its metadata cannot be read");
        return false;
    }
    if (!block.startsWith(kMagicLine)) {
        why = QStringLiteral("it is not a part this program kept");
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(block.mid(qsizetype(sizeof kMagicLine) - 1).trimmed(), &error);
    const QJsonObject meta = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || wholeNumber(meta.value(QLatin1String("version")), kVersion, kVersion) != kVersion) {
        why = QStringLiteral("its metadata is not of this version");
        return false;
    }
    if (meta.value(QLatin1String("library")) != identity_.library
        || meta.value(QLatin1String("song")) != identity_.songId
        || meta.value(QLatin1String("format")) != identity_.format) {
        why = QStringLiteral("it holds another song");
        return false;
    }
    Version version{meta.value(QLatin1String("validator_header")).toString().toLatin1(),
                    meta.value(QLatin1String("validator")).toString().toLatin1(),
                    wholeNumber(meta.value(QLatin1String("total")), 2, kMaxTotal)};
    const qint64 held = wholeNumber(meta.value(QLatin1String("held")), 1, kMaxTotal);
    if (!meta.value(QLatin1String("validator")).isString() || !usableValidator(version) || version.total < 0 || held < 0
        || held >= version.total || size != kMetadataBytes + held) {
        why = QStringLiteral("its metadata does not describe what it holds");
        return false;
    }
    version_ = version;
    kept_ = held;
    return true;
}

bool TrackPartial::replay(std::stop_token stop)
{
    QByteArray piece;
    for (qint64 done = 0; done < kept_;) {
        if (stop.stop_requested())
            return false;
        piece.resize(qsizetype(std::min(kReplayPiece, kept_ - done)));
        if (!platform::readAt(fd_, kMetadataBytes + done, piece.data(), piece.size()) || !body_.write(piece))
            return false;
        done += piece.size();
    }
    return true;
}

bool TrackPartial::write(const QByteArray& bytes)
{
    if (state_ == State::Open) {
        if (platform::writeAt(fd_, kMetadataBytes + held_, bytes.constData(), bytes.size()))
            held_ += bytes.size();
        else
            state_ = State::Broken;  // the track goes on; only the part is lost
    }
    return body_.write(bytes);
}

bool TrackPartial::restart()
{
    if (state_ == State::Open) {
        if (platform::truncateTo(fd_, kMetadataBytes))
            held_ = 0;
        else
            state_ = State::Broken;
    }
    return body_.restart();
}

void TrackPartial::keep(const Version& version)
{
    if (state_ != State::Open || held_ <= 0 || version.total <= held_ || version.total > kMaxTotal
        || !usableValidator(version))
        return remove();
    const QJsonObject meta{
        {QLatin1String("version"), kVersion},
        {QLatin1String("library"), identity_.library},
        {QLatin1String("song"), identity_.songId},
        {QLatin1String("format"), identity_.format},
        {QLatin1String("total"), double(version.total)},
        {QLatin1String("held"), double(held_)},
        {QLatin1String("validator_header"), QString::fromLatin1(version.header)},
        {QLatin1String("validator"), QString::fromLatin1(version.value)},
    };
    QByteArray block = kMagicLine + QJsonDocument(meta).toJson(QJsonDocument::Compact) + '\n';
    if (block.size() > kMetadataBytes)
        return remove();
    block.append(kMetadataBytes - block.size(), ' ');
    // The body first, then the metadata that vouches for it.
    if (!platform::flushToDisk(fd_) || !platform::writeAt(fd_, 0, block.constData(), block.size())
        || !platform::flushToDisk(fd_))
        return remove();
    qCDebug(lcDownload).noquote() << "kept" << held_ << "of" << version.total << "bytes in" << name_;
    close();
}

void TrackPartial::remove()
{
    if (state_ == State::Closed && fd_ == platform::kNoHandle)
        return;
    close();
    platform::removeKept(folder_, name_);
}

void TrackPartial::close()
{
    if (fd_ != platform::kNoHandle)
        platform::close(fd_);
    fd_ = platform::kNoHandle;
    state_ = State::Closed;
}

}  // namespace service
