/*
 * Draws the result pages of spring and set records on the operator screen, composes the matching
 * sheets and runs the two archive browsers. Pages and sheets share state: drawSpringResultPage
 * stores the spring texts in texts_, and drawSetResultPage stores the record in
 * records_.printCopy. springSheet and setSheet read only that state, so a page or a record-taking
 * print call must come before printing. deliver sends a composed sheet to a PDF copy, to the
 * bitmap file or to the printer, and always ends in the modal confirmation. archive loops on the
 * keypad and redraws the page of the row under the cursor, which in turn sets what key 10 prints.
 */
#include "results/reports.h"

#include "results/grading.h"
#include "results/report_layout.h"

#include <QImage>

#include <system_error>

namespace veltron {

namespace {

// Colour of ordinary page texts; failing values are drawn in red instead. kPageFont is shared by
// the pages and the sheets.
constexpr Rgb kNavy{0, 0, 128};
constexpr const char* kPageFont = "Times New Roman";
constexpr const char* kProductName = "ВЕЛТРОН";

// The same date-and-time text appears on the spring page and the spring sheet, built from the
// stored day count through fromDays.
std::string dateTimeText(double days) {
    const text::DateTime t = fromDays(days);
    return text::shortDate(t) + " Время: " + text::longTime(t);
}

// Group rows a set type shows: 1 to 3 always, 4 and 5 when Ngr says so.
int shownGroups(const _xKompl& type) {
    // Examples: Ngr 3 or lower gives 3, Ngr 4 gives 4, and Ngr 5 or higher gives 5. The result
    // therefore always stays within 3..5, which keeps groupMin and groupMax inside their six-entry
    // arrays.
    return 3 + (type.Ngr > 3 ? 1 : 0) + (type.Ngr > 4 ? 1 : 0);
}

// Entry 0 is a placeholder so the group number indexes directly. Callers pass 1..shownGroups,
// which is at most 5.
float groupMin(const _xKompl& t, int g) {
    const float v[] = {0.0F, t.g1min, t.g2min, t.g3min, t.g4min, t.g5min};
    return v[g];
}

float groupMax(const _xKompl& t, int g) {
    const float v[] = {0.0F, t.g1max, t.g2max, t.g3max, t.g4max, t.g5max};
    return v[g];
}

// The text, cut at the end with "…" where it would run past the width (the panels and the
// page have no room beyond their edge; catalogue names can be 64 characters long).
template <class Measure>
std::string fitWidth(const std::string& text, int width, const Measure& measure) {
    // A text that fits is returned unchanged, with no ellipsis.
    if (measure(text) <= width) {
        return text;
    }
    std::string cut = text;
    // Each pass removes one character and remeasures the cut text with the ellipsis appended. If
    // even "…" alone is too wide, cut ends empty and only "…" is returned.
    while (!cut.empty()) {
        // Drop one UTF-8 character.
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0U) == 0x80U) {
            cut.pop_back();
        }
        if (!cut.empty()) {
            cut.pop_back();
        }
        if (measure(cut + "…") <= width) {
            break;
        }
    }
    return cut + "…";
}

// Right edge of the texts inside the result page's frame, and of the sheet's texts.
constexpr int kPageTextRight = 928;
// The sheet is 4000 wide, so sheet texts stop 100 page pixels before its right edge.
constexpr int kSheetTextRight = 3900;

// Clears the archive mode however the archive is left.
struct ArchiveModeGuard {
    bool& flag;
    // The flag is set on construction and cleared in the destructor, so an exception thrown from
    // printing or a table read inside the archive loop still clears the mode. Copying is deleted
    // so no second guard can clear the flag while the first is still alive.
    explicit ArchiveModeGuard(bool& f) : flag(f) { flag = true; }
    ~ArchiveModeGuard() { flag = false; }
    ArchiveModeGuard(const ArchiveModeGuard&) = delete;
    ArchiveModeGuard& operator=(const ArchiveModeGuard&) = delete;
};

} // namespace

