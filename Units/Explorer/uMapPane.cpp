/*
 * Keeps one process-wide factory in a function-local static, so it exists, empty, before the first
 * caller sets or asks for it.
 */
#include "uMapPane.h"

namespace {

TMapPaneFactory& Factory() {
    static TMapPaneFactory factory;
    return factory;
}

} // namespace

void SetMapPaneFactory(TMapPaneFactory factory) {
    Factory() = std::move(factory);
}

bool MapPaneAvailable() {
    return bool(Factory());
}

std::unique_ptr<IMapPane> CreateMapPane(QWidget* parent, IWebJSExternal& external,
                                        TMapThumbnailSource thumbnail) {
    if (!Factory())
        return nullptr;
    return Factory()(parent, external, std::move(thumbnail));
}
