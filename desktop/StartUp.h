#pragma once
// The desktop program's start as a list of named steps, run in order. Each step says what must
// hold before it runs (the process has one thread; an earlier step has given a fact, such as "the
// accessibility bridge is connected") and what it gives; run() checks every need before its step
// and stops at the first that does not hold, naming the step and the need. The program's order is
// thus code that fails at its first run when a step is moved, not comments that may drift.
#include <QString>

#include <functional>
#include <vector>

struct StartStep {
    // What a step can need and give, as bits.
    enum Fact : unsigned {
        OneThread = 1u << 0,         // needed only: the process runs this thread alone (checked, not given)
        Application = 1u << 1,       // the application object exists
        BridgeConnected = 1u << 2,   // the accessibility bridge has connected to the bus
        EarlyReadingDone = 1u << 3,  // the early reading (fontconfig, the settings file) has ended
        SettingsChosen = 1u << 4,    // the command line has been read and the settings file chosen
    };
    const char* name;
    unsigned needs;
    unsigned gives;
    // 0 goes on; another value ends the start with that exit status (the step has said why).
    std::function<int()> run;
};

class StartUp {
public:
    // Runs the steps in order. Returns 0 when every step ran; a step's own status when it ended
    // the start; 70 with why when a need did not hold (the step is not run).
    int run(const std::vector<StartStep>& steps, QString* why = nullptr);

    // The threads the process runs now (from /proc/self/task).
    static int threadCount();

    static constexpr int kOrderBroken = 70;  // EX_SOFTWARE

private:
    unsigned m_facts = 0;
};
