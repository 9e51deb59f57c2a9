/*
 * Builds the configuration dialog from configFields. Each ConfigForm shows either the random
 * simulation fields or all the other fields, as labelled line edits keyed by field name.
 * ConfigDialog edits a working copy, shown_, which both Restore Defaults and the random simulation
 * sub-dialog update. accept stores the main form into a copy of shown_ and moves it into record_
 * only when every enabled field is accepted.
 */
#include "app/gui/config_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace valto {

namespace {

bool isRandomSimulationField(const std::string& name) {
    // A field belongs to the random simulation form when its name starts with percent-type- or
    // type-1, or is background-simulation. rfind with position 0 works as a prefix test here.
    return name.rfind("percent-type-", 0) == 0 || name.rfind("type-1", 0) == 0 ||
           name == "background-simulation";
}

QString rangeHint(const ConfigField& f) {
    // A hint is shown only when both bounds are set; a single bound gives an empty tooltip.
    if (f.lo && f.hi) return QObject::tr("%1 to %2").arg(*f.lo).arg(*f.hi);
    return {};
}

// OK, Cancel and refusal text below a form.
QLabel* refusalLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    label->setWordWrap(true);
    return label;
}

}  // namespace

ConfigForm::ConfigForm(bool randomSimulation, QWidget* parent) : QWidget(parent) {
    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    for (const ConfigField& f : configFields()) {
        // Each field lands in exactly one of the two forms, so the main form and the sub-dialog
        // never edit the same value.
        if (isRandomSimulationField(f.name) != randomSimulation) continue;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromStdString(f.name));
        edit->setEnabled(f.enabled);
        edit->setToolTip(rangeHint(f));
        if (f.name == "text-editor") edit->setMaxLength(int(kEditorCommandMax));
        auto* label = new QLabel(QString::fromStdString(f.label), this);
        label->setWordWrap(true);
        label->setBuddy(edit);
        layout->addRow(label, edit);
        edits_[f.name] = edit;
    }
}

void ConfigForm::load(const ConfigRecord& record) {
    for (auto& [name, edit] : edits_)
        edit->setText(QString::fromStdString(configValue(record, name)));
}

QString ConfigForm::store(ConfigRecord& record) const {
    for (const ConfigField& f : configFields()) {
        auto it = edits_.find(f.name);
        // A field that is disabled or not on this form keeps whatever record holds, which is
        // shown_'s value for both callers.
        if (it == edits_.end() || !f.enabled) continue;
        const std::string error =
            setConfigValue(record, f.name, it->second->text().trimmed().toStdString());
        if (!error.empty()) {
            it->second->setFocus();
            it->second->selectAll();
            return QString::fromStdString(error);
        }
    }
    return {};
}

QLineEdit* ConfigForm::edit(const std::string& name) const {
    auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second;
}

ConfigDialog::ConfigDialog(const ConfigRecord& record, QWidget* parent)
    : QDialog(parent), record_(record), shown_(record) {
    setWindowTitle(tr("VALTO Configuration"));
    form_ = new ConfigForm(false, this);
    form_->load(record);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(form_);
    scroll->setWidgetResizable(true);
    refusal_ = refusalLabel(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* restore = buttons->addButton(tr("Restore Defaults"), QDialogButtonBox::ResetRole);
    QPushButton* random =
        buttons->addButton(tr("Random Simulation Configuration"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConfigDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConfigDialog::reject);
    connect(restore, &QPushButton::clicked, this, &ConfigDialog::restoreDefaults);
    connect(random, &QPushButton::clicked, this, &ConfigDialog::editRandomSimulation);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(refusal_);
    layout->addWidget(buttons);
    resize(640, 620);
}

QString ConfigDialog::refusal() const {
    return refusal_->text();
}

void ConfigDialog::accept() {
    // Starting from shown_ carries over restored defaults and any random simulation values taken
    // in the sub-dialog.
    ConfigRecord changed = shown_;
    const QString error = form_->store(changed);
    if (!error.isEmpty()) {
        refusal_->setText(error);
        return;  // the dialog stays open on the refused field
    }
    record_ = changed;
    refusal_->clear();
    QDialog::accept();
}

void ConfigDialog::restoreDefaults() {
    // The dialog, not the record: Cancel still keeps the record as it was. The disabled fields
    // take their restored values too.
    shown_ = valto::restoreDefaults(shown_);
    form_->load(shown_);
    refusal_->clear();
}

void ConfigDialog::editRandomSimulation() {
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Random Simulation Configuration"));
    // The form and its widgets are children of the stack dialog and go away with it when this
    // method returns.
    auto* form = new ConfigForm(true, &dialog);
    form->load(shown_);
    QLabel* refusal = refusalLabel(&dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The lambda captures the local dialog and form by reference; that works because exec blocks
    // until the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        ConfigRecord changed = shown_;
        const QString error = form->store(changed);
        if (!error.isEmpty()) {
            refusal->setText(error);
            return;
        }
        // Only shown_ changes here. record_ waits for the main dialog's OK, so Cancel there drops
        // these values too.
        shown_ = changed;
        dialog.accept();
    });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(form);
    layout->addWidget(refusal);
    layout->addWidget(buttons);
    dialog.exec();
}

}  // namespace valto
