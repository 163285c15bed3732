// SPDX-License-Identifier: MIT
#include "core/track_tags.h"

#include "container_probe.h"
#include "mp4_moov.h"
#include "core/track_file.h"
#include "rules/media_table.h"

#include <cstring>
#include <optional>

namespace service {

namespace {

using rules::Container;
// A container, or none known.
using SomeContainer = std::optional<Container>;

// The first bytes are held until the container is known. MPEG audio behind leading tags
// larger than this is probed from the file instead; such tags leave room for ours in place.
constexpr qint64 kHeadMax = 256 * 1024;
// What the last steps move, pad or read at a time.
constexpr qint64 kPiece = 1024 * 1024;

// The container the format's table row names; none for a label no row has.
SomeContainer expectedContainer(const QString& format)
{
    const rules::Format* row = rules::formatByLabel(format);
    return row ? SomeContainer(row->container) : std::nullopt;
}

QString containerName(Container container)
{
    return rules::tableText(rules::containerRow(container).name);
}

// What the first bytes plainly are, for the reason when the body is not what its format says.
SomeContainer plainlyIs(const QByteArray& head)
{
    if (head.startsWith("MAC "))
        return Container::Ape;
    if (head.mid(4, 4) == "ftyp")
        return Container::Mp4;
    if (head.startsWith("ID3") || (head.size() >= 2 && uchar(head[0]) == 0xff && (uchar(head[1]) & 0xe6) == 0xe2))
        return Container::Mpeg;
    return std::nullopt;
}

}  // namespace

struct TaggedBody::Private : probe::ByteSource {
    // Each mode says what a served byte becomes. Once the container is known the body moves
    // on from Holding (or from Probing, for MPEG audio behind large leading tags) to Through
    // or to the container's mode; the MP4 modes follow in their order, and Mp4Walking may
    // still fall back to Through. Back to Holding only when the body starts over (reset).
    enum class Mode {
        Holding,      // the container is not known yet: the first bytes are held in head
        Probing,      // MPEG audio behind leading tags too large to hold: probed from the file
        Through,      // saved as served: reason says why
        MpegInPlace,  // MPEG audio: written as served; ours over the old leading tags at the end
        MpegAhead,    // MPEG audio: ours inserted ahead; the old leading tags kept aside
        Ape,          // Monkey's Audio: tags cut and appended at the end
        Mp4Walking,   // MP4: top-level atoms walked, the moov held and written again
        Mp4Laid,      // MP4: our moov is written; the atoms after it are walked on
        Mp4Passing,   // MP4: our moov is written; the rest, from a broken atom on, passes as served
    };

    TrackFile& file;
    const QString format;
    const SomeContainer expected;
    const TrackTags tags;
    Mode mode = Mode::Holding;
    QString reason;
    qint64 served = 0;
    qint64 shift = 0;  // where a served byte lands in the file, past what was reshaped
    QByteArray head;   // the first served bytes, while Holding

    // MPEG audio
    QByteArray tag;         // ours
    qint64 audioStart = 0;  // served offset after the leading tags
    qint64 firstFrame = 0;  // length of the first audio frame
    qint64 needed = 0;      // served bytes the probe asked for before it asks again
    // The last steps' stop: once asked, reads fail, so a walk over the body ends at once.
    const std::stop_token* stopping = nullptr;
    QByteArray servedLeading;  // MpegAhead: the leading tags' bytes, to put back if the body must stay as served
    // Monkey's Audio
    qint64 audioEnd = -1;
    // MP4
    qint64 atomEnd = 0;        // served end of the top-level atom being passed; -1: to the end
    QByteArray pendingHeader;  // the start of a top-level atom's header, not written yet
    QByteArray moov;           // the moov atom, while held
    qint64 moovEnd = -1;       // its served end while held

    Private(TrackFile& f, const QString& fmt, const TrackTags& t)
        : file(f), format(fmt), expected(expectedContainer(fmt)), tags(t)
    {
        reset();
    }

    void reset();
    static bool mayMove(Mode from, Mode to);
    void enter(Mode next);
    bool probing() const { return mode == Mode::Holding || mode == Mode::Probing; }
    bool walksAtoms() const { return mode == Mode::Mp4Walking || mode == Mode::Mp4Laid; }
    bool through(const QString& why);
    bool decide(bool complete);
    bool decideMpeg(bool complete);
    bool decideApe(bool complete);
    bool decideMp4(bool complete);
    bool walk(const char* data, qint64 length);
    bool layMoov();
    bool write(const char* data, qint64 length) { return file.write(data, length); }
    bool write(const QByteArray& bytes) { return file.write(bytes); }
    bool leaveHead(Mode next);
    bool read(qint64 offset, char* data, qint64 length) override;

