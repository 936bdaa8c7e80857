#pragma once
// The base of the explorer's own providers (the collection's places, devices, the shelf): translation
// in a scope of the provider's own and the current collection. Any thread.

#include "Zarvik.PathProviders.h"
#include "uDBContext.h"

#include <QString>

#include <memory>

class TExplorerPathProvider : public Zarvik::TPathProvider {
public:
    // The scope of the provider's texts.
    virtual QString GetTranslateID() const;
    // The text translated in that scope (the text itself without a translation).
    QString L(const QString& text) const;
    // The current collection, taken afresh on each call; empty before one is loaded. Listings on workers
    // take it once and keep it for the listing.
    std::shared_ptr<IDBContext> Context() const;
};
