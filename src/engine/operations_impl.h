/*
 * Runs an operation, turning a thrown AllocationFailure into message -1 that carries the failure's
 * name.
 */
#pragma once
#include "core/messages.h"
#include "core/stop.h"
#include "engine/session.h"

namespace valto {

template <typename F>
void withArrayMessages(Session& s, F&& operation) {
    try {
        operation();
    } catch (const AllocationFailure& failure) {
        report(s, -1, 0, 0, failure.name);
    }
}

}  // namespace valto
