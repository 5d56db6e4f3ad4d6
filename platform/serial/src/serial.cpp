/*
 * Serial ports named COMn in a folder taken from VELTRON_DEVDIR or /dev. Port owns one descriptor,
 * opened exclusively, and a read-ahead buffer pending_ whose unread bytes run from head_ to tail_.
 * The call order is open, then configure, then reads and writes. readByte and read serve bytes
 * from the buffer and call fill to refill it only when it is empty; fill waits with poll until a
 * deadline and sets failed_ so callers can tell an error from a timeout. Moving a Port hands the
 * descriptor and the buffer to the new object.
 */
#include "platform/serial.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace veltron::serial {
namespace {

// Maps a rate to its termios constant; B0 marks a rate without one, for example 250000, which
// writeSettings then passes to setCustomBaud.
speed_t standardSpeed(int baud) {
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 576000:
        return B576000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 1152000:
        return B1152000;
    case 1500000:
        return B1500000;
    case 2000000:
        return B2000000;
    case 2500000:
        return B2500000;
    case 3000000:
        return B3000000;
    case 3500000:
        return B3500000;
    case 4000000:
        return B4000000;
    default:
        return B0;
    }
}

using Clock = std::chrono::steady_clock;

// Bytes taken from the driver in one read; as large as a serial driver's receive queue.
constexpr std::size_t kReadAhead = 1024;

// Clamped at 0 because a negative poll timeout would wait forever once the deadline has passed.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Applies the baud rate to a termios image and writes it; rates without a B constant go
// through termios2 after the rest of the settings are written.
bool writeSettings(int fd, termios& t, int baud) {
    const speed_t speed = standardSpeed(baud);
    if (speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        return false;
    }
    // The short-circuit means setCustomBaud runs only for rates without a constant, and only after
    // tcsetattr succeeds.
    return speed != B0 || setCustomBaud(fd, baud);
}

} // namespace

std::string deviceFolder() {
    const char* dir = std::getenv("VELTRON_DEVDIR");
    // An empty VELTRON_DEVDIR counts as unset.
    return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/dev");
}

// For example, port 3 gives "/dev/COM3" by default.
std::string devicePath(int port) {
    return deviceFolder() + "/COM" + std::to_string(port);
}

Port::~Port() {
    close();
}

// The moved-from port keeps fd_ -1 and an empty window, so its destructor closes nothing.
Port::Port(Port&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)), head_(std::exchange(other.head_, 0)),
      tail_(std::exchange(other.tail_, 0)) {}

Port& Port::operator=(Port&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        pending_ = std::move(other.pending_);
        head_ = std::exchange(other.head_, 0);
        tail_ = std::exchange(other.tail_, 0);
    }
    return *this;
}

bool Port::open(const std::string& path) {
    // Any port already open is closed first; on failure the port stays closed.
    close();
    // O_NONBLOCK only for the open itself: without CLOCAL a modem port would wait for carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // flock first: TIOCEXCL does not stop root, and the rig program may well run as root.
    if (isatty(fd) == 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    // Blocking mode is restored after the open so that reads and writes block; timeouts come from
    // poll.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // TIOCEXCL has already been set here, so it is cleared before closing.
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // An empty window (head_ equal to tail_) means nothing is buffered.
    pending_.assign(kReadAhead, 0);
    head_ = tail_ = 0;
    return true;
}

// Returns true when already closed; the descriptor is marked -1 even if close fails.
bool Port::close() {
    if (fd_ < 0) {
        return true;
    }
    // The exclusive mark belongs to the terminal, not to the descriptor; a pseudo-terminal
    // whose other side stays open would keep it after the close.
    ioctl(fd_, TIOCNXCL);
    head_ = tail_ = 0;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0;
}

bool Port::configure(int baud, StopBits stopBits) {
    if (fd_ < 0 || baud <= 0) {
        return false;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) {
        return false;
    }
    // Raw mode: no input translation, no break handling, no software flow control, no output
    // processing, no echo and no line editing.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, no parity, no hardware flow control; CLOCAL ignores modem status lines and
    // CREAD enables the receiver.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (stopBits == StopBits::two) {
        t.c_cflag |= CSTOPB;
    }
    // Reads are paced by poll; once poll reports data, read returns at once.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return writeSettings(fd_, t, baud);
}

