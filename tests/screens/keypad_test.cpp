/*
 * Exercises the keypad layer: how typed characters map to key numbers 1 to 16, where mouse hit
 * boxes begin and end, how the input queue fills, and how polling treats live and dead keys. It
 * also covers the exit paths, where Esc or another window's request turns the next poll into a
 * ProgramExit, the clock text, and mask files. Most cases build a ScreenFixture and drive its
 * keypad directly. Its host supplies scripted keystrokes and counts beeps.
 */
#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <type_traits>

using namespace veltron;
using veltron::testing::ScreenFixture;

// Digits 1 to 9 keep their value and '0' becomes 10. Carriage return (13) gives 15, and '.' and
// ',' share 16. Anything unmapped, Esc (27) included, gives 0.
TEST(Keypad, CharactersMapToKeyNumbers) {
    const std::pair<char, int> table[] = {
        {'1', 1},  {'5', 5}, {'9', 9},  {'0', 10}, {'*', 11}, {'/', 12}, {'-', 13},
        {'+', 14}, {13, 15}, {'.', 16}, {',', 16}, {'a', 0},  {' ', 0},  {27, 0},
    };
    for (const auto& [c, key] : table) {
        EXPECT_EQ(keyForCharacter(c), key) << int(c);
    }
}

TEST(Keypad, MouseHitBoxesIncludeTheirBorders) {
    // x 1348 and y 12 are the inclusive left and lower limits of the close mark; one pixel past
    // either misses it.
    EXPECT_EQ(characterAt(1348, 12), kEsc); // close mark
    EXPECT_EQ(characterAt(1359, 0), kEsc);
    EXPECT_EQ(characterAt(1347, 12), 0);
    EXPECT_EQ(characterAt(1348, 13), 0);
    // Both corners of every key's box hit that key, and one pixel left of the first corner or
    // below the second does not.
    for (const KeyInfo& k : keyTable()) {
        EXPECT_EQ(characterAt(k.hitX1, k.hitY1), k.character);
        EXPECT_EQ(characterAt(k.hitX2, k.hitY2), k.character);
        EXPECT_NE(characterAt(k.hitX1 - 1, k.hitY1), k.character);
        EXPECT_NE(characterAt(k.hitX2, k.hitY2 + 1), k.character);
    }
    EXPECT_EQ(characterAt(1091, 567), 0);   // key 2's picture starts left of its hit box
    EXPECT_EQ(characterAt(1167, 700), '0'); // the double-width zero
    EXPECT_EQ(characterAt(1300, 528), '+'); // the double-height plus
}

// Twenty-five characters are typed; the queue keeps the first 20 in order and beeps once for each
// of the 5 it drops.
TEST(Keypad, QueueHoldsTwentyKeyboardCharactersAndBeepsBeyond) {
    ScreenFixture f;
    for (int i = 0; i < 25; ++i) {
        f.keypad->keyboardCharacter(static_cast<char>('0' + i % 10));
    }
    EXPECT_EQ(f.keypad->queue().size(), 20U);
    EXPECT_EQ(f.host.beeps, 5);
    EXPECT_EQ(f.keypad->queue().substr(0, 3), "012");
    // Clicks are not limited.
    f.keypad->mousePress(1000, 600);
    EXPECT_EQ(f.keypad->queue().size(), 21U);
    EXPECT_EQ(f.console.memo().back(), "Нажата  мышью клавиша:1 с кодом:31h");
}

TEST(Keypad, PollServesLiveKeysAndConsumesDeadOnes) {
    ScreenFixture f;
    // Only key 4 is live; "5" is dead and 'x' has no key number, so the first two polls return 0
    // and only the third serves 4.
    f.keypad->allDead();
    f.keypad->setLive(4, true);
    f.keypad->drawKeypad();
    f.host.script = "5x4";
    EXPECT_EQ(f.keypad->poll(), 0); // "5" is dead: gone, 0
    EXPECT_EQ(f.keypad->poll(), 0); // no key
    EXPECT_EQ(f.keypad->poll(), 4);
    EXPECT_TRUE(f.keypad->queue().empty());
    EXPECT_EQ(f.console.memo().back(), "Нажата клавиша :\"4\" код :34");
    EXPECT_EQ(f.keypad->poll(), 0);
}

TEST(Keypad, EscEndsTheProgramFromAnyPoll) {
    ScreenFixture f;
    bool hookRan = false;
    // (1350, 5) lies on the close mark, so the poll runs the hook, logs the forced end and throws.
    f.keypad->setForcedExitHook([&] { hookRan = true; });
    f.keypad->mousePress(1350, 5);
    EXPECT_THROW(f.keypad->poll(), ProgramExit);
    EXPECT_TRUE(hookRan);
    EXPECT_NE(f.logText().find("Принудительноее завершение работы (ESC)."), std::string::npos);
}

TEST(Keypad, AnEndRequestedByAnotherWindowEndsAtTheNextPoll) {
    ScreenFixture f;
    int stops = 0;
    f.keypad->setForcedExitHook([&] { ++stops; });
    // Another window's request ends the program at the next poll with the requested status, runs
    // the hook once and logs no Esc line; the request is then spent.
    f.keypad->requestExit(0);
    try {
        f.keypad->poll();
        ADD_FAILURE() << "the poll went on";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status(), 0);
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(f.logText().find("ESC"), std::string::npos);
    EXPECT_EQ(f.keypad->poll(), 0); // asked once, ends once
}

// An error handler between the poll and the main flow (a menu action's guard, a window's
// command handler) must let an exit through: Esc in the poll still ends the program.
TEST(Keypad, EscPassesThroughAnErrorHandler) {
    // ProgramExit must not derive from std::exception, or the inner catch below would swallow the
    // exit.
    static_assert(!std::is_base_of_v<std::exception, ProgramExit>);
    ScreenFixture f;
    f.keypad->mousePress(1350, 5);
    int status = -1;
    try {
        try {
            f.keypad->poll();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the exit was taken for an error: " << e.what();
        }
    } catch (const ProgramExit& e) {
        status = e.status();
    }
    EXPECT_EQ(status, 0);
}

TEST(Keypad, ClockPutsALeadingZero) {
    // The fields are year, month, day, hour, minute, second; hour 9 and minute 5 are padded to
    // "09:05", and day 1 of month 2 gives "01.02.2024".
    EXPECT_EQ(clockTime({2024, 2, 1, 9, 5, 7, 0}), "09:05:07");
    EXPECT_EQ(clockTime({2024, 2, 1, 19, 5, 7, 0}), "19:05:07");
    EXPECT_EQ(clockDate({2024, 2, 1, 9, 5, 7, 0}), "01.02.2024");
}

TEST(Keypad, MaskFilesRoundTripAndShortOnesFail) {
    ScreenFixture f;
    // Keys 3 and 16 are the only live ones when saved, so after allLive and loading the mask
    // exactly those two are live again.
    f.keypad->allDead();
    f.keypad->setLive(16, true);
    f.keypad->setLive(3, true);
    f.keypad->saveMask("t");
    f.keypad->allLive();
    f.keypad->loadMask("t");
    for (int k = 1; k <= 16; ++k) {
        EXPECT_EQ(f.keypad->live(k), k == 3 || k == 16) << k;
    }
    // A mask with only two lines is rejected with runtime_error rather than read partly.
    std::ofstream(f.root / "work" / "Temp" / "short.msk") << "1\r\n1\r\n";
    EXPECT_THROW(f.keypad->loadMask("short"), std::runtime_error);
}
