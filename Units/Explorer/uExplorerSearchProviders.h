#pragma once
// Searches as places: "::db://" and a search term searches the collection; a folder, "::files://" and a
// mask searches files in it; a folder, "::images://" and a mask searches images (reading their EXIF).
// The explorer thread runs the search and reads the term from the item. Any thread.

#include "Zarvik.PathProviders.h"

namespace Zarvik {
class THomeItem;
}

// What a search place is made of. Named by its class's template filled with the description.
class TSearchItem : public Zarvik::TPathItem {
public:
    TSearchItem() = default;
    TSearchItem(const QString& path, int options, int imageSize);

    // The folder of a file search (the text before the marker); "" for a collection search.
    const QString& SearchPath() const { return FSearchPath; }
    // The text after the marker's "://".
    const QString& SearchTerm() const { return FSearchTerm; }
    // The term as a reader would say it ("any photo" when nothing narrows it), translated.
    QString GetSearchDescription() const;

    void Assign(const Zarvik::TPathItem& other) override;
    // The "SEARCH" icon at the image size; true.
    bool LoadImage(int options, int imageSize) override;

    // The text translated in the scope "Path".
    static QString L(const QString& text);

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
    // "template" translated and filled with the description, then "...".
    void NameBy(const QString& nameTemplate);

private:
    QString FSearchPath;
    QString FSearchTerm;
};

// A search of the collection; its parent is the home item.
class TDBSearchItem : public TSearchItem {
public:
    TDBSearchItem() = default;
    TDBSearchItem(const QString& path, int options, int imageSize);

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

// A search for files in a POSIX folder. Its parent: the home item for no folder, a drive item for a
// mount point, else a folder item.
class TFileSearchItem : public TSearchItem {
public:
    TFileSearchItem() = default;
    TFileSearchItem(const QString& path, int options, int imageSize);

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TImageSearchItem : public TFileSearchItem {
public:
    TImageSearchItem() = default;
    TImageSearchItem(const QString& path, int options, int imageSize);

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

// No listing and no features: it only turns search paths into items. The markers compare with ASCII
// letters in any case.
class TSearchProvider : public Zarvik::TPathProvider {
public:
    bool Supports(const QString& path) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    // An image search when the path holds "::images://", else a file search when it holds "::files://",
    // else a collection search when it starts with "::db://"; null otherwise.
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;
};
