// The delays of the race tests' rounds: a seed gives the same series on every run, and each
// round's trace names the seed, the round and the delay, so that a failing round can be run
// again alone.
#pragma once
#include <string>

class SeededDelays {
public:
    explicit SeededDelays(unsigned seed) : m_seed(seed), m_state(seed) {}

    // The next delay of the series, below `limitUs` microseconds.
    unsigned Next(unsigned limitUs)
    {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 8) % limitUs;
    }

    // "seed S round R delay D us", for SCOPED_TRACE.
    std::string Trace(int round, unsigned delayUs) const
    {
        return "seed " + std::to_string(m_seed) + " round " + std::to_string(round) + " delay "
               + std::to_string(delayUs) + " us";
    }

private:
    unsigned m_seed;
    unsigned m_state;
};
