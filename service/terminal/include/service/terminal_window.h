// TForm4, "Terminal": the service terminal window. It shows the state the rig command layer
// keeps (check boxes, labels, the log) and binds each ButtonNN to the command of the layer's
// button table; the sequences use the same state and commands without it. The edit fields and
// the force unit are the window's own: a button whose command takes a field parses and
// range-checks it first, and a bad value is refused through the layer (log line, command
// refused flag) before anything is sent; a good one is passed to the command as a number.
// Showing the window runs the layer's show (log banner, terminal shown flag) and puts the
// configured SDIV into the divider field; hiding it clears the flag.
#pragma once

#include "rig/terminal.h"

#include <QDialog>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace veltron::rig {

class TerminalWindow : public QDialog {
public:
    explicit TerminalWindow(Terminal& terminal, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // Menu hooks.
    std::function<void()> showRangeFinder;           // "Дальномер"
    std::function<void()> showWorkbench;             // "Показ геометрии (старая)"
    std::function<void()> showEvaluation;            // "Показ геометрии (актуальная)"
    std::function<void(int status)> endProgram;      // "Выход из программы", and a fault exit
    std::function<void(const std::string&)> message; // a message box unless replaced
    std::function<void(const std::string&)> log;     // a command that failed, for the work log

    // Runs a button's command as a click does (with its field, for a button that takes one),
    // then shows the state again.
    void click(const std::string& button);
    // Shows the layer's state again.
    void refresh();
    void saveReport(); // "Файл" -> " Сохранить отчет"

    QPushButton* button(const std::string& name) const;
    QLabel* label(const std::string& name) const;
    QLineEdit* edit(const std::string& name) const;
    QString memoText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    QPushButton* addButton(QWidget* parent, const std::string& name, const char* caption);
    QLabel* addLabel(QWidget* parent, const std::string& name, const char* caption);
    QLineEdit* addEdit(QWidget* parent, const std::string& name, const char* text);

    // The fields of the commands that take one, parsed and range-checked; nothing after the
    // value was refused.
    std::string fieldText(Field field) const;
    std::optional<double> driveFrequencyField();
    std::optional<int> integerField(Field field);
    std::optional<int> wordField(Field field); // an integer that fits 16 bits
    std::optional<ForceTarget> forceTargetField();
    void loadDividerField(); // Button41, and the divider of a passed second-controller check

    Terminal& terminal_;
    // The commands of the buttons that take a field, by button name.
    std::map<std::string, std::function<void()>> fieldCommands_;
    std::map<std::string, QPushButton*> buttons_;
    std::map<std::string, QLabel*> labels_;
    std::map<std::string, QLineEdit*> edits_;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QCheckBox* checkBox3_ = nullptr;
    QRadioButton* radio1_ = nullptr;
    QRadioButton* radio2_ = nullptr;
    QGroupBox* links_ = nullptr;
    QGroupBox* controls_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    std::size_t shownLogLines_ = 0;
};

} // namespace veltron::rig
