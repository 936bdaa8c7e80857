/*
 * Builds pictures through stored factories and looks up picture classes in one process-wide list
 * of formats. Registration and the lookups scan that list from the front under the same lock, so
 * the order of entries decides between several matches. Results leave as copies, which stay valid
 * when another thread registers afterwards.
 */
#include "uGraphicClass.h"

TGraphicClass::TGraphicClass(QString name, TFactory factory)
    : FName(std::move(name)), FFactory(std::move(factory)) {}

std::unique_ptr<TGraphic> TGraphicClass::Create() const {
    if (IsEmpty() || !FFactory)
        return nullptr;
    return FFactory();
}

TPictureFormats& TPictureFormats::Instance() {
    static TPictureFormats instance;
    return instance;
}

void TPictureFormats::RegisterFileFormat(const QString& extension, const QString& description,
                                         const TGraphicClass& graphicClass) {
    const QString ext = extension.toLower();
    if (ext.isEmpty() || graphicClass.IsEmpty())
        return;
    std::lock_guard<std::mutex> guard(FLock);
    // A known extension is rebound in place and keeps its position, so the list holds one entry
    // per extension and Formats keeps its order.
    for (TPictureFormat& format : FFormats) {
        if (format.Extension == ext) {
            format.Description = description;
            format.GraphicClass = graphicClass;
            return;
        }
    }
    FFormats.push_back({ext, description, graphicClass});
}

TGraphicClass TPictureFormats::ClassByExtension(const QString& extension) const {
    const QString ext = extension.toLower();
    std::lock_guard<std::mutex> guard(FLock);
    for (const TPictureFormat& format : FFormats)
        if (format.Extension == ext)
            return format.GraphicClass;
    return {};
}

TGraphicClass TPictureFormats::ClassByName(const QString& className) const {
    if (className.isEmpty())
        return {};
    std::lock_guard<std::mutex> guard(FLock);
    for (const TPictureFormat& format : FFormats)
        if (format.GraphicClass.Name() == className)
            return format.GraphicClass;
    return {};
}

QString TPictureFormats::ExtensionOfClass(const TGraphicClass& graphicClass) const {
    if (graphicClass.IsEmpty())
        return {};
    std::lock_guard<std::mutex> guard(FLock);
    // With "jpg" and then "jpeg" registered for one class, the scan stops at the first and returns
    // "jpg".
    for (const TPictureFormat& format : FFormats)
        if (format.GraphicClass == graphicClass)
            return format.Extension;
    return {};
}

std::vector<TPictureFormat> TPictureFormats::Formats() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FFormats;
}
