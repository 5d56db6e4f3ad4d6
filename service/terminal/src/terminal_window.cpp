/*
 * Builds the service terminal dialog from tables of buttons, labels and edit fields, registering
 * each widget in name-keyed maps that the accessors and refresh read. Every click goes through
 * click(): buttons that take a field run a local command that parses and checks the edit first,
 * and the others go to the terminal layer by name; exceptions become a program end or a log line.
 * refresh() copies the layer's state onto the widgets and is also installed as the layer's changed
 * callback, which the destructor clears. Show and hide events are forwarded to the layer so its
 * shown flag follows the window.
 */
#include "service/terminal_window.h"

#include "platform/text.h"
#include "screens/host.h"
#include "service/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <exception>

namespace veltron::rig {
namespace {

using service::makeButton;
using service::qs;
using service::us;

// Builds a style-sheet colour, so {255,0,0} gives "rgb(255,0,0)".
QString cssColor(Rgb c) {
    return QString("rgb(%1,%2,%3)").arg(c.r).arg(c.g).arg(c.b);
}

// One control of a group: kind 'b' button, 'l' label, 'e' edit field (caption: its first text).
struct Control {
    // group() makes a button for 'b', a label for 'l', and an edit field for any other kind.
    char kind;
    const char* name;
    const char* caption;
    // Grid cell and column span; every control takes exactly one row.
    int row, column, span;
};

// The caption of a button as the layer's table gives it.
const char* tableCaption(const std::string& name, const char* fallback) {
    // Linear scan of the layer's table; a name it does not hold keeps the caption given in the
    // group table.
    for (const ButtonBinding& b : Terminal::buttons()) {
        if (name == b.name) {
            return b.caption;
        }
    }
    return fallback;
}

// The edit field of a command's input.
const char* editName(Field field) {
    // Field::none gives an empty name, which edit() never finds, so fieldText returns an empty
    // string for it.
    switch (field) {
    case Field::driveFrequency:
        return "Edit1";
    case Field::camera:
        return "Edit2";
    case Field::forceTarget:
        return "Edit3";
    case Field::pulses:
        return "Edit7";
    case Field::divider:
        return "Edit8";
    case Field::udpText:
        return "Edit9";
    case Field::none:
        break;
    }
    return "";
}

} // namespace

TerminalWindow::TerminalWindow(Terminal& terminal, QWidget* parent) : QDialog(parent), terminal_(terminal) {
    setObjectName("TForm4");
    setWindowTitle("Terminal");
    QFont f("Liberation Sans");
    f.setPointSize(8);
    setFont(f);
    build();
    // These names are looked up before the layer's table; each command does nothing further once
    // its parser refused the field, because the parser already reported the refusal.
    fieldCommands_ = {
        {"Button85",
         [this] {
             if (const auto x = driveFrequencyField()) {
                 terminal_.setDriveFrequency(*x);
             }
         }},
        {"Button38",
         [this] {
             if (const auto camera = integerField(Field::camera)) {
                 terminal_.laserOn(*camera);
             }
         }},
        {"Button39",
         [this] {
             if (const auto camera = integerField(Field::camera)) {
                 terminal_.laserOff(*camera);
             }
         }},
        {"Button49",
         [this] {
             if (const auto target = forceTargetField()) {
                 terminal_.pressDownToForce(*target);
             }
         }},
        {"Button73",
         [this] {
             if (const auto pulses = wordField(Field::pulses)) {
                 terminal_.setPulses(*pulses);
             }
         }},
        {"Button41", [this] { loadDividerField(); }},
        {"Button2", [this] { terminal_.linkCheck([this] { loadDividerField(); }); }},
        {"Button81", [this] { terminal_.secondControllerLinkCheck([this] { loadDividerField(); }); }},
        {"Button83", [this] { terminal_.sendUdp(fieldText(Field::udpText)); }},
    };
    // Default message hook; the owner may replace it.
    message = [this](const std::string& text) { QMessageBox::warning(this, windowTitle(), qs(text)); };
    // Any change in the layer's state redraws the window; the destructor clears this hook so the
    // layer no longer calls into a destroyed window.
    terminal_.changed = [this] { refresh(); };
    refresh();
}

TerminalWindow::~TerminalWindow() {
    terminal_.changed = nullptr;
}

QPushButton* TerminalWindow::addButton(QWidget* parent, const std::string& name, const char* caption) {
    // Every button routes through click(name), so table commands and field commands share one
    // exception handling and the refresh after it.
    auto* b = makeButton(
        parent, QString::fromUtf8(tableCaption(name, caption)), [this, name] { click(name); }, {}, qs(name));
    // Small enough to fit the window's fixed size, wide enough for the caption.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
    buttons_[name] = b;
    return b;
}

QLabel* TerminalWindow::addLabel(QWidget* parent, const std::string& name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(qs(name));
    labels_[name] = l;
    return l;
}

QLineEdit* TerminalWindow::addEdit(QWidget* parent, const std::string& name, const char* text) {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(qs(name));
    // Edit fields are capped at 70 pixels so the groups keep their layout.
    e->setMaximumWidth(70);
    edits_[name] = e;
    return e;
}

// --- fields ---------------------------------------------------------------------------------

std::string TerminalWindow::fieldText(Field field) const {
    // An unknown field yields an empty string instead of touching a null widget.
    const QLineEdit* e = edit(editName(field));
    return e == nullptr ? std::string() : us(e->text());
}

std::optional<double> TerminalWindow::driveFrequencyField() {
    const std::string t = fieldText(Field::driveFrequency);
    const auto x = text::parseDouble(text::trim(t));
    // A parse failure and a frequency the layer will not write are both refused with the raw field
    // text; "5000" passes only when driveFrequencyWritable(5000) holds.
    if (!x || !terminal_.driveFrequencyWritable(*x)) {
        terminal_.refuseInput(Field::driveFrequency, t);
        return std::nullopt;
    }
    return x;
}

std::optional<int> TerminalWindow::integerField(Field field) {
    const std::string t = fieldText(field);
    // Trimmed first, so " 3 " parses as 3; no range check here, so the command receives any
    // integer.
    const auto n = text::parseInt(text::trim(t));
    if (!n) {
        terminal_.refuseInput(field, t);
        return std::nullopt;
    }
    return n;
}

std::optional<int> TerminalWindow::wordField(Field field) {
    const std::string t = fieldText(field);
    const auto n = text::parseInt(text::trim(t));
    // A value that does not fit the 16-bit word is refused just like text that does not parse.
    if (!n || !fitsWord(*n)) {
        terminal_.refuseInput(field, t);
        return std::nullopt;
    }
    return n;
}

std::optional<ForceTarget> TerminalWindow::forceTargetField() {
    const std::string t = fieldText(Field::forceTarget);
    const auto n = text::parseInt(text::trim(t));
    // The target is built even when parsing failed (value 0), but the short-circuit below refuses
    // it before forceTargetAdc is consulted. The unit is kg when RadioButton2 is checked, ADC
    // units otherwise.
    const ForceTarget target{n.value_or(0), radio2_->isChecked() ? ForceUnit::kg : ForceUnit::adc};
    // A target that does not convert is refused here as well, so the refusal quotes the field.
    if (!n || !terminal_.forceTargetAdc(target)) {
        terminal_.refuseInput(Field::forceTarget, t);
        return std::nullopt;
    }
    return target;
}

void TerminalWindow::loadDividerField() {
    // A refused divider sends nothing to the layer.
    if (const auto divider = wordField(Field::divider)) {
        terminal_.setDivider(*divider);
    }
}

void TerminalWindow::build() {
    auto* root = new QVBoxLayout(this);
    root->setSpacing(4);
    root->setContentsMargins(6, 4, 6, 6);

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QString::fromUtf8("Файл"));
    file->addAction(QString::fromUtf8(" Сохранить отчет"), this, [this] { saveReport(); });
    file->addAction(QString::fromUtf8("Закрыть терминал"), this, [this] { accept(); });
    // The exit action ends with status 0, and only when endProgram is set.
    file->addAction(QString::fromUtf8("Выход из программы"), this, [this] {
        if (endProgram) {
            endProgram(0);
        }
    });
    QMenu* optics = menu->addMenu(QString::fromUtf8("Оптика"));
    // The returned lambda captures the hook member by reference, so a hook assigned after build()
    // is still called, and an empty one does nothing.
    const auto hook = [](std::function<void()>& h) {
        return [&h] {
            if (h) {
                h();
            }
        };
    };
    optics->addAction(QString::fromUtf8("Дальномер"), this, hook(showRangeFinder));
    optics->addAction(QString::fromUtf8("Показ геометрии (старая)"), this, hook(showWorkbench));
    optics->addAction(QString::fromUtf8("Показ геометрии (актуальная)"), this, hook(showEvaluation));
    root->setMenuBar(menu);

