/*
 * Draws one layer of saved heads as a coloured grid, overlays the problem's pumping blocks and
 * head control locations, and puts a colour scale and legend beside it. HeadMap owns the problem,
 * the loaded heads, a placeholder layer, and two combo boxes that pick layer and stress period.
 * Each change of selection runs update, which finds the layer, gathers the best strategy's
 * recorded heads and hands pointers to HeadMapCanvas. The canvas keeps those pointers rather than
 * copies and paints from them on each paint event.
 */
#include "app/gui/head_map.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace valto {

namespace {

// Heads of dry and inactive cells (HDRY, HNOFLO) are huge or tiny markers, not heads.
bool realHead(float h) {
    // The -999.99 value and magnitudes of 1e20 or more count as no head, as do NaN and infinities;
    // such cells are drawn grey and left out of the colour range.
    return std::isfinite(h) && std::fabs(h) < 1e20f && h != -999.99f;
}

// Blue (low) through green and yellow to red (high).
QColor rampColor(double t) {
    // Hue runs from 0.66 (blue) at t = 0 to 0 (red) at t = 1, and t = 0.5 gives 0.33, green.
    // Values outside 0 to 1 are clamped to the ends.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromHsvF(float(0.66 * (1.0 - t)), 0.75f, 0.95f);
}

}  // namespace

