/*
 * Turns the text of a settings file into a key tree and the tree back into text. Reading goes line
 * by line: a key line chooses where in the tree the following value lines are stored, so the order
 * of lines carries meaning. A line that fails is noted with its number and reading goes on.
 * Writing walks the tree from the root down and appends to one byte array. The two directions
 * share the tags and the header but not the escapes and digit counts, so a change to the written
 * form needs the matching change in the reader.
 */
#include "uRegistryFileFormat.h"

#include <QStringDecoder>

#include <bit>

namespace {

constexpr QLatin1StringView HeaderPrefix("Lumoria Registry ");
constexpr QLatin1StringView IntegerTag("dword:");
constexpr QLatin1StringView BinaryTag("hex:");
constexpr QLatin1StringView DateTimeTag("datetime:");
// Three bytes; ParseRegistryFile skips exactly that many when a file starts with them.
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Exactly `digits` hex digits and nothing else.
std::optional<quint64> ParseHex(QStringView text, qsizetype digits) {
    // The exact length also refuses a piece cut short by the end of the line. No caller asks for
    // more than 16 digits, which just fill the 64 bits.
    if (text.size() != digits)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "2a" gives 2, then 2 * 16 + 10 = 42.
        value = value << 4 | static_cast<quint64>(digit);
    }
    return value;
}

// Line feed, return and tab pass this test too, but AppendQuoted asks ShortEscape first, so they
// get their short form.
bool NeedsCodeEscape(char16_t u) {
    return u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The two-character escapes; nothing for the other characters.
const char16_t* ShortEscape(QChar c) {
    switch (c.unicode()) {
    case u'\\':
        return u"\\\\";
    case u'"':
        return u"\\\"";
    case u'\n':
        return u"\\n";
    case u'\r':
        return u"\\r";
    case u'\t':
        return u"\\t";
    default:
        return nullptr;
    }
}

void AppendQuoted(QByteArray& out, const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (const char16_t* escape = ShortEscape(c)) {
            escaped += QStringView(escape);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            escaped += c;
            escaped += text.at(++i);
        } else if (c.isSurrogate() || NeedsCodeEscape(c.unicode())) {
            escaped += u"\\u";
            // Padded because the reader takes exactly four digits: U+0001 gives "1", then "0001".
            escaped += QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        } else {
            escaped += c;
        }
    }
    escaped += u'"';
    out += escaped.toUtf8();
}

void AppendHex(QByteArray& out, quint64 value, int digits) {
    // Padding only lengthens: a value with more than `digits` digits would come out longer, and
    // ParseHex would refuse it.
    out += QByteArray::number(value, 16).rightJustified(digits, '0');
}

void AppendValue(QByteArray& out, const TRegistryNamedValue& value) {
    if (value.Name.isEmpty())
        out += '@';
    else
        AppendQuoted(out, value.Name);
    out += '=';
    if (const QString* text = std::get_if<QString>(&value.Value.Data)) {
        AppendQuoted(out, *text);
    } else if (const qint32* number = std::get_if<qint32>(&value.Value.Data)) {
        out += IntegerTag;
        // The cast to 32 unsigned bits keeps a negative number at 8 digits: -1 becomes ffffffff.
        // Widened directly to 64 bits it would give 16.
        AppendHex(out, static_cast<quint32>(*number), 8);
    } else if (const double* days = std::get_if<double>(&value.Value.Data)) {
        out += DateTimeTag;
        AppendHex(out, std::bit_cast<quint64>(*days), 16);
    } else {
        out += BinaryTag;
        out += std::get<QByteArray>(value.Value.Data).toHex(',');
    }
    out += '\n';
}

// Each bracket line holds the full path, since the file has no nesting: `path` "Software" with the
// sub-key "Lumoria" gives [Software\Lumoria].
void AppendKey(QByteArray& out, const TRegistryKey& key, const QString& path) {
    out += '\n';
    out += '[';
    out += path.toUtf8();
    out += "]\n";
    for (const TRegistryNamedValue& value : key.Values())
        AppendValue(out, value);
    for (const TRegistryKey& subKey : key.SubKeys())
        AppendKey(out, subKey, path + u'\\' + subKey.Name());
}

