/*
 * Simulates a rig's serial devices on pseudo-terminals under a device folder, driven by one poll
 * loop. The constructor reads the settings and calibration tables, builds one RigModel and gives
 * each of five devices its own line with a port, baud rate and bits per byte. start opens the
 * terminals and a Unix control socket. run, which calls start if needed, reads request bytes,
 * advances the model to scaled model time, lets the device answer, and writes the answers back
 * byte by byte when each is due. Per-device faults shape the answers, and text commands from the
 * socket or the options change faults, model state and speed.
 */
#include "sim/simulator.h"

#include "math/calibration_bridge.h"
#include "math/settings_bridge.h"
#include "platform/text.h"
#include "sim/peripherals.h"
#include "sim/stations.h"

#include <array>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veltron::sim {
namespace {

// Noise bytes that contain none of the framing bytes of any line (0x7E, 0x7D, 0xFF), so the
// receiver must skip them rather than take them for a frame.
constexpr std::uint8_t kNoise[] = {0x55, 0xAA, 0x13, 0x00, 0x31, 0xC4, 0x5B, 0x08};

// Splits on any whitespace, so a blank or all-space line gives an empty vector, which control
// answers with a plain "ok".
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) {
        w.push_back(s);
    }
    return w;
}

// Returns the fallback only when word i is absent; a present word that is not a non-negative
// integer throws, and control turns that into an "error:" reply, e.g. "fault cam1 noise" gives 8
// but "fault cam1 noise -3" fails.
int intArg(const std::vector<std::string>& w, std::size_t i, int fallback) {
    if (i >= w.size()) {
        return fallback;
    }
    const auto v = text::parseInt(w[i]);
    if (!v || *v < 0) {
        throw std::invalid_argument("\"" + w[i] + "\" is not a count");
    }
    return *v;
}

// Adds O_NONBLOCK to the flags already set, so reads, writes and accepts return at once instead of
// stalling the single poll loop.
void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// Throws runtime_error on an empty device folder, a missing settings file, unreadable calibration
// tables, a port outside 1..255, two lines on one port, or a startup command that fails; a speed
// of zero or less becomes 1.0.
Simulator::Simulator(Options options) : options_(std::move(options)) {
    if (options_.devDir.empty()) {
        throw std::runtime_error("no device folder given");
    }
    if (!std::filesystem::is_regular_file(options_.setupPath)) {
        throw std::runtime_error("settings file not found: " + options_.setupPath.string());
    }
    settings_ = readSettingsFile(options_.setupPath.string());
    speed_ = options_.speed > 0 ? options_.speed : 1.0;

    CameraSetup cams;
    cams.params = math::mathParamsFrom(settings_);
    // Without a calibration folder the settings file's folder is used, and a bare settings file
    // name (empty parent) falls back to the current folder.
    const std::filesystem::path calDir =
        options_.calibrationDir.empty() ? options_.setupPath.parent_path() : options_.calibrationDir;
    try {
        math::readCalibrationTables(cams.calibration, calDir.empty() ? "." : calDir);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("calibration tables: ") + e.what());
    }

    // Only adds warnings; a camera that cannot see the spring does not stop construction.
    checkCameras(cams);
    model_ = std::make_unique<RigModel>(rigConfigFrom(settings_));
    model_->setSpring(options_.spring);

    // Port N later becomes the terminal COMN in the device folder; the bits-per-byte figure only
    // sets answer pacing in queue.
    auto add = [this](std::string name, int port, int baud, int bits, std::unique_ptr<Device> d) {
        if (port < 1 || port > 255) {
            throw std::runtime_error(name + ": port " + std::to_string(port) + " is not 1..255");
        }
        for (const auto& l : lines_) {
            if (l->port == port) {
                throw std::runtime_error(name + " and " + l->name + " both on COM" + std::to_string(port));
            }
        }
        auto line = std::make_unique<Line>();
        line->name = std::move(name);
        line->port = port;
        line->baud = baud;
        line->bitsPerByte = bits;
        line->device = std::move(d);
        lines_.push_back(std::move(line));
    };
    auto ck2 = std::make_unique<SecondController>(*model_);
    auto bus = std::make_unique<CameraBus>(*model_, std::move(cams));
    // The raw pointer stays valid after the bus is moved into its line, because moving a
    // unique_ptr does not move the object, and the line lives as long as the simulator.
    CameraBus* busPtr = bus.get();
    ck2->onScanStart = [busPtr] { busPtr->scanStarted(); };
    add("ck", settings_.CK_PORT, settings_.CK_SPEED, 10,
        std::make_unique<MainController>(*model_, static_cast<std::uint8_t>(settings_.CK_ADRESS)));
    add("cam", settings_.CAM_PORT, settings_.CAM_SPEED, 10, std::move(bus));
    add("drive", settings_.CHRP_PORT, settings_.CHRP_SPEED, 11,
        std::make_unique<FrequencyDrive>(*model_, settings_.CHRP_TYPE));
    add("tenzo", kLoadCellPort, kLoadCellBaud, 10, std::make_unique<LoadCell>(*model_));
    add("ck2", settings_.CK2_PORT, kSecondControllerBaud, 10, std::move(ck2));
    // Creates a default fault entry for every name a device reports, so the keys of faults_ are
    // the device names that "fault all" and "counters" go through.
    for (const auto& l : lines_) {
        for (const auto& n : l->device->names()) {
            faults_[n];
        }
    }
    // Self-pipe that lets requestStop wake poll; both ends are non-blocking so a full pipe never
    // blocks the writer and run can drain it fully.
    if (::pipe(wake_) != 0) {
        throw std::runtime_error("pipe failed");
    }
    setNonBlocking(wake_[0]);
    setNonBlocking(wake_[1]);
    // Set before the startup commands so a "speed" among them rebases from a defined time.
    realBase_ = Clock::now();
    // Runs before start, so "plug" here only clears the unplugged flag and an "unplug" keeps that
    // line closed when start opens the rest.
    for (const auto& c : options_.commands) {
        const std::string reply = control(c);
        // A reply ends in "ok" or "error: ..." after any output lines, so an error shows either at
        // the very start or right after a newline.
        if (reply.rfind("error", 0) == 0 || reply.find("\nerror") != std::string::npos) {
            throw std::runtime_error(c + ": " + reply);
        }
    }
}

