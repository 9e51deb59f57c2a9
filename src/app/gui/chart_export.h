#pragma once
// Saving what a chart or map widget shows as PNG or SVG.
#include <QString>

class QWidget;

namespace valto {

// The format follows the file's ending (".svg", otherwise PNG). An error text, empty on
// success.
QString exportPicture(QWidget* widget, const QString& path);
bool svgExportAvailable();

}  // namespace valto
