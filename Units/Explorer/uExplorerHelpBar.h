#pragma once
// The help bar: a yellow strip above the explorer's list whose link opens a page of the program's
// help site for its action key; without a key a click only hides it. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class TExplorerForm;

// The help page of an action key: the site root, the lower-cased language code, "/?action=" and the key.
QString HelpBarAddress(const QString& siteRoot, const QString& actionKey);

class TExplorerHelpBar : public QObject {
    Q_OBJECT
public:
    static inline const char* HelpKeywordProperty = "HelpKeyword";

    explicit TExplorerHelpBar(TExplorerForm& form);

    void ShowHelpBar(const QString& text, const QString& actionKey);
    void HideHelpBar();
    void PnInfoResize();
    // Another panel whose resizing centres the link again too (the map tab's top panel).
    void AlsoCentreOnResizeOf(QWidget* panel);
    void SbCloseHelpClick();
    void WlLearnMoreLinkClick();
    QString ActionKey() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TExplorerForm& FForm;
    QPointer<QWidget> FOtherPanel;
};
