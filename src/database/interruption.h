#pragma once

#include <atomic>
#include <exception>
#include <memory>

// While a StopWhenSet lives, the statements of this thread's connection stop
// with SQLite's "interrupted" once `stop` is set, by any thread: a long read
// whose answer nobody wants any more gives its thread back at once.
class StopWhenSet final
{
public:
    explicit StopWhenSet(std::shared_ptr<const std::atomic_bool> stop);
    ~StopWhenSet();
    StopWhenSet(const StopWhenSet&) = delete;
    StopWhenSet& operator=(const StopWhenSet&) = delete;

private:
    std::shared_ptr<const std::atomic_bool> m_stop;
};

// True for the error of a statement stopped that way: asked for, not a fault.
bool is_interruption(const std::exception& e);
