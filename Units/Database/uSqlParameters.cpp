/*
 * Supplies the two halves of a parameter: SQL text built from its name or operator, and the value
 * bound to its placeholder. Classes whose value must be converted, read or saved first override
 * GetBoundValue; plain ones inherit the version that binds GetValue as it is.
 */
#include "uSqlParameters.h"

#include "uImageHashStorage.h"

QString SqlOperatorText(quint8 op) {
    switch (op) {
    case sqlGreater:
        return QStringLiteral(">");
    case sqlGreaterOrEqual:
        return QStringLiteral(">=");
    case sqlLess:
        return QStringLiteral("<");
    case sqlLessOrEqual:
        return QStringLiteral("<=");
    case sqlEqual:
        return QStringLiteral("=");
    case sqlNotEqual:
        return QStringLiteral("<>");
    case sqlLike:
        return QStringLiteral("LIKE");
    default:
        return QString();
    }
}

QString TParameter::GetSetText() const {
    return u'[' + FName + QStringLiteral("] = :") + FName;
}

bool TParameter::GetBoundValue(QVariant& value) const {
    value = GetValue();
    return true;
}

bool TImageHashParameter::GetBoundValue(QVariant& value) const {
    value = ImageHashToStored(FHash);
    return true;
}

TJpegParameter::TJpegParameter(const QString& name, const TJPEGImage* image) : TParameter(name, 0) {
    if (image)
        FImage = *image;
}

bool TJpegParameter::GetBoundValue(QVariant& value) const {
    value = FImage.Bytes();
    return true;
}

bool TStreamParameter::GetBoundValue(QVariant& value) const {
    QByteArray bytes;
    if (FStream) {
        // A seekable stream is rewound, so binding it twice gives the same bytes; a sequential one
        // cannot seek and gives only what is still unread.
        if (!FStream->isSequential())
            FStream->seek(0);
        bytes = FStream->readAll();
    }
    value = bytes;
    return true;
}

bool TPersistentParameter::GetBoundValue(QVariant& value) const {
    value = FValue ? QVariant(FValue->SaveToBytes()) : QVariant();
    return true;
}