// Adds two kinds of warning: a point limit per camera smaller than NZ, so a scan covers only the
// top kMaxPoints × scanStep mm; and a camera whose calibrated range, shifted by its dmm offset,
// does not reach the spring's nearest surface.
void Simulator::checkCameras(const CameraSetup& cams) {
    const auto& p = cams.params;
    if (settings_.NZ > CameraBus::kMaxPoints) {
        const RigConfig c = rigConfigFrom(settings_);
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "NZ=%d: a camera holds %d points, so a scan covers only the top %.1f mm (from %.1f mm down)",
                      settings_.NZ, CameraBus::kMaxPoints, CameraBus::kMaxPoints * c.scanStep, c.scanTop);
        warnings_.push_back(buf);
    }
    const SpringSpec& s = options_.spring;
    // The spring is centred in the Va × Vb frame plus its offset; e.g. Va=100, offsetX=0 and an
    // outer diameter of 40 give cx=50, r=20, so camera 2's nearest surface is 30 mm away.
    const double r = s.outerDiameter / 2.0;
    const double cx = p.Va / 2.0 + s.offsetX;
    const double cy = p.Vb / 2.0 + s.offsetY;
    // Distance from each camera to the nearest surface point on its beam.
    const std::array<double, 5> near{0.0, cy - r, cx - r, p.Vb - cy - r, p.Va - cx - r};
    for (int c = 1; c <= math::kCameras; ++c) {
        const auto& t = cams.calibration.table(c);
        const float dmm = p.dmm[static_cast<std::size_t>(c)];
        // The table may rise or fall with pixel number, so its first and last entries give the
        // range in either order.
        const double lo = std::min(t[1], t[math::kMaxPixel]) + dmm;
        const double hi = std::max(t[1], t[math::kMaxPixel]) + dmm;
        if (near[static_cast<std::size_t>(c)] < lo || near[static_cast<std::size_t>(c)] > hi) {
            char buf[256];
            std::snprintf(buf, sizeof buf,
                          "camera %d sees nothing of the spring: its table covers %.1f..%.1f mm, the spring's surface "
                          "lies %.1f mm away (Va=%.1f Vb=%.1f gx%d=%.1f)",
                          c, lo, hi, near[static_cast<std::size_t>(c)], p.Va, p.Vb, c,
                          p.gx[static_cast<std::size_t>(c)]);
            warnings_.push_back(buf);
        }
    }
}

