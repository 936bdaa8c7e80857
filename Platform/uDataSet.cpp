/*
 * Gives typed access to the current row: a TField holds only its dataset and a column index, and
 * its readers fetch a TFieldCell through the virtual FieldCell and convert it on the spot. The
 * base FieldCell builds that cell from FieldValue and parks the bytes in the caller's holder.
 * Column names become indexes through a TFieldLayout, so SetFieldLayout must run before a field
 * can be found. The base class refuses edits by raising; a dataset that can change rows overrides
 * those calls.
 */
#include "uDataSet.h"

#include "uSQLiteError.h"
#include "uSQLiteValues.h"

#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

qint64 DoubleToInt64(double value) {
    // Outside the 64-bit range a plain cast is undefined: hold it at the ends.
    constexpr double Limit = 9223372036854775808.0;
    // NaN compares false with both limits and would reach the cast, so it is caught first.
    if (std::isnan(value))
        return 0;
    // Limit is 2^63, one more than the largest qint64, so it is already too big itself; -2^63 fits
    // exactly, hence the strict comparison on the low side.
    if (value >= Limit)
        return std::numeric_limits<qint64>::max();
    if (value < -Limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(value));
}

} // namespace

TFieldLayout::TFieldLayout(const QStringList& names, const void* fingerprint)
    : FNames(names), FFingerprint(fingerprint) {
    FLookup.reserve(names.size());
    // Walked backwards because insert replaces: with the columns id, name, id the lookup ends on
    // index 0, so the first of two equal names wins.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        FLookup.insert(names[i], static_cast<int>(i));
}

int TFieldLayout::IndexOf(const QString& name) {
    // A text shared with the kept spelling (or a literal) cannot change, so the same address and
    // size mean the same text.
    const auto byAddress = FByAddress.constFind(name.constData());
    if (byAddress != FByAddress.cend() && byAddress->Spelling.size() == name.size())
        return byAddress->Index;
    int index = -1;
    const auto known = FLookup.constFind(name);
    if (known != FLookup.cend()) {
        index = *known;
    } else {
        // Reached once for a spelling that matches, as the hit is stored below; a missing name is
        // scanned for again on every call.
        for (qsizetype i = 0; i < FNames.size() && index < 0; ++i) {
            if (FNames[i].compare(name, Qt::CaseInsensitive) == 0)
                index = static_cast<int>(i);
        }
        if (index < 0)
            return -1;
        FLookup.insert(name, index);
    }
    FByAddress.insert(name.constData(), {name, index});
    return index;
}

const QString& TField::FieldName() const {
    return FDataSet->FieldName(FIndex);
}

QVariant CellVariant(const TFieldCell& cell) {
    switch (cell.Type) {
    case TFieldType::Integer:
        return QVariant(cell.Integer);
    case TFieldType::Float:
        return QVariant(cell.Real);
    case TFieldType::Text:
        return QVariant(QString::fromUtf8(cell.Bytes, cell.Size));
    case TFieldType::Blob:
        return QVariant(cell.Size > 0 ? QByteArray(cell.Bytes, cell.Size) : QByteArray(""));
    default:
        return QVariant();
    }
}

TFieldType TField::DataType() const {
    QByteArray holder;
    return FDataSet->FieldCell(FIndex, holder).Type;
}

QVariant TField::Value() const {
    return FDataSet->FieldValue(FIndex);
}

qint64 TField::AsInt64() const {
    QByteArray holder;
    const TFieldCell cell = FDataSet->FieldCell(FIndex, holder);
    switch (cell.Type) {
    case TFieldType::Integer:
        return cell.Integer;
    case TFieldType::Float:
        return DoubleToInt64(cell.Real);
    case TFieldType::Text: {
        const QByteArray text = QByteArray::fromRawData(cell.Bytes, cell.Size).trimmed();
        bool ok = false;
        // Tried as an integer first, since a double keeps only 53 bits: 9007199254740993 would
        // come back one lower. Text such as 12.7 or 1e3 fails here and goes through the double,
        // giving 12 and 1000.
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            return number;
        const double real = text.toDouble(&ok);
        return ok ? DoubleToInt64(real) : 0;
    }
    default:
        return 0;
    }
}

double TField::AsFloat() const {
    QByteArray holder;
    const TFieldCell cell = FDataSet->FieldCell(FIndex, holder);
    switch (cell.Type) {
    case TFieldType::Integer:
        return static_cast<double>(cell.Integer);
    case TFieldType::Float:
        return cell.Real;
    case TFieldType::Text: {
        bool ok = false;
        const double real = QByteArray::fromRawData(cell.Bytes, cell.Size).trimmed().toDouble(&ok);
        return ok ? real : 0.0;
    }
    default:
        return 0.0;
    }
}

