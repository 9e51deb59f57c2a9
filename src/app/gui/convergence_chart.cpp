/*
 * Draws run progress as four line series. The best objective and the average fitness use the left
 * axis, the feasible and infeasible counts use the right axis, and all share a bottom axis of
 * steps. addProgress appends the values of each report and refits the axes. A report of a new unit
 * clears the chart and retitles it, and while a non-simulation unit is shown, simulation reports
 * are ignored until clear.
 */
#include "app/gui/convergence_chart.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <limits>

namespace valto {

namespace {

QLineSeries* series(QChart* chart, const QString& name, const QColor& color, Qt::PenStyle style) {
    auto* s = new QLineSeries(chart);
    s->setName(name);
    s->setPointsVisible(true);
    s->setColor(color);
    QPen pen = s->pen();
    pen.setColor(color);
    pen.setWidth(2);
    pen.setStyle(style);
    s->setPen(pen);
    chart->addSeries(s);
    return s;
}

// The axis range around the values of the given series, with a margin.
void fitAxis(QValueAxis* axis, std::initializer_list<const QLineSeries*> all, bool fromZero) {
    // lo starts above hi, so lo > hi after the loop only when none of the series has a point.
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (const QLineSeries* s : all)
        for (const QPointF& p : s->points()) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    if (lo > hi) {
        axis->setRange(0, 1);
        return;
    }
    if (fromZero) lo = std::min(lo, 0.0);
    // The margin is 5% of the spread, or, for a single value, 5% of its size with a floor of 1.
    // Values 2..12 give 1.5..12.5, and a lone 40 gives 38..42, before nice-number rounding.
    const double margin = hi > lo ? 0.05 * (hi - lo) : std::max(1.0, 0.05 * std::abs(hi));
    // A count axis whose lowest value is 0 starts exactly at 0; counts 0..20 give 0..21 before
    // rounding.
    axis->setRange(lo - (fromZero && lo == 0 ? 0 : margin), hi + margin);
    axis->applyNiceNumbers();
}

}  // namespace

// The view is made with its chart: QChartView(parent) would make a default chart of its own,
// which setChart releases without deleting (it leaked once per window).
ConvergenceChart::ConvergenceChart(QWidget* parent) : QChartView(new QChart, parent) {
    QChart* chart = this->chart();
    chart->setTitle(tr("Convergence"));
    best_ = series(chart, tr("Best objective so far"), QColor(0, 90, 200), Qt::SolidLine);
    average_ = series(chart, tr("Average fitness"), QColor(120, 160, 230), Qt::DashLine);
    feasible_ = series(chart, tr("Feasible"), QColor(0, 150, 0), Qt::SolidLine);
    infeasible_ = series(chart, tr("Infeasible"), QColor(210, 0, 0), Qt::DotLine);
    steps_ = new QValueAxis(chart);
    steps_->setLabelFormat(QStringLiteral("%d"));
    objective_ = new QValueAxis(chart);
    objective_->setTitleText(tr("Objective (smaller is better)"));
    counts_ = new QValueAxis(chart);
    counts_->setTitleText(tr("Strategies"));
    counts_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(steps_, Qt::AlignBottom);
    chart->addAxis(objective_, Qt::AlignLeft);
    chart->addAxis(counts_, Qt::AlignRight);
    for (QLineSeries* s : {best_, average_, feasible_, infeasible_}) s->attachAxis(steps_);
    for (QLineSeries* s : {best_, average_}) s->attachAxis(objective_);
    for (QLineSeries* s : {feasible_, infeasible_}) s->attachAxis(counts_);
    setRenderHint(QPainter::Antialiasing);
    clear();
}

void ConvergenceChart::clear() {
    for (QLineSeries* s : {best_, average_, feasible_, infeasible_}) s->clear();
    points_ = 0;
    lastStep_ = 0;
    unit_ = RunProgress::Unit::Simulation;
    steps_->setTitleText(tr("Simulations recorded"));
    // Campaigns judge feasibility first: their best is that of the feasible strategies.
    best_->setName(tr("Best feasible objective so far"));
    fit();
}

void ConvergenceChart::addProgress(const RunProgress& p) {
    using Unit = RunProgress::Unit;
    // Once the chart is on generations, trials or cycles, simulation reports are dropped, so they
    // neither reset it nor add points.
    if (p.unit == Unit::Simulation && unit_ != Unit::Simulation) return;
    // A new unit clears the series and resets unit_, then sets it again. The best line loses the
    // "feasible" wording that only campaigns need.
    if (p.unit != unit_) {
        clear();
        unit_ = p.unit;
        best_->setName(tr("Best objective so far"));
        steps_->setTitleText(p.unit == Unit::Generation ? tr("Generation")
                             : p.unit == Unit::Trial    ? tr("Trial")
                                                        : tr("Cycle"));
    }
    // Simulation reports are placed by simulations done, and every other unit by its step number.
    const double x = p.unit == Unit::Simulation ? p.simulationsDone : p.step;
    if (p.hasBest) best_->append(x, p.bestObjective);
    if (p.hasAverageFitness) average_->append(x, p.averageFitness);
    if (p.feasibleCount >= 0) {
        feasible_->append(x, p.feasibleCount);
        // The infeasible count is done minus feasible, floored at 0; 30 done with 12 feasible
        // plots 18.
        infeasible_->append(x, std::max(0, p.simulationsDone - p.feasibleCount));
    }
    ++points_;
    lastStep_ = std::max(lastStep_, x);
    fit();
}

QList<QPointF> ConvergenceChart::points(Line line) const {
    switch (line) {
        case Line::Best:
            return best_->points();
        case Line::Average:
            return average_->points();
        case Line::Feasible:
            return feasible_->points();
        case Line::Infeasible:
            break;
    }
    // Line::Infeasible breaks out of the switch and ends here.
    return infeasible_->points();
}

void ConvergenceChart::fit() {
    // The steps reported so far, also those that carried no values to draw.
    const double last = std::max(1.0, lastStep_);
    steps_->setRange(0, last);
    // There are at most 11 ticks: a last step of 4 gives 5 ticks at 0..4, and a last step of 250
    // gives 11.
    steps_->setTickCount(int(std::min(last, 10.0)) + 1);
    fitAxis(objective_, {best_, average_}, false);
    fitAxis(counts_, {feasible_, infeasible_}, true);
}

}  // namespace valto
