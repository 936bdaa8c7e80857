/*
 * Works out where a picture lands in the viewer and what the information band says. A picture is
 * either fitted, centred and shrunk but never enlarged, or zoomed, placed by scroll positions or
 * by the visible area's corner. The two point mappings take that choice from the view they are
 * given and undo each other up to rounding, so a change to one formula needs the matching change
 * in the other. The functions keep no state between calls; results depend on the arguments and on
 * fixed constants.
 */
#include "uImageViewerGeometry.h"

#include "uDateTimeValue.h"
#include "uExifInfo.h"
#include "uFormatDateTime.h"
#include "uFormatEx.h"
#include "uImageZoomHelper.h"
#include "uMediaItem.h"
#include "uTextFormats.h"

#include <QDate>

#include <algorithm>

namespace {

const QString DateLinePicture = QStringLiteral("yyyy.mm.dd HH:MM:SS");

QString Part(const QString& format, const QString& value) {
    return FormatEx(format, {value});
}

} // namespace

// Only the low three bits of the rotation count: codes 1 and 3 swap the sides, so 4000 x 3000
// becomes 3000 x 4000, and other codes leave them as they are.
QSize RotatedSize(int width, int height, int rotation) {
    const int code = rotation & 7;
    return code == 1 || code == 3 ? QSize(height, width) : QSize(width, height);
}

// A picture that already fits keeps its size. For 4000 x 3000 in 800 x 400 the height is the
// tighter side, giving 533 x 400 at (134, 0).
QRect FittedRect(QSize picture, QSize client) {
    int drawW = picture.width();
    int drawH = picture.height();
    // The checks for positive sides keep the ratios below from dividing by zero; an empty picture
    // goes straight to centring.
    if ((drawW > client.width() || drawH > client.height()) && drawW > 0 && drawH > 0 &&
        client.height() > 0) {
        if (double(drawW) / drawH >= double(client.width()) / client.height()) {
            drawH = RoundEven(double(client.width()) * picture.height() / picture.width());
            drawW = client.width();
        } else {
            drawW = RoundEven(double(client.height()) * picture.width() / picture.height());
            drawH = client.height();
        }
    }
    const int x0 = client.width() / 2 - drawW / 2;
    const int y0 = client.height() / 2 - drawH / 2;
    return QRect(x0, y0, drawW, drawH);
}

// Translates a zoom meant for the real picture into one for a bitmap loaded smaller: real width
// 4000, loaded width 1000 and zoom 0.5 give 2.0. Only widths are compared, so both must share the
// same proportions.
double EffectiveZoom(double zoom, int realWidth, int sourceWidth) {
    if (sourceWidth > 0 && sourceWidth < realWidth)
        return zoom * realWidth / sourceWidth;
    return zoom;
}