    // Creates a box with its own grid and places each control at its row and column; the add
    // helpers register the widgets by name as they go.
    const auto group = [this](QWidget* parent, const char* name, const char* caption,
                              std::initializer_list<Control> controls) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), parent);
        box->setObjectName(name);
        auto* grid = new QGridLayout(box);
        grid->setSpacing(3);
        grid->setContentsMargins(5, 5, 5, 5);
        for (const Control& c : controls) {
            QWidget* w = nullptr;
            if (c.kind == 'b') {
                w = addButton(box, c.name, c.caption);
            } else if (c.kind == 'l') {
                w = addLabel(box, c.name, c.caption);
            } else {
                w = addEdit(box, c.name, c.caption);
            }
            grid->addWidget(w, c.row, c.column, 1, c.span);
        }
        return box;
    };

    // Kept in links_ so refresh can enable or disable the whole link group from
    // controlGroupsEnabled.
    links_ = group(this, "GroupBox1", "Проверка связи ",
                   {{'b', "Button2", "?", 0, 0, 1},
                    {'b', "Button18", "ЧРП", 0, 1, 1},
                    {'b', "Button19", "ЦК", 0, 2, 1},
                    {'b', "Button20", "Камера 1", 0, 3, 1},
                    {'b', "Button21", "Камера 2", 0, 4, 1},
                    {'b', "Button22", "Камера 3", 0, 5, 1},
                    {'b', "Button23", "Камера 4", 0, 6, 1},
                    {'b', "Button24", "Тензо", 0, 7, 1},
                    {'b', "Button81", "ЦК2", 0, 8, 1},
                    {'l', "Label1", "", 1, 1, 1},
                    {'l', "Label2", "", 1, 2, 1},
                    {'l', "Label3", "", 1, 3, 1},
                    {'l', "Label4", "", 1, 4, 1},
                    {'l', "Label5", "", 1, 5, 1},
                    {'l', "Label7", "", 1, 6, 1},
                    {'l', "Label8", "", 1, 7, 1},
                    {'l', "Label44", "", 1, 8, 1}});
    root->addWidget(links_);

    auto* middle = new QHBoxLayout;
    root->addLayout(middle, 1);
    controls_ = new QGroupBox(QString::fromUtf8(" Панель управления "), this);
    controls_->setObjectName("GroupBox2");
    // Stretch 3 against the indication box's 2 gives the control panel three fifths of the middle
    // row's width.
    middle->addWidget(controls_, 3);
    auto* panel = new QGridLayout(controls_);
    panel->setSpacing(4);
    panel->addWidget(group(controls_, "GroupBox4", "  Каретка  ",
                           {{'b', "Button25", "<<", 0, 0, 1},
                            {'b', "Button26", "<", 0, 1, 1},
                            {'b', "Button27", "X", 0, 2, 1},
                            {'b', "Button29", ">", 0, 3, 1},
                            {'b', "Button30", ">>", 0, 4, 1},
                            {'b', "Button28", "X", 0, 5, 1},
                            {'b', "Button31", "<>", 1, 0, 1},
                            {'b', "Button32", "X", 1, 1, 1},
                            {'b', "Button33", "><", 1, 2, 1},
                            {'b', "Button34", "X", 1, 3, 1},
                            {'b', "Button35", ">><<", 1, 4, 1},
                            {'b', "Button36", "<<>>", 1, 5, 1},
                            {'b', "Button13", "<O>", 2, 0, 1},
                            {'l', "Label9", "", 2, 1, 1},
                            {'b', "Button63", "?", 2, 2, 1},
                            {'l', "Label10", "", 3, 0, 1},
                            {'b', "Button61", "?", 3, 1, 1},
                            {'l', "Label12", "", 3, 3, 1},
                            {'b', "Button62", "?", 3, 4, 1}}),
                     0, 0);
    panel->addWidget(group(controls_, "GroupBox5", "  Гидростанция  ",
                           {{'l', "Label6", "Частота ЧРП * 100", 0, 0, 2},
                            {'e', "Edit1", "5000", 0, 2, 1},
                            {'b', "Button85", "Задать", 0, 3, 1},
                            {'b', "Button4", "Старт", 1, 0, 1},
                            {'b', "Button5", "Стоп", 1, 1, 1},
                            {'b', "Button6", "Слив ВКЛ", 1, 2, 1},
                            {'b', "Button7", "Слив ВЫКЛ", 1, 3, 1},
                            {'b', "Button8", "ГС+СЛИВ ВКЛ", 2, 0, 2},
                            {'b', "Button9", "ГС+СЛИВ ВЫКЛ", 2, 2, 2}}),
                     0, 1);
    panel->addWidget(group(controls_, "GroupBox6", "  Геометрия  ",
                           {{'b', "Button10", "//\\\\", 0, 0, 1},
                            {'b', "Button11", "/\\", 0, 1, 1},
                            {'b', "Button17", "Х", 0, 2, 1},
                            {'b', "Button12", "\\/", 0, 3, 1},
                            {'b', "Button15", "\\\\//", 0, 4, 1},
                            {'b', "Button37", "Х", 0, 5, 1},
                            {'l', "Label15", "№ Камеры", 1, 0, 1},
                            {'e', "Edit2", "1", 1, 1, 1},
                            {'b', "Button38", "Лазер ВКЛ", 1, 2, 2},
                            {'b', "Button39", "Лазер ВЫКЛ", 1, 4, 2},
                            {'l', "Label13", "", 2, 0, 1},
                            {'b', "Button3", "?", 2, 1, 1},
                            {'l', "Label14", "", 2, 2, 1},
                            {'b', "Button55", "?", 2, 3, 1},
                            {'b', "Button40", "Считать с камер", 3, 0, 3},
                            {'b', "Button74", "Настройка камер", 3, 3, 3},
                            {'l', "Label42", "Контроллер 2", 4, 0, 2},
                            {'b', "Button42", "тест к2", 4, 2, 1},
                            {'b', "Button75", "i", 4, 3, 1},
                            {'b', "Button76", "х", 4, 4, 1},
                            {'l', "Label45", "Импульсы на камеры", 5, 0, 2},
                            {'e', "Edit7", "100", 5, 2, 1},
                            {'b', "Button73", "1-255 зам.", 5, 3, 2},
                            {'b', "Button77", "?", 6, 0, 1},
                            {'l', "Label41", "", 6, 1, 1},
                            {'b', "Button78", "?", 6, 2, 1},
                            {'l', "Label43", "", 6, 3, 1},
                            {'b', "Button79", "\"долгая\" геометрия", 6, 4, 2},
                            {'l', "Label46", "Делитель Лира", 7, 0, 2},
                            {'e', "Edit8", "8", 7, 2, 1},
                            {'b', "Button41", "<", 7, 3, 1}}),
                     1, 0);
    QGroupBox* force = group(controls_, "GroupBox7", " Силовая  и замер ",
                             {{'b', "Button43", "//\\\\", 0, 0, 1},
                              {'b', "Button44", "/\\", 0, 1, 1},
                              {'b', "Button45", "Х", 0, 2, 1},
                              {'b', "Button47", "\\/", 0, 3, 1},
                              {'b', "Button48", "\\\\//", 0, 4, 1},
                              {'b', "Button46", "Х", 0, 5, 1},
                              {'l', "Label16", "", 1, 0, 1},
                              {'b', "Button56", "?", 1, 1, 1},
                              {'l', "Label17", "", 1, 2, 1},
                              {'b', "Button57", "?", 1, 3, 1},
                              {'l', "Label18", "", 2, 0, 1},
                              {'b', "Button58", "?", 2, 1, 1},
                              {'l', "Label19", "", 2, 2, 1},
                              {'b', "Button59", "?", 2, 3, 1},
                              {'l', "Label20", "", 3, 0, 3},
                              {'b', "Button60", "?", 3, 3, 1},
                              {'l', "Label22", "", 4, 0, 3},
                              {'b', "Button52", "?", 4, 3, 1},
                              {'b', "Button53", "Х", 4, 4, 1},
                              {'b', "Button65", "Замер геометрии", 6, 0, 3},
                              {'b', "Button66", "Результат сил. исп", 7, 0, 3},
                              {'l', "Label25", "", 7, 3, 3},
                              {'l', "Label26", "", 8, 3, 3}});
    auto* pressure = group(force, "GroupBox8", " Давление  ",
                           {{'l', "Label48", "", 0, 0, 2},
                            {'e', "Edit3", "0", 1, 2, 1},
                            {'b', "Button49", "до ADC", 1, 3, 1},
                            {'b', "Button67", "/\\3", 2, 0, 1},
                            {'b', "Button82", "?/\\3", 2, 1, 1}});
    radio1_ = new QRadioButton(QString::fromUtf8("в ед. АЦП"), pressure);
    radio1_->setObjectName("RadioButton1");
    radio2_ = new QRadioButton(QString::fromUtf8("в кг"), pressure);
    radio2_->setObjectName("RadioButton2");
    // group() installs a QGridLayout on every box, so the radios join its grid on row 1 to the
    // left of Edit3.
    auto* pressureGrid = static_cast<QGridLayout*>(pressure->layout());
    pressureGrid->addWidget(radio1_, 1, 0);
    pressureGrid->addWidget(radio2_, 1, 1);
    // The force target starts in kg.
    radio2_->setChecked(true); // the target in kg
    // The pressure group sits inside the force group on row 5, spanning all six columns.
    static_cast<QGridLayout*>(force->layout())->addWidget(pressure, 5, 0, 1, 6);
    panel->addWidget(force, 1, 1);

    // Controls present for the program but out of the operator's reach.
    auto* hidden = new QWidget(controls_);
    // These controls are still registered in the maps, so click() and refresh() reach them;
    // Button83, for one, sends Edit9's text over UDP.
    hidden->setObjectName("hidden");
    auto* hiddenLayout = new QHBoxLayout(hidden);
    addLabel(hidden, "Label21", "");
    addButton(hidden, "Button50", "?");
    addButton(hidden, "Button51", "Х");
    addButton(hidden, "Button72", "Тензо");
    addLabel(hidden, "Label38", "");
    addLabel(hidden, "Label47", "Передача  udp команды");
    addEdit(hidden, "Edit9", "0");
    addButton(hidden, "Button83", ">>>");
    for (const char* n : {"Label21", "Button50", "Button51", "Button72", "Label38", "Label47", "Edit9", "Button83"}) {
        // Each name in the list was added just above, so exactly one of the maps holds it; labels
        // are looked up first, then buttons, then edits.
        QWidget* w = labels_.count(n)    ? static_cast<QWidget*>(labels_[n])
                     : buttons_.count(n) ? static_cast<QWidget*>(buttons_[n])
                                         : static_cast<QWidget*>(edits_[n]);
        hiddenLayout->addWidget(w);
    }
    hidden->hide();

    auto* indication = new QGroupBox(QString::fromUtf8(" Окно индикации "), this);
    indication->setObjectName("GroupBox3");
    middle->addWidget(indication, 2);
    auto* ind = new QVBoxLayout(indication);
    QLabel* warning = addLabel(indication, "Label11", "НЕ РАБОТАЙ С КЛАПАНАМИ ПРИ АВТООПРОСЕ");
    warning->setStyleSheet("color: rgb(255,0,0); font-weight: bold;");
    warning->setWordWrap(true);
    ind->addWidget(warning);
    checkBox1_ = new QCheckBox(QString::fromUtf8("Автоопрос датчиков"), indication);
    checkBox1_->setObjectName("CheckBox1");
    ind->addWidget(checkBox1_);
    memo_ = new QPlainTextEdit(indication);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    ind->addWidget(memo_, 1);
    auto* indButtons = new QHBoxLayout;
    ind->addLayout(indButtons);
    indButtons->addWidget(addButton(indication, "Button14", "Опрос датчиков"));
    indButtons->addWidget(addButton(indication, "Button80", "x"));
    checkBox2_ = new QCheckBox(QString::fromUtf8("Авто ВКЛ ГС"), indication);
    checkBox2_->setObjectName("CheckBox2");
    checkBox3_ = new QCheckBox(QString::fromUtf8("Авто ВЫКЛ ГС "), indication);
    checkBox3_->setObjectName("CheckBox3");
    ind->addWidget(checkBox2_);
    ind->addWidget(checkBox3_);
    // Toggles write straight into the layer's state; refresh sets the boxes back from that same
    // state.
    QObject::connect(checkBox1_, &QCheckBox::toggled, this, [this](bool on) { terminal_.state.CheckBox1 = on; });
    QObject::connect(checkBox2_, &QCheckBox::toggled, this, [this](bool on) { terminal_.state.CheckBox2 = on; });
    QObject::connect(checkBox3_, &QCheckBox::toggled, this, [this](bool on) { terminal_.state.CheckBox3 = on; });

    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);
    bottom->addWidget(addLabel(this, "Label23", ""), 1);
    bottom->addWidget(makeButton(
        this, QString::fromUtf8("Закрыть"), [this] { accept(); }, {}, "Button1"));
    // Starting size of the dialog.
    resize(885, 738);
}

