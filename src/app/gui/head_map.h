#pragma once
// The head map: the saved heads of one layer and stress period coloured from low to high, the
// pumping blocks' cells marked, and the head control locations marked green when their head
// lies within its bounds, red when it violates them and grey where they are not bounded.
#include <QWidget>

#include "app/gui/best_heads.h"

class QComboBox;
class QLabel;

namespace valto {

class HeadMapCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit HeadMapCanvas(QWidget* parent = nullptr);
    // locationHeads: per head control location the head to judge its bounds by (NaN: the
    // layer's own head there).
    void show(const HeadMapProblem* problem, const HeadLayer* layer, const QString& caption,
              std::vector<double> locationHeads = {});
    // Head control locations violating their bounds in the layer and period shown.
    int violations() const;
    const QString& caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    // The head location i is judged by, NaN when there is none.
    double judgedHead(size_t i) const;

    const HeadMapProblem* problem_ = nullptr;
    const HeadLayer* layer_ = nullptr;
    QString caption_;
    std::vector<double> locationHeads_;
};

class HeadMap : public QWidget {
    Q_OBJECT
  public:
    explicit HeadMap(QWidget* parent = nullptr);

    // Shows what mapHeads found for the problem: the heads of a file, or, when the best
    // strategy's heads are not kept, the grid with its recorded heads at the control locations.
    void setContent(HeadMapProblem problem, MapHeads content);
    void clearHeads(const QString& reason);
    // Whether the heads of a file are shown.
    bool hasHeads() const { return !content_.heads.layers.empty(); }
    bool hasBest() const { return content_.haveBest; }
    const BestStrategy& best() const { return content_.best; }
    const HeadMapProblem& problem() const { return problem_; }
    const SavedHeads& heads() const { return content_.heads; }
    QString source() const { return QString::fromStdString(content_.source); }
    QString note() const;
    void select(int layer, int period);
    HeadMapCanvas* canvas() const { return canvas_; }

  private:
    void update();

    HeadMapProblem problem_;
    MapHeads content_;
    // The layer drawn when the best strategy's heads are not kept: the grid without heads.
    HeadLayer emptyLayer_;
    QComboBox *layerChoice_, *periodChoice_;
    QLabel* note_;
    HeadMapCanvas* canvas_;
};

}  // namespace valto
