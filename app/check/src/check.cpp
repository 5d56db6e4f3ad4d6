/*
 * Runs the installation check in a fixed order: program folder, working directory, database, then
 * the rig settings and serial ports, each part appending its Problem records with a Russian and an
 * English text. The public parts are independent functions, and checkInstallation combines them;
 * it runs the database part only when the working directory exists, and the settings and port
 * parts only with emulation off. The lists of required pictures, fault codes and tables are built
 * once in function-local statics. Files, folders and devices are only probed; the database
 * connection and each port are opened and closed again within the check.
 */
#include "app/check.h"

#include "core/loader.h"
#include "platform/database.h"
#include "platform/files.h"
#include "platform/serial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace veltron::check {
namespace fs = std::filesystem;

namespace {

// Appends one problem; subject and texts are moved in, so callers may pass temporaries without
// extra copies.
void add(std::vector<Problem>& out, std::string subject, std::string ru, std::string en) {
    out.push_back(Problem{std::move(subject), std::move(ru), std::move(en)});
}

// The error_code overload makes a missing or unreachable path count as "not a folder" instead of
// throwing.
bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// access() tests the permission for the path as it is now; a path that does not exist counts as
// not writable.
bool writable(const fs::path& p) {
    return ::access(p.c_str(), W_OK) == 0;
}

bool readable(const fs::path& p) {
    return ::access(p.c_str(), R_OK) == 0;
}

// Only the numeric effective user id is shown, so the texts need no user database lookup.
std::string userName() {
    return "uid " + std::to_string(::geteuid());
}

// A folder the program writes into: it must exist (or be creatable by the program, which
// makes Temp and STORE itself) and be writable by this user.
void writableFolder(std::vector<Problem>& out, const fs::path& workDir, const char* name, bool programCreates) {
    // Returns silently when a program-created folder (Temp, STORE) is absent but the working
    // directory is writable, because the program can make it itself; Errors-style folders with
    // programCreates false are reported as missing.
    const fs::path p = files::resolve(workDir, name);
    if (!isDirectory(p)) {
        if (programCreates && writable(workDir)) {
            return;
        }
        add(out, name, std::string("нет папки — создайте её в рабочей папке ") + workDir.string(),
            std::string("folder missing: create it in the working directory ") + workDir.string());
        return;
    }
    if (!writable(p)) {
        add(out, name, "нет права записи в папку для " + userName() + " — дайте права пользователю программы",
            "folder not writable for " + userName() + ": give the program's user write access");
    }
}

// Sections and keys are written with their setup.ini spelling.
struct PollLimit {
    // The key as written in setup.ini, used only to name the problem's subject.
    const char* key;
    // Pointer to the Settings member holding that limit, read through s.*value so one loop covers
    // all seven keys.
    std::int32_t Settings::*value;
};
constexpr PollLimit kPollLimits[] = {
    {"tpeKARETKA_VLEVO", &Settings::tpeKARETKA_VLEVO},
    {"tpeKARETKA_VPRAVO", &Settings::tpeKARETKA_VPRAVO},
    {"tpeGEOMETR_VVERH", &Settings::tpeGEOMETR_VVERH},
    {"tpeGEOMETR_VNIZ", &Settings::tpeGEOMETR_VNIZ},
    {"tpePRESS_VVERH", &Settings::tpePRESS_VVERH},
    {"tpePRESS_VNIZ", &Settings::tpePRESS_VNIZ},
    {"tpeCENTR", &Settings::tpeCENTR},
};

// The value checkSettings treats as an unset camera parameter; any k entry equal to it is listed
// as defaulted.
constexpr std::int32_t kCameraParameterDefault = 100500;

// Joins with ", " and no trailing separator: {"a", "b", "c"} gives "a, b, c", an empty list gives
// "".
std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& i : items) {
        s += (s.empty() ? "" : ", ") + i;
    }
    return s;
}

