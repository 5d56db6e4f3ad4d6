// rigsim: every device of the rig on pseudo-terminals, for running veltron without hardware.
#include "sim/simulator.h"

#include "platform/text.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Lets the signal handler reach the running simulator. It is set only once construction has
// succeeded and cleared after run returns, so a signal outside that window does nothing.
veltron::sim::Simulator* g_sim = nullptr;

void onSignal(int) {
    if (g_sim) {
        g_sim->requestStop();
    }
}

void usage() {
    std::puts("usage: rigsim --devdir DIR --setup PATH/setup.ini [options]\n"
              "  --cal DIR            folder with Tabl1/cal1..4.txt (default: the setup file's folder)\n"
              "  --spring SPEC        spring as key=value items: H D d n tiltx tilty x y rate count present\n"
              "                       e.g. \"H=340 D=200 d=36 n=7.75 rate=100\"\n"
              "  --spring-file PATH   the same items in a file, one or more a line, # comments\n"
              "  --speed FACTOR       simulated time runs FACTOR times faster (default 1)\n"
              "  --pace               send every byte at its line's baud rate\n"
              "  --fault DEV:MODE[:ARG]  fault at start: ck:silent, cam2:badcheck, ck:noise:8, cam:slow:30,\n"
              "                       cam3:short,\n"
              "                       unplug:ck[:MS], stuck:BIT:on|off, noend:AXIS (repeatable)\n"
              "  --control CMD        any control command at start (repeatable)\n"
              "Links DIR/COM<n> for every port of the settings, and the control socket DIR/rigsim.sock;\n"
              "ends on SIGTERM, SIGINT or the control command \"stop\".");
}

// "ck:noise:8" -> "fault ck noise 8"; "stuck:4:on" -> "stuck 4 on"; "noend:press" -> "noend press on".
std::string faultCommand(const std::string& spec) {
    std::string s = spec;
    for (char& c : s) {
        if (c == ':') {
            c = ' ';
        }
    }
    // The command word is the text up to the first space, or the whole spec if it has no colon.
    // "cam3:short" becomes "fault cam3 short", while "unplug:ck:500" passes through as "unplug ck
    // 500".
    const std::string head = s.substr(0, s.find(' '));
    if (head == "unplug" || head == "stuck") {
        return s;
    }
    if (head == "noend") {
        return s + " on";
    }
    return "fault " + s;
}

} // namespace

int main(int argc, char** argv) {
    veltron::sim::Options o;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the next argument as this option's value and advances i, so the loop does not
            // read that value again as an option. It throws when the option is the last argument.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) {
                    throw std::invalid_argument(a + " needs a value");
                }
                return argv[++i];
            };
            if (a == "--devdir") {
                o.devDir = value();
            } else if (a == "--setup") {
                o.setupPath = value();
            } else if (a == "--cal") {
                o.calibrationDir = value();
            } else if (a == "--spring") {
                // Parses on top of the spring given so far, so several --spring options add up.
                // --spring-file instead replaces the whole spring, so the later option wins.
                o.spring = veltron::sim::parseSpring(value(), o.spring);
            } else if (a == "--spring-file") {
                o.spring = veltron::sim::readSpringFile(value());
            } else if (a == "--speed") {
                const auto f = veltron::text::parseDouble(value());
                // The negated comparison also rejects NaN, which no ordinary comparison catches.
                if (!f || !(*f > 0)) {
                    throw std::invalid_argument("--speed needs a positive number");
                }
                o.speed = *f;
            } else if (a == "--pace") {
                o.pace = true;
            } else if (a == "--fault") {
                // Fault and control options land in one list in command-line order, and the
                // simulator runs them before the lines open.
                o.commands.push_back(faultCommand(value()));
            } else if (a == "--control") {
                o.commands.push_back(value());
            } else if (a == "--help" || a == "-h") {
                usage();
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        }
        // A missing required option exits with 2 after the usage text. Errors thrown anywhere in
        // the block exit with 1 from the catch below.
        if (o.devDir.empty() || o.setupPath.empty()) {
            usage();
            return 2;
        }
        veltron::sim::Simulator sim(o);
        for (const auto& w : sim.warnings()) {
            std::fprintf(stderr, "rigsim: warning: %s\n", w.c_str());
        }
        // The pointer is set before the handlers are installed, so a signal that arrives at once
        // already reaches the simulator.
        g_sim = &sim;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        // With SIGPIPE ignored, writing to a closed pseudo-terminal or socket returns an error
        // instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        sim.start();
        // The ready line goes out only after start has created the links and the socket, so a
        // process reading stdout can connect as soon as it sees it.
        std::cout << sim.readyLine() << std::endl;
        sim.run();
        g_sim = nullptr;
        std::cout << "rigsim stopped" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rigsim: %s\n", e.what());
        return 1;
    }
}