    TagOutcome finishMpeg(const std::stop_token& stop);
    TagOutcome finishApe(const std::stop_token& stop);
    TagOutcome finishMp4();
    TagOutcome untagged(const QString& why) const { return {TagOutcome::Result::Untagged, why}; }
    QString body(const QString& what) const { return QStringLiteral("the %1 body %2").arg(format, what); }
    // What a probe or the moov's rewrite found ("its moov atom is broken"), said of the body.
    QString bodyWhere(const QString& found) const { return QStringLiteral("the %1 body: %2").arg(format, found); }
};

void TaggedBody::Private::reset()
{
    served = 0;
    shift = 0;
    head.clear();
    servedLeading.clear();
    audioStart = firstFrame = needed = 0;
    audioEnd = -1;
    atomEnd = 0;
    pendingHeader.clear();
    moov.clear();
    moovEnd = -1;
    reason.clear();
    mode = Mode::Holding;
    if (!expected)
        through(QStringLiteral("the format %1 carries no tags").arg(format));
    else if (!hasTagText(tags))
        through(QStringLiteral("there is no title, singer or album to write"));
}

// The ways the comment of Mode gives.
bool TaggedBody::Private::mayMove(Mode from, Mode to)
{
    switch (from) {
    case Mode::Holding:
        return to != Mode::Holding && to != Mode::Mp4Laid && to != Mode::Mp4Passing;
    case Mode::Probing:
        return to == Mode::Through || to == Mode::MpegInPlace;
    case Mode::Mp4Walking:
        return to == Mode::Mp4Laid || to == Mode::Through;
    case Mode::Mp4Laid:
        return to == Mode::Mp4Passing;
    case Mode::Through:
    case Mode::MpegInPlace:
    case Mode::MpegAhead:
    case Mode::Ape:
    case Mode::Mp4Passing:
        break;
    }
    return false;
}

void TaggedBody::Private::enter(Mode next)
{
    Q_ASSERT(mayMove(mode, next));
    mode = next;
}

// From here on every byte goes into the file as served. What was held goes first.
bool TaggedBody::Private::through(const QString& why)
{
    reason = why;
    const bool flushed = leaveHead(Mode::Through) && write(pendingHeader) && write(moov);
    pendingHeader.clear();
    moov.clear();
    return flushed;
}

// Moves on to next; the first bytes, when still held, go into the file first.
bool TaggedBody::Private::leaveHead(Mode next)
{
    const bool held = mode == Mode::Holding;
    enter(next);
    return !held || write(std::exchange(head, {}));
}

// The served bytes at offset, from what is held or from the file (where they landed as served).
bool TaggedBody::Private::read(qint64 offset, char* data, qint64 length)
{
    if (stopping && stopping->stop_requested())
        return false;
    if (offset < 0 || length < 0 || offset + length > served)
        return false;
    if (mode == Mode::Holding) {
        std::memcpy(data, head.constData() + offset, size_t(length));
        return true;
    }
    if (mode == Mode::MpegAhead && offset < audioStart) {
        if (offset + length > audioStart)
            return false;
        std::memcpy(data, servedLeading.constData() + offset, size_t(length));
        return true;
    }
    return file.readAt(offset + shift, data, length);
}

bool TaggedBody::Private::decide(bool complete)
{
    if (!expected)
        return through(QStringLiteral("the format %1 carries no tags").arg(format));
    // Each kind of tag is laid by its own walk over the container that carries it.
    switch (rules::containerRow(*expected).tags) {
    case rules::TagKind::Id3v23Ahead:
        return decideMpeg(complete);
    case rules::TagKind::ApeV2Behind:
        return decideApe(complete);
    case rules::TagKind::Mp4Metadata:
        return decideMp4(complete);
    }
    return through(QStringLiteral("the format %1 carries no tags").arg(format));
}

bool TaggedBody::Private::decideMpeg(bool complete)
{
    // Held no further: leading tags this large leave room for ours in their place.
    const auto waitFor = [this](qint64 bytes) {
        needed = bytes;
        return mode == Mode::Holding && head.size() > kHeadMax ? leaveHead(Mode::Probing) : true;
    };
    // Not probed again, from the file, for every small piece of large leading tags.
    if (!complete && served < needed)
        return waitFor(needed);
    const probe::MpegStart start = probe::mpegStart(*this, served, complete);
    if (start.verdict == probe::Verdict::NeedMore)
        return waitFor(start.needed);
    if (start.verdict == probe::Verdict::No) {
        const SomeContainer found = mode == Mode::Holding ? plainlyIs(head.left(8)) : std::nullopt;
        return through(found && *found != Container::Mpeg
                           ? body(QStringLiteral("is %1, not MPEG audio").arg(containerName(*found)))
                           : body(start.reason));
    }
    audioStart = start.audioStart;
    firstFrame = start.firstFrame;
    tag = id3v2Tag(tags);
    if (audioStart >= tag.size()) {
        // Laid over the old tags at the end, once the body is known to keep its audio whole.
        if (id3v2Spanning(tag, audioStart).isEmpty())
            return through(body(QStringLiteral("has leading ID3v2 tags larger than one tag can cover")));
        return leaveHead(Mode::MpegInPlace);
    }
    if (mode != Mode::Holding)
        return through(body(QStringLiteral("has leading tags that could not be held")));
    // Ours goes ahead of the audio; the old tags' bytes are kept aside in case it must stay as served.
    enter(Mode::MpegAhead);
    servedLeading = head.left(qsizetype(audioStart));
    shift = tag.size() - audioStart;
    const QByteArray held = std::exchange(head, {});
    return write(tag) && write(held.constData() + audioStart, held.size() - audioStart);
}

bool TaggedBody::Private::decideApe(bool complete)
{
    const probe::ApeStart start = probe::apeStart(*this, served, complete);
    if (start.verdict == probe::Verdict::NeedMore)
        return true;
    if (start.verdict == probe::Verdict::No) {
        const SomeContainer found = plainlyIs(head.left(8));
        return through(found && *found != Container::Ape
                           ? body(QStringLiteral("is %1, not a Monkey's Audio stream").arg(containerName(*found)))
                           : body(start.reason));
    }
    audioEnd = start.audioEnd;
    return leaveHead(Mode::Ape);
}

bool TaggedBody::Private::decideMp4(bool complete)
{
    if (served < 8 && !complete)
        return true;
    const QByteArray first = head.left(8);
    if (first.mid(4, 4) != "ftyp") {
        const SomeContainer found = plainlyIs(first);
        if (found)
            return through(body(QStringLiteral("is %1, not an MP4 container").arg(containerName(*found))));
        return through(first.isEmpty() ? body(QStringLiteral("is empty"))
                                       : body(QStringLiteral("is not an MP4 container: it starts with %1")
                                                  .arg(QString::fromLatin1(first.left(4).toHex(' ')))));
    }
    enter(Mode::Mp4Walking);
    const QByteArray held = std::exchange(head, {});
    return walk(held.constData(), held.size());
}

// Follows the top-level atoms of the piece that ends at served: passes the bytes of every atom
// but the moov into the file, as one write a piece where it can, and holds the moov.
bool TaggedBody::Private::walk(const char* data, qint64 length)
{
    qint64 at = served - length;  // the served offset of data[i]
    qint64 i = 0;
    qint64 run = -1;  // the first byte of the piece that passes and is not written yet
    const auto flush = [&](qint64 upto) {
        const bool ok = run < 0 || write(data + run, upto - run);
        run = -1;
        return ok;
    };
    while (i < length) {
        if (!walksAtoms()) {
            if (run < 0)
                run = i;
            break;
        }
        if (moovEnd >= 0) {
            const qint64 part = std::min(length - i, moovEnd - at);
            moov.append(data + i, qsizetype(part));
            i += part;
            at += part;
            if (at == moovEnd && !layMoov())
                return false;
            continue;
        }
        if (atomEnd < 0 || at < atomEnd) {
            const qint64 part = atomEnd < 0 ? length - i : std::min(length - i, atomEnd - at);
            if (run < 0)
                run = i;
            i += part;
            at += part;
            continue;
        }
        // A top-level header starts here, or started at the end of the last piece.
        const qint64 headerStart = at - pendingHeader.size();
        const qint64 fresh = std::min<qint64>(16 - pendingHeader.size(), length - i);
        const QByteArray header = pendingHeader.isEmpty() ? QByteArray::fromRawData(data + i, qsizetype(fresh))
                                                          : pendingHeader + QByteArray(data + i, qsizetype(fresh));
        const mp4::HeaderRead read = mp4::readHeader(header.constData(), header.size());
        if (!read.whole && !read.broken) {
            // The rest of it comes with the next piece.
            if (!flush(i))
                return false;
            pendingHeader = QByteArray(header.constData(), header.size());
            at += fresh;
            i += fresh;
            continue;
        }
        const QByteArray started = std::exchange(pendingHeader, {});  // its bytes from the last piece
        const qint64 size = read.header.size;
        if (!read.broken && (read.header.type != "moov" || mode == Mode::Mp4Laid)) {
            // Passed on in this piece's run: no write an atom. Bytes of its header that came
            // with the last piece go first (nothing of this piece is pending before them).
            if (!started.isEmpty() && !write(started))
                return false;
            atomEnd = size == 0 ? -1 : headerStart + size;
            continue;
        }
        if (!flush(i))
            return false;
        if (read.broken) {
            if (!write(started))
                return false;
            // Behind our moov the rest is kept as served; before it, the whole body is.
            if (mode == Mode::Mp4Laid)
                enter(Mode::Mp4Passing);
            else if (!through(body(QStringLiteral("has a broken top-level atom"))))
                return false;
            continue;
        }
        if (read.header.type == "moov" && mode == Mode::Mp4Walking) {
            if (size == 0 || size > mp4::kMoovMax) {
                const QString why = size == 0
                    ? body(QStringLiteral("has a moov atom without a size"))
                    : body(QStringLiteral("has a moov atom of %1 bytes, more than the %2 held for tags")
                               .arg(size)
                               .arg(mp4::kMoovMax));
                if (!write(started) || !through(why))
                    return false;
                continue;
            }
            // Held from its first byte; the rest of it follows from data[i] on.
            moov = started;
            moovEnd = headerStart + size;
            continue;
        }
    }
    return flush(length);
}

// The held moov is whole: written again with our metadata, or as served when it cannot be.
bool TaggedBody::Private::layMoov()
{
    const qint64 end = std::exchange(moovEnd, -1);
    const mp4::MoovRewrite rewrite = mp4::rewriteMoov(moov, mp4Meta(tags), end);
    if (!rewrite.refused.isEmpty())
        return through(bodyWhere(rewrite.refused));
    for (const QByteArray& piece : rewrite.pieces) {
        if (!write(piece))
            return false;
    }
    shift += rewrite.delta;
    enter(Mode::Mp4Laid);
    moov.clear();
    atomEnd = end;
    return true;
}

namespace {

// Moves length bytes of the file from `from` down to `to` (to < from), front first.
bool moveDown(TrackFile& file, qint64 from, qint64 to, qint64 length, const std::stop_token& stop)
{
    QByteArray piece(qsizetype(std::min(kPiece, std::max<qint64>(length, 0))), '\0');
    for (qint64 done = 0; done < length && !stop.stop_requested();) {
        const qint64 part = std::min<qint64>(piece.size(), length - done);
        if (!file.readAt(from + done, piece.data(), part) || !file.writeAt(to + done, piece.constData(), part))
            return false;
        done += part;
    }
    return true;
}

}  // namespace

TagOutcome TaggedBody::Private::finishMpeg(const std::stop_token& stop)
{
    stopping = &stop;
    probe::TailTags tail = probe::tailTags(*this, served, audioStart, audioStart + firstFrame);
    // A frame that ends where the tag starts proves it; only otherwise are the frames walked.
    if (tail.reason.isEmpty() && tail.cutAt < served && !probe::frameEndsAt(*this, audioStart, tail.cutAt)
        && probe::frameHolds(*this, audioStart, tail.cutAt, served))
        tail.reason = QStringLiteral("a tag at its end starts inside an audio frame");
    if (stop.stop_requested())
        return {TagOutcome::Result::Stopped, {}};
    if (!tail.reason.isEmpty()) {
        // Back to the bytes as served: the audio moves back behind the old tags.
        if (mode == Mode::MpegAhead
            && !(moveDown(file, audioStart + shift, audioStart, served - audioStart, stop)
                 && file.writeAt(0, servedLeading.constData(), servedLeading.size()) && file.truncate(served)))
            return {TagOutcome::Result::Failed, {}};
        if (stop.stop_requested())
            return {TagOutcome::Result::Stopped, {}};
        return untagged(bodyWhere(tail.reason));
    }
    if (!file.truncate(tail.cutAt + shift))
        return {TagOutcome::Result::Failed, {}};
    if (mode == Mode::MpegInPlace) {
        // Ours over the old leading tags, the rest of their room zero padding.
        const QByteArray spanning = id3v2Spanning(tag, audioStart);
        if (!file.writeAt(0, spanning.constData(), spanning.size()))
            return {TagOutcome::Result::Failed, {}};
        const QByteArray zeros(qsizetype(std::min(kPiece, audioStart)), '\0');
        for (qint64 at = tag.size(); at < audioStart;) {
            if (stop.stop_requested())
                return {TagOutcome::Result::Stopped, {}};
            const qint64 part = std::min<qint64>(zeros.size(), audioStart - at);
            if (!file.writeAt(at, zeros.constData(), part))
                return {TagOutcome::Result::Failed, {}};
            at += part;
        }
    }
    return {TagOutcome::Result::Tagged, {}};
}

TagOutcome TaggedBody::Private::finishApe(const std::stop_token& stop)
{
    stopping = &stop;
    // Without a declared data size, the tags must at least leave the headers whole.
    const qint64 audio = audioEnd >= 0 ? audioEnd : 76;
    if (audioEnd > served)
        return untagged(body(QStringLiteral("ends before the audio its header declares")));
    const probe::TailTags tail = probe::tailTags(*this, served, 0, audio);
    if (stop.stop_requested())
        return {TagOutcome::Result::Stopped, {}};
    if (!tail.reason.isEmpty())
        return untagged(bodyWhere(tail.reason));
    const QByteArray ours = apeTag(tags);
    if (!file.truncate(tail.cutAt) || !file.writeAt(tail.cutAt, ours.constData(), ours.size()))
        return {TagOutcome::Result::Failed, {}};
    return {TagOutcome::Result::Tagged, {}};
}

TagOutcome TaggedBody::Private::finishMp4()
{
    // A header cut off by the end is trailing bytes of the body, kept.
    if (!write(std::exchange(pendingHeader, {})))
        return {TagOutcome::Result::Failed, {}};
    if (mode == Mode::Mp4Laid || mode == Mode::Mp4Passing)
        return {TagOutcome::Result::Tagged, {}};
    const bool held = moovEnd >= 0;
    if (!through(held ? body(QStringLiteral("ends within its moov atom")) : body(QStringLiteral("has no moov atom"))))
        return {TagOutcome::Result::Failed, {}};
    return untagged(reason);
}

TaggedBody::TaggedBody(TrackFile& file, const QString& format, const TrackTags& tags)
    : d(std::make_unique<Private>(file, format, tags))
{
}

TaggedBody::~TaggedBody() = default;

bool TaggedBody::write(const QByteArray& bytes)
{
    d->served += bytes.size();
    switch (d->mode) {
    case Private::Mode::Through:
    case Private::Mode::MpegInPlace:
    case Private::Mode::MpegAhead:
    case Private::Mode::Ape:
        return d->write(bytes);
    case Private::Mode::Mp4Walking:
    case Private::Mode::Mp4Laid:
    case Private::Mode::Mp4Passing:
        return d->walk(bytes.constData(), bytes.size());
    case Private::Mode::Holding:
        d->head.append(bytes);
        break;
    case Private::Mode::Probing:
        if (!d->write(bytes))
            return false;
        break;
    }
    return d->decide(false);
}

bool TaggedBody::restart()
{
    d->reset();
    return d->file.restart();
}

qint64 TaggedBody::size() const
{
    return d->served;
}

int TaggedBody::error() const
{
    return d->file.error();
}

TagOutcome TaggedBody::finish(std::stop_token stop)
{
    if (d->probing() && !d->decide(true))
        return {TagOutcome::Result::Failed, {}};
    if (d->probing() && !d->through(d->body(QStringLiteral("is too short to tell"))))
        return {TagOutcome::Result::Failed, {}};
    TagOutcome outcome = d->untagged(d->reason);
    switch (d->mode) {
    case Private::Mode::MpegInPlace:
    case Private::Mode::MpegAhead:
        outcome = d->finishMpeg(stop);
        break;
    case Private::Mode::Ape:
        outcome = d->finishApe(stop);
        break;
    case Private::Mode::Mp4Walking:
    case Private::Mode::Mp4Laid:
    case Private::Mode::Mp4Passing:
        outcome = d->finishMp4();
        break;
    case Private::Mode::Through:
    case Private::Mode::Holding:
    case Private::Mode::Probing:
        break;
    }
    d->stopping = nullptr;  // the token was this call's
    return outcome;
}

}  // namespace service
