#pragma once
// Keeps an edit's own colours under a style: an edit whose colour is its own (not white, window or
// button face) keeps it, the others take the style's edit colours, and a disabled edit the style's
// disabled ones. The choice is made again whenever the edit is enabled or disabled and whenever the
// style changes, and set as the edit's own sheet. GUI thread.

#include "uColor.h"

#include <QObject>

class QWidget;

namespace Zarvik {

struct TEditColors {
    TColor Background = clWindow;
    TColor Text = clWindowText;
    bool operator==(const TEditColors&) const = default;
};

// The colours an edit shows under a style, given the style's colours for enabled and disabled edits.
TEditColors ChooseEditColors(bool enabled, TEditColors own, TEditColors styleNormal,
                             TEditColors styleDisabled);
// Without a style an edit shows its own colours; nothing to set for the system's.
bool IsSystemEditColor(TColor color);

class TEditStyleHookColor : public QObject {
    Q_OBJECT
public:
    // Attaches a hook to a QLineEdit or QPlainTextEdit (nullptr for another widget); the edit owns it.
    static TEditStyleHookColor* Attach(QWidget* edit, TEditColors own = {});
    TEditColors OwnColors() const { return FOwn; }
    void SetOwnColors(TEditColors own);
    // What the edit shows now.
    TEditColors Chosen() const { return FChosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEditStyleHookColor(QWidget* edit, TEditColors own);
    void Choose();

    QWidget* FEdit;
    TEditColors FOwn;
    TEditColors FChosen;
};

} // namespace Zarvik
