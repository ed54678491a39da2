// A print session of no family: it holds a job's settings and images and
// prints nothing, for tests of what every session shares.
#pragma once

#include "src/print/PrintSession.h"

namespace tavtest {

class PrintSessionDouble : public tavrel::PrintSession {
public:
    using PrintSession::PrintSession;
    int printTestCard(int) override { return 0; }
    int printExec(int) override { return 0; }
};

} // namespace tavtest
