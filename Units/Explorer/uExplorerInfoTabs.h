#pragma once
// Small pieces of the explorer's left tabs: the Info tab's histogram switch, its placeholder picture,
// its show and resize reactions and its rating; the reset-filter link; the date pop-up's Enter; the
// type line of an item; and the Search tab's colour filter as a state (TColorFilter) that the colour
// shapes drive and the search reads. The Info editors and the search controls themselves are made
// elsewhere and attached here. GUI thread only.

#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;
class TExplorerForm;
namespace Zarvik {
class TRating;
class TWebLink;
class TWebLinkList;
} // namespace Zarvik

// The type line of the Info tab: "%s drive" with the label for a mount point, the registered
// description of an image's or file's type ("Unknown file type" without one), else "Directory".
// The mount points come from the system unless given.
QString GetItemTypeText(const QString& path, int kind,
                        const std::function<QString(const QString&)>& translate,
                        const QStringList& mountPoints);
QString GetItemTypeText(const QString& path, int kind,
                        const std::function<QString(const QString&)>& translate);

// The colour filter: any colour, black-and-white, or one or more chosen colours.
class TColorFilter {
public:
    static constexpr int ShapeCount = 12;
    enum class TButton { AnyColor, BlackWhite };

    // A press on a shape; adding with Shift or Ctrl held. Disabled shapes are ignored.
    void ShapeMouseDown(int index, bool adding);
    void ShapeMouseEnter(int index);
    void ShapeMouseLeave(int index);
    // "Any color" or "Black-white" pressed: that one is down and every colour unchosen.
    void ButtonClick(TButton button);

    void SetEnabled(int index, bool enabled) { FEnabled[size_t(index)] = enabled; }
    bool Enabled(int index) const { return FEnabled[size_t(index)]; }
    bool Chosen(int index) const { return FChosen[size_t(index)]; }
    // The frame shows the highlight colour (chosen or hovered), else the panel colour.
    bool Highlighted(int index) const { return FHighlighted[size_t(index)]; }
    bool AnyColorDown() const { return FAnyColorDown; }
    bool BlackWhiteDown() const { return FBlackWhiteDown; }
    // Whether the two buttons may both be up.
    bool AllowAllUp() const { return FAllowAllUp; }
    int ChosenCount() const;

private:
    void Choose(int index, bool chosen);

    std::array<bool, ShapeCount> FChosen{};
    std::array<bool, ShapeCount> FHighlighted{};
    std::array<bool, ShapeCount> FEnabled = [] {
        std::array<bool, ShapeCount> all{};
        all.fill(true);
        return all;
    }();
    bool FAnyColorDown = true;
    bool FBlackWhiteDown = false;
    bool FAllowAllUp = false;
};

class TExplorerInfoTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int GroupsMaxHeight = 200;

    explicit TExplorerInfoTabs(TExplorerForm& form);

    // The Info tab's controls, once made.
    void AttachHistogram(Zarvik::TWebLink* link, QLabel* histogram);
    void AttachRating(Zarvik::TRating* rating, QAbstractButton* saveButton);
    void AttachGroups(Zarvik::TWebLinkList* groups) { FGroups = groups; }
    // The Search tab's twelve shapes and the two colour buttons (checkable, one group).
    void AttachColorShapes(const QList<QWidget*>& shapes, QAbstractButton* blackWhite,
                           QAbstractButton* anyColor);

    void WlHistogramImageClick();
    bool HistogramShown() const { return FHistogramShown; }
    void ClearHistogram();
    void TsInfoResize();
    void TsInfoShow();
    void ReRatingChange();
    void ReRatingMouseDown();
    void WlResetFilterClick();
    TColorFilter& ColorFilter() { return FColorFilter; }
    void ShpColor1MouseDown(int index, Qt::KeyboardModifiers modifiers);
    void ShpColor1MouseEnter(int index);
    void ShpColor1MouseLeave(int index);
    void BtnAnyColorClick(TColorFilter::TButton button);
    // The home place's name.
    QString HomeName() const;
    QString ItemTypeText(const QString& path, int kind) const;

    // The Info tab's tag: 1 while its contents are to be loaded when it shows.
    int InfoTag = 0;
    // Operations of the Info tab's and the filter's own parts; unset they do nothing.
    std::function<void()> LayoutInfoEditors;
    std::function<void(bool rebuild)> FillInfoTab;
    std::function<void(bool reapply)> HideFilter;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowColorState();

    TExplorerForm& FForm;
    // The frame's controls, kept apart from the window: their events may come while it comes apart.
    QPointer<QWidget> FTsInfo;
    QPointer<QWidget> FCalendar;
    QList<QObject*> FCalendarViews; // compared only, never followed
    QPointer<QAbstractButton> FSelectDate;
    TColorFilter FColorFilter;
    bool FHistogramShown = true;
    QPointer<Zarvik::TWebLink> FHistogramLink;
    QPointer<QLabel> FHistogram;
    QPointer<Zarvik::TRating> FRating;
    QPointer<QAbstractButton> FSaveButton;
    QPointer<Zarvik::TWebLinkList> FGroups;
    QList<QPointer<QWidget>> FShapes;
    QPointer<QAbstractButton> FBlackWhite;
    QPointer<QAbstractButton> FAnyColor;
};