// Reads back the current settings so that only the rate changes.
bool Port::setBaud(int baud) {
    if (fd_ < 0 || baud <= 0) {
        return false;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) {
        return false;
    }
    return writeSettings(fd_, t, baud);
}

int Port::baud() const {
    return fd_ < 0 ? 0 : readCustomBaud(fd_);
}

// Both lines are tried even if the first ioctl fails.
bool Port::raiseRtsDtr() {
    if (fd_ < 0) {
        return false;
    }
    const int rts = TIOCM_RTS;
    const int dtr = TIOCM_DTR;
    const bool rtsOk = ioctl(fd_, TIOCMBIS, &rts) == 0;
    const bool dtrOk = ioctl(fd_, TIOCMBIS, &dtr) == 0;
    return rtsOk && dtrOk;
}

bool Port::purge() {
    // Buffered bytes are dropped even when the port is closed, in which case the result is false.
    head_ = tail_ = 0;
    return fd_ >= 0 && tcflush(fd_, TCIOFLUSH) == 0;
}

// Counts the bytes queued in the driver plus those still in the read-ahead buffer; gives -1 when
// closed or when the ioctl fails.
int Port::bytesAvailable() const {
    int n = 0;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0) {
        return -1;
    }
    return n + static_cast<int>(buffered());
}

// Overwrites the buffer, so it must be called only when the buffer is empty; a timeout of 0 or
// less makes a single check without waiting.
bool Port::fill(int timeoutMs) {
    failed_ = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    int wait = timeoutMs > 0 ? timeoutMs : 0;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r == 0) {
            return false;
        }
        if (r > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd_, pending_.data(), pending_.size());
            if (n > 0) {
                head_ = 0;
                tail_ = static_cast<std::size_t>(n);
                return true;
            }
            // A zero-byte read after POLLIN means the line hung up; EINTR and EAGAIN retry with
            // the time that remains.
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                failed_ = true;
                return false;
            }
        } else if (r > 0 || errno != EINTR) {
            failed_ = true; // hang-up or error without data
            return false;
        }
        wait = remainingMs(deadline);
    }
}

// The timeout applies only when the buffer is empty; a buffered byte is returned at once.
ReadStatus Port::readByte(std::uint8_t& out, int timeoutMs) {
    if (buffered() == 0) {
        if (fd_ < 0) {
            return ReadStatus::error;
        }
        if (!fill(timeoutMs)) {
            return failed_ ? ReadStatus::error : ReadStatus::timeout;
        }
    }
    out = pending_[head_++];
    return ReadStatus::byte;
}

// One deadline covers the whole call, so a timeout returns a short count: with 10 requested, 4
// buffered and no more arriving, it returns 4. An error gives -1 only if no byte was read yet.
long Port::read(std::uint8_t* buffer, std::size_t count, int timeoutMs) {
    if (fd_ < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    std::size_t got = 0;
    while (got < count) {
        if (buffered() == 0 && !fill(remainingMs(deadline))) {
            if (failed_ && got == 0) {
                return -1;
            }
            break;
        }
        const std::size_t take = std::min(count - got, buffered());
        std::memcpy(buffer + got, pending_.data() + head_, take);
        head_ += take;
        got += take;
    }
    return static_cast<long>(got);
}

// Loops until every byte is sent; on EAGAIN it waits in poll without a time limit, and it returns
// -1 on any other error even after a partial write.
long Port::write(const std::uint8_t* data, std::size_t count) {
    if (fd_ < 0 || (data == nullptr && count > 0)) {
        return -1;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else {
            return -1;
        }
    }
    return static_cast<long>(done);
}

} // namespace veltron::serial
