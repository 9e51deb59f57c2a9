#pragma once
// The head map: the saved heads of one layer and stress period coloured from low to high, the
// pumping blocks' cells marked, and the head control locations marked green when their head
// lies within its bounds, red when it violates them and grey where they are not bounded.
#include <QWidget>

#include "app/gui/head_file.h"

class QComboBox;
class QLabel;

namespace valto {

class HeadMapCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit HeadMapCanvas(QWidget* parent = nullptr);
    void show(const HeadMapProblem* problem, const HeadLayer* layer, const QString& caption);
    // Head control locations violating their bounds in the layer and period shown.
    int violations() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    const HeadMapProblem* problem_ = nullptr;
    const HeadLayer* layer_ = nullptr;
    QString caption_;
};

class HeadMap : public QWidget {
    Q_OBJECT
  public:
    explicit HeadMap(QWidget* parent = nullptr);

    void setProblem(HeadMapProblem problem);
    // Shows the heads; source names the file in the caption.
    void setHeads(SavedHeads heads, const QString& source);
    void clearHeads(const QString& reason);
    bool hasHeads() const { return !heads_.layers.empty(); }
    const HeadMapProblem& problem() const { return problem_; }
    const SavedHeads& heads() const { return heads_; }
    const QString& source() const { return source_; }
    void select(int layer, int period);
    HeadMapCanvas* canvas() const { return canvas_; }

  private:
    void update();

    HeadMapProblem problem_;
    SavedHeads heads_;
    QString source_;
    QComboBox *layerChoice_, *periodChoice_;
    QLabel* note_;
    HeadMapCanvas* canvas_;
};

}  // namespace valto
