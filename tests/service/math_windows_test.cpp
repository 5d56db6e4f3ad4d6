/*
 * Drives the math service windows and the pitch report by clicking their buttons by caption, then
 * compares the memo text line by line with expected memo files or with hand-built profiles. Each
 * folder-based test copies the evaluation fixture into a temporary scratch folder, so dump and fit
 * files written by the windows land there. MathFolder builds parameters, calibration and a profile
 * store from that folder. The evaluation window and the workbench can share one store, so a prefix
 * typed into the workbench's path field also changes which files the evaluation loads.
 */
#include "core/settings.h"
#include "math/calibration_bridge.h"
#include "math/evaluation.h"
#include "math/settings_bridge.h"
#include "platform/files.h"
#include "platform/text.h"
#include "service/evaluation_window.h"
#include "service/pitch_report.h"
#include "service/workbench_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace veltron::service {
namespace {

namespace fs = std::filesystem;

// Source of every scratch copy; the tests read from it but write only into the scratch folders.
const fs::path kEval = fs::path(FIXTURE_DIR) / "math" / "eval";

// The expected memo files are UTF-8, one line each.
std::vector<std::string> fixtureLines(const std::string& name) {
    // A missing file leaves the stream failed, so the loop never runs and the result is empty,
    // which then fails the memo comparison rather than the read.
    std::ifstream in(fs::path(FIXTURE_DIR) / "math" / name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        // Strips a trailing CR so CRLF fixture lines equal memo lines split on LF alone.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}

QStringList lines(const QString& memo) {
    // A memo ending in a newline would give a trailing empty entry, so expected files must match
    // the memo's last line exactly.
    return memo.split('\n');
}

QStringList qlines(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) {
        out << QString::fromStdString(s);
    }
    return out;
}

// A scratch copy of the evaluation fixture, so the windows' dump and fit files stay out of
// the source tree.
class ScratchFolder {
public:
    // One random_device draw names the folder; if it already exists, create_directories returns
    // false and the folder is reused.
    ScratchFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("veltron-service-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Copies the fixture's contents straight into the scratch folder; with default options a
    // second copy throws because the files already exist.
    void copyEvalFixture() const { fs::copy(kEval, path_, fs::copy_options::recursive); }
    void write(const std::string& name, const std::string& content) const {
        // Binary mode keeps CRLF line ends byte for byte on every platform.
        std::ofstream(path_ / name, std::ios::binary) << content;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The profile store, calibration and parameters of one evaluation folder.
struct MathFolder {
    explicit MathFolder(const fs::path& dir)
        : params(math::mathParamsFrom(readSettingsFile((dir / "setup.ini").string()))) {
        math::readCalibrationTables(calibration, dir);
        store.setBaseDir(dir);
    }
    math::MathParams params;
    math::Calibration calibration;
    math::ProfileStore store;
};

// Scans row by row and returns at the first matching pixel.
bool hasColour(const Canvas& c, Rgb colour) {
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            if (c.pixel(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

TEST(EvaluationWindow, HasItsButtonsGroupsAndInitialFields) {
    // Default-constructed state with no folder: only the layout and initial fields are checked,
    // nothing is loaded.
    math::MathParams params;
    math::Calibration calibration;
    math::ProfileStore store;
    math::FourCameraEvaluation evaluation(store, calibration, params);
    EvaluationWindow w(evaluation, params);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Визуализатор математики версия 2021 года"));
    for (const char* caption :
         {"Открыть", "1", "3", "Med5", "v", "МНК", "Расчет", "Авторасчет", "Освежить", "Закрыть программу"}) {
        EXPECT_NE(findButton(&w, QString::fromUtf8(caption)), nullptr) << caption;
    }
    QStringList groups;
    for (auto* g : w.findChildren<QGroupBox*>()) {
        groups << g->title();
    }
    for (const char* title : {" Масштаб ", " Формат данных ", " Число замеров с камер ", " Координаты (без масш.)",
                              " Камера 1 ", " Камера 2 ", " Камера 3  ", " Камера 4 "}) {
        EXPECT_TRUE(groups.contains(QString::fromUtf8(title))) << title;
    }
    // Initial scales: 3 horizontally, 4 vertically.
    EXPECT_EQ(w.xScale(), 3);
    EXPECT_EQ(w.yScale(), 4);
    auto* cmr = w.findChild<QCheckBox*>();
    ASSERT_NE(cmr, nullptr);
    EXPECT_EQ(cmr->text(), QString::fromUtf8("Дельтар-М"));
    EXPECT_FALSE(cmr->isChecked());
}

TEST(EvaluationWindow, AutoComputeButtonShowsTheChainMemoAndDrawsTheCoils) {
    ScratchFolder dir;
    dir.copyEvalFixture();
    MathFolder m(dir.path());
    math::FourCameraEvaluation evaluation(m.store, m.calibration, m.params);
    EvaluationWindow w(evaluation, m.params);
    findButton(&w, QString::fromUtf8("Авторасчет"))->click();

    // One click runs the whole chain; its memo must equal the fixture listing line for line.
    EXPECT_EQ(lines(w.memoText()), qlines(fixtureLines("expected-cam.txt")));
    // Profile lines in green, and the coil boundaries the listing draws.
    const Canvas& camera1 = w.cameraImage(1);
    // Image height is the camera 1 point count divided by the vertical scale, plus two rows; for
    // example, 400 points at scale 4 give 102 rows.
    EXPECT_EQ(camera1.height(), evaluation.counts()[1] / w.yScale() + 2);
    EXPECT_EQ(camera1.pixel(1, 25), colors::green);
    EXPECT_TRUE(hasColour(camera1, colors::green));
    EXPECT_TRUE(hasColour(camera1, Rgb{0, 0, 128}));
    EXPECT_TRUE(hasColour(camera1, colors::red));
    EXPECT_TRUE(hasColour(camera1, colors::yellow));

    // "Открыть" alone reloads, clears the memo and draws no coil boundaries.
    findButton(&w, QString::fromUtf8("Открыть"))->click();
    // Reloading empties the memo, and the red coil boundaries drawn by the chain are gone.
    EXPECT_TRUE(w.memoText().isEmpty());
    EXPECT_FALSE(hasColour(w.cameraImage(1), colors::red));
}

TEST(EvaluationWindow, StepButtonsInTurnGiveTheSegmentListing) {
    ScratchFolder dir;
    dir.copyEvalFixture();
    MathFolder m(dir.path());
    math::FourCameraEvaluation evaluation(m.store, m.calibration, m.params);
    EvaluationWindow w(evaluation, m.params);
    // Clicking the step buttons in this order reproduces the automatic chain, so the memo must
    // match the same fixture.
    for (const char* caption : {"1", "3", "Med5", "v", "Расчет"}) {
        findButton(&w, QString::fromUtf8(caption))->click();
    }
    EXPECT_EQ(lines(w.memoText()), qlines(fixtureLines("expected-cam.txt")));
    for (auto* label : w.findChildren<QLabel*>()) {
        // The label for camera 1 shows the loaded point count after its "1:" prefix.
        if (label->text().startsWith("1:")) {
            EXPECT_EQ(label->text(), "1:" + QString::number(evaluation.counts()[1]));
        }
    }
}

TEST(EvaluationWindow, FailingStepShowsTheErrorAndLogsIt) {
    // With no profile files, the load inside the chain throws; the button handler catches the
    // failure, logs it once and puts the same line in the memo.
    ScratchFolder dir; // no profile files at all
    math::MathParams params;
    math::Calibration calibration;
    math::ProfileStore store;
    store.setBaseDir(dir.path());
    math::FourCameraEvaluation evaluation(store, calibration, params);
    EvaluationWindow w(evaluation, params);
    std::vector<std::string> logged;
    w.log = [&logged](const std::string& line) { logged.push_back(line); };
    findButton(&w, QString::fromUtf8("Авторасчет"))->click();
    ASSERT_EQ(logged.size(), 1U);
    // An rfind from position 0 checks that the logged line starts with ">>>".
    EXPECT_EQ(logged[0].rfind(">>>", 0), 0U);
    EXPECT_TRUE(w.memoText().contains(QString::fromStdString(logged[0])));
    // A public step leaves the failure to its caller.
    EXPECT_THROW(w.autoCompute(), std::runtime_error);
}

TEST(WorkbenchWindow, HasItsButtonsHintsAndInitialState) {
    math::MathParams params;
    math::Calibration calibration;
    math::ProfileStore store;
    WorkbenchWindow w(store, calibration, params, ".");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Визуализатор математики"));
    // An empty hint means the button must have no tooltip at all.
    const std::pair<const char*, const char*> buttons[] = {
        {"Открыть", ""},
        {"1", "фильтр к1<=x<k2"},
        {"2", "фильтр x>=k3(k4б)"},
        {"3", "фильтр к5<=y<k6"},
        {"4", "мин. толщина витка k7,k8"},
        {"5", "Склейка от провалов к9, к10б"},
        {"Медианный", ""},
        {"Dv", "выбор 2го витка"},
        {"Dvn", "поиск 2го снизу витка"},
        {"6", "отсечение \"бороды\""},
        {"6n", "отсечение \"бороды\""},
        {"m", "выбор максимума"},
        {"mn", "поиск максимума"},
        {"D=", "расчет диаметра"},
        {"nep=", "Вычисление неперпендикулярости"},
        {"?", "поиск пружины (не работает)"},
        {"Расчет Диаметра", "авторасчет диаметра"},
        {"Расчет неперп.", "авторасчет неперпендикулярности"},
        {"Фильтр Сорбекса", ""},
        {"Сохранить SC.bmp", ""},
        {"Закрыть", "вернуться в программу"},
        {"ВЫХОД", "закрыть программу"},
    };
    for (const auto& [caption, hint] : buttons) {
        QPushButton* b = findButton(&w, QString::fromUtf8(caption));
        ASSERT_NE(b, nullptr) << caption;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hint)) << caption;
    }
    // An empty path field means the store loads the plain camera files.
    EXPECT_TRUE(w.pathField()->text().isEmpty());
    EXPECT_EQ(w.pathField()->placeholderText(), QString::fromUtf8("В нормальном режиме держать ПУСТЫМ"));
    EXPECT_EQ(w.statusText(), "????");
    EXPECT_EQ(w.picture().width(), 1020);
    EXPECT_EQ(w.picture().height(), 602);
    // Of all the check boxes, only "Отчерк завершения" starts checked.
    for (auto* box : w.findChildren<QCheckBox*>()) {
        EXPECT_EQ(box->isChecked(), box->text() == QString::fromUtf8("Отчерк завершения")) << box->text().toStdString();
    }
    // The search button only reports that no spring was found.
    findButton(&w, "?")->click();
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Нет пружины"));
}

TEST(WorkbenchWindow, PathFieldPrefixSteersTheEvaluationLoad) {
    ScratchFolder dir;
    dir.copyEvalFixture();
    MathFolder m(dir.path());
    math::FourCameraEvaluation evaluation(m.store, m.calibration, m.params);
    EvaluationWindow eval(evaluation, m.params);
    WorkbenchWindow bench(m.store, m.calibration, m.params, dir.path());

    // Setting the text alone updates the shared store's prefix, with no button press; the
    // backslash is passed through unchanged.
    bench.pathField()->setText("STORE\\z5");
    EXPECT_EQ(m.store.filePrefix(), "STORE\\z5");
    findButton(&eval, QString::fromUtf8("Авторасчет"))->click();
    EXPECT_EQ(lines(eval.memoText()), qlines(fixtureLines("expected-store-z5.txt")));

    // The workbench's own load reads the same prefixed files.
    findButton(&bench, QString::fromUtf8("Открыть"))->click();
    EXPECT_EQ(bench.counts()[1], 900);
    // Point numbers start at 1 and file lines at 0, so point 450 is line index 449 of the cp1251
    // file.
    EXPECT_EQ(m.store.value(1, 450),
              std::stoi(text::cp1251Lines(files::readFile(dir.path() / "STORE" / "z5cam1.txt").value())[449]));

    // Emptied again, the loads go back to the camera files.
    bench.pathField()->clear();
    findButton(&eval, QString::fromUtf8("Авторасчет"))->click();
    EXPECT_EQ(lines(eval.memoText()), qlines(fixtureLines("expected-cam.txt")));
}

TEST(WorkbenchWindow, DiameterChainShowsTheDiameterInTheCaption) {
    ScratchFolder dir;
    dir.copyEvalFixture();
    MathFolder m(dir.path());
    WorkbenchWindow w(m.store, m.calibration, m.params, dir.path());
    findButton(&w, QString::fromUtf8("Открыть"))->click();
    findButton(&w, QString::fromUtf8("Расчет Диаметра"))->click();
    // The caption is rebuilt from the diameter the chain stored in the window's geometry.
    EXPECT_EQ(w.windowTitle(), QString::fromStdString(math::workbenchDiameterCaption(w.geometry().diameter)));
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Нет пружины"));
    // The chain leaves a coil selected on camera 1, so its start is no longer the initial zero.
    EXPECT_NE(w.selected()[1].start, 0);

    std::string shown;
    // Capturing the message hook lets the test read the confirmation text.
    w.message = [&shown](const std::string& text) { shown = text; };
    findButton(&w, QString::fromUtf8("Сохранить SC.bmp"))->click();
    EXPECT_EQ(shown, "SC.bmp сохранет !");
    // The file is written as lowercase sc.bmp, the same 1020 x 602 size as the picture.
    QImage saved(QString::fromStdString((dir.path() / "sc.bmp").string()));
    EXPECT_EQ(saved.size(), QSize(1020, 602));
}

// Camera 1 with four coils whose maxima lie 120 points apart; the other cameras see nothing.
std::string fourCoilProfile() {
    std::string out;
    // Each peak gives 11 non-zero points: 1000 at the peak, falling by 50 per point to 750 at five
    // points away; for example, point 125 gives 1000 - 250 = 750. All other points stay 0.
    const int peaks[] = {10, 130, 250, 370};
    for (int p = 1; p <= 420; ++p) {
        int v = 0;
        for (int m : peaks) {
            if (p >= m - 5 && p <= m + 5) {
                v = 1000 - 50 * std::abs(p - m);
            }
        }
        out += std::to_string(v) + "\r\n";
    }
    return out;
}

// Filters that keep every point: value window 0 < v <= 2047, no threshold, every point
// number, no short runs, no gap bridging, no tail cut.
math::MathParams passAllParams() {
    math::MathParams p;
    // Only cameras 1 to 4 get the pass-all filter set.
    for (int c = 1; c <= 4; ++c) {
        p.k[c] = {0, 0, 2047, 0, 0, 0, 100000, 1, 0, 0, 0, 0, 0};
    }
    return p;
}

TEST(PitchReport, FourCoilsGiveThreePitchLinesFromTheLastCoilDown) {
    ScratchFolder dir;
    dir.write("cam1.txt", fourCoilProfile());
    for (const char* name : {"cam2.txt", "cam3.txt", "cam4.txt"}) {
        dir.write(name, "0\r\n0\r\n");
    }
    const math::MathParams params = passAllParams();
    math::Calibration calibration;
    math::ProfileStore store;
    store.setBaseDir(dir.path());
    WorkbenchWindow w(store, calibration, params, dir.path());
    int pauses = 0;
    w.pause = [&pauses](int) { ++pauses; };
    findButton(&w, QString::fromUtf8("Фильтр Сорбекса"))->click();

    // Each coil line gives the first non-zero point, the maximum and the first zero after the run,
    // for example 5, 10 and 16 for the first peak. Pitch lines run from the last coil down, and
    // each pair of maxima is 120 points apart.
    const QStringList expected = {
        QString::fromUtf8("Отчет по камере №1"),       QString::fromUtf8("Всего витков 4"),
        QString::fromUtf8("№ 1 Н= 5 M= 10 K= 16"),     QString::fromUtf8("№ 2 Н= 125 M= 130 K= 136"),
        QString::fromUtf8("№ 3 Н= 245 M= 250 K= 256"), QString::fromUtf8("№ 4 Н= 365 M= 370 K= 376"),
        QString::fromUtf8("Виток43:  120ед  39.0мм"),  QString::fromUtf8("Виток32:  120ед  39.0мм"),
        QString::fromUtf8("Виток21:  120ед  39.0мм")};
    EXPECT_EQ(lines(w.memoText()), expected);
    EXPECT_EQ(pauses, 5); // once before the walk, once per coil
    // The walk ends on the last coil it found, so camera 1's selection starts at 365.
    EXPECT_EQ(w.selected()[1].start, 365);
}

TEST(PitchReport, CoilRunningIntoTheEndIsNotCountedAndOddDistancesRound) {
    math::ProfileStore store;
    math::PointCounts counts{0, 40, 0, 0, 0};
    math::SelectedCoils selected{};
    selected[2].start = 7; // another camera's selection stays as it was
    // Values 103 to 106 put the maximum at point 6, and point 7 is the first zero after the run.
    for (int p = 3; p <= 6; ++p) {
        store.setValue(1, p, 100 + p);
    }
    // This run still has values at point 40, the end of the count, so it is never closed and
    // yields no coil.
    for (int p = 20; p <= 40; ++p) { // no zero before the end of the count
        store.setValue(1, p, 300);
    }
    const auto coils = findPitchCoils(store, counts, passAllParams(), selected);
    ASSERT_EQ(coils.size(), 1U);
    EXPECT_EQ(coils[0].start, 3);
    EXPECT_EQ(coils[0].end, 7);
    EXPECT_EQ(coils[0].maxPoint, 6);
    EXPECT_EQ(selected[2].start, 7);

    const std::vector<PitchCoil> two = {{1, 5, 10.0, 3}, {20, 30, 10.0, 10}};
    // The last fields of the two coils, 3 and 10, are 7 points apart; the report prints 2.3 mm,
    // rounded to one decimal.
    EXPECT_EQ(pitchReportLines(two).back(), "Виток21:  7ед   2.3мм");
}

} // namespace
} // namespace veltron::service