// tables_ is built on the given connection. The clock is kept for the date of printing in the
// sheet footer.
Reports::Reports(Screen& screen, Keypad& keypad, const Catalogue& catalogue, db::Connection& connection,
                 CurrentRecords& records, Clock clock)
    : screen_(screen), keypad_(keypad), catalogue_(catalogue), tables_(connection), records_(records),
      clock_(std::move(clock)) {}

// --- result pages ---

PrintTexts springPrintTexts(const _xZamer& r, const Catalogue& catalogue) {
    // The norms come from the catalogue as loaded at the time of the call, so an archived record
    // can be judged differently after the catalogue changes.
    const SpringType& type = catalogue.springType(r.Nsping);
    PrintTexts t;
    t.name = r.Name;
    t.dateTime = dateTimeText(r.DataTime);
    t.bogie = catalogue.bogieName(r.Ch);
    t.springType = type.name;
    t.series = r.Se;
    t.train = r.Po;
    const bool inner = type.innerDiameter != 0;
    for (int i = 1; i <= kSlotCount; ++i) {
        const auto s = static_cast<std::size_t>(i);
        t.parameter[s] = slotName(i, inner);
        t.value[s] = numberText(r.List[s]);
        // Example: height 250 and deflection 40 give the text of 40 followed by the text of 210 in
        // parentheses.
        if (i == kSlotDeflection) {
            // The deflection row also shows the height under the test load.
            t.value[s] +=
                "(" +
                numberText(static_cast<double>(r.List[kSlotHeight]) - static_cast<double>(r.List[kSlotDeflection])) +
                ")";
        }
        // Each verdict comes from parameterCheck for its slot. The overall pass comes from a
        // separate springCheck call, not from these six verdicts.
        t.verdict[s] = slotVerdict(parameterCheck(r, i, catalogue));
    }
    t.pass = springCheck(r, catalogue);
    return t;
}

// Draws only while an archive is open, below the archive list. The count is archiveRows_, read
// when the archive was entered.
void Reports::archiveCount() {
    if (!archiveMode_) {
        return;
    }
    Canvas& c = screen_.canvas();
    c.setFont(kPageFont, 14, kNavy, false);
    c.text(100, 555, "Всего замеров:" + std::to_string(archiveRows_) + "  ");
}