// Probes the device of one port the way the program opens it. The device is closed again at
// once; nothing is written to it.
void probePort(std::vector<Problem>& out, const NamedPort& port) {
    // Problems are keyed by the settings' port number ("COM4"), while the texts also name the
    // device path that number maps to.
    const std::string subject = "COM" + std::to_string(port.number);
    const std::string device = serial::devicePath(port.number);
    const std::string what = " (" + port.role + ", " + device + ")";
    struct stat st {};
    // Checks run from the cheapest to the one that opens the device, and each failure returns so
    // that one port yields at most one problem.
    if (::stat(device.c_str(), &st) != 0) {
        add(out, subject,
            "устройство не найдено" + what +
                " — подключите адаптер и проверьте правило udev /etc/udev/rules.d/70-veltron-serial.rules",
            "device not found" + what + ": plug in the adapter and check the udev rule");
        return;
    }
    if (::access(device.c_str(), R_OK | W_OK) != 0) {
        add(out, subject,
            "нет права доступа к устройству для " + userName() + what +
                " — включите пользователя программы в группу dialout",
            "no permission for " + userName() + what + ": add the program's user to the group dialout");
        return;
    }
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the device from
    // becoming this process's controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY) {
            add(out, subject, "порт занят другой программой" + what + " — закройте её (fuser -v " + device + ")",
                "port busy" + what + ": end the program holding it (fuser -v " + device + ")");
        } else {
            add(out, subject, "порт не открывается" + what + ": " + std::strerror(err),
                "port cannot be opened" + what + ": " + std::strerror(err));
        }
        return;
    }
    // isatty is asked before closing, since it needs the open descriptor; a regular file or
    // another device at that path is reported as not serial.
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    if (!terminal) {
        add(out, subject, "это не последовательный порт" + what + " — исправьте правило udev",
            "not a serial device" + what + ": correct the udev rule");
        return;
    }
    // A second open through the program's own serial::Port; a failure here is reported as a busy
    // port, the same text as EBUSY above.
    serial::Port probe;
    if (!probe.open(device)) {
        add(out, subject, "порт занят другой программой" + what + " — закройте её (fuser -v " + device + ")",
            "port busy" + what + ": end the program holding it (fuser -v " + device + ")");
    }
}

} // namespace

const std::vector<std::string>& requiredPictures() {
    // Built once on first call by an immediately invoked lambda; later calls return the same
    // vector.
    static const std::vector<std::string> pictures = [] {
        std::vector<std::string> v;
        // Keypad keys by their picture letters, each dead, live and pressed.
        for (const char letter : std::string("1234567890z#abcd")) {
            const std::string l(1, letter);
            v.push_back("_" + l + "np.bmp");
            v.push_back(l + "np.bmp");
            v.push_back(l + "p.bmp");
        }
        for (const char* name :
             {"_nnp.bmp", "fon1.bmp", "poweroff.bmp", "zamer.bmp", "zamerco.bmp", "PRUGINA.bmp", "komplect.bmp",
              "bigspring.bmp", "lupa.bmp", "init.bmp", "notremor.bmp", "allok.bmp", "noallok.bmp"}) {
            v.emplace_back(name);
        }
        return v;
    }();
    return pictures;
}

// Each code N stands for a file Errors\N.err that checkWorkDir looks for.
const std::vector<int>& faultCodes() {
    static const std::vector<int> codes = {2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 15,
                                           16, 17, 18, 20, 21, 22, 25, 26, 27, 28, 29};
    return codes;
}

const std::vector<RequiredTable>& requiredTables() {
    static const std::vector<RequiredTable> tables = [] {
        // Columns of ParamSpring: 11 named ones, then 7 blocks of 7 built below, 60 in all.
        std::vector<std::string> spring = {"Name", "Prutok", "Delta", "PHS",   "PLS",  "PHU",
                                           "PLU",  "Prost",  "Mode",  "Mask1", "Mask2"};
        // The diameter block is read from the Do or the Di columns, as the row's Do says.
        for (const char* p : {"Do", "Di", "V", "R", "N", "S", "O"}) {
            const std::string b = p;
            // For "Do" this gives "Do", "DoMul", "DoAdd", "DoMidd", "DoRt", "Do+" and "Do-".
            for (const char* suffix : {"", "Mul", "Add", "Midd", "Rt", "+", "-"}) {
                spring.push_back(b + suffix);
            }
        }
        std::vector<std::string> sets = {"Name", "VpdMidt", "VpdAdd", "VpdMul", "Vpd+",
                                         "Vpd-", "PHS",     "PHU",    "PLS",    "PLU"};
        // Adds a min and a max column per group 1 to 5, e.g. "1min", "1max", so ParamComp needs 22
        // columns.
        for (int g = 1; g <= 5; ++g) {
            sets.push_back(std::to_string(g) + "min");
            sets.push_back(std::to_string(g) + "max");
        }
        sets.emplace_back("Type");
        sets.emplace_back("NGR");
        return std::vector<RequiredTable>{
            {"Series", {"Name"}},
            {"Tel", {"Names"}},
            {"ParamSpring", spring},
            {"RateSpring", {"IDSpring", "IDTel"}},
            {"ParamComp", sets},
            {"measReading",
             {"Name", "Date", "Time", "Id_Obj", "Dia", "Vis", "ByStep", "NoPerp", "Arrow", "Def", "Series", "VagonNum",
              "Tel"}},
            {"measComplects", {"Name", "Date", "Time", "Nkompl", "V", "Vpd", "O", "Series", "VagonNum", "Tel"}},
        };
    }();
    return tables;
}