HeadMapCanvas::HeadMapCanvas(QWidget* parent) : QWidget(parent) {
    setMinimumSize(420, 360);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void HeadMapCanvas::show(const HeadMapProblem* problem, const HeadLayer* layer,
                         const QString& caption, std::vector<double> locationHeads) {
    // Only pointers are kept, so the problem and layer must outlive their use here; HeadMap passes
    // pointers into its own members.
    problem_ = problem;
    layer_ = layer;
    caption_ = caption;
    locationHeads_ = std::move(locationHeads);
    // This only schedules a repaint; the drawing happens in paintEvent.
    QWidget::update();
}

double HeadMapCanvas::judgedHead(size_t i) const {
    // A recorded head that is not NaN wins. Otherwise the layer's head at the location's cell is
    // used, or NaN when that cell holds a dry or inactive marker. Both pointers must be set and
    // the cell must lie inside the layer.
    if (i < locationHeads_.size() && !std::isnan(locationHeads_[i])) return locationHeads_[i];
    const MapCell& c = problem_->headLocations[i].cell;
    const float h = layer_->at(c.row, c.column);
    return realHead(h) ? h : std::nan("");
}

int HeadMapCanvas::violations() const {
    // When nothing is shown, there are no violations to count.
    if (!problem_ || !layer_) return 0;
    int n = 0;
    for (size_t i = 0; i < problem_->headLocations.size(); ++i) {
        const HeadLocation& loc = problem_->headLocations[i];
        // Locations in other layers or beyond the drawn grid are not counted, matching the rings
        // that paintEvent draws.
        if (loc.cell.layer != layer_->layer || loc.cell.row > layer_->nrow ||
            loc.cell.column > layer_->ncol)
            continue;
        const double h = judgedHead(i);
        // A NaN head cannot be judged, so it is not counted as a violation.
        if (!std::isnan(h) && violatesBounds(loc, layer_->period, h)) ++n;
    }
    return n;
}

void HeadMapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    const QRect titleBox(8, 4, width() - 16, 54);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption_);
    // Without a layer, only the white background and the caption are painted.
    if (!layer_) return;

    // The grid in the left part, the colour scale and legend on the right.
    const int legendWidth = 150;
    // The grid area leaves 150 pixels plus margins on the right for the scale and legend, and it
    // never shrinks below 50 by 50.
    const QRectF area(10, 62, std::max(50, width() - legendWidth - 30),
                      std::max(50, height() - 74));
    // Cells are square and sized by the tighter direction: a 600 by 400 area with 30 columns and
    // 10 rows gives min(20, 40) = 20 pixels.
    const double cell = std::min(area.width() / layer_->ncol, area.height() / layer_->nrow);
    const QPointF origin(area.left(), area.top());
    // Rows and columns are 1-based as in the model; row 1, column 1 is the top-left cell.
    auto cellRect = [&](int row, int column) {
        return QRectF(origin.x() + (column - 1) * cell, origin.y() + (row - 1) * cell, cell, cell);
    };

    float lo = 0, hi = 0;
    bool any = false;
    // The colour range comes from real heads only; lo and hi start at the first real head and then
    // widen.
    for (float h : layer_->heads) {
        if (!realHead(h)) continue;
        lo = any ? std::min(lo, h) : h;
        hi = any ? std::max(hi, h) : h;
        any = true;
    }
    // When all real heads are equal, or there are none, the span is 1, so every cell gets t = 0
    // (blue) and no division by zero occurs.
    const double span = hi > lo ? hi - lo : 1.0;
    for (int i = 1; i <= layer_->nrow; ++i) {
        for (int j = 1; j <= layer_->ncol; ++j) {
            const float h = layer_->at(i, j);
            // Cells without a real head are grey, which includes every NaN cell of the placeholder
            // layer.
            painter.fillRect(cellRect(i, j),
                             realHead(h) ? rampColor((h - lo) / span) : QColor(200, 200, 200));
        }
    }
    // A faint outline is drawn around the whole grid; a pen width of 0 gives a one-pixel cosmetic
    // line.
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0));
    painter.drawRect(QRectF(origin, QSizeF(cell * layer_->ncol, cell * layer_->nrow)));
    // The cells tile without seams; the marks are drawn smooth.
    painter.setRenderHint(QPainter::Antialiasing);

    if (problem_) {
        // Pumping blocks: a black square in each of their cells, the block number beside.
        painter.setPen(QPen(Qt::black, 1.5));
        QFont small = painter.font();
        // The label size is 60% of a cell, kept between 6 and 9 points: 10-pixel cells give 6
        // points and 20-pixel cells give 9.
        small.setPointSizeF(std::max(6.0, std::min(9.0, cell * 0.6)));
        painter.setFont(small);
        for (size_t b = 0; b < problem_->pumpingBlocks.size(); ++b) {
            bool labelled = false;
            for (const MapCell& c : problem_->pumpingBlocks[b]) {
                // Only cells in the layer shown are marked.
                if (c.layer != layer_->layer) continue;
                const QRectF r = cellRect(c.row, c.column);
                painter.setBrush(Qt::black);
                painter.drawRect(r.adjusted(cell * 0.25, cell * 0.25, -cell * 0.25, -cell * 0.25));
                // Each block's number is drawn once, beside its first cell in this layer, shifted
                // up and to the left of it.
                if (!labelled)
                    painter.drawText(r.translated(-cell * 0.8, -cell * 0.6), Qt::AlignCenter,
                                     QString::number(b + 1));
                labelled = true;
            }
        }
        // Head control locations: a ring coloured by their bounds.
        for (size_t i = 0; i < problem_->headLocations.size(); ++i) {
            const HeadLocation& loc = problem_->headLocations[i];
            const MapCell& c = loc.cell;
            if (c.layer != layer_->layer || c.row > layer_->nrow || c.column > layer_->ncol)
                continue;
            // This is the period's index into the location's per-period vectors; a period past
            // their size counts as not bounded.
            const size_t k = size_t(layer_->period - 1);
            const double h = judgedHead(i);
            const bool bounded = k < loc.bounded.size() && loc.bounded[k] && !std::isnan(h);
            // The ring is grey when the location is unbounded in this period or its head is NaN;
            // otherwise it is red for a violation and green within bounds.
            const QColor color = !bounded                                 ? QColor(110, 110, 110)
                                 : violatesBounds(loc, layer_->period, h) ? QColor(220, 0, 0)
                                                                          : QColor(0, 150, 0);
            painter.setBrush(color);
            painter.setPen(QPen(Qt::white, 1));
            // The ring extends 10% of a cell beyond each side, so it stays visible around a
            // pumping square in the same cell.
            painter.drawEllipse(cellRect(c.row, c.column)
                                    .adjusted(-cell * 0.1, -cell * 0.1, cell * 0.1, cell * 0.1));
        }
    }

    // Colour scale (when there are heads to colour) and legend.
    const double x = area.left() + cell * layer_->ncol + 16;
    // The scale starts 16 pixels right of the drawn grid rather than of the area, so it sits
    // beside narrow grids too. The bar is half the area's height, at most 200 pixels.
    const double barTop = area.top() + 4, barHeight = std::min(200.0, area.height() * 0.5);
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    if (any) {
        // The bar is painted one pixel line at a time, from t near 1 at the top down to 0, so hi
        // sits at the top as labelled.
        for (int y = 0; y < int(barHeight); ++y)
            painter.fillRect(QRectF(x, barTop + y, 18, 1), rampColor(1.0 - y / barHeight));
        painter.drawRect(QRectF(x, barTop, 18, barHeight));
        painter.drawText(QPointF(x + 24, barTop + 10), QString::number(hi, 'f', 2));
        painter.drawText(QPointF(x + 24, barTop + barHeight), QString::number(lo, 'f', 2));
        painter.drawText(QPointF(x, barTop - 2 + barHeight + 22), tr("head"));
    } else {
        // With no real head at all, as in the placeholder layer, no scale is drawn.
        painter.drawText(QPointF(x, barTop + 10), tr("no heads kept"));
    }
    // The legend starts below the scale's space even when no scale was drawn, so its place does
    // not move.
    double y = barTop + barHeight + 44;
    // Each call draws one legend entry at y and moves y down 20 pixels. Squares get a black
    // outline and rings a white one, as on the map.
    auto legend = [&](const QColor& fill, bool square, const QString& text) {
        painter.setBrush(fill);
        painter.setPen(square ? QPen(Qt::black) : QPen(Qt::white));
        if (square)
            painter.drawRect(QRectF(x + 3, y - 9, 10, 10));
        else
            painter.drawEllipse(QRectF(x + 1, y - 11, 14, 14));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 22, y), text);
        y += 20;
    };
    legend(Qt::black, true, tr("pumping block"));
    // These colours must match the ones chosen for the rings above.
    legend(QColor(0, 150, 0), false, tr("within bounds"));
    legend(QColor(220, 0, 0), false, tr("bounds violated"));
    legend(QColor(110, 110, 110), false, tr("not bounded"));
}

