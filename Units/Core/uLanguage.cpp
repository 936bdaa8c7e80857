#include "uLanguage.h"

#include "uLogger.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

const QString LineBreakMark = QStringLiteral("$nl$");
const QString LineBreak = QStringLiteral("\r");
const QString AttrName = QStringLiteral("name");
const QString AttrValue = QStringLiteral("value");
const QString AttrImage = QStringLiteral("image");
const QString AttrAutor = QStringLiteral("autor");
const QString AttrCode = QStringLiteral("code");
const QString AttrLangCode = QStringLiteral("langCode");

// Our largest language files are well under a megabyte; anything near this is not one.
constexpr qint64 MaxLanguageFileSize = 64 * 1024 * 1024;

// Looks at the prolog only: a DTD must come before the root element, and stopping at it means
// its entities are never expanded.
template <typename TSource> bool HasDocumentType(const TSource& source) {
    QXmlStreamReader reader(source);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return true;
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return false; // a broken prolog is left to the parser to report
        default:
            break;
        }
    }
    return false;
}

// The document, or an error text for the log.
template <typename TSource>
bool ParseLanguage(const TSource& source, QDomDocument& document, QString& error) {
    if (HasDocumentType(source)) {
        error = QStringLiteral("a document type declaration is not allowed");
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(source, false, &message, &line, &column)) {
        error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return false;
    }
    if (document.documentElement().isNull()) {
        error = QStringLiteral("there is no root element");
        return false;
    }
    return true;
}

} // namespace

bool HasLineBreakMark(const QString& text) {
    // Looking for the mark's first character alone is several times faster than a search for the
    // whole mark, which made up half of a lookup; few texts hold a "$".
    return text.contains(LineBreakMark.front()) && text.contains(LineBreakMark);
}

QString ReplaceLineBreakMarks(const QString& text) {
    if (!HasLineBreakMark(text))
        return text;
    QString result = text;
    return result.replace(LineBreakMark, LineBreak);
}

TLanguageScope::TLanguageScope(const QString& name, const QDomElement& node) : FName(name), FNode(node) {}

const TTranslate* TLanguageScope::Find(const QString& text) {
    if (!FLoaded)
        LoadItems();
    const auto found = FIndex.constFind(text);
    return found == FIndex.constEnd() ? nullptr : &FItems[*found];
}

void TLanguageScope::LoadItems() {
    FLoaded = true;
    for (QDomElement item = FNode.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
        FItems.push_back({ReplaceLineBreakMarks(item.attribute(AttrName)),
                          ReplaceLineBreakMarks(item.attribute(AttrValue))});
    FIndex.reserve(FItems.size());
    // The first item of a name wins, as a walk through the list would find it: filled from the
    // end, so that an earlier item overwrites a later one.
    for (qsizetype i = qsizetype(FItems.size()) - 1; i >= 0; --i)
        FIndex.insert(FItems[i].Name, i);
    FNode.clear();
}

std::unique_ptr<TLanguage> TLanguage::Create(const QString& fileName) {
    auto language = std::make_unique<TLanguage>();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        EventLog(QStringLiteral(":TLanguage::Create() cannot open the language file %1: %2")
                     .arg(fileName, file.errorString()));
        return language;
    }
    if (file.size() > MaxLanguageFileSize) {
        EventLog(QStringLiteral(":TLanguage::Create() the language file %1 is too large (%2 bytes)")
                     .arg(fileName)
                     .arg(file.size()));
        return language;
    }
    const QByteArray bytes = file.readAll();
    QDomDocument document;
    QString error;
    // Bytes, not text: the parser takes the encoding from the XML declaration.
    if (!ParseLanguage(bytes, document, error)) {
        EventLog(
            QStringLiteral(":TLanguage::Create() the language file %1 is damaged: %2").arg(fileName, error));
        return language;
    }
    language->ReadScopes(document);
    return language;
}

std::unique_ptr<TLanguage> TLanguage::CreateFromXML(const QString& xml) {
    auto language = std::make_unique<TLanguage>();
    QDomDocument document;
    QString error;
    if (!ParseLanguage(xml, document, error)) {
        EventLog(QStringLiteral(":TLanguage::CreateFromXML() the language text is damaged: ") + error);
        return language;
    }
    language->ReadScopes(document);
    return language;
}

void TLanguage::ReadScopes(const QDomDocument& document) {
    FDocument = document;
    const QDomElement root = FDocument.documentElement();
    FName = root.attribute(AttrName);
    FImage = root.attribute(AttrImage);
    FAutor = root.attribute(AttrAutor);
    FCode = root.attribute(AttrCode);
    bool isNumber = false;
    FLangCode = root.attribute(AttrLangCode).toInt(&isNumber);
    if (!isNumber)
        FLangCode = 0;

    FScopes.clear();
    FScopesByName.clear();
    FLastScope = nullptr;
    // Element children only: comments and blanks between the scopes are no scopes.
    for (QDomElement node = root.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        FScopes.push_back(std::make_unique<TLanguageScope>(node.attribute(AttrName), node));
        FScopesByName[FScopes.back()->Name()].push_back(FScopes.back().get());
    }
}

QString TLanguage::Translate(const QString& text, const QString& scope) {
    // Most texts hold no mark; they are looked up as they are, without even a shared copy.
    const bool hasMark = HasLineBreakMark(text);
    const QString replaced = hasMark ? ReplaceLineBreakMarks(text) : QString();
    const QString& t = hasMark ? replaced : text;
    // The same window usually asks many times in a row: its scope is tried first. With two scopes
    // of one name this can prefer the later one, as it always has.
    if (!scope.isEmpty() && FLastScope && FLastScope->Name() == scope)
        if (const TTranslate* item = FLastScope->Find(t))
            return item->Value;
    QString result = t;
    FindInScopes(t, scope, result);
    return result;
}

bool TLanguage::FindInScopes(const QString& text, const QString& scope, QString& result) {
    // Only when a scope of the name exists are the nameless ones asked: a scope the file lacks
    // gets no translation at all.
    const auto named = FScopesByName.constFind(scope);
    if (named == FScopesByName.constEnd())
        return false;
    for (TLanguageScope* candidate : *named) {
        if (const TTranslate* item = candidate->Find(text)) {
            FLastScope = candidate;
            result = item->Value;
            return true;
        }
    }
    // Every scope of the name missed; a later one of them would have won over a nameless hit, so
    // asking the nameless scopes once, after all of them, gives the same result.
    return !scope.isEmpty() && FindInScopes(text, QString(), result);
}