// The socket file is removed only if start created the listening socket; pipe ends below zero were
// never opened.
Simulator::~Simulator() {
    for (auto& l : lines_) {
        l->pty.close();
    }
    for (auto& c : clients_) {
        ::close(c.fd);
    }
    if (listen_ >= 0) {
        ::close(listen_);
        std::error_code ec;
        std::filesystem::remove(controlPath(), ec);
    }
    for (int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Model time in ms is the base plus real elapsed time scaled by speed; e.g. base 1000 and 200 ms
// of real time at speed 2 give 1400.
double Simulator::modelNow() const {
    const double real = std::chrono::duration<double, std::milli>(Clock::now() - realBase_).count();
    return modelBase_ + real * speed_;
}

// Clears the queued bytes so answers queued before an unplug never arrive after the line comes
// back, and cancels any timed replug.
void Simulator::openLine(Line& line) {
    line.pty.open(options_.devDir / ("COM" + std::to_string(line.port)));
    line.unplugged = false;
    line.plugOnTimer = false;
    line.out.clear();
}

// Lines unplugged by startup commands stay closed; a stale socket file is removed before bind, and
// the path plus its terminating zero must fit sun_path.
void Simulator::start() {
    std::filesystem::create_directories(options_.devDir);
    for (auto& l : lines_) {
        if (!l->unplugged) {
            openLine(*l);
        }
    }
    const std::string path = controlPath().string();
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        throw std::runtime_error("control socket path too long: " + path);
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0) {
        throw std::runtime_error("control socket " + path + ": " + std::strerror(errno));
    }
    setNonBlocking(listen_);
    started_ = true;
}

// Lists lines in construction order, e.g. "rigsim ready: COM3=ck COM4=cam ... control=<path>".
std::string Simulator::readyLine() const {
    std::string s = "rigsim ready:";
    for (const auto& l : lines_) {
        s += " COM" + std::to_string(l->port) + "=" + l->name;
    }
    s += " control=" + controlPath().string();
    return s;
}

// Only writes one byte to the wake pipe; run sees it, drains the pipe and sets stopping_. If the
// pipe is full the write fails and is ignored, since a byte already waiting has the same effect.
void Simulator::requestStop() {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(wake_[1], &b, 1);
}

// Matches a line's own name first, then any name its device reports, so "cam3" finds the camera
// line; the first match in line order wins, and nullptr means no such device.
Simulator::Line* Simulator::lineOf(const std::string& device) {
    for (auto& l : lines_) {
        if (l->name == device) {
            return l.get();
        }
        for (const auto& n : l->device->names()) {
            if (n == device) {
                return l.get();
            }
        }
    }
    return nullptr;
}

Device* Simulator::deviceOf(const std::string& device, Line** line) {
    Line* l = lineOf(device);
    if (line) {
        *line = l;
    }
    return l ? l->device.get() : nullptr;
}

// A positive ms schedules run to reopen the line at plugAt; 0 keeps it closed until a "plug"
// command. Pending answer bytes are dropped either way.
void Simulator::unplug(Line& line, int ms) {
    line.pty.close();
    line.out.clear();
    line.unplugged = true;
    line.plugOnTimer = ms > 0;
    line.plugAt = Clock::now() + std::chrono::milliseconds(ms);
}

// Each answer counts as "answers"; a silent device also counts it as "suppressed" and sends
// nothing. Noise bytes cycle through kNoise, so noise 10 gives all eight and then 0x55 0xAA before
// the frame.
void Simulator::queue(Line& line, const Answer& a) {
    const DeviceFaults& f = faults_[a.device];
    line.device->counters(a.device).add("answers");
    if (f.silent) {
        line.device->counters(a.device).add("suppressed");
        return;
    }
    Bytes bytes;
    for (int i = 0; i < f.noise; ++i) {
        bytes.push_back(kNoise[static_cast<std::size_t>(i) % sizeof kNoise]);
    }
    const Bytes& frame = f.badCheck ? a.badCheck : a.frame;
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    // Starting after the last queued byte keeps answers in order and never overlapping on the
    // line.
    auto at = Clock::now();
    if (!line.out.empty()) {
        at = std::max(at, line.out.back().at);
    }
    // With pacing, one byte takes bitsPerByte / baud seconds, e.g. 10 bits at 9600 baud is about
    // 1.04 ms; without it only the "slow" gap of slowMs per byte spaces them.
    const auto byteTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options_.pace ? static_cast<double>(line.bitsPerByte) / line.baud : 0.0));
    const auto gap = std::chrono::milliseconds(f.slowMs);
    for (std::uint8_t b : bytes) {
        at += byteTime + gap;
        line.out.push_back({b, at});
    }
}

