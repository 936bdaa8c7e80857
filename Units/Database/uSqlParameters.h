#pragma once
// The typed parameters of SQL commands and the lists that render them. A parameter is rendered as
// "[Name]" with a ":Name" placeholder and its value is bound to that placeholder, so no value ever
// becomes SQL text; only the two raw-text classes put text of the caller's into the statement, and
// callers give them constants. Plain objects for one thread; the lists are in uSqlParameterLists.h.

#include "uDateTime.h"
#include "uJPEGImage.h"

#include <QIODevice>
#include <QString>
#include <QVariant>

enum TSqlOperator : quint8 {
    sqlGreater = 1,
    sqlGreaterOrEqual = 2,
    sqlLess = 3,
    sqlLessOrEqual = 4,
    sqlEqual = 5,
    sqlNotEqual = 6,
    sqlLike = 7 // no wildcards added: the value carries them
};
// ">", ">=", "<", "<=", "=", "<>", "LIKE"; "" for any other value.
QString SqlOperatorText(quint8 op);

class TParameter {
public:
    TParameter(const QString& name, quint8 op) : FName(name), FOperator(op) {}
    virtual ~TParameter() = default;
    const QString& Name() const { return FName; }
    quint8 Operator() const { return FOperator; }
    // The plain value; an invalid QVariant for the classes that have none.
    virtual QVariant GetValue() const = 0;
    // "[Name] = :Name"; a custom field gives its text.
    virtual QString GetSetText() const;
    // What is bound to ":Name"; false for the classes that are never bound.
    virtual bool GetBoundValue(QVariant& value) const;

private:
    QString FName;
    quint8 FOperator;
};

// Value classes: the name, the value, the operator (used in conditions only).
class TIntegerParameter : public TParameter {
public:
    // 64 bits, so that file sizes from 4 GiB on are written whole.
    TIntegerParameter(const QString& name, qint64 value, quint8 op = sqlEqual)
        : TParameter(name, op), FValue(value) {}
    qint64 Value() const { return FValue; }
    QVariant GetValue() const override { return FValue; }

private:
    qint64 FValue;
};

class TDateTimeParameter : public TParameter {
public:
    TDateTimeParameter(const QString& name, TDateTime value, quint8 op = sqlEqual)
        : TParameter(name, op), FValue(value) {}
    TDateTime Value() const { return FValue; }
    QVariant GetValue() const override { return FValue; }

private:
    TDateTime FValue;
};

class TStringParameter : public TParameter {
public:
    TStringParameter(const QString& name, const QString& value, quint8 op = sqlEqual)
        : TParameter(name, op), FValue(value) {}
    const QString& Value() const { return FValue; }
    QVariant GetValue() const override { return FValue; }

private:
    QString FValue;
};

// Bound as 0 or 1.
class TBooleanParameter : public TParameter {
public:
    TBooleanParameter(const QString& name, bool value, quint8 op = sqlEqual)
        : TParameter(name, op), FValue(value) {}
    bool Value() const { return FValue; }
    QVariant GetValue() const override { return FValue; }

private:
    bool FValue;
};

// The picture hash, bound as the StrTh column keeps it (uImageHashStorage.h): writes and comparisons
// of that column use this class, never a text parameter.
class TImageHashParameter : public TParameter {
public:
    TImageHashParameter(const QString& name, const QString& hash, quint8 op = sqlEqual)
        : TParameter(name, op), FHash(hash) {}
    const QString& Hash() const { return FHash; }
    QVariant GetValue() const override { return FHash; }
    bool GetBoundValue(QVariant& value) const override;

private:
    QString FHash;
};

// A copy of the image is taken at construction; bound as the JPEG's bytes (none: an empty BLOB).
class TJpegParameter : public TParameter {
public:
    TJpegParameter(const QString& name, const TJPEGImage* image);
    const TJPEGImage& Image() const { return FImage; }
    QVariant GetValue() const override { return QVariant(); }
    bool GetBoundValue(QVariant& value) const override;

private:
    TJPEGImage FImage;
};

// Bytes the parameter owns (a histogram, an encrypted thumbnail), bound as a BLOB.
class TBytesParameter : public TParameter {
public:
    TBytesParameter(const QString& name, QByteArray bytes) : TParameter(name, 0), FBytes(std::move(bytes)) {}
    const QByteArray& Bytes() const { return FBytes; }
    QVariant GetValue() const override { return QVariant(); }
    bool GetBoundValue(QVariant& value) const override {
        value = FBytes;
        return true;
    }

private:
    QByteArray FBytes;
};

// The stream is the caller's and must outlive the command's Execute; bound as all its bytes from
// the start.
class TStreamParameter : public TParameter {
public:
    TStreamParameter(const QString& name, QIODevice* stream) : TParameter(name, 0), FStream(stream) {}
    QIODevice* Stream() const { return FStream; }
    QVariant GetValue() const override { return QVariant(); }
    bool GetBoundValue(QVariant& value) const override;

private:
    QIODevice* FStream;
};

// The picture is the caller's and must outlive Execute; bound as its saved bytes (none: NULL).
class TPersistentParameter : public TParameter {
public:
    TPersistentParameter(const QString& name, const TGraphic* value) : TParameter(name, 0), FValue(value) {}
    const TGraphic* Value() const { return FValue; }
    QVariant GetValue() const override { return QVariant(); }
    bool GetBoundValue(QVariant& value) const override;

private:
    const TGraphic* FValue;
};

// "*" in a field list; never bound.
class TAllParameter : public TParameter {
public:
    TAllParameter() : TParameter(QStringLiteral("*"), 0) {}
    QVariant GetValue() const override { return QVariant(); }
    bool GetBoundValue(QVariant&) const override { return false; }
};

// A raw select expression or SET item ("[ViewCount] = [ViewCount] + 1"); never bound.
class TCustomFieldParameter : public TParameter {
public:
    explicit TCustomFieldParameter(const QString& text) : TParameter(QString(), 0), FText(text) {}
    const QString& Text() const { return FText; }
    QVariant GetValue() const override { return QVariant(); }
    QString GetSetText() const override { return FText; }
    bool GetBoundValue(QVariant&) const override { return false; }

private:
    QString FText;
};

// A raw condition ("1 = 1"); never bound.
class TCustomConditionParameter : public TParameter {
public:
    explicit TCustomConditionParameter(const QString& text) : TParameter(QString(), 0), FText(text) {}
    const QString& Text() const { return FText; }
    QVariant GetValue() const override { return QVariant(); }
    bool GetBoundValue(QVariant&) const override { return false; }

private:
    QString FText;
};
