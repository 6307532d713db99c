#pragma once

#include <QtGlobal>

// A programming error that must not take a clinic's workstation down: in every
// build it logs where it happened and then runs the recovery statement.
#define LYR_ASSERT(cond, recovery)                                                                 \
    do {                                                                                           \
        if (Q_UNLIKELY(!(cond))) {                                                                 \
            qCritical("Assertion failed: %s (%s:%d)", #cond, __FILE__, __LINE__);                  \
            recovery;                                                                              \
        }                                                                                          \
    } while (false)