void Reports::drawSpringResultPage(const _xZamer& r) {
    Canvas& c = screen_.canvas();
    const SpringType& type = catalogue_.springType(r.Nsping);
    // A green rectangle with a white one a pixel inside leaves a one-pixel green frame around the
    // panel.
    c.fillRect(420, 176, 935, 720, colors::green);
    c.fillRect(421, 177, 934, 719, colors::white);
    c.setFont(kPageFont, 14, colors::blue, true);
    c.text(440, 184, "Результат замера пружины : ");

    // Texts are stored before drawing, so the page and a later spring sheet use exactly the same
    // values and verdicts.
    texts_ = springPrintTexts(r, catalogue_);

    c.setFont(kPageFont, 14, kNavy, false);
    c.text(440, 216,
           fitWidth("№ " + texts_.name, kPageTextRight - 440, [&c](const std::string& t) { return c.textWidth(t); }));
    const std::pair<const char*, const std::string*> header[] = {{"Дата замера:", &texts_.dateTime},
                                                                 {"Тележка:", &texts_.bogie},
                                                                 {"Пружина:", &texts_.springType},
                                                                 {"Серия:", &texts_.series},
                                                                 {"№ поезда:", &texts_.train}};
    int y = 238;
    const auto width = [&c](const std::string& t) { return c.textWidth(t); };
    for (const auto& [label, value] : header) {
        c.text(440, y, label);
        c.text(550, y, fitWidth(*value, kPageTextRight - 550, width));
        y += 22;
    }
    c.text(440, 358, "Данные замера:");

    // Upper table: horizontal lines at 380..534 frame seven rows, the six slots plus the bar
    // thickness row at 512. Its columns are name, value and verdict.
    for (int i = 1; i <= 8; ++i) {
        c.line(430, 358 + 22 * i, 925, 358 + 22 * i, colors::grey);
    }
    for (const int x : {430, 660, 775, 925}) {
        c.line(x, 380, x, 535, colors::grey);
    }
    // Lower table of norms: lines at 566..698 frame six rows. Its columns are name, minimum,
    // maximum and deviation.
    for (int i = 1; i <= 7; ++i) {
        c.line(430, 544 + 22 * i, 925, 544 + 22 * i, colors::grey);
    }
    for (const int x : {430, 660, 775, 845, 925}) {
        c.line(x, 566, x, 698, colors::grey);
    }

    for (int i = 1; i <= kSlotCount; ++i) {
        const auto s = static_cast<std::size_t>(i);
        // The same check as the verdict text; it chooses the colour of value and verdict.
        const bool pass = parameterCheck(r, i, catalogue_);
        const std::string& value = texts_.value[s];
        const int row = 358 + 22 * i;
        c.setFont(kPageFont, 14, kNavy, false);
        c.text(440, row, texts_.parameter[s]);
        c.setFont(kPageFont, 14, pass ? kNavy : colors::red, false);
        c.text(670, row, value);
        c.setFont(kPageFont, 14, pass ? colors::green : colors::red, false);
        c.text(790, row, texts_.verdict[s]);

        const ParamBlock& block = type.block[s];
        const int normRow = 544 + 22 * i;
        c.setFont(kPageFont, 14, kNavy, false);
        c.text(440, normRow, texts_.parameter[s]);
        c.text(670, normRow, numberText(block.Min));
        c.text(790, normRow, numberText(block.Max));
        c.setFont(kPageFont, 14, pass ? kNavy : colors::red, false);
        // The deviation turns red together with the value when the slot fails.
        c.text(860, normRow, numberText(parameterDeviation(r, i, catalogue_)));
    }
    c.setFont(kPageFont, 14, kNavy, false);
    c.text(440, 512, "Толщина прутка");
    c.text(670, 512, numberText(type.Prutok));

    // The picture follows the overall check in texts_.pass, not the individual slot verdicts.
    screen_.picture(texts_.pass ? "allok.bmp" : "noallok.bmp", 120, 630);
    archiveCount();
    screen_.refresh();
}

