#pragma once
// The icon of a file's type, as the data layer asks for it. The data layer knows nothing of the
// windows above it, so the window side implements this interface and installs it at start-up.

#include <QImage>
#include <QString>

#include <memory>

class ITypeIconProvider {
public:
    virtual ~ITypeIconProvider() = default;
    // The icon of the file's type (the name's extension counts, the file need not exist), `size`
    // pixels square. Safe from any thread; may block while the GUI thread draws it. A null image
    // when none can be had.
    virtual QImage GetTypeIcon(const QString& fileName, int size) = 0;
};

// Installs the process-wide provider (null removes it). Safe from any thread.
void SetTypeIconProvider(std::shared_ptr<ITypeIconProvider> provider);
// The installed provider, or null while none is. Safe from any thread.
std::shared_ptr<ITypeIconProvider> TypeIconProvider();
