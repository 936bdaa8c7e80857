#pragma once
// The explorer's right panel: showing and closing it, the preview following the selection through the
// preview tab's viewer, and the commands for persons recognised on the preview. GUI thread only.

#include <QObject>
#include <QString>

class TExplorerForm;
namespace Zarvik {
class TWebLink;
}

// The preview of a selection: a text for no item or one that is not an image, else the viewer loads
// the list's images with the focused item current when it is selected, else the first selected one.
enum class TPreviewKind { SelectText, UnavailableText, Images };
TPreviewKind PreviewKindOf(int selectedCount, int selectionKind);

class TExplorerRightPanel : public QObject {
    Q_OBJECT
public:
    static inline const QString UnavailableText = QStringLiteral("Preview for object \"{0}\" is unavailable");
    static inline const QString SelectText = QStringLiteral("Select a file to preview");

    explicit TExplorerRightPanel(TExplorerForm& form);

    void InstallHandlers();

    void ShowRightPanel(int tabIndex);
    void HideRightPanel();
    // The panel's own close button: the setting "RightPanelVisible" stays as it is.
    void SbCloseRightPanelClick();
    void UpdatePreview();
    void SelectPersonLinkClick(Zarvik::TWebLink* link);
    void MiPreviewPersonFindClick();
    void MiPreviewPersonPropertiesClick();
    void MiPreviewPersonUpdateAvatarClick();

private:
    Zarvik::TWebLink* MenuPerson() const;
    void SetRatingShown(bool shown);
    // TbPreview reads Down while the panel shows.
    void SetPreviewButtonDown(bool down);

    TExplorerForm& FForm;
};
