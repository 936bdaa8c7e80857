#pragma once
// The hook through which a turned picture takes its face areas along: the face-detection layer
// installs it at start-up; until then turns have no face data to move. Any thread.

#include "uDBContext.h"

#include <QString>

#include <memory>

class IFaceDataRotation {
public:
    virtual ~IFaceDataRotation() = default;
    // Turns the cached face areas of the file by the rotation code (1, 2, 3).
    virtual void RotateCacheData(const QString& fileName, int rotation) = 0;
    // Turns the stored person areas of the record by the rotation code.
    virtual void RotateDBData(const std::shared_ptr<IDBContext>& context, qint32 id, int rotation) = 0;
};

// Returns the hook it replaces; nullptr removes it.
std::shared_ptr<IFaceDataRotation> SetFaceDataRotation(std::shared_ptr<IFaceDataRotation> hook);
// nullptr while none is installed.
std::shared_ptr<IFaceDataRotation> FaceDataRotation();
