#pragma once
// The series of the import window as cards in its horizontal strip: label, date, file count and size
// of each, a menu to merge, split and leave out, and in-place editors of the label and the date. The
// rules live in TSelectDateCollection; this draws them and calls the window through IImportSeriesHost.
// GUI thread only.

#include "uImportSeries.h"

#include <QObject>
#include <QPoint>

#include <map>

class QMenu;
class QAction;
class QScrollArea;
class TBox;

// What the series cards ask of the import window.
class IImportSeriesHost {
public:
    virtual ~IImportSeriesHost() = default;
    // Whether the window shows its extended mode (the series strip with its caption).
    virtual bool IsExtendedMode() = 0;
    // The caption of the series group box.
    virtual void SetSeriesCaption(const QString& caption) = 0;
    // Shows these pictures (the window makes its previews stale, clears its list and previews them).
    virtual void ShowSeriesPictures(TImportPathItems items) = 0;
};

// Object names of the menu's actions, for the tests.
inline const QString SeriesShowAction = QStringLiteral("ShowObjects");
inline const QString SeriesMergeLeftAction = QStringLiteral("MergeLeft");
inline const QString SeriesSplitAction = QStringLiteral("SplitSeries");
inline const QString SeriesMergeRightAction = QStringLiteral("MergeRight");
inline const QString SeriesExcludeAction = QStringLiteral("DontImport");
inline const QString SeriesIncludeAction = QStringLiteral("ImportPictures");

class TSelectDateBoxes : public QObject {
public:
    TSelectDateBoxes(QScrollArea* scrollBox, IImportSeriesHost* host);
    ~TSelectDateBoxes() override;

    TSelectDateCollection& Collection() { return FCollection; }
    // A file into its series; the cards follow at the next layout.
    void AddFile(const Zarvik::TPathItem& item, qint64 size, TDateTime date);
    // Makes the missing cards and places every card from the left.
    void Layout();
    // The card of an entry; nullptr when it has none.
    TBox* GetScrollBoxByItem(const TBaseSelectItem* entry) const;
    // Frees every card and entry.
    void Clear();
    // No entry selected, no card hovered.
    void ResetSelection();
    void SelectEntry(int index);
    // The series menu made ready for the entry.
    QMenu* PrepareMenu(int index);
    void EditLabel(int index);
    void CommitLabel(int index);
    void EditDate(int index);
    void CommitDate(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TCard;
    TCard* CardOf(const TBaseSelectItem* entry) const;
    TCard& MakeCard(TBaseSelectItem* entry);
    void ShowLook(TCard& card);
    void DropCardsOfGoneEntries();
    void RunMenuAction(const QString& action);

    QScrollArea* FScrollBox;
    IImportSeriesHost* FHost;
    TSelectDateCollection FCollection;
    std::map<const TBaseSelectItem*, std::unique_ptr<TCard>> FCards;
    QMenu* FMenu;
    int FMenuIndex = -1;
};
