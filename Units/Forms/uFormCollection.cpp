/*
 * Keeps a list of raw window pointers and runs calls over it: settings to read again, a picture to
 * find, a window to look up by its rectangle. The list owns nothing, so a window must be removed
 * before it is destroyed. Loops that call into windows go over a copy made of QPointers, which
 * turn null when a window is deleted on the way.
 */
#include "uFormCollection.h"

#include "uManagerObjects.h"
#include "uSessionPasswords.h"

#include <algorithm>

namespace {

// The caller's pointer may have outlived its window, so GOM is asked about it before anything uses
// the object.
bool IsAlive(const TDBForm* form) {
    return form && GOM().IsObj(static_cast<const QObject*>(form));
}

} // namespace

TFormCollection& TFormCollection::Instance() {
    static TFormCollection collection;
    return collection;
}

void TFormCollection::AddForm(TDBForm* form) {
    if (std::find(FForms.begin(), FForms.end(), form) == FForms.end())
        FForms.push_back(form);
}

void TFormCollection::RemoveForm(TDBForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
}

void TFormCollection::ApplySettings() {
    // A window may open or close others while it reads its settings.
    const std::vector<QPointer<TDBForm>> forms(FForms.begin(), FForms.end());
    for (const QPointer<TDBForm>& form : forms)
        if (form)
            form->ApplySettings();
}

bool TFormCollection::GetImage(TDBForm* form, const QString& fileName, QImage& bitmap, int& width,
                               int& height) {
    // A window may still hold the clear picture of a file encrypted since: it is handed out only
    // while the password is known.
    if (IsLockedFile(fileName))
        return false;
    // A given window that has no picture is asked again in the loop below when it is listed.
    if (IsAlive(form))
        if (auto* source = dynamic_cast<IImageSource*>(form))
            if (source->GetImage(fileName, bitmap, width, height))
                return true;
    const std::vector<QPointer<TDBForm>> forms(FForms.begin(), FForms.end());
    for (const QPointer<TDBForm>& candidate : forms)
        if (candidate)
            if (auto* source = dynamic_cast<IImageSource*>(candidate.data()))
                if (source->GetImage(fileName, bitmap, width, height))
                    return true;
    return false;
}

TDBForm* TFormCollection::GetFormByBounds(const QMetaObject& formClass, const QRect& bounds) const {
    // frameGeometry includes the title bar and borders, so the bounds must have been taken the
    // same way.
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it)
        if ((*it)->metaObject()->inherits(&formClass) && (*it)->frameGeometry() == bounds)
            return *it;
    return nullptr;
}
