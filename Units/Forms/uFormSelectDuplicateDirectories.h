#pragma once
// Asks which of several folders holds the original photos when the same pictures were found in
// more than one: one command link per folder (its note the full path, so two folders of one name are
// told apart) and one to cancel. GUI thread only.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include <functional>
#include <memory>

class QCommandLinkButton;

// The caption of a folder's button: its last path part; a folder that is a mount point shows the
// drive's label, " (", the folder as written and ")".
QString DuplicateDirectoryCaption(const QString& folder, const QStringList& mountPoints,
                                  const std::function<QString(const QString&)>& driveLabel);

namespace DuplicateDirectoriesControls {
// The buttons are named this followed by their index.
inline const QString DirectoryButton = QStringLiteral("DirectoryButton");
} // namespace DuplicateDirectoriesControls

class TFormSelectDuplicateDirectories : public TDBForm, public IFormSelectDuplicateDirectories {
    Q_OBJECT
public:
    static constexpr int FormClientWidth = 645;

    TFormSelectDuplicateDirectories();
    QString GetFormID() const override { return QStringLiteral("DuplicatesSelectDirectory"); }

    void Execute(QStringList& directories, QString& selected) override;
    void InterfaceDestroyed() override;
    // The buttons of the last Execute, the cancel button last.
    QList<QCommandLinkButton*> Buttons() const { return FButtons; }

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildButtons(QStringList& directories);

    QList<QCommandLinkButton*> FButtons;
    QString FSelected;
    int FTop = 0;
};

// Start-up, with RegisterFormInterfaces.
void RegisterSelectDuplicateDirectoriesForm(TFormInterfaces& registry);