void TerminalWindow::click(const std::string& name) {
    try {
        // A field command takes precedence over the layer's table entry for the same name.
        if (const auto it = fieldCommands_.find(name); it != fieldCommands_.end()) {
            it->second();
        } else if (!terminal_.click(name)) {
            terminal_.addLog(name + ": нет такой команды");
        }
    } catch (const ProgramExit& e) {
        // A fault screen ended the program inside the command; the main flow ends it.
        if (endProgram) {
            // The status from the fault screen is passed on; without an endProgram hook the exit
            // stops here and the window stays open.
            endProgram(e.status());
        }
    } catch (const std::exception& e) {
        // A file error inside a command (a profile file that cannot be written): the
        // command ends there, the controls come back, and the engineer sees why.
        terminal_.state.controlGroupsEnabled = true;
        terminal_.addLog(std::string(">>>") + e.what());
        if (log) {
            log(std::string(">>>") + e.what());
        }
    }
    // Runs after every click, including ones that ended in an exception, so the window always
    // shows the latest state.
    refresh();
}

void TerminalWindow::refresh() {
    const TerminalState& s = terminal_.state;
    // Labels the state does not list keep their current text and style.
    for (auto& [name, l] : labels_) {
        const auto it = s.labels.find(name);
        if (it == s.labels.end()) {
            continue;
        }
        l->setText(qs(it->second.caption));
        // Each listed label gets 8 pt text in its font colour; a background colour is added only
        // when the state gives one.
        QString style = "font-size: 8pt; color: " + cssColor(it->second.font) + ";";
        if (it->second.background) {
            style += " background-color: " + cssColor(*it->second.background) + ";";
        }
        l->setStyleSheet(style);
    }
    checkBox1_->setChecked(s.CheckBox1);
    checkBox2_->setChecked(s.CheckBox2);
    checkBox3_->setChecked(s.CheckBox3);
    links_->setEnabled(s.controlGroupsEnabled);
    controls_->setEnabled(s.controlGroupsEnabled);
    // The memo is rebuilt when the state's log got shorter or its first line no longer matches the
    // shown first line (lines dropped from the front); with 10 lines shown and 8 in the state, it
    // clears and appends all 8.
    if (s.Memo1.size() < shownLogLines_ ||
        (shownLogLines_ > 0 && memo_->document()->firstBlock().text() != qs(s.Memo1.front()))) {
        memo_->clear();
        shownLogLines_ = 0;
    }
    // Otherwise only the lines past shownLogLines_ are appended, so an unchanged log costs
    // nothing.
    for (; shownLogLines_ < s.Memo1.size(); ++shownLogLines_) {
        memo_->appendPlainText(qs(s.Memo1[shownLogLines_]));
    }
}

