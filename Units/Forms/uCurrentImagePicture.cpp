/*
 * Runs the current image file through the modal editor and scales the result; a null image comes
 * back wherever that chain breaks.
 */
#include "uCurrentImagePicture.h"

#include "uBitmapUtils.h"
#include "uControlHelpers.h"
#include "uImageEditorManager.h"
#include "uWindowInterfaces.h"

QImage CurrentImagePicture(int maxWidth, int maxHeight) {
    const std::shared_ptr<IImageEditorManager> manager = ImageEditorManager();
    const QString fileName = GetCurrentImageFileName();
    if (!manager || fileName.isEmpty())
        return {};
    IImageEditor* editor = manager->NewEditor();
    QImage bitmap;
    if (!editor || !editor->EditFile(fileName, bitmap) || bitmap.isNull())
        return {};
    // Scaled after the null check, so there is a picture to fit.
    KeepProportions(bitmap, maxWidth, maxHeight);
    return bitmap;
}