// Bytes for a closed terminal are discarded. Due bytes go out in chunks of up to 4096, and only
// what write accepted is erased, so a partial write leaves the rest for a later pass.
void Simulator::flush(Line& line) {
    if (!line.pty.isOpen()) {
        line.out.clear();
        return;
    }
    const auto now = Clock::now();
    std::uint8_t buf[4096];
    while (!line.out.empty() && line.out.front().at <= now) {
        std::size_t n = 0;
        for (auto it = line.out.begin(); it != line.out.end() && it->at <= now && n < sizeof buf; ++it) {
            buf[n++] = it->byte;
        }
        const ssize_t w = ::write(line.pty.master(), buf, n);
        if (w <= 0) {
            return; // the slave's input is full (or gone): try again when it drains
        }
        line.out.erase(line.out.begin(), line.out.begin() + w);
    }
}

// Reads until the non-blocking read returns nothing. The model is advanced before each chunk so
// the device answers from its state when the bytes arrived; answers are only queued, and flush
// sends them on a later pass.
void Simulator::serve(Line& line) {
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(line.pty.master(), buf, sizeof buf);
        if (n <= 0) {
            return;
        }
        model_->advanceTo(modelNow());
        std::vector<Answer> answers;
        line.device->receive(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)), answers);
        for (const auto& a : answers) {
            queue(line, a);
        }
    }
}

// Takes every pending connection; each client socket is non-blocking and starts with empty input
// and output buffers.
void Simulator::acceptClient() {
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        clients_.push_back({fd, {}, {}});
    }
}

void Simulator::serveClient(Client& c) {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ::close(c.fd);
            c.fd = -1;
            break;
        }
        if (n < 0) {
            break;
        }
        c.in.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t eol;
    while ((eol = c.in.find('\n')) != std::string::npos) {
        const std::string cmd = c.in.substr(0, eol);
        c.in.erase(0, eol + 1);
        c.out += control(cmd);
    }
    // Sends what the socket takes now; the rest stays in c.out and run asks poll for POLLOUT.
    // MSG_NOSIGNAL keeps a gone peer from raising SIGPIPE.
    while (c.fd >= 0 && !c.out.empty()) {
        const ssize_t w = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (w <= 0) {
            break;
        }
        c.out.erase(0, static_cast<std::size_t>(w));
    }
}

// Each pass reopens lines whose replug time has come, retrying a failed open after one second,
// flushes due bytes, and sleeps until the earliest of 500 ms, a replug or the next due byte.
void Simulator::run() {
    if (!started_) {
        start();
    }
    while (!stopping_) {
        const auto now = Clock::now();
        auto next = now + std::chrono::milliseconds(500);
        for (auto& l : lines_) {
            if (l->unplugged && l->plugOnTimer && l->plugAt <= now) {
                try {
                    openLine(*l);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "rigsim: %s: %s\n", l->name.c_str(), e.what());
                    l->plugAt = now + std::chrono::seconds(1);
                }
            }
            if (l->unplugged && l->plugOnTimer) {
                next = std::min(next, l->plugAt);
            }
            flush(*l);
            if (!l->out.empty()) {
                next = std::min(next, std::max(l->out.front().at, now + std::chrono::milliseconds(1)));
            }
        }
        // Poll slots: 0 is the wake pipe, 1 the listening socket, then one per client, then one
        // per line from firstLine; a closed terminal gets fd -1, which poll ignores.
        std::vector<pollfd> fds;
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listen_, POLLIN, 0});
        for (const auto& c : clients_) {
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        }
        const std::size_t firstLine = fds.size();
        for (const auto& l : lines_) {
            // POLLOUT is asked for only when bytes are already due, otherwise poll would return at
            // once for an idle writable terminal.
            const bool waiting = !l->out.empty() && l->out.front().at <= now;
            fds.push_back(
                {l->pty.isOpen() ? l->pty.master() : -1, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0});
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        // The extra millisecond makes up for rounding the wait down, so poll does not wake just
        // before the next byte is due.
        const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0) + 1));
        if (r < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        // Stop takes effect only after this pass, so input that arrived with it is still served.
        if (fds[0].revents & POLLIN) {
            char b[64];
            while (::read(wake_[0], b, sizeof b) > 0) {
            }
            stopping_ = true;
        }
        if (fds[1].revents & POLLIN) {
            acceptClient();
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const short ev = fds[firstLine + i].revents;
            if ((ev & POLLIN) && lines_[i]->pty.isOpen()) {
                serve(*lines_[i]);
            }
        }
        // Clients accepted in this pass come after the existing ones and have no poll slot yet, so
        // the index stays below firstLine.
        for (std::size_t i = 0; i < clients_.size() && 2 + i < firstLine; ++i) {
            if (fds[2 + i].revents) {
                serveClient(clients_[i]);
            }
        }
        clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.fd < 0; }),
                       clients_.end());
    }
    // Answers still on their way are sent before the lines go.
    for (auto& l : lines_) {
        flush(*l);
        l->pty.close();
    }
    // One last send of pending replies, such as the "ok" to "stop"; whatever the socket does not
    // take is lost, and the destructor closes the clients.
    for (auto& c : clients_) {
        if (!c.out.empty()) {
            [[maybe_unused]] const auto w = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        }
    }
}

