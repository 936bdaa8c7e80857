#pragma once
// The small pop-up under the person dialog's name box that offers persons with a similar name. It is
// a frameless tool window that never takes the focus, so typing goes on in the name box; the dialog
// owns it, and it lives as long as the dialog. GUI thread only.

#include "uDBForm.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

namespace Zarvik {
class TPathItemCollection;
class TWebLink;
} // namespace Zarvik
class QLabel;
class QFrame;

// Where the pop-up's parts lie for `count` persons (base = the label's bottom + 3).
struct TSuggestLayout {
    int Height = 0;
    std::vector<QRect> PersonLinks;
    QRect CloseLink;
    int SeparatorTop = 0;
};
TSuggestLayout SuggestLayout(int count, int width, int base);

class TFormPersonSuggest : public TDBForm {
    Q_OBJECT
public:
    // `select` runs with the chosen person's ID when a person link is clicked.
    TFormPersonSuggest(QWidget* owner, std::function<void(qint32 personID)> select);
    QString GetFormID() const override { return QStringLiteral("FormPersonSuggest"); }

    // Moves to the point; hides without persons, else lists them (their 16-pixel pictures as icons)
    // and shows without activation.
    void ShowSuggestions(QPoint point, const Zarvik::TPathItemCollection& persons);
    void MoveTo(QPoint point);
    // Hides with no person chosen.
    void CloseSuggestions();
    qint32 SelectedPersonID() const { return FSelectedPersonID; }
    const std::vector<Zarvik::TWebLink*>& Links() const { return FLinks; }
    Zarvik::TWebLink* CloseLink() const { return FCloseLink; }

protected:
    void FormCreate() override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FreeLinks();

    std::function<void(qint32)> FSelect;
    qint32 FSelectedPersonID = 0;
    bool FWasActive = false;
    QLabel* FLbInfo = nullptr;
    QFrame* FSeparator = nullptr;
    std::vector<Zarvik::TWebLink*> FLinks;
    Zarvik::TWebLink* FCloseLink = nullptr;
};
