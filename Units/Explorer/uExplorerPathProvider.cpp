#include "uExplorerPathProvider.h"

#include "uDBManager.h"
#include "uTranslate.h"

namespace {

const QString PathScope = QStringLiteral("Path");

} // namespace

QString TExplorerPathProvider::GetTranslateID() const {
    return PathScope;
}

QString TExplorerPathProvider::L(const QString& text) const {
    return TranslateText(text, GetTranslateID());
}

std::shared_ptr<IDBContext> TExplorerPathProvider::Context() const {
    return CurrentCollectionContext();
}
