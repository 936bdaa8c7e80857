/*
 * Routes colour questions through one process-wide service slot, which starts empty: AskColor
 * forwards to whatever SetColorDialogService installed last.
 */
#include "uColorDialogService.h"

#include <QColorDialog>

namespace {

class TQtColorDialogService : public IColorDialogService {
public:
    std::optional<QColor> GetColor(QWidget* owner, const QColor& initial, const QString& title) override {
        const QColor chosen = QColorDialog::getColor(initial, owner, title);
        // QColorDialog reports a cancelled dialog as an invalid colour.
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    }
};

std::shared_ptr<IColorDialogService>& Installed() {
    static std::shared_ptr<IColorDialogService> service;
    return service;
}

} // namespace

std::shared_ptr<IColorDialogService> CreateDefaultColorDialogService() {
    return std::make_shared<TQtColorDialogService>();
}

std::shared_ptr<IColorDialogService> SetColorDialogService(std::shared_ptr<IColorDialogService> service) {
    // After the swap the parameter holds the previous service, so the caller can put it back
    // later.
    std::swap(Installed(), service);
    return service;
}

std::shared_ptr<IColorDialogService> ColorDialogService() {
    return Installed();
}

std::optional<QColor> AskColor(QWidget* owner, const QColor& initial, const QString& title) {
    // The local copy keeps the service alive if it is replaced while the dialog blocks.
    const std::shared_ptr<IColorDialogService> service = Installed();
    if (!service)
        return std::nullopt;
    return service->GetColor(owner, initial, title);
}
