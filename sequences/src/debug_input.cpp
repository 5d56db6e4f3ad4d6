/*
 * A modal Qt dialog in which the height and the outer diameter are typed by hand. checkDebugInput
 * trims and parses both strings and keeps only finite numbers. ask loads the given values into the
 * fields, runs the dialog and returns the accepted pair. The button and closing the window both go
 * through tryAccept, which marks each unparsable field pink and keeps the dialog open until both
 * fields hold numbers.
 */
#include "sequences/debug_input.h"

#include "platform/text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace veltron {
namespace {

std::optional<double> finiteNumber(const std::string& s) {
    const std::optional<double> v = text::parseDouble(text::trim(s));
    // A parsed infinity or NaN counts as no number, the same as text that does not parse.
    if (!v || !std::isfinite(*v)) {
        return std::nullopt;
    }
    return v;
}

void mark(QLineEdit* field, bool bad) {
    field->setStyleSheet(bad ? "background-color: #ffb0b0;" : "");
}

} // namespace

DebugInputValues checkDebugInput(const std::string& height, const std::string& diameter) {
    return DebugInputValues{finiteNumber(height), finiteNumber(diameter)};
}

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Отладочный ввод"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8("Высота"), this), 0, 0);
    heightEdit_ = new QLineEdit(QStringLiteral("300"), this);
    grid->addWidget(heightEdit_, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("Наружный диаметр"), this), 1, 0);
    diameterEdit_ = new QLineEdit(QStringLiteral("120"), this);
    grid->addWidget(diameterEdit_, 1, 1);
    // The caption: "Принять", a line feed and a carriage return, "и простить".
    button_ = new QPushButton(QString::fromUtf8("Принять\n\rи простить"), this);
    grid->addWidget(button_, 2, 0, 1, 2);
    connect(button_, &QPushButton::clicked, this, [this] { tryAccept(); });
}

void TForm5::setValues(double height, double diameter) {
    heightEdit_->setText(QString::fromStdString(text::formatGeneral(height)));
    diameterEdit_->setText(QString::fromStdString(text::formatGeneral(diameter)));
    mark(heightEdit_, false);
    mark(diameterEdit_, false);
}

bool TForm5::tryAccept() {
    const DebugInputValues v = checkDebugInput(heightEdit_->text().toStdString(), diameterEdit_->text().toStdString());
    // Both fields are marked again on every try, so a corrected field loses its pink; focus goes
    // to the height when it is bad, else to the diameter.
    mark(heightEdit_, !v.height);
    mark(diameterEdit_, !v.diameter);
    if (!v.valid()) {
        (!v.height ? heightEdit_ : diameterEdit_)->setFocus();
        return false;
    }
    height_ = *v.height;
    diameter_ = *v.diameter;
    QDialog::accept();
    return true;
}

void TForm5::reject() {
    // Closing the window is taken as "Принять": the run needs two numbers to go on.
    tryAccept();
}

std::pair<double, double> TForm5::ask(double height, double diameter) {
    setValues(height, diameter);
    exec();
    return values();
}

} // namespace veltron
