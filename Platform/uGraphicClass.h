#pragma once
// Picture classes by reference and the process-wide registry of picture file formats. A class
// reference is a small value: the class's name and a factory for new, empty pictures of it. Picture
// units register their formats from an explicit start-up call; lookups are safe from any thread.

#include "uGraphic.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TGraphicClass {
public:
    using TFactory = std::function<std::unique_ptr<TGraphic>()>;

    // No class: compares equal only to other empty references.
    TGraphicClass() = default;
    TGraphicClass(QString name, TFactory factory);

    const QString& Name() const { return FName; }
    bool IsEmpty() const { return FName.isEmpty(); }
    explicit operator bool() const { return !IsEmpty(); }
    // False for a reference that only names its class (a table row whose class is not registered yet).
    bool CanCreate() const { return !IsEmpty() && static_cast<bool>(FFactory); }
    // A new, empty picture of the class; nullptr for the empty reference or a class without factory.
    std::unique_ptr<TGraphic> Create() const;

    // Two references name the same class when their names match exactly.
    friend bool operator==(const TGraphicClass& a, const TGraphicClass& b) { return a.FName == b.FName; }
    friend bool operator!=(const TGraphicClass& a, const TGraphicClass& b) { return !(a == b); }

private:
    QString FName;
    TFactory FFactory;
};

// One registered format: extension in lower case without its dot ("jpg").
struct TPictureFormat {
    QString Extension;
    QString Description;
    TGraphicClass GraphicClass;
};

class TPictureFormats {
public:
    static TPictureFormats& Instance();

    // Binds an extension (without its dot; any case) to a class. A second registration of the same
    // extension replaces the first, so the latest registration wins. An empty extension or class is
    // ignored.
    void RegisterFileFormat(const QString& extension, const QString& description,
                            const TGraphicClass& graphicClass);
    // The class of an extension (without its dot; any case); empty when none is registered.
    TGraphicClass ClassByExtension(const QString& extension) const;
    // The registered class of that name; empty when no format names it.
    TGraphicClass ClassByName(const QString& className) const;
    // The first extension registered for the class (without its dot); empty when none.
    QString ExtensionOfClass(const TGraphicClass& graphicClass) const;
    // Every format in registration order.
    std::vector<TPictureFormat> Formats() const;

private:
    TPictureFormats() = default;

    mutable std::mutex FLock;
    std::vector<TPictureFormat> FFormats;
};