void Reports::drawSetResultPage(const _xKZamer& r) {
    Canvas& c = screen_.canvas();
    const _xKompl& type = catalogue_.setType(r.Nkompl);
    // Group 0 is the rejected case: values turn red, the verdict column shows a failure and the
    // rejection line is printed.
    const int group = setGroup(r, type);
    const Rgb valueColor = group == 0 ? colors::red : kNavy;

    c.fillRect(420, 176, 935, 720, colors::green);
    c.fillRect(421, 177, 934, 719, colors::white);
    c.setFont(kPageFont, 14, colors::blue, true);
    c.text(440, 184, "Результат замера комплекта : ");

    c.setFont(kPageFont, 14, kNavy, false);
    c.text(440, 216,
           fitWidth("№ " + r.Name, kPageTextRight - 440, [&c](const std::string& t) { return c.textWidth(t); }));
    // Header values are built as strings here. Unlike the spring page, nothing of this header is
    // kept for the sheet; setSheet rebuilds it from printCopy.
    const std::pair<const char*, std::string> header[] = {{"Дата замера:", dateTimeText(r.DataTime)},
                                                          {"Тележка:", catalogue_.bogieName(r.Ch)},
                                                          {"Комплект:", type.Name},
                                                          {"Серия:", r.Se},
                                                          {"№ поезда:", r.Po}};
    int y = 238;
    const auto width = [&c](const std::string& t) { return c.textWidth(t); };
    for (const auto& [label, value] : header) {
        c.text(440, y, label);
        c.text(550, y, fitWidth(value, kPageTextRight - 550, width));
        y += 22;
    }
    c.text(440, 358, "Данные замера:");
    c.text(440, 468, "Разбивка по группам (" + groupTableLabel(type) + "):");

    const std::pair<const char*, double> values[] = {{"Высота под давлением", heightUnderLoadShown(r, type)},
                                                     {"Стрела прогиба", deflectionShown(r, type)}};
    y = 380;
    for (const auto& [label, value] : values) {
        c.setFont(kPageFont, 14, kNavy, false);
        c.text(440, y, label);
        c.setFont(kPageFont, 14, valueColor, false);
        c.text(670, y, numberText(value));
        // Verdict text appears only for a rejected set; passing rows leave the verdict column
        // empty.
        if (group == 0) {
            c.text(790, y, slotVerdict(false));
        }
        y += 22;
    }
    c.setFont(kPageFont, 14, kNavy, false);
    c.text(440, 424, "Давление испытания");
    c.text(670, 424, numberText(type.PLS));

    c.text(440, 490, "Группа");
    c.text(670, 490, "Минимум");
    c.text(790, 490, "Максимум");
    // Group rows start at 512, one per shown group, with norms taken from the current catalogue.
    const int groups = shownGroups(type);
    for (int g = 1; g <= groups; ++g) {
        const int row = 490 + 22 * g;
        c.text(440, row, "№ " + std::to_string(g));
        c.text(670, row, numberText(groupMin(type, g)));
        c.text(790, row, numberText(groupMax(type, g)));
    }

    if (group == 0) {
        c.setFont("Impact", 18, colors::red, false);
        c.text(440, 644, "Группа комплекта:" + groupText(0));
        c.text(440, 676, "Комплект забракован");
    } else {
        c.setFont("Impact", 18, colors::green, false);
        c.text(440, 644, "Группа комплекта:" + groupText(group));
    }

    // Upper table: three rows, for height under load, deflection and test pressure at 424.
    for (const int ly : {380, 402, 424, 446}) {
        c.line(430, ly, 925, ly, colors::grey);
    }
    for (const int x : {430, 660, 775, 925}) {
        c.line(x, 380, x, 447, colors::grey);
    }
    // One line above the header, one below it and one below each shown row; a catalogue
    // Ngr outside 3..5 cannot draw the table past its rows.
    for (int i = 1; i <= groups + 2; ++i) {
        c.line(430, 469 + 22 * i, 925, 469 + 22 * i, colors::grey);
    }
    for (const int x : {430, 660, 775, 925}) {
        // Example: with 3 groups, the vertical lines run from 491 to 580, matching the last
        // horizontal line at 469 + 22 * 5 = 579.
        c.line(x, 491, x, 514 + 22 * groups, colors::grey);
    }

    // The print copy is replaced every time a set page is drawn, including archive rows under the
    // cursor.
    records_.printCopy = r;
    archiveCount();
    screen_.refresh();
}

// --- sheets ---

Sheet Reports::beginPage() const {
    // Fixed y positions are used; the returned next y is ignored, so a title wrapped differently
    // would overlap the depot line.
    const Settings& s = screen_.settings();
    Sheet sheet;
    sheet.setFont("Impact", 72);
    sheet.centredLines(160, std::string("Автоматизированная система  испытания\n") +
                                "рессорных пружин электропоездов \"" + kProductName + "\"");
    sheet.setFont(kPageFont, 96);
    sheet.centredLines(560, s.Depo1Name + "  " + s.DepoName);
    sheet.centredLines(680, "Заводской номер системы: " + s.DeviceId);
    return sheet;
}

void Reports::endPageFooter(Sheet& sheet) const {
    sheet.setFont(kPageFont, 72);
    // The date of printing comes from the clock at composition time, not from the measurement.
    sheet.leftLines(280, 5000,
                    "Дата печати: " + text::shortDate(clock_()) +
                        "\n \n \nОтветственный:     ____________________________");
}

