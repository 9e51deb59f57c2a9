/*
 * Two helpers: a log line shown only while announcing, and seeding the generator from the
 * configuration's option.
 */
#include "core/run_services.h"

namespace valto {

void announceOpening(RunServices& s, const std::string& workingCopy) {
    if (s.announce) s.log.printf("\nOpening.....%s", workingCopy.c_str());
}

void seedRandom(RunServices& s) {
    s.random.applySeedOption(s.config.seedOption);
}

}  // namespace valto
