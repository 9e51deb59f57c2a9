/*
 * Saves what a widget shows as a picture. A path ending in .svg is rendered into an SVG generator,
 * but only in builds that define VALTO_GUI_SVG. Any other path is grabbed as a pixmap and saved as
 * PNG. Each failure returns a translated error text, and success returns an empty string.
 */
#include "app/gui/chart_export.h"

#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#ifdef VALTO_GUI_SVG
#include <QSvgGenerator>
#endif

namespace valto {

bool svgExportAvailable() {
#ifdef VALTO_GUI_SVG
    return true;
#else
    return false;
#endif
}

QString exportPicture(QWidget* widget, const QString& path) {
    // A view on a tab not shown has never been laid out: give it a size worth looking at.
    if (!widget->isVisible()) widget->resize(widget->size().expandedTo(QSize(800, 500)));
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
#ifdef VALTO_GUI_SVG
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(widget->size());
        svg.setViewBox(QRect(QPoint(0, 0), widget->size()));
        svg.setTitle(widget->windowTitle());
        QPainter painter;
        if (!painter.begin(&svg)) return QObject::tr("%1 cannot be written.").arg(path);
        widget->render(&painter);
        painter.end();
        return {};
#else
        return QObject::tr(
            "This build of VALTO has no SVG export (Qt 6 Svg was not found); "
            "save as PNG instead.");
#endif
    }
    const QPixmap picture = widget->grab();
    // The format is always PNG here, whatever the path's ending.
    if (!picture.save(path, "PNG")) return QObject::tr("%1 cannot be written.").arg(path);
    return {};
}

}  // namespace valto