// Reads only texts_. Before any spring page or record-taking print call, these texts are all empty
// and the verdict text comes from pass = false.
Sheet Reports::springSheet() const {
    Sheet sheet = beginPage();
    sheet.setFont(kPageFont, 72);
    const PrintTexts& t = texts_;
    // The header sits right of the spring picture placed at (560, 920), one line every 164 page
    // pixels.
    const std::pair<int, std::string> header[] = {{964, "№ " + t.name},           {1128, "Дата замера: " + t.dateTime},
                                                  {1292, "Тележка: " + t.bogie},  {1456, "Пружина: " + t.springType},
                                                  {1620, "№ поезда: " + t.train}, {1784, "№ серии: " + t.series}};
    const auto width = [&sheet](const std::string& t) { return sheet.textWidth(t); };
    for (const auto& [y, line] : header) {
        sheet.text(1960, y, fitWidth(line, kSheetTextRight - 1960, width));
    }
    QImage spring;
    const std::filesystem::path picture = screen_.paths().bmp("bigspring.bmp");
    if (!spring.load(QString::fromStdString(picture.string()))) {
        // The picture only decorates the sheet; it is left out like every missing picture.
        screen_.log().write("Нет рисунка " + picture.string());
    }
    sheet.picture(560, 920, spring);
    sheet.centredLines(2112, "Таблица параметров замера:");

    sheet.setBold(true);
    sheet.text(570, 2400, "№");
    sheet.text(850, 2400, "Параметр");
    sheet.text(2140, 2400, "Значение");
    sheet.text(2860, 2400, "Заключение");
    sheet.setBold(false);
    // The column header is at 2400, and row r sits at 2400 + 164 * r, so row 6 is at 3384. Eight
    // horizontal lines from 2369 to 3517 frame the header and the six rows.
    for (int r = 1; r <= kSlotCount; ++r) {
        const auto s = static_cast<std::size_t>(r);
        const int y = 164 * r + 2400;
        sheet.text(570, y, std::to_string(r));
        sheet.text(850, y, t.parameter[s]);
        sheet.text(2140, y, t.value[s]);
        sheet.text(2860, y, t.verdict[s]);
    }
    for (int r = 0; r <= 7; ++r) {
        sheet.line(460, 164 * r + 2369, 3600, 164 * r + 2369);
    }
    for (const int x : {460, 750, 2050, 2750, 3600}) {
        sheet.line(x, 2369, x, 3517);
    }
    sheet.setFont(kPageFont, 88);
    // The overall result is placed at 3712, below the table's bottom line at 3517.
    sheet.centredLines(3712, "Результат замера: " + springVerdict(t.pass));
    endPageFooter(sheet);
    return sheet;
}