// Position 100, visible width 800 and zoom 2 give source columns from 50 to 450. The zoom must not
// be zero.
QRect ZoomSourceRect(int horizontalPosition, int verticalPosition, QSize visible, double effectiveZoom) {
    const int left = RoundEven(horizontalPosition / effectiveZoom);
    const int top = RoundEven(verticalPosition / effectiveZoom);
    // The far edges are rounded on their own and the size is taken as the difference, so at
    // fractional zooms the width can vary by a pixel with the scroll position.
    const int right = RoundEven((horizontalPosition + visible.width()) / effectiveZoom);
    const int bottom = RoundEven((verticalPosition + visible.height()) / effectiveZoom);
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// The tighter side decides: 800 x 600 drawn for 1600 x 1200 at zoom 1 gives 0.5. An empty real
// size returns the zoom unchanged instead of dividing by zero.
double FittedDrawScale(QSize drawn, QSize realShown, double effectiveZoom) {
    if (realShown.width() == 0 || realShown.height() == 0)
        return effectiveZoom;
    return std::min(double(drawn.width()) / realShown.width(), double(drawn.height()) / realShown.height()) *
           effectiveZoom;
}

double NextZoom(bool zoomIn, bool zoomed, double zoom, QSize real, QSize client) {
    double base = zoom;
    // Leaving the fitted view, the passed zoom is ignored and the step starts from the scale on
    // screen, so the picture doesn't jump. For 4000 x 3000 in 800 x 600 that is 0.2; a picture
    // smaller on both sides starts from 1.
    if (!zoomed) {
        if (real.width() < client.width() && real.height() < client.height())
            base = 1.0;
        else if (client.width() > 0 && client.height() > 0)
            base = 1.0 /
                   std::max(double(real.width()) / client.width(), double(real.height()) / client.height());
        else
            base = 1.0;
    }
    if (zoomIn) {
        const double next = base * ZoomInFactor;
        return next >= MaxZoom ? MaxZoom : next;
    }
    const double next = base * ZoomOutFactor;
    return next <= MinZoom ? MinZoom : next;
}

// The result is not clamped, so a point outside the picture gives coordinates outside it.
QPoint ScreenToImage(const TViewMapping& view, QPoint point) {
    if (view.Zoomed) {
        // Each axis is treated separately: with a scroll bar the position is added, without one
        // the left or top of the visible area is subtracted. At zoom 2 and position 100, screen x
        // 50 is image x 75.
        const int x = view.HorizontalVisible ? RoundEven((point.x() + view.HorizontalPosition) / view.Zoom)
                                             : RoundEven((point.x() - view.Visible.left()) / view.Zoom);
        const int y = view.VerticalVisible ? RoundEven((point.y() + view.VerticalPosition) / view.Zoom)
                                           : RoundEven((point.y() - view.Visible.top()) / view.Zoom);
        return QPoint(x, y);
    }
    // An empty source yields (0, 0), which a caller can't tell from the picture's corner.
    if (view.Source.width() <= 0 || view.Source.height() <= 0)
        return QPoint();
    const QRect fitted = FittedRect(view.Source, view.Displayed);
    const int fw = fitted.width();
    const int fh = fitted.height();
    // Adding half the fitted width and subtracting half the client's removes the left margin,
    // using the same integer halves as FittedRect. With a 2000 x 1000 source and 800 x 600 for
    // both areas, the fit is 800 x 400 and (400, 300) maps to (1000, 500).
    const int x =
        fw == 0
            ? 0
            : RoundEven(double(view.Source.width()) / fw * (point.x() + fw / 2 - view.Client.width() / 2));
    const int y =
        fh == 0
            ? 0
            : RoundEven(double(view.Source.height()) / fh * (point.y() + fh / 2 - view.Client.height() / 2));
    return QPoint(x, y);
}

QPoint ImageToScreen(const TViewMapping& view, QPoint point) {
    if (view.Zoomed) {
        const int x = view.HorizontalVisible ? RoundEven(point.x() * view.Zoom - view.HorizontalPosition)
                                             : RoundEven(point.x() * view.Zoom + view.Visible.left());
        const int y = view.VerticalVisible ? RoundEven(point.y() * view.Zoom - view.VerticalPosition)
                                           : RoundEven(point.y() * view.Zoom + view.Visible.top());
        return QPoint(x, y);
    }
    if (view.Source.width() <= 0 || view.Source.height() <= 0)
        return QPoint();
    const QRect fitted = FittedRect(view.Source, view.Displayed);
    // Scales first and then adds the centring margin, the reverse of the steps in ScreenToImage.
    const int x = RoundEven(double(point.x()) * fitted.width() / view.Source.width() +
                            (view.Client.width() / 2 - fitted.width() / 2));
    const int y = RoundEven(double(point.y()) * fitted.height() / view.Source.height() +
                            (view.Client.height() / 2 - fitted.height() / 2));
    return QPoint(x, y);
}

QStringList InfoBandLines(const TMediaItem& item, const IExifInfo* exif) {
    // Without EXIF data each lookup gives an empty string, so the sections below drop out without
    // null checks of their own.
    auto value = [exif](const char* id) { return exif ? exif->GetValueByID(QLatin1String(id)) : QString(); };
    QStringList lines;
    lines << FormatEx(QStringLiteral("{0} x {1} - {2}"),
                      {item.Width, item.Height, SizeInText(item.FileSize)});

    static const TDateTime Year1901 = EncodeDateTimeValue(QDate(1901, 1, 1), 0);
    // A date before 1901 counts as not set; the EXIF text then stands in unformatted, or the line
    // is left out.
    if (item.Date < Year1901) {
        const QString date = value("DateTime");
        if (!date.isEmpty())
            lines << date;
    } else {
        lines << FormatDateTime(DateLinePicture, item.Date + item.Time);
    }

    QStringList exposure;
    if (const QString f = value("FNumber"); !f.isEmpty())
        exposure << Part(QStringLiteral("F/{0}"), f);
    if (QString time = value("ExposureTime"); !time.isEmpty()) {
        // The bias is shown only beside an exposure time, and a plain "0" is dropped as saying
        // nothing.
        const QString bias = value("ExposureBiasValue");
        if (!bias.isEmpty() && bias != QLatin1String("0"))
            time += Part(QStringLiteral(" {0}"), bias);
        exposure << time;
    }
    if (const QString iso = value("ISOSpeedRatings"); !iso.isEmpty())
        exposure << Part(QStringLiteral("ISO {0}"), iso);
    if (const QString focal = value("FocalLength"); !focal.isEmpty())
        exposure << focal;
    if (!exposure.isEmpty())
        lines << exposure.join(QStringLiteral("  "));

    QString camera = value("CameraModel");
    if (camera.isEmpty()) {
        const QString make = value("Make");
        const QString model = value("Model");
        // The make is put in front only when the model doesn't already contain it, which avoids
        // printing it twice; the comparison is case-sensitive.
        if (!make.isEmpty() && !model.isEmpty() && !model.contains(make))
            camera = make + QLatin1Char(' ') + model;
        else
            camera = model;
    }
    const QString lens = value("Lens");
    if (!camera.isEmpty())
        lines << (lens.isEmpty() ? camera : camera + QStringLiteral(" + ") + lens);
    else if (!lens.isEmpty())
        lines << lens;

    while (lines.size() > 4)
        lines.removeLast();
    return lines;
}

// The band grows at once but shrinks only when EXIF data is there: stored 80 and computed 40 stay
// 80 without it and become 40 with it.
int NextBandHeight(int stored, int computed, bool hasExif) {
    return computed < stored && !hasExif ? stored : computed;
}
