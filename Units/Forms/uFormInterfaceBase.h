#pragma once
// The interfaces every window shares: what each window reached by interface offers, the query
// for another interface of a window, and the source of pictures that windows showing pictures
// answer. GUI thread only, like the windows behind them.

#include "uGUIDUtils.h"

#include <QImage>
#include <QString>

// Every window interface derives from it virtually: TDBForm implements both operations once for
// all of them.
class IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{24769E47-FE80-4FF7-81CC-F8E6C8AA77EC}")};
    virtual ~IFormInterface() = default;
    virtual void Show() = 0;
    virtual void RestoreFromMinimized() = 0;
};

class IDBForm {
public:
    static inline const TGUID IID{QStringLiteral("{3A0E49B4-5524-4C9C-B029-E10A2D250D7D}")};
    virtual ~IDBForm() = default;
    // The window's implementation of another interface; nullptr when it has none.
    template <class I> I* QueryInterface() { return dynamic_cast<I*>(this); }
};

class IImageSource {
public:
    static inline const TGUID IID{QStringLiteral("{382D130E-5746-4A6D-9C15-B2EEEF089F44}")};
    virtual ~IImageSource() = default;
    // Fills the bitmap with the file's picture as the window has it; width and height go in as
    // the wanted size and come out as the picture's. False when the window has none.
    virtual bool GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) = 0;
};

// The picture file a window shows right now (the explorer's selection, the viewer's picture …).
class ICurrentImageSource {
public:
    static inline const TGUID IID{QStringLiteral("{1BFE6E8F-2411-4250-BF57-75BCEF69F091}")};
    virtual ~ICurrentImageSource() = default;
    // Empty when the window shows none.
    virtual QString GetCurrentImageFileName() = 0;
};
