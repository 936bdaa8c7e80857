/*
 * Holds the replaceable pieces that other units install for the properties window, each in a
 * function-local static that is built on first use, so installing one during start-up does not
 * depend on the initialization order of the units. Setters replace the stored piece and getters
 * return what is there, which is empty until something was installed.
 */
#include "uPropertySeams.h"

#include "uUpdaterStorage.h"

namespace {

std::shared_ptr<IPropertySaving>& TheSaving() {
    static std::shared_ptr<IPropertySaving> saving;
    return saving;
}

TPropertyFileQueue& TheFileQueue() {
    static TPropertyFileQueue queue;
    return queue;
}

TPropertyExifPageFactory& TheExifPageFactory() {
    static TPropertyExifPageFactory factory;
    return factory;
}

TPropertiesSeveralItemsFactory& TheSeveralItemsFactory() {
    static TPropertiesSeveralItemsFactory factory;
    return factory;
}

} // namespace

void SetPropertySaving(std::shared_ptr<IPropertySaving> saving) {
    TheSaving() = std::move(saving);
}

std::shared_ptr<IPropertySaving> PropertySaving() {
    return TheSaving();
}

void SetPropertyFileQueue(TPropertyFileQueue queue) {
    TheFileQueue() = std::move(queue);
}

void QueuePropertyFile(const TMediaItem& item) {
    // An empty function means that no replacement is installed, and the item then goes to the
    // updater's queue.
    if (TheFileQueue())
        TheFileQueue()(item);
    else
        GetUpdaterStorage().AddFile(&item, UpdaterPriorityUser);
}

void SetPropertyExifPageFactory(TPropertyExifPageFactory factory) {
    TheExifPageFactory() = std::move(factory);
}

const TPropertyExifPageFactory& PropertyExifPageFactory() {
    return TheExifPageFactory();
}

void SetPropertiesSeveralItemsFactory(TPropertiesSeveralItemsFactory factory) {
    TheSeveralItemsFactory() = std::move(factory);
}

const TPropertiesSeveralItemsFactory& PropertiesSeveralItemsFactory() {
    return TheSeveralItemsFactory();
}
