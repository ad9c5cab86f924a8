#pragma once

// A thread starter that counts the threads it starts and fails the ones it is
// told to.

#include <memory>
#include <utility>

#include "platform/thread.hpp"

namespace spectrel2::testing {

class CountingStarter final : public platform::ThreadStarter {
public:
    std::unique_ptr<platform::Thread> Start(platform::Thread::Body body) override {
        if (failures > 0) {
            --failures;
            return nullptr;
        }
        ++started;
        return platform::SystemThreads().Start(std::move(body));
    }
    int failures = 0;  // how many of the next starts fail
    int started = 0;
};

}  // namespace spectrel2::testing