std::vector<NamedPort> portsInUse(const Settings& s) {
    // The load cell always uses port 4, whatever the settings say, so it is listed with a fixed
    // number.
    const NamedPort all[] = {
        {s.CK_PORT, "CK_PORT"},     {s.CAM_PORT, "CAM_PORT"}, {4, "тензодатчик"},
        {s.CHRP_PORT, "CHRP_PORT"}, {s.CK2_PORT, "CK2_PORT"},
    };
    std::vector<NamedPort> out;
    // Ports sharing a number are merged into the first entry's role: with CAM_PORT = 4 the list
    // holds one entry "CAM_PORT+тензодатчик", so the device is probed once.
    for (const NamedPort& p : all) {
        bool merged = false;
        for (NamedPort& seen : out) {
            if (seen.number == p.number) {
                seen.role += "+" + p.role;
                merged = true;
            }
        }
        if (!merged) {
            out.push_back(p);
        }
    }
    return out;
}

std::vector<Problem> checkProgramFolder(const fs::path& programFolder) {
    std::vector<Problem> out;
    // A missing setup.ini and an unreadable one are distinct problems; only one of them can be
    // reported.
    if (!isFile(programFolder / "setup.ini")) {
        add(out, "setup.ini",
            "нет файла настроек в папке программы " + programFolder.string() +
                " — все настройки по умолчанию (эмуляция); скопируйте setup.ini установки",
            "no settings file in the program folder " + programFolder.string() +
                ": every setting at its default (emulation); copy the installation's setup.ini");
    } else if (!readable(programFolder / "setup.ini")) {
        add(out, "setup.ini", "файл настроек не читается для " + userName() + " — дайте право чтения",
            "settings file not readable for " + userName() + ": give read access");
    }

    // The state file is replaced through a temporary file beside it, so the folder itself
    // must be writable, and in a sticky folder an existing state.ini must be ours.
    const fs::path state = programFolder / "state.ini";
    // Filled only when the folder is writable, to learn whether its sticky bit is set.
    struct stat dir {};
    if (!writable(programFolder)) {
        add(out, "state.ini",
            "папка программы " + programFolder.string() + " закрыта для записи для " + userName() +
                " — счётчики смены и выбор оператора не сохранятся; дайте право записи (см. руководство)",
            "program folder " + programFolder.string() + " not writable for " + userName() +
                ": shift counters and the operator's choices would not be kept; give write access (see the guide)");
    } else if (::stat(programFolder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0) {
        // In a sticky folder only the file's owner, the folder's owner or root may replace a file,
        // so all three are tested before the state file counts as unreplaceable; an absent
        // state.ini passes.
        struct stat st {};
        if (::lstat(state.c_str(), &st) == 0 && st.st_uid != ::geteuid() && dir.st_uid != ::geteuid() &&
            ::geteuid() != 0) {
            add(out, "state.ini",
                "файл принадлежит другому пользователю и не может быть заменён — chown на пользователя программы",
                "file belongs to another user and cannot be replaced: chown it to the program's user");
        }
    }

    const fs::path bmp = programFolder / "BMP";
    // Without the folder no picture can be checked, so the list of missing pictures is skipped.
    if (!isDirectory(bmp)) {
        add(out, "BMP", "нет папки рисунков в папке программы " + programFolder.string() + " — установите BMP",
            "no picture folder in the program folder " + programFolder.string() + ": install BMP");
        return out;
    }
    std::vector<std::string> missing;
    // All missing pictures form one problem with their count, instead of one problem per file.
    for (const auto& name : requiredPictures()) {
        if (!isFile(files::resolve(bmp, name))) {
            missing.push_back(name);
        }
    }
    if (!missing.empty()) {
        add(out, "BMP",
            "нет рисунков (" + std::to_string(missing.size()) + "): " + joined(missing) +
                " — экраны и клавиатура будут без них; установите BMP заново",
            "pictures missing (" + std::to_string(missing.size()) +
                "): the screens and the keypad would lack them; install BMP again");
    }
    return out;
}

std::vector<Problem> checkWorkDir(const fs::path& workDir) {
    std::vector<Problem> out;
    // No other working-directory check makes sense without the folder, so this is the only problem
    // returned.
    if (!isDirectory(workDir)) {
        add(out, workDir.string(), "рабочей папки нет — укажите папку установки с DataBase.mdb",
            "the working directory does not exist: name the installation folder that holds DataBase.mdb");
        return out;
    }
    if (!writable(workDir)) {
        add(out, workDir.string(),
            "рабочая папка закрыта для записи для " + userName() +
                " — журнал, списки и протокол загрузки не запишутся; дайте право записи",
            "working directory not writable for " + userName() +
                ": the log, the lists and the loading log could not be written; give write access");
    }
    writableFolder(out, workDir, "Temp", true);
    writableFolder(out, workDir, "STORE", true);

    // Calibration tables: the loader stops at the first that does not load.
    if (!isDirectory(files::resolve(workDir, "Tabl1"))) {
        add(out, "Tabl1", "нет папки калибровочных таблиц — скопируйте Tabl1 с cal1.txt … cal4.txt",
            "no calibration table folder: copy Tabl1 with cal1.txt to cal4.txt");
    } else {
        // Unlike the loader, every table is tried, so a single run lists all four cameras' faults.
        for (int n = 1; n <= 4; ++n) {
            const std::string name = calibrationFileName(n);
            const fs::path file = files::resolve(workDir, name);
            if (!isFile(file)) {
                add(out, name, "нет калибровочной таблицы камеры " + std::to_string(n) + " — программа не запустится",
                    "calibration table of camera " + std::to_string(n) + " missing: the program would not start");
                continue;
            }
            try {
                // A throwaway table: only whether readCalibrationTable throws matters, and its
                // message goes into the problem text.
                CalibrationTables::Table table{};
                readCalibrationTable(file, name, table);
            } catch (const std::exception& e) {
                add(out, name, std::string("таблица не загружается: ") + e.what() + " — исправьте файл",
                    std::string("table does not load: ") + e.what() + "; correct the file");
            }
        }
    }

    // Fault texts: a fault screen without its text shows only the code.
    if (!isDirectory(files::resolve(workDir, "Errors"))) {
        add(out, "Errors", "нет папки текстов аварий — скопируйте Errors установки",
            "no fault text folder: copy the installation's Errors");
    } else {
        std::vector<std::string> missing;
        for (const int code : faultCodes()) {
            const std::string name = std::to_string(code) + ".err";
            // The name is written with a backslash, as for Tabl1 above, and handed to
            // files::resolve like the other names.
            if (!isFile(files::resolve(workDir, "Errors\\" + name))) {
                missing.push_back(name);
            }
        }
        // RTA1000.txt is required beside the numbered texts and is listed among them when absent.
        if (!isFile(files::resolve(workDir, "Errors\\RTA1000.txt"))) {
            missing.emplace_back("RTA1000.txt");
        }
        if (!missing.empty()) {
            add(out, "Errors",
                "нет текстов аварий: " + joined(missing) + " — экран аварии покажет только код; скопируйте Errors",
                "fault texts missing: " + joined(missing) + "; the fault screen would show the code only");
        }
    }
    return out;
}

std::vector<Problem> checkDatabase(const fs::path& workDir) {
    std::vector<Problem> out;
    // The file name comes from the same connection string the program uses, so the check looks at
    // the file the program would open.
    const std::string source = db::dataSourceOf(kConnectionString);
    const fs::path file = files::resolve(workDir, source);
    // Tested before connecting so that an absent database is reported as missing rather than as a
    // connection failure.
    if (!isFile(file)) {
        add(out, source, "нет базы данных в рабочей папке — создайте её (sqlite3 DataBase.mdb < catalogue.sql)",
            "no database in the working directory: create it (sqlite3 DataBase.mdb < catalogue.sql)");
        return out;
    }
    db::Connection connection(workDir);
    connection.setConnectionString(kConnectionString);
    try {
        connection.connect();
    } catch (const std::exception& e) {
        add(out, source,
            std::string("база данных не открывается для чтения и записи: ") + e.what() +
                " — проверьте файл и права пользователя программы",
            std::string("database cannot be opened for reading and writing: ") + e.what() +
                "; check the file and the program user's rights");
        return out;
    }
    for (const RequiredTable& t : requiredTables()) {
        // Each table has its own try, so one unreadable table does not hide problems in the
        // others.
        try {
            if (!connection.tableExists(t.name)) {
                add(out, source + ": " + t.name, "нет таблицы — восстановите её из образца каталога",
                    "table missing: restore it from the sample catalogue");
                continue;
            }
            // The connection's single table object is reused: opened per required table and closed
            // before the next.
            db::Table& table = connection.table();
            table.open(t.name);
            std::vector<std::string> missing;
            // Every absent column is collected, giving one problem per table that lists them all.
            for (const auto& c : t.columns) {
                if (!table.hasColumn(c)) {
                    missing.push_back(c);
                }
            }
            if (!missing.empty()) {
                add(out, source + ": " + t.name,
                    "нет столбцов: " + joined(missing) + " — добавьте их (ALTER TABLE … ADD COLUMN)",
                    "columns missing: " + joined(missing) + "; add them (ALTER TABLE ... ADD COLUMN)");
            }
            table.close();
        } catch (const std::exception& e) {
            add(out, source + ": " + t.name, std::string("таблица не читается: ") + e.what(),
                std::string("table cannot be read: ") + e.what());
        }
    }
    connection.disconnect();
    return out;
}

std::vector<Problem> checkSettings(const Settings& s) {
    std::vector<Problem> out;
    // Returns nothing under emulation even when called alone, matching checkInstallation, which
    // then skips it anyway.
    if (s.Emul) {
        return out;
    }
    for (const auto& key : s.poprDefaulted) {
        // rfind with position 0 is a prefix test: a key starting with "Mul" is told to be 1.0, any
        // other key 0.0.
        const bool mul = key.rfind("Mul", 0) == 0;
        add(out, "[Popr] " + key,
            std::string("ключ не задан или неверен, действует ") + (mul ? "1000.0" : "2000.0") +
                " — каждое значение стенда будет искажено; задайте " + key + (mul ? "=1.0" : "=0.0"),
            std::string("key missing or invalid, ") + (mul ? "1000.0" : "2000.0") +
                " applies: every value from the rig would be wrong; set " + key + (mul ? "=1.0" : "=0.0"));
    }
    // The press height comes from two calibration points; equal encoder counts leave no line
    // through them.
    if (s.cLir1 == s.cLir2) {
        add(out, "[Mathem] сLir1, сLir2",
            "сLir1 = сLir2 = " + std::to_string(s.cLir1) +
                " — высота пресса не вычисляется; задайте отсчёты датчика в двух точках калибровки",
            "сLir1 = сLir2 = " + std::to_string(s.cLir1) +
                ": no press height can be computed; give the encoder counts at the two calibration points");
    }
    // Either coordinate pair being equal is enough, since both the ADC and the kg values must
    // differ between the two points.
    if (s.a2kx1 == s.a2kx2 || s.a2ky1 == s.a2ky2) {
        add(out, "[Convert] a2kx1..a2ky2",
            "точки тензодатчика совпадают (a2kx1 = a2kx2 или a2ky1 = a2ky2) — усилие и вес не вычисляются; "
            "задайте две разные точки (АЦП, кг)",
            "the load-cell points coincide (a2kx1 = a2kx2 or a2ky1 = a2ky2): no force target or weight can be "
            "computed; give two distinct points (ADC, kg)");
    }
    for (const PollLimit& p : kPollLimits) {
        // Zero and negative limits are both reported; a positive limit of any size passes.
        if (s.*p.value <= 0) {
            add(out, std::string("[TIMEOUT] ") + p.key,
                "предел опросов " + std::to_string(s.*p.value) +
                    " — каждое движение закончится аварией по тайм-ауту; задайте число опросов",
                "poll limit " + std::to_string(s.*p.value) +
                    ": every motion would end with a time-out fault; give a number of polls");
        }
    }
    // Cameras 1 to 4 and parameters 1 to 12 are used as direct indexes into k, so index 0 of both
    // dimensions is never read here.
    for (int cam = 1; cam <= 4; ++cam) {
        std::vector<std::string> keys;
        for (int m = 1; m <= 12; ++m) {
            // Each camera yields at most one problem, listing every parameter still at
            // kCameraParameterDefault, e.g. "k1, k7".
            if (s.k[static_cast<std::size_t>(cam)][static_cast<std::size_t>(m)] == kCameraParameterDefault) {
                keys.push_back("k" + std::to_string(m));
            }
        }
        if (!keys.empty()) {
            add(out, "[k" + std::to_string(cam) + "]",
                "параметры камеры " + std::to_string(cam) + " по умолчанию (" + joined(keys) +
                    " = 100500) — профили камеры будут отброшены; задайте набор параметров",
                "camera " + std::to_string(cam) + " parameters at their default (" + joined(keys) +
                    " = 100500): the camera's profiles would be discarded; give its parameter set");
        }
    }
    return out;
}

std::vector<Problem> checkPorts(const Settings& s) {
    std::vector<Problem> out;
    // The same guard as in checkSettings: with emulation on no device is opened.
    if (s.Emul) {
        return out;
    }
    for (const NamedPort& p : portsInUse(s)) {
        probePort(out, p);
    }
    return out;
}

Report checkInstallation(const fs::path& programFolder, const fs::path& workDir) {
    Report r;
    // Moves each part's problems into the report, keeping the parts' order and each part's
    // internal order.
    const auto append = [&r](std::vector<Problem> found) {
        for (auto& p : found) {
            r.problems.push_back(std::move(p));
        }
    };
    append(checkProgramFolder(programFolder));
    append(checkWorkDir(workDir));
    // checkWorkDir has already reported a missing working directory, so the database is not looked
    // for there.
    if (isDirectory(workDir)) {
        append(checkDatabase(workDir));
    }
    // The settings are read from the program folder's setup.ini, the same path checkProgramFolder
    // examined.
    const Settings settings = readSettingsFile((programFolder / "setup.ini").string());
    // Under emulation the rig checks are replaced by one bilingual note, which does not count as a
    // problem.
    if (settings.Emul) {
        r.notes.emplace_back("Emul=1: режим эмуляции, настройки стенда и порты не проверялись / "
                             "emulation mode: rig settings and serial ports not checked");
    } else {
        append(checkSettings(settings));
        append(checkPorts(settings));
    }
    return r;
}

int printReport(const Report& report, std::ostream& out) {
    // Each problem is one line "subject: Russian / English", printed in report order.
    for (const Problem& p : report.problems) {
        out << p.subject << ": " << p.ru << " / " << p.en << '\n';
    }
    for (const auto& n : report.notes) {
        out << n << '\n';
    }
    // The exit status depends only on problems; notes never make it 1.
    if (report.problems.empty()) {
        out << "Проверка установки: проблем нет / installation check: no problems\n";
        return 0;
    }
    out << "Проверка установки: проблем " << report.problems.size()
        << " / installation check: " << report.problems.size() << " problem(s)\n";
    return 1;
}

int runCommandLine(const std::vector<std::string>& args, const fs::path& programFolder, std::ostream& out,
                   std::ostream& err) {
    // Accepts no argument or one that does not start with '-': "Rig" is a working directory, while
    // "-v" or two arguments print the usage and give 2.
    if (args.size() > 1 || (args.size() == 1 && !args[0].empty() && args[0][0] == '-')) {
        err << "usage: veltron --check-installation [WORKING_DIRECTORY]\n";
        return 2;
    }
    std::error_code ec;
    // With the error_code overload a failing current_path gives an empty path instead of throwing;
    // that empty path is then printed and checked like any other.
    const fs::path workDir = args.empty() ? fs::current_path(ec) : fs::path(args[0]);
    // Both folders are printed first so the report shows which installation was examined.
    out << "Папка программы / program folder: " << programFolder.string() << '\n'
        << "Рабочая папка / working directory: " << workDir.string() << '\n';
    return printReport(checkInstallation(programFolder, workDir), out);
}

} // namespace veltron::check
