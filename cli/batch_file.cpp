// SPDX-License-Identifier: MIT
#include "batch_file.h"

#include "local_names.h"
#include "text.h"

#include <QStringDecoder>

#include <utility>

namespace cli {

namespace {

// No query comes near it; a longer line fails alone (its bytes are not kept), the batch goes on.
constexpr qsizetype kLongestLine = 64 * 1024;

}  // namespace

BatchLine parseBatchLine(const QByteArray& bytes, int number, const QStringList& defaultKeys)
{
    // Told by the bytes, so that a comment in another encoding is still a comment.
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#'))
        return {};
    // A list saved in another encoding (GBK, say) would search for mangled words: each line
    // that is not UTF-8 is said, and not searched for.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString line = decoder(bytes);
    if (decoder.hasError())
        return {.problem = Text::tr("line %1 is not UTF-8; save the list as UTF-8").arg(number),
                .line = number,
                .cause = QStringLiteral("not-utf8")};
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    const auto query = [](const QStringList& keys, const QString& text) {
        return Query{.key = keys.first(), .text = text, .keys = keys.size() > 1 ? keys : QStringList()};
    };
    if (tab < 0)
        return {.query = query(defaultKeys, line)};
    const LibraryList libraries = parseLibraries(line.left(tab), number);
    if (!libraries.problem.isEmpty())
        return {.problem = libraries.problem, .line = number, .cause = QStringLiteral("unknown-library")};
    return {.query = query(libraries.keys, line.mid(tab + 1))};
}

std::optional<QString> BatchInput::open(const QString& source, const QStringList& defaultKeys)
{
    defaultKeys_ = defaultKeys;
    source_ = shownName(source);
    if (const auto refusal = reader_.open(source)) {
        using Kind = platform::InputReader::Refusal::Kind;
        if (refusal->kind == Kind::Failed)
            return Text::tr("Cannot read the batch file \"%1\": %2.").arg(source_, refusal->error);
        const QString why = refusal->kind == Kind::Device ? Text::tr("it is a device, not a regular file")
                                                          : Text::tr("it is not a regular file");
        return Text::tr("Cannot use \"%1\" as the batch file: %2.").arg(source_, why);
    }
    reader_.onPiece = [this](const platform::InputReader::Piece& piece) { take(piece); };
    return std::nullopt;
}

void BatchInput::take(const platform::InputReader::Piece& piece)
{
    pending_ += piece.bytes;
    if (!piece.error.isEmpty())
        readError_ = Text::tr("Cannot read the batch file \"%1\": %2.").arg(source_, piece.error);
    ended_ = ended_ || piece.ended;
    if (onReadable)
        onReadable();
}

std::optional<BatchLine> BatchInput::next()
{
    for (;;) {
        if (state_ == LineState::PassingLongLine && !passLongLine())
            return waitOrEnd();
        const qsizetype end = pending_.indexOf('\n', from_);
        const bool lastLine = end < 0 && ended_ && from_ < pending_.size();
        if (end >= 0 || lastLine) {
            const qsizetype lineEnd = end >= 0 ? end : pending_.size();
            if (lineEnd - from_ > kLongestLine) {
                from_ = lineEnd + 1;
                return tooLong();
            }
            const BatchLine line = parseBatchLine(pending_.mid(from_, lineEnd - from_), ++lineNumber_, defaultKeys_);
            from_ = lineEnd + 1;
            if (line.query || !line.problem.isEmpty())
                return line;
            continue;
        }
        // Less than a line is left: keep it, and wait for more. A line that outgrows the
        // limit is said now, and the rest of it passed over as it comes.
        pending_.remove(0, from_);
        from_ = 0;
        if (pending_.size() > kLongestLine) {
            pending_.clear();
            state_ = LineState::PassingLongLine;
            return tooLong();
        }
        return waitOrEnd();
    }
}

bool BatchInput::passLongLine()
{
    const qsizetype end = pending_.indexOf('\n', from_);
    if (end < 0) {
        pending_.clear();
        from_ = 0;
        return false;
    }
    from_ = end + 1;
    state_ = LineState::Reading;
    return true;
}

std::optional<BatchLine> BatchInput::waitOrEnd()
{
    if (!ended_) {
        reader_.ask();
        return std::nullopt;
    }
    if (readError_.isEmpty())
        return std::nullopt;
    return BatchLine{.problem = std::exchange(readError_, QString())};
}

BatchLine BatchInput::tooLong()
{
    const int number = ++lineNumber_;
    return {.query = std::nullopt,
            .problem = Text::tr("line %1 is longer than %n bytes", nullptr, int(kLongestLine)).arg(number),
            .line = number,
            .cause = QStringLiteral("line-too-long")};
}

void BatchInput::stop()
{
    ended_ = true;
    pending_.clear();
    from_ = 0;
    reader_.stop();
}

}  // namespace cli