QString TField::AsString() const {
    QByteArray holder;
    const TFieldCell cell = FDataSet->FieldCell(FIndex, holder);
    switch (cell.Type) {
    case TFieldType::Integer:
        return QString::number(cell.Integer);
    case TFieldType::Float:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is held as 0.30000000000000004
        // and reads as 0.3. The text therefore need not convert back to the identical double.
        return QString::number(cell.Real, 'g', 15);
    case TFieldType::Text:
    case TFieldType::Blob:
        return QString::fromUtf8(cell.Bytes, cell.Size);
    default:
        return QString();
    }
}

QByteArray TField::AsBytes() const {
    QByteArray holder;
    const TFieldCell cell = FDataSet->FieldCell(FIndex, holder);
    switch (cell.Type) {
    case TFieldType::Text:
    case TFieldType::Blob:
        // A deep copy: the holder dies with this call and the dataset's bytes last only until it
        // moves.
        return QByteArray(cell.Bytes, cell.Size);
    case TFieldType::Null:
        return QByteArray();
    default:
        return AsString().toUtf8();
    }
}

QByteArray TField::AsRawBytes() const {
    QByteArray holder;
    const TFieldCell cell = FDataSet->FieldCell(FIndex, holder);
    if (cell.Type != TFieldType::Text && cell.Type != TFieldType::Blob)
        return AsBytes();
    // A dataset that made the bytes for this read hands them over; the others keep theirs.
    if (!holder.isNull())
        return holder;
    return QByteArray::fromRawData(cell.Bytes, cell.Size);
}

void TField::SetValue(const QVariant& value) {
    FDataSet->SetFieldValue(FIndex, NormalizeVariant(value));
}

TDataSet::~TDataSet() = default;

// Only the state changes here: layout and fields stay, so FieldCount and the field names still
// answer afterwards.
void TDataSet::Close() {
    FState = TDataSetState::Inactive;
}

TField& TDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount())
        RaiseError(QStringLiteral("field index %1 out of range").arg(index));
    return FFields[static_cast<std::size_t>(index)];
}

// Without a layout no name is found. A found index is good for FFields because SetFieldLayout
// makes one field per name.
TField* TDataSet::FindField(const QString& name) {
    const int index = FLayout ? FLayout->IndexOf(name) : -1;
    return index < 0 ? nullptr : &FFields[static_cast<std::size_t>(index)];
}

TField& TDataSet::FieldByName(const QString& name) {
    if (TField* field = FindField(name))
        return *field;
    RaiseError(QStringLiteral("Field '%1' not found").arg(name));
}

void TDataSet::Edit() {
    RaiseError(QStringLiteral("the dataset cannot be changed"));
}

void TDataSet::Append() {
    RaiseError(QStringLiteral("the dataset cannot be changed"));
}

void TDataSet::Post() {
    RaiseError(QStringLiteral("the dataset is not being edited"));
}

void TDataSet::Cancel() {
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert)
        FState = TDataSetState::Browse;
}

// Knows just the four value types CellVariant produces; a FieldValue holding another one, a plain
// int for example, reads as NULL.
TFieldCell TDataSet::FieldCell(int index, QByteArray& holder) const {
    const QVariant value = FieldValue(index);
    TFieldCell cell;
    switch (value.typeId()) {
    case QMetaType::LongLong:
        cell.Type = TFieldType::Integer;
        cell.Integer = value.toLongLong();
        break;
    case QMetaType::Double:
        cell.Type = TFieldType::Float;
        cell.Real = value.toDouble();
        break;
    case QMetaType::QString:
        cell.Type = TFieldType::Text;
        holder = value.toString().toUtf8();
        break;
    case QMetaType::QByteArray:
        cell.Type = TFieldType::Blob;
        holder = value.toByteArray();
        break;
    default:
        break;
    }
    if (cell.Type == TFieldType::Text || cell.Type == TFieldType::Blob) {
        // Taken once the holder has its final content; the cell points into it, so the holder must
        // outlive the cell unchanged.
        cell.Bytes = holder.constData();
        cell.Size = holder.size();
    }
    return cell;
}

void TDataSet::SetFieldValue(int, const QVariant&) {
    RaiseError(QStringLiteral("the dataset is not in edit or insert state"));
}

void TDataSet::SetFieldLayout(std::shared_ptr<TFieldLayout> layout) {
    // The same layout keeps the fields, so references from Fields and FieldByName survive; another
    // layout destroys the fields and leaves such references dangling.
    if (layout == FLayout)
        return;
    FLayout = std::move(layout);
    FFields.clear();
    const qsizetype count = FLayout ? FLayout->Names().size() : 0;
    FFields.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        FFields.emplace_back(*this, static_cast<int>(i));
}

void TDataSet::RaiseError(const QString& message) const {
    throw ESQLiteError(SQLITE_ERROR, message, CommandText());
}