void TerminalWindow::saveReport() {
    try {
        // Report errors go to the message hook rather than the log.
        terminal_.saveReport();
    } catch (const std::exception& e) {
        if (message) {
            message(e.what());
        }
    }
}

QString TerminalWindow::memoText() const {
    return memo_->toPlainText();
}

void TerminalWindow::showEvent(QShowEvent* event) {
    // The layer's show runs first, so its banner is in the state before refresh copies the log
    // into the memo.
    terminal_.show();
    // Overwrites any hand-typed divider with the configured SDIV each time the window is shown.
    edit(editName(Field::divider))->setText(QString::number(terminal_.settings().SDIV));
    refresh();
    QDialog::showEvent(event);
}

void TerminalWindow::hideEvent(QHideEvent* event) {
    // Clears the layer's shown flag before Qt finishes hiding the dialog.
    terminal_.hide();
    QDialog::hideEvent(event);
}

// Unknown names give nullptr, as do the label and edit lookups below.
QPushButton* TerminalWindow::button(const std::string& name) const {
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

QLabel* TerminalWindow::label(const std::string& name) const {
    const auto it = labels_.find(name);
    return it == labels_.end() ? nullptr : it->second;
}

QLineEdit* TerminalWindow::edit(const std::string& name) const {
    const auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second;
}

} // namespace veltron::rig
