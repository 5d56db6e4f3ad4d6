#include "harness.h"

#include "platform/files.h"

#include <gtest/gtest.h>
#include <modbus.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veltron::simtest {

// Built once on the first call and returned by reference, so every installation gets the same
// values.
const std::vector<std::pair<std::string, std::string>>& realisticMathem() {
    static const std::vector<std::pair<std::string, std::string>> v{
        {"NZ", "2400"},
        {"HV", "600.0"},
        {"HN", "120.0"},
        {"Hgm", "600.0"},
        {"dHgm", "0.0"},
        {"DMV", "-0.1"},
        {"Hpr", "600.0"},
        // The device tests count in a load-cell line of 5 ADC units per kg.
        {"a2kx2", "50000.0"},
        {"a2ky2", "10000.0"},
    };
    return v;
}

std::filesystem::path makeInstallation(const std::filesystem::path& dir) {
    const std::filesystem::path install = VELTRON_INSTALL_DIR;
    auto text = files::readFile(install / "setup.ini");
    if (!text) {
        throw std::runtime_error("no install/setup.ini");
    }
    for (const auto& [key, value] : realisticMathem()) {
        // The leading newline matches a key only at the start of a line, so "\nHgm=" does not
        // match inside "\ndHgm=".
        const std::string k = "\n" + key + "=";
        const auto at = text->find(k);
        if (at == std::string::npos) {
            throw std::runtime_error("install/setup.ini has no " + key);
        }
        // The value runs up to the next '\r' of the CRLF lines; if none follows, the count passed
        // to replace is clamped, and the rest of the text is replaced.
        const auto end = text->find('\r', at + 1);
        // For example, "\nHN=" found at 100 has k.size() 4, so the old value from 104 up to the
        // '\r' becomes "120.0".
        text->replace(at + k.size(), end - at - k.size(), value);
    }
    // Tabl1 must exist before the four calibration tables are copied into it; copies overwrite
    // earlier ones.
    std::filesystem::create_directories(dir / "Tabl1");
    files::writeFileAtomic(dir / "setup.ini", *text);
    for (int c = 1; c <= 4; ++c) {
        const std::string name = "cal" + std::to_string(c) + ".txt";
        std::filesystem::copy_file(install / "Tabl1" / name, dir / "Tabl1" / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return dir / "setup.ini";
}

namespace {

// The folders of this run, removed when the test program ends.
struct ScratchFolders {
    std::vector<std::filesystem::path> dirs;
    // Runs at program exit; the error_code keeps a folder that cannot be removed from throwing out
    // of a destructor.
    ~ScratchFolders() {
        for (const auto& d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
ScratchFolders g_scratch;

} // namespace

std::filesystem::path scratch(const std::string& name) {
    // Short names: the control socket's path must fit a Unix socket address.
    static int serial = 0;
    // The process id and the running serial keep names apart across and within test programs, and
    // remove_all clears any leftover of the same name.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("rigsim-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    g_scratch.dirs.push_back(dir);
    return dir;
}

sim::Options fastOptions(const std::filesystem::path& dir) {
    sim::Options o;
    o.devDir = dir / "dev";
    o.setupPath = makeInstallation(dir / "inst");
    o.speed = 50.0;
    return o;
}

// devDir_ is copied in the initialiser list before the body moves options into the simulator;
// start runs on the test thread before the constructor returns, run on the new one.
RunningSim::RunningSim(sim::Options options) : devDir_(options.devDir) {
    sim_ = std::make_unique<sim::Simulator>(std::move(options));
    sim_->start();
    thread_ = std::thread([this] { sim_->run(); });
}

RunningSim::~RunningSim() {
    // The thread uses sim_, so it is joined here, before the members are destroyed; a joinable
    // std::thread being destroyed would terminate the program.
    sim_->requestStop();
    thread_.join();
}

std::filesystem::path RunningSim::port(int n) const {
    return devDir_ / ("COM" + std::to_string(n));
}

std::string RunningSim::controlRaw(const std::string& cmd) const {
    return controlCommand(devDir_ / "rigsim.sock", cmd);
}

std::string controlCommand(const std::filesystem::path& socket, const std::string& cmd) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // snprintf cuts a path that is too long to fit sun_path, which is why scratch keeps names
    // short.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to " + path);
    }
    const std::string line = cmd + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        throw std::runtime_error("control write failed");
    }
    std::string reply;
    char buf[4096];
    for (;;) {
        // Empty until the reply ends in a newline; then the text after the one before it, e.g.
        // "a=1\nok\n" gives "ok\n", and "ok\n" alone gives all of it.
        const auto lastLine = [&reply] {
            if (reply.empty() || reply.back() != '\n') {
                return std::string();
            }
            const auto from = reply.rfind('\n', reply.size() - 2);
            return reply.substr(from == std::string::npos ? 0 : from + 1);
        }();
        if (lastLine == "ok\n" || lastLine.rfind("error", 0) == 0) {
            break;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // End of stream or a read error ends the loop with whatever has come so far.
        if (n <= 0) {
            break;
        }
        reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

std::string RunningSim::control(const std::string& cmd) const {
    const std::string r = controlRaw(cmd);
    // A reply such as "H=300.000\nok\n" passes and comes back as "H=300.000\n"; an error reply
    // throws with the command and the reply.
    if (r.size() < 3 || r.compare(r.size() - 3, 3, "ok\n") != 0) {
        throw std::runtime_error(cmd + " -> " + r);
    }
    return r.substr(0, r.size() - 3);
}

std::map<std::string, std::string> RunningSim::state() const {
    std::map<std::string, std::string> m;
    std::istringstream in(control("state"));
    std::string item;
    // Tokens without '=' are skipped, the value is all after the first '=', and a repeated key
    // keeps its last value.
    while (in >> item) {
        const auto eq = item.find('=');
        if (eq != std::string::npos) {
            m[item.substr(0, eq)] = item.substr(eq + 1);
        }
    }
    return m;
}

long RunningSim::counter(const std::string& device, const std::string& key) const {
    std::istringstream in(control("counters " + device));
    std::string item;
    in >> item; // device name
    while (in >> item) {
        // The first item whose name is key wins; a key not in the reply counts as 0, and stol
        // throws on a value that is not a number.
        if (item.rfind(key + "=", 0) == 0) {
            return std::stol(item.substr(key.size() + 1));
        }
    }
    return 0;
}

Link::Link(const std::filesystem::path& device, int baud) {
    if (!port_.open(device.string()) || !port_.configure(baud, serial::StopBits::one)) {
        throw std::runtime_error("cannot open " + device.string());
    }
}

bool Link::send(const Bytes& raw) {
    // A short write counts as a failure.
    return port_.write(raw.data(), raw.size()) == static_cast<long>(raw.size());
}

std::optional<Bytes> Link::exchange(std::uint8_t address, std::uint8_t control, const Bytes& data, int gapMs) {
    // Discards stale input so an earlier answer is not taken for this one.
    port_.purge();
    if (!send(hdlc::encodeRequest(address, control, data))) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> storage(hdlc::kMaxStored);
    hdlc::FrameReceiver rx(storage);
    std::uint8_t b = 0;
    // gapMs bounds each wait for a byte, not the whole answer; the first whole frame is returned
    // and any bytes after it stay on the line.
    while (port_.readByte(b, gapMs) == serial::ReadStatus::byte) {
        if (rx.push(b) == hdlc::FrameReceiver::Step::complete) {
            const auto got = rx.bytes();
            return Bytes(got.begin(), got.end());
        }
    }
    return std::nullopt;
}

Bytes Link::readAll(int gapMs) {
    Bytes out;
    std::uint8_t b = 0;
    while (port_.readByte(b, gapMs) == serial::ReadStatus::byte) {
        out.push_back(b);
    }
    return out;
}

hdlc::FrameFields fields(const Bytes& frame) {
    return hdlc::splitFrame(frame);
}

// Big-endian: the bytes 0, 0, 0x4E, 0x20 from at give 20000; the caller keeps at + 3 inside d.
std::uint32_t be32(const Bytes& d, std::size_t at) {
    return (static_cast<std::uint32_t>(d[at]) << 24) | (static_cast<std::uint32_t>(d[at + 1]) << 16) |
           (static_cast<std::uint32_t>(d[at + 2]) << 8) | d[at + 3];
}

bool driveWrite(const RunningSim& rig, int reg, int value) {
    // A fresh context per write, as slave 1; the chain stops at the first step that fails, and the
    // context is freed whether or not it connected.
    modbus_t* ctx = modbus_new_rtu(rig.port(3).c_str(), 9600, 'N', 8, 2);
    const bool written = ctx != nullptr && modbus_set_slave(ctx, 1) == 0 && modbus_connect(ctx) == 0 &&
                         modbus_write_register(ctx, reg, static_cast<std::uint16_t>(value)) == 1;
    if (ctx != nullptr) {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    return written;
}

bool hydraulicsOn(const RunningSim& rig, Link& ck) {
    // The controller is asked only after the pump start was echoed.
    const bool started = driveWrite(rig, 5, 2);
    return started && ck.exchange(55, 33, {1}).has_value();
}

} // namespace veltron::simtest
