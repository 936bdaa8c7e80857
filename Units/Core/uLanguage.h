#pragma once
// One loaded language file: its attributes and its scopes of translations. Not synchronised: the
// translation manager's lock guards every call (a scope reads its items on the first lookup).
//
// File layout (element names are never looked at, only the nesting and the attributes):
//   root element: "name", "image", "autor", "code", "langCode" (a number; 0 when it is none)
//   each child element of the root: a scope, attribute "name" ("" when missing)
//   each child element of a scope: an item, "name" the English text, "value" its translation
// "$nl$" in item names and values, and in looked-up texts, stands for a carriage return.
// A file with a DOCTYPE is refused: no DTDs, no entities.

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

struct TTranslate {
    QString Name; // the English source text
    QString Value;
};

class TLanguageScope {
public:
    TLanguageScope(const QString& name, const QDomElement& node);

    const QString& Name() const { return FName; }
    // The first item of that name; reads the items from the document on the first call.
    const TTranslate* Find(const QString& text);

private:
    void LoadItems();

    QString FName;
    QDomElement FNode;
    bool FLoaded = false;
    std::vector<TTranslate> FItems;
    QHash<QString, qsizetype> FIndex; // name → first item of that name
};

class TLanguage {
public:
    // A language without scopes, code "--": what stays when a file cannot be read.
    TLanguage() = default;
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    // Never null and never raise for bad data: a missing, damaged or refused file is logged and
    // gives a language without scopes.
    static std::unique_ptr<TLanguage> Create(const QString& fileName);
    static std::unique_ptr<TLanguage> CreateFromXML(const QString& xml);

    // The text's translation in the scope ("" for the nameless scopes only); the text itself,
    // with "$nl$" replaced, when there is none. Remembers the scope that hit.
    QString Translate(const QString& text, const QString& scope);

    const QString& Name() const { return FName; }
    const QString& Image() const { return FImage; }
    const QString& Autor() const { return FAutor; }
    // "--" until a document was read.
    const QString& Code() const { return FCode; }
    int LangCode() const { return FLangCode; }
    qsizetype ScopeCount() const { return FScopes.size(); }

private:
    void ReadScopes(const QDomDocument& document);
    bool FindInScopes(const QString& text, const QString& scope, QString& result);

    QDomDocument FDocument; // kept: scopes read their items from it on first use
    std::vector<std::unique_ptr<TLanguageScope>> FScopes;
    QHash<QString, std::vector<TLanguageScope*>> FScopesByName; // each in document order
    TLanguageScope* FLastScope = nullptr;
    QString FName;
    QString FImage;
    QString FAutor;
    QString FCode = QStringLiteral("--");
    int FLangCode = 0;
};

// Whether the text holds "$nl$".
bool HasLineBreakMark(const QString& text);
// "$nl$" replaced by a carriage return.
QString ReplaceLineBreakMarks(const QString& text);
