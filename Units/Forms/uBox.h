#pragma once
// A style-aware card: a panel in the style's panel colour that turns into the highlight colour
// while it is hovered or selected, recolouring the web links placed directly on it to match. The
// owners set hover and selection and keep at most one card selected. No caption. GUI thread only.

#include "uColor.h"

#include <QWidget>

class QImage;

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// Draws `width` nested rectangle outlines, top and left in `topColor`, bottom and right in
// `bottomColor`, and shrinks `rect` by `width` on every side.
void Frame3D(QImage& canvas, QRect& rect, TColor topColor, TColor bottomColor, int width);

class TBox : public QWidget {
    Q_OBJECT
public:
    explicit TBox(QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool value);

    bool IsHovered() const { return FIsHovered; }
    void SetIsHovered(bool value);
    bool IsSelected() const { return FIsSelected; }
    void SetIsSelected(bool value);

    // The card as the next paint draws it.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RecolorLinks();

    TColor FColor = clBtnFace;
    TBevelCut FBevelOuter = TBevelCut::bvRaised;
    TBevelCut FBevelInner = TBevelCut::bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    bool FParentBackground = true;
    bool FIsHovered = false;
    bool FIsSelected = false;
};
