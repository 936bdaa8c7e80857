#pragma once
// "Close applications": the programs that still use installed files, each by its description (or its
// file name) and icon, with Retry and Cancel. GUI thread only.

#include "uDBForm.h"

#include <QIcon>
#include <QString>
#include <QStringList>

namespace BusyApplicationsControls {
inline const QString Info = QStringLiteral("LbInfo");
inline const QString Applications = QStringLiteral("LstApplications");
inline const QString Cancel = QStringLiteral("BtnCancel");
inline const QString Retry = QStringLiteral("BtnRetry");
} // namespace BusyApplicationsControls

// The text a program is listed by: its version block's description, else its file name.
QString BusyApplicationText(const QString& programFile);

class TFormBusyApplications : public TDBForm {
    Q_OBJECT
public:
    static constexpr int mrRetry = 4;

    TFormBusyApplications();
    ~TFormBusyApplications() override;
    QString GetFormID() const override;

    // Blocking: a new dialog, shown modally and freed afterwards; true when the user chose Retry.
    static bool Execute(const QStringList& programs);
    void FillList(const QStringList& programs);

protected:
    void FormCreate() override;

private:
    struct TWidgets;
    std::unique_ptr<TWidgets> W;
};

// Called with each dialog once it is filled, before it runs (tests answer it; screenshots).
using TBusyApplicationsHook = std::function<void(TFormBusyApplications& form)>;
TBusyApplicationsHook SetBusyApplicationsHook(TBusyApplicationsHook hook);