Sheet Reports::setSheet() const {
    // Uses the print copy, judged again against the current catalogue for the group and the shown
    // values.
    const _xKZamer& r = records_.printCopy;
    const _xKompl& type = catalogue_.setType(r.Nkompl);
    const int group = setGroup(r, type);
    const text::DateTime when = fromDays(r.DataTime);

    Sheet sheet = beginPage();
    sheet.setFont(kPageFont, 96, true);
    sheet.text(460, 1000, fitWidth("Комплект № " + r.Name, kSheetTextRight - 460, [&sheet](const std::string& t) {
                   return sheet.textWidth(t);
               }));
    sheet.setBold(false);
    const std::pair<int, std::string> header[] = {{1200, "Дата замера комплекта: " + text::shortDate(when)},
                                                  {1400, "Время комплекта: " + text::longTime(when)},
                                                  {1600, "Тележка: " + catalogue_.bogieName(r.Ch)},
                                                  {1800, "Комплект:" + type.Name},
                                                  {2000, "№ поезда: " + r.Po},
                                                  {2200, "№ серии: " + r.Se},
                                                  {2400, "Группа комплекта:" + groupText(group)}};
    const auto width = [&sheet](const std::string& t) { return sheet.textWidth(t); };
    for (const auto& [y, line] : header) {
        sheet.text(460, y, fitWidth(line, kSheetTextRight - 460, width));
    }
    sheet.setBold(true);
    sheet.leftLines(460, 2600, "Параметры комплекта:");
    sheet.setBold(false);
    sheet.leftLines(460, 2800, "Высота под давлением:" + numberText(heightUnderLoadShown(r, type)));
    sheet.leftLines(460, 3000, "Стрела прогиба:" + numberText(deflectionShown(r, type)));
    sheet.leftLines(460, 3200, "Давление испытания:" + numberText(type.PLS));
    sheet.leftLines(460, 3400, "Разбивка по группам (" + groupTableLabel(type) + "):");
    sheet.text(460, 3600, "№ группы");
    sheet.text(1810, 3600, "Минимум");
    sheet.text(3050, 3600, "Максимум");
    const int groups = shownGroups(type);
    for (int g = 1; g <= groups; ++g) {
        // Group rows lie at 3800..4600 for 1..5 groups, which leaves 4800 for the rejection line
        // and 5000 for the footer.
        const int y = 3600 + 200 * g;
        sheet.text(460, y, "Группа " + std::to_string(g));
        sheet.text(1960, y, numberText(groupMin(type, g)));
        sheet.text(3200, y, numberText(groupMax(type, g)));
    }
    if (group == 0) {
        // Below the last possible group row and above the footer.
        sheet.setBold(true);
        sheet.text(460, 4800, "Комплект забракован");
        sheet.setBold(false);
    }
    endPageFooter(sheet);
    return sheet;
}

bool Reports::printSpringSheet() {
    // texts_.name names both the PDF copy and the print job.
    return deliver(springSheet(), texts_.name);
}

bool Reports::printSetSheet() {
    return deliver(setSheet(), records_.printCopy.Name);
}

bool Reports::printSpringSheet(const _xZamer& record) {
    // After this call the parameterless overload prints this record until a page or another call
    // replaces the texts.
    texts_ = springPrintTexts(record, catalogue_);
    return printSpringSheet();
}

bool Reports::printSetSheet(const _xKZamer& record) {
    records_.printCopy = record;
    return printSetSheet();
}

bool Reports::deliver(const Sheet& sheet, const std::string& name) {
    // The PDF copy is written first and independently: its failure is logged and shown on the
    // console, but it does not change the result or stop printing.
    if (!output_.pdfFolder.empty()) {
        const std::filesystem::path file = pdfCopyFile(output_.pdfFolder, name);
        try {
            writeSheetPdf(sheet, file, name);
        } catch (const std::exception& e) {
            screen_.log().write(std::string("Копия листа в PDF не записана: ") + e.what());
            screen_.console().problem(std::string("Копия листа в PDF не записана: ") + e.what());
        }
    }
    bool ok = true;
    std::string error;
    try {
        if (screen_.settings().Print_in_file) {
            const std::filesystem::path file = screen_.paths().work("Temp\\printpage.bmp");
            std::error_code ec;
            // The error_code form keeps this call from throwing, whether the folder exists or
            // cannot be made.
            std::filesystem::create_directories(file.parent_path(), ec);
            saveSheetBitmap(sheet, file);
            // A missing open handler counts as a failure, the same as a handler that returns
            // false.
            if (!output_.openFile || !output_.openFile(file)) {
                throw PrintError("не удалось открыть " + file.string());
            }
        } else {
            // A printer removed from the output is reported as a print error instead of being
            // dereferenced.
            if (!output_.printer) {
                throw PrintError("принтер не подключён к программе");
            }
            output_.printer->print(sheet, name);
        }
    } catch (const std::exception& e) {
        // Any exception from saving, opening or printing becomes a false result with its message;
        // nothing propagates to the caller.
        ok = false;
        error = e.what();
        screen_.log().write("Ошибка печати " + name + ": " + error);
        screen_.console().problem("Ошибка печати " + name + ": " + error);
    }
    confirmation(ok, error);
    return ok;
}

