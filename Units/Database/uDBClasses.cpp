/*
 * Copies collection descriptors and search-result extras into new objects, or one descriptor's
 * values over another's.
 */
#include "uDBClasses.h"

#include "uExceptions.h"

TDatabaseInfo::TDatabaseInfo(const QString& title, const QString& path, const QString& icon,
                             const QString& description, qint32 order)
    : OldTitle(title), Title(title), Path(path), Icon(icon), Description(description), Order(order) {}

std::unique_ptr<TDataObject> TDatabaseInfo::Clone() const {
    return std::make_unique<TDatabaseInfo>(Title, Path, Icon, Description, Order);
}

void TDatabaseInfo::Assign(const TDataObject* source) {
    if (!source)
        return;
    const auto* info = dynamic_cast<const TDatabaseInfo*>(source);
    // Tested before the first field is written, so a source of the wrong class leaves this object
    // unchanged.
    if (!info)
        throw Exception(QStringLiteral("Invalid class typecast"));
    Title = info->Title;
    Path = info->Path;
    Icon = info->Icon;
    Description = info->Description;
    Order = info->Order;
}

std::unique_ptr<TClonableObject> TSearchDataExtension::Clone() const {
    auto copy = std::make_unique<TSearchDataExtension>();
    // Duplicates the pixels at once; plain QImage assignment would share them until one side
    // changed.
    copy->Bitmap = Bitmap.copy();
    copy->Value = Value;
    return copy;
}
