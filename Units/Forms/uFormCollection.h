#pragma once
// The open windows of the program in creation order. Windows list themselves while they live.
// GUI thread only, where windows exist: no lock.

#include "uDBForm.h"

#include <QPointer>
#include <QRect>

#include <vector>

class TFormCollection {
public:
    static TFormCollection& Instance();

    // Adds the window unless it is listed.
    void AddForm(TDBForm* form);
    void RemoveForm(TDBForm* form);
    int Count() const { return int(FForms.size()); }
    TDBForm* GetFormByIndex(int index) const { return FForms.at(std::size_t(index)); }

    // Every open window reads its settings again, in list order (after the options are saved).
    void ApplySettings();
    // A picture of the file from a window showing pictures (IImageSource): the given window first
    // while it lives, then every window in list order until one answers.
    bool GetImage(TDBForm* form, const QString& fileName, QImage& bitmap, int& width, int& height);
    // The last window of the class (or derived from it) whose frame is exactly the rectangle.
    TDBForm* GetFormByBounds(const QMetaObject& formClass, const QRect& bounds) const;

    // The application's main window (the hidden form manager); FixFormPosition places windows by
    // monitors only once there is one.
    TDBForm* MainForm() const { return FMainForm.data(); }
    void SetMainForm(TDBForm* form) { FMainForm = form; }

private:
    TFormCollection() = default;

    std::vector<TDBForm*> FForms;
    QPointer<TDBForm> FMainForm;
};