void Reports::confirmation(bool ok, const std::string& error) {
    // Modal: only key 11 is live, and the loop below returns only after it is pressed, so every
    // delivery blocks until it is confirmed.
    screen_.push();
    screen_.stripes();
    screen_.banner("Печать документа", 200, 18);
    if (!ok) {
        Canvas& c = screen_.canvas();
        screen_.framedPanel(60, 300, 920, 440);
        c.setFont("Impact", 24, colors::red, false);
        c.text(90, 320, "Ошибка печати");
        c.setFont(kPageFont, 14, colors::black, false);
        // Long error messages are cut to 90 characters to stay inside the panel.
        c.text(90, 370, cutToCharacters(error, 90));
        c.text(90, 400, "Проверьте принтер и повторите печать.");
    }
    keypad_.allDead();
    keypad_.setLive(11, true);
    keypad_.drawKeypad();
    if (ok) {
        keypad_.caption("Печать", "завершена", 11);
    } else {
        keypad_.caption("Ошибка", "печати", 11);
    }
    screen_.refresh();
    while (keypad_.waitForLiveKey() != 11) {
    }
    screen_.pop();
}

// --- archives ---

void Reports::springArchive() {
    archive(false);
}

void Reports::setArchive() {
    archive(true);
}

void Reports::markLine(int line, bool on) {
    const int y = 175 + 23 * line;
    if (on) {
        screen_.canvas().replaceColor(106, y, 360, y + 22, colors::white, colors::aqua);
    } else {
        screen_.canvas().replaceColor(106, y, 360, y + 22, colors::aqua, colors::white);
    }
}

void Reports::drawArchivePage(bool sets, std::int64_t row) {
    Canvas& c = screen_.canvas();
    c.fillRect(84, 176, 400, 544, colors::green);
    c.fillRect(85, 177, 399, 543, colors::white);
    c.fillRect(84, 551, 400, 583, colors::green);
    c.fillRect(85, 552, 399, 582, colors::white);

    if (archiveRows_ > 0) {
        // The page holding the cursor row starts at archivePage(row) * kArchivePageRows. Names are
        // read until that page is full or the table ends.
        const std::int64_t first = archivePage(row) * kArchivePageRows;
        // Scratch records for the list names, so records_ keeps only the cursor row.
        _xZamer spring;
        _xKZamer set;
        for (int line = 1; line <= kArchivePageRows; ++line) {
            const std::int64_t r = first + line - 1;
            if (r >= archiveRows_) {
                break;
            }
            std::string name;
            if (sets) {
                tables_.readSetRow(r, set);
                name = set.Name;
            } else {
                tables_.readSpringRow(r, spring);
                name = spring.Name;
            }
            c.setFont("Courier", 18, colors::black, false);
            c.text(120, 177 + 23 * line, name);
        }
        if (sets) {
            // Reading the cursor row and drawing its result page also sets printCopy or texts_,
            // which is what key 10 then prints.
            tables_.readSetRow(row, records_.set);
            drawSetResultPage(records_.set);
        } else {
            tables_.readSpringRow(row, records_.spring);
            drawSpringResultPage(records_.spring);
        }
    } else {
        // An empty table: no result page, only the count.
        archiveCount();
    }

    c.fillRect(372, 182, 396, 538, colors::grey);
    c.fillRect(373, 183, 395, 537, colors::white);
    // The scroll thumb is drawn only when archiveThumb reports it as shown.
    const ArchiveThumb thumb = archiveThumb(archiveRows_, row);
    if (thumb.shown) {
        c.fillRect(375, thumb.y1, 393, thumb.y2, colors::green);
    }
}

