#pragma once
// The colour swatch of the editor's tools: a small framed square of one colour; a click asks for a new
// colour through the colour service, unless the swatch is switched off. GUI thread only.

#include "uColor.h"

#include <QFrame>
#include <QString>

class TToolColorSwatch : public QFrame {
    Q_OBJECT
public:
    TToolColorSwatch(QWidget* parent, int side, TColor color);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // While false a click asks nothing.
    void SetAsking(bool value) { FAsking = value; }
    // The question's title.
    void SetTitle(const QString& title) { FTitle = title; }
    // As a click does: asks, and on OK takes the colour and fires ColorChosen; false when nothing was
    // asked or the question was cancelled.
    bool Ask();

signals:
    void ColorChosen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Painted here: a style sheet's background would cover a palette colour.
    void paintEvent(QPaintEvent* event) override;

private:
    TColor FColor = 0;
    bool FAsking = true;
    QString FTitle;
};
