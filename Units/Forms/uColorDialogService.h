#pragma once
// The colour question of every swatch of the editor and its tools: by default Qt's colour dialog,
// installed at start-up; tests install a service that answers. Without a service every question
// counts as cancelled. GUI thread only, blocking while the dialog is open.

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

class IColorDialogService {
public:
    virtual ~IColorDialogService() = default;
    // The chosen colour; nullopt when cancelled.
    virtual std::optional<QColor> GetColor(QWidget* owner, const QColor& initial, const QString& title) = 0;
};

// Qt's QColorDialog, any colour.
std::shared_ptr<IColorDialogService> CreateDefaultColorDialogService();
// Installs the service (nullptr: none) and returns the one installed before.
std::shared_ptr<IColorDialogService> SetColorDialogService(std::shared_ptr<IColorDialogService> service);
std::shared_ptr<IColorDialogService> ColorDialogService();
// The installed service's answer; nullopt without one.
std::optional<QColor> AskColor(QWidget* owner, const QColor& initial, const QString& title = QString());
