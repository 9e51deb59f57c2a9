#pragma once
// The live convergence chart of a run: best objective so far and average fitness on the left
// axis, feasible and infeasible strategies recorded so far on the right axis, one point per
// progress report. A run that reports generations, trials or cycles is drawn per generation,
// trial or cycle; the reports after single simulations are drawn only until the first of those.
#include <QChartView>

#include "core/front_end.h"

class QLineSeries;
class QValueAxis;

namespace valto {

class ConvergenceChart : public QChartView {
    Q_OBJECT
  public:
    explicit ConvergenceChart(QWidget* parent = nullptr);

    void clear();
    void addProgress(const RunProgress& progress);
    int pointCount() const { return points_; }
    enum class Line { Best, Average, Feasible, Infeasible };
    QList<QPointF> points(Line line) const;
    RunProgress::Unit unit() const { return unit_; }

  private:
    void fit();

    QLineSeries *best_, *average_, *feasible_, *infeasible_;
    QValueAxis *steps_, *objective_, *counts_;
    int points_ = 0;
    double lastStep_ = 0;
    RunProgress::Unit unit_ = RunProgress::Unit::Simulation;
};

}  // namespace valto