// Each command's reply is its output lines followed by "ok" or "error: ...". An exception from
// parsing or from the model keeps any output gathered so far, and a command with the wrong word
// count falls through to "unknown command".
std::string Simulator::control(const std::string& line) {
    const auto w = words(line);
    std::string out;
    try {
        if (w.empty()) {
            return "ok\n";
        }
        const std::string& cmd = w[0];
        if (cmd == "spring") {
            if (w.size() > 1) {
                // Whatever follows the command word is parsed on top of the current spring;
                // "spring" alone just prints the spring.
                model_->setSpring(parseSpring(line.substr(line.find("spring") + 6), model_->spring()));
            }
            out += springText(model_->spring()) + "\n";
        } else if (cmd == "spring-file" && w.size() == 2) {
            model_->setSpring(readSpringFile(w[1]));
            out += springText(model_->spring()) + "\n";
        } else if (cmd == "fault" && w.size() >= 3) {
            std::vector<std::string> targets;
            if (w[1] == "all") {
                for (const auto& [name, f] : faults_) {
                    targets.push_back(name);
                }
            } else if (faults_.count(w[1])) {
                targets.push_back(w[1]);
            } else {
                throw std::invalid_argument("no device \"" + w[1] + "\"");
            }
            for (const auto& t : targets) {
                DeviceFaults& f = faults_[t];
                const std::string& mode = w[2];
                if (mode == "silent") {
                    f.silent = true;
                } else if (mode == "badcheck") {
                    f.badCheck = true;
                } else if (mode == "noise") {
                    f.noise = intArg(w, 3, 8);
                } else if (mode == "slow") {
                    f.slowMs = intArg(w, 3, 30);
                } else if (mode == "short") {
                    if (t.rfind("cam", 0) == 0) {
                        f.shortProfile = true;
                    } else if (w[1] != "all") {
                        throw std::invalid_argument("\"short\" is a fault of cam1..cam4");
                    }
                } else if (mode == "clear") {
                    f = {};
                } else {
                    throw std::invalid_argument("no fault mode \"" + mode + "\"");
                }
            }
            // The cameras cut their own profile answers.
            if (auto* bus = dynamic_cast<CameraBus*>(deviceOf("cam1"))) {
                // Pushed after every fault command so the bus always matches the camera fault
                // entries.
                for (int c = 1; c <= 4; ++c) {
                    bus->setShortAnswer(c, faults_["cam" + std::to_string(c)].shortProfile);
                }
            }
            // A dead load cell also gives nothing on the main controller's ADC input.
            if (const auto cell = faults_.find("tenzo"); cell != faults_.end()) {
                model_->setLoadCellDead(cell->second.silent);
            }
        } else if ((cmd == "unplug" || cmd == "plug") && w.size() >= 2) {
            // Unplugging any camera name closes the whole camera line. "plug" on a line that is
            // not unplugged does nothing but still answers "ok".
            Line* l = lineOf(w[1]);
            if (!l) {
                throw std::invalid_argument("no device \"" + w[1] + "\"");
            }
            if (cmd == "unplug") {
                unplug(*l, intArg(w, 2, 0));
            } else if (l->unplugged) {
                if (started_) {
                    openLine(*l);
                } else {
                    l->unplugged = false;
                }
            }
        } else if (cmd == "stuck" && w.size() == 3) {
            // Negative bits are already refused by intArg, so the valid range is 0..15.
            const int bit = intArg(w, 1, 0);
            if (bit > 15) {
                throw std::invalid_argument("sensor bits are 0..15");
            }
            if (w[2] == "on" || w[2] == "off") {
                model_->stick(bit, w[2] == "on");
            } else if (w[2] == "free") {
                model_->release(bit);
            } else {
                throw std::invalid_argument("stuck takes on, off or free");
            }
        } else if (cmd == "noend" && w.size() == 3) {
            const auto axis = axisByName(w[1]);
            if (!axis || (w[2] != "on" && w[2] != "off")) {
                throw std::invalid_argument("noend carriage|centring|geometry|press on|off");
            }
            model_->setJammed(*axis, w[2] == "on");
        } else if (cmd == "counters") {
            // Without a name, every device is listed in sorted order; an unknown name leaves the
            // set empty and gives an error.
            std::set<std::string> names;
            for (const auto& [name, f] : faults_) {
                if (w.size() < 2 || w[1] == name) {
                    names.insert(name);
                }
            }
            if (names.empty()) {
                throw std::invalid_argument("no device \"" + w[1] + "\"");
            }
            for (const auto& n : names) {
                out += n + " " + deviceOf(n)->counters(n).text() + "\n";
            }
        } else if (cmd == "reset-counters") {
            for (const auto& [name, f] : faults_) {
                deviceOf(name)->counters(name).clear();
            }
        } else if (cmd == "state") {
            // Advanced first so the printed state reflects the current model time; the four moving
            // flags print as adjacent digits, e.g. "moving=0100".
            model_->advanceTo(modelNow());
            char buf[768];
            const RigModel& m = *model_;
            std::snprintf(buf, sizeof buf,
                          "time=%.1f carriage=%.3f centring=%.3f geometry=%.3f press=%.3f status=0x%04X adc=%u "
                          "force=%.1f press_count=%d scan=%d points=%d divider=%d drain=%d pump=%d moving=%d%d%d%d\n",
                          m.now(), m.axis(AxisId::carriage).pos, m.axis(AxisId::centring).pos,
                          m.axis(AxisId::geometry).pos, m.axis(AxisId::press).pos, m.statusWord(), m.adc(), m.forceKg(),
                          m.pressCount(), m.scanArmed() ? 1 : 0, m.scanPoints(), m.divider(), m.drain ? 1 : 0,
                          m.pumpRunning ? 1 : 0, m.axis(AxisId::carriage).moving != 0,
                          m.axis(AxisId::centring).moving != 0, m.axis(AxisId::geometry).moving != 0,
                          m.axis(AxisId::press).moving != 0);
            out += buf;
        } else if (cmd == "speed" && w.size() == 2) {
            const auto f = text::parseDouble(w[1]);
            if (!f || !(*f > 0) || !std::isfinite(*f)) {
                throw std::invalid_argument("speed needs a positive factor");
            }
            // Rebasing keeps model time continuous: at model time 5000 ms, switching to factor 10
            // means 100 ms of real time later the model reads 6000.
            modelBase_ = modelNow();
            realBase_ = Clock::now();
            speed_ = *f;
        } else if (cmd == "stop") {
            // Still answers "ok"; run ends after its current pass.
            requestStop();
        } else {
            throw std::invalid_argument("unknown command \"" + line + "\"");
        }
    } catch (const std::exception& e) {
        return out + "error: " + e.what() + "\n";
    }
    return out + "ok\n";
}

// Gives "key=value" pairs separated by single spaces in the order values_ iterates, or an empty
// string when nothing has been counted.
std::string Counters::text() const {
    std::string s;
    for (const auto& [k, v] : values_) {
        if (!s.empty()) {
            s += ' ';
        }
        s += k + "=" + std::to_string(v);
    }
    return s;
}

} // namespace veltron::sim