HeadMap::HeadMap(QWidget* parent) : QWidget(parent) {
    layerChoice_ = new QComboBox(this);
    periodChoice_ = new QComboBox(this);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    canvas_ = new HeadMapCanvas(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Layer"), this));
    row->addWidget(layerChoice_);
    row->addWidget(new QLabel(tr("Stress period"), this));
    row->addWidget(periodChoice_);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(note_);
    layout->addWidget(canvas_, 1);
    // Any change of layer or period redraws. setContent and clearHeads block these signals while
    // they refill the boxes.
    connect(layerChoice_, &QComboBox::currentIndexChanged, this, [this] { update(); });
    connect(periodChoice_, &QComboBox::currentIndexChanged, this, [this] { update(); });
    // The widget starts in the cleared state, with the note saying no heads are loaded.
    clearHeads(tr("No heads loaded."));
}

void HeadMap::setContent(HeadMapProblem problem, MapHeads content) {
    problem_ = std::move(problem);
    content_ = std::move(content);
    // Without a head file the grid is drawn empty, so that the best strategy's recorded heads
    // can be marked; one empty layer is made for the layer and period shown.
    const bool empty = !hasHeads() && content_.haveBest && problem_.nrow > 0 && problem_.ncol > 0;
    // Signals are blocked so that clearing and refilling the boxes does not run update for each
    // item; a single update follows. Adding to an empty box makes the first item current, so the
    // first layer and first period are shown.
    const QSignalBlocker a(layerChoice_), b(periodChoice_);
    layerChoice_->clear();
    periodChoice_->clear();
    // With the placeholder, layers 1 to nlay and periods 1 to nper are offered; otherwise only
    // what the head file holds. A file with layers 1 and 3 offers 1 to 3.
    const int layers = empty ? problem_.nlay : content_.heads.layerCount();
    for (int k = 1; k <= layers; ++k) layerChoice_->addItem(QString::number(k), k);
    std::vector<int> periods = content_.heads.periods();
    if (empty)
        for (int p = 1; p <= problem_.nper; ++p) periods.push_back(p);
    for (int p : periods) periodChoice_->addItem(QString::number(p), p);
    update();
}

void HeadMap::clearHeads(const QString& reason) {
    // Resetting content_ drops the head file and the best strategy, so hasHeads and hasBest become
    // false; problem_ is kept.
    content_ = {};
    content_.note = reason.toStdString();
    {
        // Signals are blocked while the boxes are emptied, so update does not run on the cleared
        // content.
        const QSignalBlocker a(layerChoice_), b(periodChoice_);
        layerChoice_->clear();
        periodChoice_->clear();
    }
    note_->setText(reason);
    // With no problem and no layer, the canvas paints only its background.
    canvas_->show(nullptr, nullptr, {});
}

QString HeadMap::note() const {
    return note_->text();
}

void HeadMap::select(int layer, int period) {
    // findData returns -1 for a value that is not offered, which leaves that box with nothing
    // selected. update then finds no layer and shows only the note.
    layerChoice_->setCurrentIndex(layerChoice_->findData(layer));
    periodChoice_->setCurrentIndex(periodChoice_->findData(period));
    // Called even after an index change, because setting an index that is already current emits no
    // signal.
    update();
}

void HeadMap::update() {
    const int layer = layerChoice_->currentData().toInt();
    const int period = periodChoice_->currentData().toInt();
    const HeadLayer* shown = content_.heads.find(period, layer);
    // Without a head file but with a best strategy, a placeholder layer of NaN heads is rebuilt on
    // each update. It is sized from the problem's grid, with step 0 and time 0, so the rings can
    // be drawn over grey cells.
    if (!shown && content_.haveBest && !hasHeads() && layer >= 1 && period >= 1) {
        emptyLayer_ = {
            period,
            0,
            layer,
            problem_.nrow,
            problem_.ncol,
            0,
            std::vector<float>(size_t(problem_.nrow) * size_t(problem_.ncol), std::nanf(""))};
        shown = &emptyLayer_;
    }
    const QString note = QString::fromStdString(content_.note);
    // With nothing to draw, only the note from the content is shown and the canvas is emptied.
    if (!shown) {
        note_->setText(note);
        canvas_->show(nullptr, nullptr, {});
        return;
    }
    // The best strategy's own recorded heads judge the bounds wherever its row has them.
    std::vector<double> recorded;
    // One recorded head is taken per head control location for this period; the canvas falls back
    // to the layer's head wherever one is NaN.
    if (content_.haveBest)
        for (size_t i = 0; i < problem_.headLocations.size(); ++i)
            recorded.push_back(recordedHead(problem_, content_.best, i, period));
    QString whose;
    // The caption says whose heads are drawn: the file's heads of the best strategy, the
    // placeholder for a best strategy without kept heads, or the file alone.
    if (content_.haveBest && hasHeads())
        whose = tr("Heads of the best strategy (simulation %1)")
                    .arg(QString::fromStdString(content_.best.simulation));
    else if (content_.haveBest)
        whose = tr("Best strategy (simulation %1): its heads are not kept; the control "
                   "locations show the heads its STIR row recorded")
                    .arg(QString::fromStdString(content_.best.simulation));
    else
        whose = tr("Heads of the last simulation (no best strategy is known)");
    QString where = tr("layer %1, stress period %2").arg(layer).arg(period);
    // Time is added only for file heads; the placeholder's time is always 0.
    if (hasHeads()) where += tr(" (time %1)").arg(shown->totalTime);
    canvas_->show(&problem_, shown, whose + QStringLiteral(", ") + where, std::move(recorded));
    // violations is asked after show, so it counts against the layer and recorded heads just
    // handed over.
    note_->setText(tr("%1\n%2 head control location(s) violate their bounds here.")
                       .arg(note)
                       .arg(canvas_->violations()));
}

}  // namespace valto
