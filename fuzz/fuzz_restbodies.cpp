// libFuzzer driver; the target itself lives in targets/ so the regression test replays it.
#include "testing/fuzzchecks/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    zentrova::fuzz::restBodies(data, size);
    return 0;
}
