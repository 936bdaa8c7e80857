#pragma once
// The first tab of the explorer's right panel: the selected image large in the preview viewer
// (IImageViewer, made on first use), its small tool bar and the strip of the persons on the image.
// Without a viewer the tab shows its texts on a plain label and hides the tool bar. The persons are
// looked up on a background task; a result arrives only while the window lives and is dropped unless
// the preview still shows that file. GUI thread only.

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uIImageViewer.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QToolButton;
class TExplorerForm;
class TPerson;
namespace Zarvik {
class TLoadingSign;
class TWebLink;
class TWebLinkList;
} // namespace Zarvik

// A person for the strip: ID, name and 24 x 24 picture.
struct TPreviewPerson {
    qint32 ID = 0;
    QString Name;
    QImage Picture;
};

// Whether the previewed item can be rated: not in the portable copy without a record, not in a
// read-only portable collection, not on a device.
bool PreviewItemRatable(bool portable, qint32 id, bool readOnlyCollection, bool onDevice);
// The rating button's picture: the rating, or 6 minus the rating / 10 for a rating taken from the file.
int PreviewRatingImageIndex(qint32 rating);

class TExplorerPreviewTab : public QObject {
    Q_OBJECT
public:
    static inline const QString SelectText = QStringLiteral("Select a file to preview");
    static constexpr int PersonsStripMaxHeight = 300;

    explicit TExplorerPreviewTab(TExplorerForm& form);
    ~TExplorerPreviewTab() override;

    // Made on first use; null while no viewer is installed.
    IImageViewer* Preview() const { return FPreview.get(); }
    void CreatePreview();
    // The tab is shown (page 0): the selection's items, or the text.
    void ShowPreviewTab();
    // The text the tab shows instead of a picture ("" while a picture shows).
    QString ShownText() const;
    // Shows a text instead of a picture: on the viewer, else on the stand-in label once made.
    void SetText(const QString& text);
    // The previewed file changed on disk: the next load reads it again, even for the same pictures.
    void ForgetShownPictures();

    void TbPreviewPreviousClick();
    void TbPreviewNextClick();
    void TbPreviewRatingClick(QObject* sender);
    void TsMediaPreviewResize();
    // The viewer's events.
    void ItemShown(bool newImage);
    void UpdateButtonsState(TButtonStates& states);
    void OnPersonsFoundOnPreview(const QString& fileName, const TFaceDetectionResult* faces);
    // A rating given elsewhere (the list's rating menu) to the previewed item: the rating button shows it.
    void SetRating(int rating);
    // The picture the preview shows of the file, larger than the list's thumbnail; false while it shows
    // another file, a text or nothing.
    bool ShownPicture(const QString& fileName, QImage& picture) const;
    // The persons of the areas, in order (the lookup's input).
    void PersonsFound(const QString& fileName, const QList<qint32>& personIDs);
    // The strip from a finished lookup: only while the preview still shows fileName.
    void BuildPersonsStrip(const QString& fileName, const std::vector<TPreviewPerson>& persons);

    // The target of the rating menu: a record ID, or minus the data index of the previewed file.
    int RatingTag() const { return FRatingTag; }
    Zarvik::TWebLinkList* PersonsStrip() const { return FPersonsStrip; }
    QMenu* PersonMenu() const { return FPersonMenu; }

    // Seams: the person IDs of the faces (by default those of the areas that carry a person), the
    // portable flag, and opening a menu.
    std::function<QList<qint32>(const TFaceDetectionResult* faces)> PersonIDsOf;
    std::function<bool()> Portable;
    std::function<void(QMenu* menu, const QPoint& global)> PopupMenu;
    // Starts selecting a face (the "Select person" link); the preview's own when unset.
    std::function<void()> SelectPerson;

signals:
    void PersonsStripBuilt(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* Button(const QString& name) const;
    void CentreToolBar();
    void ShowRating(qint32 rating);
    // "Select person" at the strip's end: it starts marking a zone on the preview.
    void AddSelectPersonLink();
    void ClearPersonsStrip();
    void MoveWithinList(bool next);

    TExplorerForm& FForm;
    QPointer<QWidget> FPanel; // the tab; its events may come while the window comes apart
    std::shared_ptr<IImageViewer> FPreview;
    bool FCreated = false;
    QPointer<QLabel> FTextLabel;
    QPointer<Zarvik::TWebLinkList> FPersonsStrip;
    QPointer<Zarvik::TWebLink> FFaceCount;
    QPointer<Zarvik::TLoadingSign> FDetectingFaces;
    QPointer<QToolButton> FRatingButton;
    QPointer<QMenu> FPersonMenu;
    int FRatingTag = 0;
};
