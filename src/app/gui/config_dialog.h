#pragma once
// "VALTO Configuration": every field of the configuration record with its label and range
// check, the fixed fields shown disabled, Restore Defaults, and the random simulation
// configuration in a dialog of its own. A value out of range keeps the dialog open on that
// field with the reason shown in the dialog.
#include <QDialog>
#include <map>
#include <string>

#include "core/config.h"

class QLabel;
class QLineEdit;

namespace valto {

// The fields of one dialog, each a line edit under its label.
class ConfigForm : public QWidget {
    Q_OBJECT
  public:
    // randomSimulation: the fields of the random simulation configuration, else all others.
    ConfigForm(bool randomSimulation, QWidget* parent);
    void load(const ConfigRecord& record);
    // Stores every enabled field into record; on a refused value the error text, with the
    // field's edit focused, and record partly changed (callers work on a copy).
    QString store(ConfigRecord& record) const;
    QLineEdit* edit(const std::string& name) const;

  private:
    std::map<std::string, QLineEdit*> edits_;
};

class ConfigDialog : public QDialog {
    Q_OBJECT
  public:
    ConfigDialog(const ConfigRecord& record, QWidget* parent);

    // The record with the dialog's values (valid once the dialog was accepted).
    const ConfigRecord& record() const { return record_; }
    QLineEdit* edit(const std::string& name) const { return form_->edit(name); }
    QString refusal() const;

    void accept() override;
    void restoreDefaults();
    // Opens the random simulation configuration; its OK takes its values into this dialog.
    void editRandomSimulation();

  private:
    ConfigRecord record_;
    // The values behind the dialog: the fields it cannot edit (the disabled ones, the random
    // simulation configuration) come from here when it is accepted.
    ConfigRecord shown_;
    ConfigForm* form_;
    QLabel* refusal_;
};

}  // namespace valto