void Reports::archive(bool sets) {
    const Settings& settings = screen_.settings();
    screen_.log().write(sets ? "Переход в меню базы данных комплектов." : "Переход в меню базы данных.");
    // Paired with the pop after the loop; the screen is pushed before the table is opened or
    // anything is drawn.
    screen_.push();
    tables_.openTable(sets ? "measComplects" : "measReading");
    screen_.fillScreen(colors::silver);
    if (sets) {
        screen_.banner("Работа с архивом комплектов", 100, 18);
    } else {
        screen_.banner("Работа с архивом", 210, 18);
    }
    screen_.framedPanel(60, 125, 960, 756);

    archiveRows_ = tables_.rowCount();
    // Starts on the last row of the table. On an empty table row is -1 and only the return key is
    // live, so the loop can only be left.
    std::int64_t row = archiveRows_ - 1;
    // The value editor exists only in the set archive and only with KdbEditor set.
    const bool editor = sets && settings.KdbEditor;

    keypad_.allDead();
    keypad_.setLive(12, true);
    if (archiveRows_ > 0) {
        // Keys 1 and 2 move down by a line and by a page, 7 and 8 move up, and 10 prints; none of
        // them are live on an empty table.
        for (const int k : {1, 2, 7, 8, 10}) {
            keypad_.setLive(k, true);
        }
        if (editor) {
            keypad_.setLive(3, true);
            keypad_.setLive(9, true);
        }
    }
    keypad_.drawKeypad();
    keypad_.caption("Возврат", "", 12);
    if (archiveRows_ > 0) {
        keypad_.caption("", "Вниз", 1);
        keypad_.caption("Страница", "вниз", 2);
        keypad_.caption("Вверх", "", 7);
        keypad_.caption("Страница", "вверх", 8);
        keypad_.caption("Печать", sets ? "комплекта" : "замера", 10);
        if (editor) {
            keypad_.caption("-", "0.1", 3);
            keypad_.caption("+", "0.1", 9);
        }
    }

    {
        // Archive mode is on for the drawing and the loop, and is cleared before the screen is
        // popped and the exit hook runs.
        ArchiveModeGuard mode(archiveMode_);
        drawArchivePage(sets, row);
        if (archiveRows_ > 0) {
            markLine(archiveCursorLine(row), true);
        }
        screen_.refresh();

        for (;;) {
            const int key = keypad_.waitForLiveKey();
            if (key == 12) {
                break;
            }
            std::int64_t next = row;
            if (key == 10) {
                // Printing uses what drawArchivePage last set from the cursor row. Nothing is
                // redrawn here because confirmation pushes and pops around its own drawing.
                const bool printed = sets ? printSetSheet() : printSpringSheet();
                if (printed) {
                    const std::string& name = sets ? records_.printCopy.Name : texts_.name;
                    screen_.log().write((sets ? "Распечатан замер комплекта:" : "Распечатан замер:") + name);
                }
                continue;
            }
            if (editor && (key == 3 || key == 9)) {
                // The row is reread first so that the step applies to the stored value. For
                // example, 12.3 with key 9 becomes about 12.4, held as a float.
                tables_.readSetRow(row, records_.set);
                const double step = key == 9 ? 0.1 : -0.1;
                records_.set.List = static_cast<float>(static_cast<double>(records_.set.List) + step);
                tables_.updateStoredSetValue(records_.set.List);
                screen_.log().write("Исправлен замер комплекта:" + records_.set.Name +
                                    " Vpd=" + numberText(records_.set.List));
                markLine(archiveCursorLine(row), false);
                // Redrawing shows the new value on the result page and puts it into the print
                // copy.
                drawArchivePage(sets, row);
                markLine(archiveCursorLine(row), true);
                screen_.refresh();
                continue;
            }
            next = archiveStep(key, archiveRows_, row);
            // Keys that do not move the cursor, such as moving up from the first row, cause no
            // redraw.
            if (next != row) {
                markLine(archiveCursorLine(row), false);
                row = next;
                drawArchivePage(sets, row);
                markLine(archiveCursorLine(row), true);
                screen_.refresh();
            }
        }
    }

    screen_.pop();
    // The hook runs after the archive's screen has been popped.
    if (onArchiveExit_) {
        onArchiveExit_();
    }
    keypad_.resetLastKey();
}

} // namespace veltron
