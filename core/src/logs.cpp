/*
 * Two logs are kept here. ConsoleLog holds every accepted line in memory and passes it to an
 * optional sink. WorkLog appends stamped lines to a file and sends its write failures to a
 * ConsoleLog as problems. Each takes its time from an injected clock.
 */
#include "core/logs.h"

#include "platform/files.h"

#include <cstdio>
#include <exception>

namespace veltron {

ConsoleLog::ConsoleLog(bool enabled, Clock clock) : enabled_(enabled), clock_(std::move(clock)) {}

// Gives "[<short date>/<long time>]<text>." with no space after the closing bracket and a period
// appended.
std::string ConsoleLog::stampedText(const text::DateTime& t, const std::string& text) {
    return "[" + text::shortDate(t) + "/" + text::longTime(t) + "]" + text + ".";
}

void ConsoleLog::add(const std::string& text) {
    memo_.push_back(text);
    if (sink_) {
        sink_(text);
    }
}

void ConsoleLog::line(const std::string& text) {
    if (enabled_) {
        add(text);
    }
}

void ConsoleLog::stamped(const std::string& text) {
    if (enabled_) {
        add(stampedText(clock_(), text));
    }
}

// The memo and sink see the text only when this log is enabled, but stderr gets it in every case.
void ConsoleLog::problem(const std::string& text) {
    line(text);
    std::fprintf(stderr, "veltron: %s\n", text.c_str());
}

WorkLog::WorkLog(std::filesystem::path file, bool enabled, Clock clock, ConsoleLog& console)
    : file_(std::move(file)), enabled_(enabled), clock_(std::move(clock)), console_(console) {}

std::string WorkLog::lineText(const text::DateTime& t, const std::string& text) {
    return "[" + text::shortDate(t) + " " + text::longTime(t) + "] " + text;
}

void WorkLog::write(const std::string& text) {
    if (!enabled_) {
        return;
    }
    try {
        // The stamped line is converted to CP1251 and ended with CRLF before it is appended to the
        // file.
        files::appendToFile(file_, text::utf8ToCp1251(lineText(clock_(), text)) + "\r\n");
        // Clearing the flag after a successful write lets the next failure be reported again.
        failureReported_ = false;
    } catch (const std::exception& e) {
        // Reported once per run of failures, so a full disk does not flood the console.
        if (!failureReported_) {
            console_.problem(std::string("Ошибка записи в журнал: ") + e.what());
            failureReported_ = true;
        }
    }
}

} // namespace veltron