// Reads one line from left to right. A failure spoils the whole line, so what was taken stays taken.
class TLineReader {
public:
    explicit TLineReader(QStringView line) : FLine(line) {}

    bool AtEnd() const { return FPos == FLine.size(); }
    // Moves on only when the character matches, so after a refusal the caller can try something
    // else at the same place.
    bool Take(QChar c) {
        if (AtEnd() || FLine.at(FPos) != c)
            return false;
        ++FPos;
        return true;
    }
    bool Take(QLatin1StringView tag) {
        if (!FLine.mid(FPos).startsWith(tag))
            return false;
        FPos += tag.size();
        return true;
    }
    QStringView Rest() {
        const QStringView rest = FLine.mid(FPos);
        FPos = FLine.size();
        return rest;
    }

    // Without an opening quote nothing is consumed, which lets ParseValueLine try the tags next.
    // Otherwise returns the unescaped text and stops just behind the closing quote.
    std::optional<QString> Quoted() {
        if (!Take(QChar(u'"')))
            return std::nullopt;
        QString text;
        while (!AtEnd()) {
            const QChar c = FLine.at(FPos++);
            if (c == u'"')
                return text;
            if (c != u'\\') {
                text += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, and reading on would leave
            // the line.
            if (AtEnd())
                return std::nullopt;
            switch (FLine.at(FPos++).unicode()) {
            case u'\\':
                text += u'\\';
                break;
            case u'"':
                text += u'"';
                break;
            case u'n':
                text += u'\n';
                break;
            case u'r':
                text += u'\r';
                break;
            case u't':
                text += u'\t';
                break;
            case u'u': {
                // Near the end of the line mid() returns fewer than four characters, which
                // ParseHex refuses; so the step of 4 below stays inside the line.
                const std::optional<quint64> unit = ParseHex(FLine.mid(FPos, 4), 4);
                if (!unit)
                    return std::nullopt;
                text += QChar(static_cast<char16_t>(*unit));
                FPos += 4;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    // Only a view: the line's text must outlive the reader.
    QStringView FLine;
    qsizetype FPos = 0;
};

std::optional<QByteArray> ParseBytes(QStringView text) {
    QByteArray bytes;
    // Splitting an empty text would give one empty piece, which ParseHex refuses, yet "hex:" alone
    // is valid and means no bytes. A trailing comma does leave such a piece and fails.
    if (text.isEmpty())
        return bytes;
    for (const QStringView pair : text.split(u',')) {
        const std::optional<quint64> byte = ParseHex(pair, 2);
        if (!byte)
            return std::nullopt;
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

// The value of a value line, or the reason it does not parse.
std::variant<TRegistryNamedValue, QString> ParseValueLine(QStringView line) {
    TLineReader reader(line);
    TRegistryNamedValue value;
    if (!reader.Take(QChar(u'@'))) {
        std::optional<QString> name = reader.Quoted();
        if (!name)
            return QStringLiteral("unreadable value name");
        value.Name = *name;
    }
    if (!reader.Take(QChar(u'=')))
        return QStringLiteral("\"=\" missing after the value name");
    if (std::optional<QString> text = reader.Quoted()) {
        if (!reader.AtEnd())
            return QStringLiteral("text after the closing quote");
        value.Value = TRegistryValue::FromString(*text);
    } else if (reader.Take(IntegerTag)) {
        const std::optional<quint64> bits = ParseHex(reader.Rest(), 8);
        if (!bits)
            return QStringLiteral("a dword needs 8 hex digits");
        // The reverse of AppendValue's cast: ffffffff comes back as -1.
        value.Value = TRegistryValue::FromInteger(static_cast<qint32>(static_cast<quint32>(*bits)));
    } else if (reader.Take(DateTimeTag)) {
        const std::optional<quint64> bits = ParseHex(reader.Rest(), 16);
        if (!bits)
            return QStringLiteral("a datetime needs 16 hex digits");
        value.Value = TRegistryValue::FromDateTime(std::bit_cast<double>(*bits));
    } else if (reader.Take(BinaryTag)) {
        const std::optional<QByteArray> bytes = ParseBytes(reader.Rest());
        if (!bytes)
            return QStringLiteral("hex data need comma-separated pairs of hex digits");
        value.Value = TRegistryValue::FromBinary(*bytes);
    } else {
        return QStringLiteral("unreadable value data");
    }
    return value;
}

// Returns a view into the same text, so the caller must keep the string alive. A line of blanks
// alone gives an empty view.
QStringView Trimmed(QStringView line) {
    qsizetype begin = 0, end = line.size();
    while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
        ++begin;
    while (end > begin &&
           (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t' || line.at(end - 1) == u'\r'))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

TRegistryFileContent ParseRegistryFile(const QByteArray& bytes) {
    TRegistryFileContent content;
    const auto problem = [&content](int line, const QString& text) {
        // Compares before counting: the 20th problem sees 19 and is stored, the 21st sees 20 and
        // is only counted.
        if (content.ProblemCount++ < MaxReportedProblems)
            content.Problems.push_back({line, text});
    };

    QByteArrayView rest(bytes);
    if (rest.startsWith(ByteOrderMark))
        rest = rest.sliced(3);
    // The loop below would not run at all, so the missing header has to be reported here. A file
    // holding just the byte-order mark ends up here too.
    if (rest.isEmpty()) {
        problem(0, QStringLiteral("empty file without the header line"));
        return content;
    }

    // Points into the tree being built. It is set afresh from each Make, so no pointer from before
    // the tree grew is used to store a value.
    TRegistryKey* key = &content.Root;
    bool skippingKey = false;
    int lineNumber = 0;
    while (!rest.isEmpty()) {
        // Cutting the raw bytes is sound because no multi-byte UTF-8 sequence contains a line feed
        // byte. The last line may lack its line feed.
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView raw = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        ++lineNumber;

        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(raw);
        if (decoder.hasError()) {
            problem(lineNumber, QStringLiteral("not UTF-8"));
            continue;
        }
        const QStringView line = Trimmed(decoded);
        // A header with another version is consumed here, or it would be reported again as
        // unreadable. Any other first line falls through and is read normally: "[Software]" there
        // is reported but still opens its key.
        if (lineNumber == 1) {
            if (line == RegistryFileHeader)
                continue;
            if (line.startsWith(HeaderPrefix)) {
                problem(lineNumber, QStringLiteral("unknown format version"));
                continue;
            }
            // Without the header the lines are still worth reading.
            problem(lineNumber, QStringLiteral("header line missing"));
        }
        if (line.isEmpty() || line.startsWith(u';'))
            continue;

        if (line.startsWith(u'[')) {
            std::optional<QStringList> levels;
            if (line.endsWith(u']'))
                levels = SplitRegistryKeyPath(line.mid(1, line.size() - 2).toString());
            // An empty list of levels names no key below the root and is refused like a bad path.
            // The next readable key line clears the flag.
            skippingKey = !levels || levels->isEmpty();
            if (skippingKey)
                problem(lineNumber, QStringLiteral("unreadable key line"));
            else
                key = &content.Root.Make(*levels);
        } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
            // `key` still points at the last readable key, so storing here would put the value
            // under the wrong one.
            if (skippingKey) {
                problem(lineNumber, QStringLiteral("value of an unreadable key"));
                continue;
            }
            std::variant<TRegistryNamedValue, QString> parsed = ParseValueLine(line);
            if (const TRegistryNamedValue* value = std::get_if<TRegistryNamedValue>(&parsed))
                key->SetValue(value->Name, value->Value);
            else
                problem(lineNumber, std::get<QString>(parsed));
        } else {
            problem(lineNumber, QStringLiteral("unreadable line"));
        }
    }
    return content;
}

QByteArray FormatRegistryFile(const TRegistryKey& root) {
    QByteArray out = RegistryFileHeader.toUtf8() + '\n';
    // The root has no bracket line, so its values must come before the first key; further down
    // they would be read as that key's.
    if (!root.Values().empty()) {
        out += '\n';
        for (const TRegistryNamedValue& value : root.Values())
            AppendValue(out, value);
    }
    for (const TRegistryKey& key : root.SubKeys())
        AppendKey(out, key, key.Name());
    return out;
}
