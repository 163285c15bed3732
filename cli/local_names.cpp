// SPDX-License-Identifier: MIT
#include "local_names.h"

namespace cli {

namespace {

// Carries names that may not be UTF-8 through a QString and back. fromLocalBytes decodes runs of
// well-formed sequences, measured by sequenceLength, and turns a byte that fits none into
// kStrayByte plus its value, so 0xFF becomes U+DCFF. localBytes finds those units and undoes this;
// shownName goes through it too, then lets Qt's decoder replace the bad bytes.
constexpr char16_t kStrayByte = 0xDC00;  // plus the byte, 0x80 to 0xFF

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at from, or 0 when there is none.
qsizetype sequenceLength(const QByteArray& bytes, qsizetype from)
{
    const auto lead = static_cast<unsigned char>(bytes.at(from));
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could start only overlong forms and 0xF5 upward would pass U+10FFFF, so they
    // get 0, as does a bare continuation byte.
    const qsizetype length = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF                    ? 3
        : lead >= 0xF0 && lead <= 0xF4                    ? 4
                                                          : 0;
    if (length == 0 || from + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if (!isContinuation(bytes.at(from + i)))
            return 0;
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const auto second = static_cast<unsigned char>(bytes.at(from + 1));
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

}  // namespace

QString fromLocalBytes(const QByteArray& bytes)
{
    QString name;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = from;
        while (end < bytes.size()) {
            const qsizetype length = sequenceLength(bytes, end);
            if (length == 0)
                break;
            end += length;
        }
        name += QString::fromUtf8(bytes.mid(from, end - from));
        // One byte at a time: after a broken sequence the very next byte may start a good one.
        if (end < bytes.size())
            name += QChar(char16_t(kStrayByte + static_cast<unsigned char>(bytes.at(end++))));
        from = end;
    }
    return name;
}

QByteArray localBytes(const QString& name)
{
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A low surrogate after a high one is half of a real character: U+1F480 is D83D DC80, and
        // that DC80 must not turn into byte 0x80.
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (c >= kStrayByte + 0x80 && c <= kStrayByte + 0xFF && !paired) {
            bytes += name.mid(from, i - from).toUtf8();
            bytes += char(c - kStrayByte);
            from = i + 1;
        }
    }
    return bytes + name.mid(from).toUtf8();
}

QString shownName(const QString& name)
{
    return QString::fromUtf8(localBytes(name));
}

}  // namespace cli
